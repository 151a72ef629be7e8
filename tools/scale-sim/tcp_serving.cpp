#include "tools/scale-sim/tcp_serving.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/deadline.h"
#include "platform/tcp_listener.h"
#include "tools/common/stop_signals.h"
#include "tools/scale-sim/session_loop.h"
#include "tools/scale-sim/sim_line.h"

namespace corvane::tools::scale_sim {
namespace {

using corvane::platform::Deadline;

// HOST:PORT as the driver's Address takes it, an IPv6 address in brackets.
std::string AddressText(const std::string& host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The connection of the client being served. A device server's UART runs
// at the scale's line, so the reader receives at the line the
// configuration assumes for it. With --close-after the connection is
// dropped once that many bytes have reached the client, and the close
// delay has passed.
class ClientLine final : public SimLine {
 public:
  ClientLine(corvane::platform::TcpListener& listener, const Config& config)
      : listener_(listener),
        closeAfter_(config.closeAfter),
        closeDelayMs_(config.closeDelayMs) {}

  // A new client connected.
  void Start() {
    sent_ = 0;
    closeAt_.reset();
  }

  LineSettings ReaderLine(const LineSettings& assumed,
                          ErrorHandling* errors) override {
    *errors = ErrorHandling{};
    return assumed;
  }

  void Write(const std::string& bytes) override {
    std::string_view due = bytes;
    if (closeAfter_) {
      const std::uint64_t left = *closeAfter_ - std::min(sent_, *closeAfter_);
      due = due.substr(0, static_cast<std::size_t>(
                              std::min<std::uint64_t>(left, due.size())));
      sent_ += due.size();
      if (sent_ >= *closeAfter_ && !closeAt_) {
        closeAt_ = Deadline::In(closeDelayMs_);
      }
    }
    listener_.Send(due);
  }

  bool WaitWhileOpen(int timeoutMs, std::string* received) override {
    Deadline until = Deadline::In(static_cast<std::uint64_t>(timeoutMs));
    if (closeAt_) {
      until = Deadline::Earlier(until, *closeAt_);
    }
    bool open = listener_.AwaitClientBytes(until, received);
    if (open && closeAt_ && closeAt_->Passed()) {
      listener_.DropClient();
      open = false;
    }
    if (listener_.TurnedAway() != told_) {
      told_ = listener_.TurnedAway();
      std::fputs(
          "scale-sim: turned a client away: one client is served at a time\n",
          stderr);
    }
    return open;
  }

 private:
  corvane::platform::TcpListener& listener_;
  const std::optional<std::uint64_t> closeAfter_;
  const std::uint32_t closeDelayMs_;
  std::uint64_t sent_ = 0;  // to this client
  std::optional<Deadline> closeAt_;
  std::uint64_t told_ = 0;
};

}  // namespace

int ServeOverTcp(const Config& config) {
  // The stream never closes the line: a client's connection closes.
  Config streamed = config;
  streamed.closeAfter.reset();
  corvane::platform::TcpListener listener;
  std::string error;
  if (!listener.Listen(config.bindAddress, *config.tcpPort, &error)) {
    std::fprintf(stderr, "scale-sim: cannot listen on %s: %s\n",
                 AddressText(config.bindAddress, *config.tcpPort).c_str(),
                 error.c_str());
    return 1;
  }
  std::printf("%s\n", AddressText(config.bindAddress, listener.port()).c_str());
  std::fflush(stdout);
  ClientLine line(listener, config);
  Stream stream(streamed);
  constexpr std::uint64_t kIdleWaitMs = 20;
  while (corvane::tools::StopSignals().Reason() == 0) {
    if (!listener.AwaitClient(Deadline::In(kIdleWaitMs))) {
      continue;
    }
    line.Start();
    line.Write(config.staleBytes);
    RunSession(streamed, streamed, line, stream);
  }
  return 0;
}

}  // namespace corvane::tools::scale_sim
