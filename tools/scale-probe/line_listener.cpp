#include "tools/scale-probe/line_listener.h"

#include <array>
#include <chrono>

#include "tools/scale-probe/probe_port.h"

namespace corvane::tools::scale_probe {
namespace {

using Clock = std::chrono::steady_clock;

// A piece is 16 bytes, or what arrived within 100 ms: a line of the view,
// or a moment to redraw the spinner and check the clock.
constexpr std::size_t kPieceBytes = 16;
constexpr std::uint64_t kPieceWaitMs = 100;

}  // namespace

bool LineListener::Open(const ProbeTarget& target,
                        const corvane::platform::LineSettings& line) {
  target_ = target;
  TargetOpening opening;
  const bool opened = OpenTarget(
      port_, target, line, corvane::platform::PortAccess::kReadOnly, opening);
  path_ = opening.devicePath;
  settingsRefused_ = opening.settingsRefused;
  failureText_ = opening.failureText;
  noSuchDevice_ = opening.noSuchDevice;
  return opened;
}

PortListen LineListener::Listen(std::optional<double> seconds,
                                const PieceObserver& observer) {
  PortListen listen;
  listen.target = target_;
  listen.path = path_;
  listen.settingsRefused = settingsRefused_;
  std::array<unsigned char, kPieceBytes> buffer{};
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  bool going = true;
  while (going && (!seconds || elapsed() < *seconds)) {
    const corvane::platform::Deadline pieceEnd =
        corvane::platform::Deadline::In(kPieceWaitMs);
    std::optional<std::size_t> received = 0;
    while (*received < buffer.size() && !pieceEnd.Passed()) {
      const std::optional<std::size_t> more = port_.Read(
          buffer.data() + *received, buffer.size() - *received, pieceEnd);
      if (!more) {
        received.reset();
        break;
      }
      *received += *more;
    }
    if (!received) {
      // On POSIX a failed read means the device went away; on Windows a
      // read fails only when the device is no longer usable either.
      listen.gone = true;
      break;
    }
    listen.heard->Add(buffer.data(), *received);
    LinePiece piece;
    piece.bytes = buffer.data();
    piece.count = *received;
    piece.seconds = elapsed();
    piece.lineErrors = port_.LineErrors();
    piece.heard = listen.heard.get();
    if (observer) {
      going = observer(piece);
    }
  }
  listen.seconds = elapsed();
  listen.gone = listen.gone || port_.DeviceGone();
  listen.lineErrors = port_.LineErrors();
  listen.heard->SetLineErrors(listen.lineErrors);
  port_.Close();
  return listen;
}

}  // namespace corvane::tools::scale_probe
