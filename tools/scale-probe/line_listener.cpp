/*
 * Opens one port for reading and gathers what arrives into a PortListen, in two ways that share
 * Start and Finish. Listen blocks and shows each piece to an observer; Start, Take and Finish let
 * a caller poll. Open must come first, and since Finish closes the port, each further listen needs
 * another Open.
 */
#include "tools/scale-probe/line_listener.h"

#include <array>
#include <chrono>

#include "tools/scale-probe/probe_line.h"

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
  const bool opened = port_.Open(
      target, line, {}, corvane::platform::PortAccess::kReadOnly, opening);
  // Copied whether or not the open succeeded, so the path and the failure text can be asked for
  // after a false return.
  path_ = opening.devicePath;
  settingsRefused_ = opening.settingsRefused;
  failureText_ = opening.failureText;
  noSuchDevice_ = opening.noSuchDevice;
  return opened;
}

void LineListener::Start() {
  // Finish moves the old record out, its evidence included, so each listen needs a fresh one.
  listen_ = PortListen{};
  listen_.target = target_;
  listen_.path = path_;
  listen_.settingsRefused = settingsRefused_;
  start_ = Clock::now();
}

double LineListener::Elapsed() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

std::optional<std::size_t> LineListener::Take() {
  std::array<unsigned char, kPieceBytes> buffer{};
  std::size_t taken = 0;
  for (;;) {
    // A deadline of 0 ms takes only what is waiting: 40 bytes come as 16, 16 and 8, then a read of
    // 0 ends the loop.
    const std::optional<std::size_t> received = port_.Read(
        buffer.data(), buffer.size(), corvane::platform::Deadline::In(0));
    if (!received) {
      listen_.gone = true;
      return std::nullopt;
    }
    if (*received == 0) {
      return taken;
    }
    listen_.heard->Add(buffer.data(), *received);
    taken += *received;
  }
}

PortListen LineListener::Finish() {
  listen_.seconds = Elapsed();
  // The port is asked for its state and its error counts before Close.
  listen_.gone = listen_.gone || port_.Gone();
  listen_.lineErrors = port_.LineErrors();
  listen_.heard->SetLineErrors(listen_.lineErrors);
  port_.Close();
  return std::move(listen_);
}

PortListen LineListener::Listen(std::optional<double> seconds,
                                const PieceObserver& observer) {
  Start();
  std::array<unsigned char, kPieceBytes> buffer{};
  bool going = true;
  // The time is checked between pieces, so a listen can run over by about one piece wait.
  while (going && (!seconds || Elapsed() < *seconds)) {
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
      listen_.gone = true;
      break;
    }
    listen_.heard->Add(buffer.data(), *received);
    LinePiece piece;
    // Points into the local buffer, which the next piece overwrites; an observer must copy what it
    // wants to keep.
    piece.bytes = buffer.data();
    piece.count = *received;
    piece.seconds = Elapsed();
    piece.lineErrors = port_.LineErrors();
    piece.heard = listen_.heard.get();
    if (observer) {
      going = observer(piece);
    }
  }
  return Finish();
}

}  // namespace corvane::tools::scale_probe
