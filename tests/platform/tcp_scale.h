// Scales on the network for tests, on real sockets of this machine's
// loopback: a scale that streams its frame, one that answers polls, and
// each way a connection fails - refused (nothing listens), accepted and
// closed at once, closed part-way through a frame, never answered (a
// listener whose queue of connections is full, so the system drops every
// further connect), and silent. Each serves on 127.0.0.1 on a port of its
// own, every connection on a thread of its own, until it is destroyed.
// Works natively and, through Winsock, under Wine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::tests {

class TcpScale {
 public:
  // Sends `frame` over and over, one every `periodMs`.
  static std::unique_ptr<TcpScale> Streaming(std::string frame,
                                             int periodMs = 15);
  // Sends `reply` for each `request` received, as a polled scale does.
  static std::unique_ptr<TcpScale> Answering(std::string request,
                                             std::string reply);
  // Accepts each connection and closes it at once.
  static std::unique_ptr<TcpScale> ClosingAtOnce();
  // Sends `bytes` once, then closes the connection.
  static std::unique_ptr<TcpScale> ClosingAfter(std::string bytes);
  // Accepts each connection and sends nothing.
  static std::unique_ptr<TcpScale> Silent();

  TcpScale(const TcpScale&) = delete;
  TcpScale& operator=(const TcpScale&) = delete;
  ~TcpScale();

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string address() const;
  // Everything received on all connections so far, in order.
  std::string Received() const;
  // Connections accepted so far.
  int Accepted() const { return accepted_.load(); }

 private:
  enum class Kind {
    kStreaming,
    kAnswering,
    kClosingAtOnce,
    kClosingAfter,
    kSilent
  };
  TcpScale(Kind kind, std::string bytes, std::string request, int periodMs);
  void Listen();
  void Serve(std::intptr_t accepted);

  const Kind kind_;
  const std::string bytes_;    // the frame, the reply, or what is sent
  const std::string request_;  // what a reply answers
  const int periodMs_;
  std::intptr_t listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::string received_;
  std::vector<std::thread> clients_;
  std::thread listening_;
};

// A loopback port on which nothing listens: a connect to it is refused.
std::uint16_t PortWithNothingListening();

// A listener that never answers: its queue of connections is filled and
// never accepted from, so the system drops the handshake of every further
// connect to it, which then waits until it gives up.
class UnansweringListener {
 public:
  UnansweringListener();
  UnansweringListener(const UnansweringListener&) = delete;
  UnansweringListener& operator=(const UnansweringListener&) = delete;
  ~UnansweringListener();

  std::uint16_t port() const { return port_; }
  std::string address() const;
  // Whether the queue was seen to be full: a connect made after the
  // filling went unanswered.
  bool Full() const { return full_; }

 private:
  std::intptr_t listener_ = -1;
  std::uint16_t port_ = 0;
  bool full_ = false;
  std::vector<std::intptr_t> fillers_;
};

}  // namespace corvane::tests
