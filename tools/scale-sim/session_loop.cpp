/*
 * Plays one session of a stream over an open line. Each turn of the loop sends the bytes that have
 * fallen due, sees whether the stream ends the line, then waits for input until the next deadline.
 * The byte in hand, the session and its start time live in `Stream`, so a stream passed in again
 * goes on from where it stood.
 */
#include "tools/scale-sim/session_loop.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/common/stop_signals.h"

namespace corvane::tools::scale_sim {
namespace {

int PollTimeoutUntil(Clock::time_point when) {
  const auto left = when - Clock::now();
  if (left <= Clock::duration::zero()) {
    return 0;
  }
  // Rounded up: rounding down would turn the last 0.4 ms into a timeout of 0, and the loop would
  // spin until the byte fell due.
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::uint64_t MicrosSince(Clock::time_point start) {
  const Clock::time_point now = Clock::now();
  return now <= start
             ? 0
             : static_cast<std::uint64_t>(
                   std::chrono::duration_cast<std::chrono::microseconds>(now -
                                                                         start)
                       .count());
}

}  // namespace

const Config& ScaleNow(const Config& config) {
  std::error_code error;
  // The error_code overload makes a failed look-up count as no file instead of throwing.
  if (config.swapped && std::filesystem::exists(config.swapFile, error)) {
    return *config.swapped;
  }
  return config;
}

SessionEnd RunSession(const Config& root, const Config& config, SimLine& line,
                      Stream& stream) {
  Session& session = stream.session;
  std::optional<unsigned char>& next = stream.next;
  const auto dueAt = [&] {
    return stream.start + std::chrono::microseconds(session.DueMicros());
  };
  if (config.keepStreaming) {
    // What the scale sent while nobody listened is gone.
    const Clock::time_point now = Clock::now();
    while (next && dueAt() <= now) {
      next = session.Next();
    }
  }
  stream.toReader.Reset();
  std::optional<Clock::time_point> closeAt;
  constexpr int kIdlePollMs = 20;

  while (corvane::tools::StopSignals().Reason() == 0) {
    // A swap takes effect at once, as unplugging one scale and plugging in
    // another would; the reader may have the line open all along.
    if (&ScaleNow(root) != &config) {
      return SessionEnd::kSwapped;
    }
    if (!next) {
      next = session.Next();
    }
    if (next && dueAt() <= Clock::now()) {
      ErrorHandling errors;
      const LineSettings reader =
          line.ReaderLine(config.ReaderAssumed(), &errors);
      // Read once, so the batch ends even if further bytes fall due while it is being put
      // together.
      const Clock::time_point now = Clock::now();
      while (next && dueAt() <= now) {
        stream.toReader.Send(*next, session.Position(), config.line, reader,
                             errors);
        next = session.Next();
      }
      const std::uint64_t nextPosition = session.Position();
      stream.toReader.Pause(next ? &nextPosition : nullptr);
      const std::string decoded = stream.toReader.TakeReceived();
      if (!decoded.empty()) {
        line.Write(decoded);
      }
    }
    // Set once: without the `!closeAt` test each turn would push the close further away.
    if (!next && !closeAt && session.ClosesNow()) {
      closeAt = Clock::now() + std::chrono::milliseconds(config.closeDelayMs);
    }
    if (closeAt && Clock::now() >= *closeAt) {
      return SessionEnd::kLineClosed;
    }

    int timeout = kIdlePollMs;
    if (next) {
      timeout = PollTimeoutUntil(dueAt());
    } else if (closeAt) {
      timeout = PollTimeoutUntil(*closeAt);
    }
    std::string received;
    const bool open = line.WaitWhileOpen(timeout, &received);
    // Bytes that came with the close still reach the session, as `open` is tested only after them.
    if (!received.empty() && config.content == Content::kReplies) {
      ErrorHandling errors;
      const LineSettings reader =
          line.ReaderLine(config.ReaderAssumed(), &errors);
      for (char byte : received) {
        // The settings trade places against the sending above: here the reader's UART sends and
        // the scale's receives.
        stream.toScale.Send(static_cast<unsigned char>(byte), 0, reader,
                            config.line, ErrorHandling{});
      }
      stream.toScale.Pause(nullptr);
      session.Receive(stream.toScale.TakeReceived(), MicrosSince(stream.start));
    }
    if (!open) {
      return SessionEnd::kClosed;
    }
  }
  return SessionEnd::kClosed;
}

}  // namespace corvane::tools::scale_sim
