/*
 * Plays a scale's end of a TCP conversation on loopback sockets, over a thin layer that gives
 * Winsock and POSIX sockets the same few calls. The constructor opens the listener and starts a
 * thread that accepts connections; each connection then gets a thread of its own, whose behaviour
 * depends on the kind its factory chose. A shared stop flag, looked at between waits, ends these
 * threads so that the destructor can join them. The unanswering listener needs no thread: it fills
 * its own queue with connects and leaves them there.
 */
#include "tests/platform/tcp_scale.h"

#include <chrono>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace corvane::tests {
namespace {

// The few socket calls the fixtures make, on either system.
#if defined(_WIN32)
using Socket = SOCKET;
using Length = int;
const Socket kNoSocket = INVALID_SOCKET;
constexpr int kNoSignal = 0;

void CloseSocket(Socket socket) { ::closesocket(socket); }

void StartSockets() {
  // The static's initialiser runs once even when several threads arrive together, so Winsock is
  // started once; a failure shows later as a socket that cannot be made.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  static_cast<void>(started);
}

void MakeNonBlocking(Socket socket) {
  u_long on = 1;
  ::ioctlsocket(socket, static_cast<long>(FIONBIO), &on);
}

// Whether `socket` becomes readable (or, with `write`, writable) within
// `ms`.
bool Ready(Socket socket, int ms, bool write = false) {
  // select overwrites the set it is given, so the set is built afresh on each call. Winsock
  // ignores the first argument, hence the 0.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return ::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr,
                  &wait) > 0;
}
#else
using Socket = int;
using Length = std::size_t;
constexpr Socket kNoSocket = -1;
// Makes a send to a peer that has closed return an error instead of raising SIGPIPE, which by
// default would end the whole test process.
constexpr int kNoSignal = MSG_NOSIGNAL;

void CloseSocket(Socket socket) { ::close(socket); }

void StartSockets() {}

void MakeNonBlocking(Socket socket) {
  ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
}

bool Ready(Socket socket, int ms, bool write = false) {
  pollfd watch{socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
  return ::poll(&watch, 1, ms) > 0;
}
#endif

// The header keeps sockets as std::intptr_t so that it needs no socket headers; its default of -1
// converts to kNoSocket on both systems.
Socket AsSocket(std::intptr_t socket) { return static_cast<Socket>(socket); }

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A socket listening on a loopback port of its own; *port gets the port.
Socket ListenOnLoopback(int backlog, std::uint16_t* port) {
  StartSockets();
  const Socket listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system pick a free port; getsockname then writes the chosen one into this same
  // address.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listener == kNoSocket ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    if (listener != kNoSocket) {
      CloseSocket(listener);
    }
    *port = 0;
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

// send may take only part of the bytes: if 5 of 13 go out, the next call starts at offset 5 with 8
// left. False means a send failed, as it does once the peer has gone.
bool SendAll(Socket socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto put =
        ::send(socket, bytes.data() + sent,
               static_cast<Length>(bytes.size() - sent), kNoSignal);
    if (put <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

std::string LoopbackText(std::uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

}  // namespace

std::unique_ptr<TcpScale> TcpScale::Streaming(std::string frame, int periodMs) {
  return std::unique_ptr<TcpScale>(
      new TcpScale(Kind::kStreaming, std::move(frame), {}, periodMs));
}

std::unique_ptr<TcpScale> TcpScale::Answering(std::string request,
                                              std::string reply) {
  // What the scale sends is kept in bytes_ whatever the kind, so the reply is passed before the
  // request, the reverse of this factory's own order.
  return std::unique_ptr<TcpScale>(
      new TcpScale(Kind::kAnswering, std::move(reply), std::move(request), 0));
}

std::unique_ptr<TcpScale> TcpScale::ClosingAtOnce() {
  return std::unique_ptr<TcpScale>(
      new TcpScale(Kind::kClosingAtOnce, {}, {}, 0));
}

std::unique_ptr<TcpScale> TcpScale::ClosingAfter(std::string bytes) {
  return std::unique_ptr<TcpScale>(
      new TcpScale(Kind::kClosingAfter, std::move(bytes), {}, 0));
}

std::unique_ptr<TcpScale> TcpScale::Silent() {
  return std::unique_ptr<TcpScale>(new TcpScale(Kind::kSilent, {}, {}, 0));
}

TcpScale::TcpScale(Kind kind, std::string bytes, std::string request,
                   int periodMs)
    : kind_(kind),
      bytes_(std::move(bytes)),
      request_(std::move(request)),
      periodMs_(periodMs) {
  listener_ = static_cast<std::intptr_t>(ListenOnLoopback(16, &port_));
  // Started last, once the members the thread uses are ready. Without a listener there is no
  // thread and port() gives 0.
  if (AsSocket(listener_) != kNoSocket) {
    listening_ = std::thread([this] { Listen(); });
  }
}

TcpScale::~TcpScale() {
  // The order matters: the flag lets the threads end, joining the accepting thread first means
  // clients_ can no longer grow while it is walked, and the listener is closed only when nothing
  // polls it.
  stopping_ = true;
  if (listening_.joinable()) {
    listening_.join();
  }
  for (std::thread& client : clients_) {
    client.join();
  }
  if (AsSocket(listener_) != kNoSocket) {
    CloseSocket(AsSocket(listener_));
  }
}

std::string TcpScale::address() const { return LoopbackText(port_); }

std::string TcpScale::Received() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TcpScale::Listen() {
  const Socket listener = AsSocket(listener_);
  while (!stopping_) {
    // The 20 ms limit brings the loop back to stopping_ even when nobody connects; waiting in
    // accept alone would hold up the destructor's join.
    if (!Ready(listener, 20)) {
      continue;
    }
    const Socket client = ::accept(listener, nullptr, nullptr);
    if (client == kNoSocket) {
      continue;
    }
    ++accepted_;
    clients_.emplace_back(
        [this, client] { Serve(static_cast<std::intptr_t>(client)); });
  }
}

void TcpScale::Serve(std::intptr_t accepted) {
  const Socket client = AsSocket(accepted);
  std::string pending;
  switch (kind_) {
    case Kind::kStreaming:
      while (!stopping_ && SendAll(client, bytes_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
      }
      break;
    case Kind::kClosingAfter:
      SendAll(client, bytes_);
      break;
    case Kind::kClosingAtOnce:
      break;
    case Kind::kAnswering:
    case Kind::kSilent:
      while (!stopping_) {
        if (!Ready(client, 20)) {
          continue;
        }
        char piece[256];
        const auto got =
            ::recv(client, piece, static_cast<Length>(sizeof piece), 0);
        if (got <= 0) {
          break;
        }
        pending.append(piece, static_cast<std::size_t>(got));
        {
          // Recorded before any reply goes out, so a test that has read the reply finds its
          // request in Received().
          const std::lock_guard<std::mutex> lock(mutex_);
          received_.append(piece, static_cast<std::size_t>(got));
        }
        // Answers each complete request and drops it with whatever came before it. For the request
        // "SI\r\n", a pending "SI\r\nSI" gets one reply and keeps "SI" until the rest arrives in a
        // later read. An empty request is ruled out because find would match it at 0 without end.
        for (std::size_t at = pending.find(request_);
             kind_ == Kind::kAnswering && !request_.empty() &&
             at != std::string::npos;
             at = pending.find(request_)) {
          pending.erase(0, at + request_.size());
          SendAll(client, bytes_);
        }
      }
      break;
  }
  CloseSocket(client);
}

std::uint16_t PortWithNothingListening() {
  std::uint16_t port = 0;
  const Socket listener = ListenOnLoopback(1, &port);
  if (listener != kNoSocket) {
    CloseSocket(listener);
  }
  return port;
}

UnansweringListener::UnansweringListener() {
  const Socket listener = ListenOnLoopback(0, &port_);
  listener_ = static_cast<std::intptr_t>(listener);
  if (listener == kNoSocket) {
    return;
  }
  // Connects until one is not answered: the queue, of a length the system
  // chooses for a backlog of 0, is then full.
  constexpr int kMostFillers = 16;
  const sockaddr_in address = Loopback(port_);
  for (int i = 0; i < kMostFillers && !full_; ++i) {
    const Socket filler = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (filler == kNoSocket) {
      break;
    }
    // A blocking connect would hold the constructor on the very filler that goes unanswered.
    MakeNonBlocking(filler);
    // A connect that has not yet ended fails with "in progress".
    static_cast<void>(::connect(
        filler, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    fillers_.push_back(static_cast<std::intptr_t>(filler));
    // An answered connect becomes writable, so the first filler that is still not writable after
    // 200 ms marks the queue as full. If one connect is answered and the second is not, the loop
    // ends with two fillers kept open. full_ stays false when all 16 are answered.
    full_ = !Ready(filler, 200, true);
  }
}

UnansweringListener::~UnansweringListener() {
  for (const std::intptr_t filler : fillers_) {
    CloseSocket(AsSocket(filler));
  }
  if (AsSocket(listener_) != kNoSocket) {
    CloseSocket(AsSocket(listener_));
  }
}

std::string UnansweringListener::address() const { return LoopbackText(port_); }

}  // namespace corvane::tests
