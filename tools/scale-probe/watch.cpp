#include <cmath>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/line_listener.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/read_misses.h"

namespace corvane::tools::scale_probe {
namespace {

// Frame lengths seen before the view judges them: the first few may be cut
// by the moment the watch began.
constexpr std::uint64_t kFramesBeforeJudging = 4;

std::string Stamp(double seconds) { return FixedText(seconds, 3) + " s  "; }

// The long-frame warning when the frames are too long for the driver to
// catch in every read, else nothing.
std::optional<std::string> LongFrames(const LineSummary& heard) {
  const std::optional<ReadMisses> misses = LongFrameMisses(heard);
  if (!misses) {
    return std::nullopt;
  }
  return LongFrameWarning(*heard.TypicalLength(), *misses);
}

bool SameErrors(const corvane::platform::LineErrorCounts& a,
                const corvane::platform::LineErrorCounts& b) {
  return a.framing == b.framing && a.parity == b.parity &&
         a.overrun == b.overrun && a.breaks == b.breaks;
}

// Prints each piece of the line as it arrives, each frame, a rate line per
// second, line errors as they grow and the long-frame warning once.
class LiveView {
 public:
  // With a dialect other than the default, each of its readings is shown
  // too.
  LiveView(Output& out, const corvane::driver::Dialect* dialect) : out_(out) {
    if (dialect != nullptr && !corvane::driver::IsDefaultDialect(*dialect)) {
      parser_ = dialect->makeParser();
    }
  }

  bool Show(const LinePiece& piece) {
    if (piece.count > 0) {
      std::string dotted = DottedText(piece.bytes, piece.count);
      dotted.resize(16, ' ');
      out_.Line(Stamp(piece.seconds) + dotted + "  " +
                HexText(piece.bytes, piece.count));
    }
    if (parser_) {
      std::vector<corvane::driver::Reading> readings;
      parser_->Feed(piece.bytes, piece.count, readings);
      for (const corvane::driver::Reading& reading : readings) {
        out_.Line(Stamp(piece.seconds) + ReadingText(reading));
      }
      readings_ += readings.size();
    }
    for (const StreamFrame& frame : piece.frames) {
      out_.Line(Stamp(frame.seconds) + FrameText(frame));
    }
    const LineSummary& heard = *piece.heard;
    const auto second = static_cast<std::uint64_t>(std::floor(piece.seconds));
    if (second > second_) {
      out_.Line(Stamp(piece.seconds) + std::to_string(heard.Bytes() - bytes_) +
                " bytes/s, " + std::to_string(heard.Frames() - frames_) +
                " frames/s");
      second_ = second;
      bytes_ = heard.Bytes();
      frames_ = heard.Frames();
    }
    if (piece.lineErrors &&
        (!errors_ || !SameErrors(*errors_, *piece.lineErrors))) {
      const std::string text = LineErrorsText(*piece.lineErrors);
      if (!text.empty()) {
        out_.Line(Stamp(piece.seconds) + "line errors so far: " + text);
      }
      errors_ = piece.lineErrors;
    }
    if (!warned_ && !parser_ && heard.Frames() >= kFramesBeforeJudging) {
      if (const std::optional<std::string> warning = LongFrames(heard)) {
        out_.Line(Stamp(piece.seconds) + *warning);
      }
      warned_ = true;
    }
    return corvane::platform::StopRequest() == 0;
  }

 private:
  Output& out_;
  std::uint64_t second_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t frames_ = 0;
  std::optional<corvane::platform::LineErrorCounts> errors_;
  bool warned_ = false;
  std::unique_ptr<corvane::driver::DialectParser> parser_;
  std::size_t readings_ = 0;

 public:
  // The dialect's readings so far; nullopt for the default dialect.
  std::optional<std::size_t> Readings() const {
    return parser_ ? std::optional<std::size_t>(readings_) : std::nullopt;
  }
};

}  // namespace

int RunWatch(const ProbeOptions& options, Output& out) {
  LineListener listener;
  if (!listener.Open(options.port, options.line)) {
    out.Line(listener.FailureText());
    return 1;
  }
  out.Line("Watching port " + std::to_string(options.port) + " (" +
           corvane::driver::PrintableName(
               corvane::platform::SerialPortPath(options.port)) +
           ") at " + corvane::platform::LineSettingsText(options.line) +
           (options.seconds ? " for " + NumberText(*options.seconds) + " s"
                            : "; Ctrl+C ends") +
           ".");
  LiveView view(out, options.dialect);
  const PortListen listen = listener.Listen(
      options.seconds,
      [&view](const LinePiece& piece) { return view.Show(piece); });

  const LineSummary& heard = listen.summary;
  const std::optional<std::size_t> readings = view.Readings();
  if (readings) {
    out.Line("Summary: port " + std::to_string(options.port) + ", " +
             std::to_string(*readings) + " \"" +
             std::string(options.dialect->name) + "\" readings in " +
             FixedText(listen.seconds, 1) + " s.");
  } else {
    out.Line("Summary: " + PortLine(listen));
  }
  std::string rates = std::to_string(heard.Bytes()) + " bytes in " +
                      FixedText(listen.seconds, 1) + " s";
  if (listen.seconds > 0.0) {
    rates += " (" +
             FixedText(static_cast<double>(heard.Bytes()) / listen.seconds, 0) +
             " bytes/s)";
  }
  if (const std::optional<double> interval = heard.MeanInterval()) {
    rates += "; a frame every " + FixedText(*interval * 1000.0, 1) + " ms";
  }
  out.Line("Line: " + rates + ".");
  if (!listen.lineErrors) {
    out.Line("Line errors: this device does not count them.");
  } else {
    const std::string errors = LineErrorsText(*listen.lineErrors);
    out.Line("Line errors: " + (errors.empty() ? "none" : errors) + ".");
  }
  if (const std::optional<std::string> warning = LongFrames(heard);
      warning && !readings) {
    out.Line(*warning);
  }
  if (listen.gone) {
    out.Line("The device went away after " + FixedText(listen.seconds, 1) +
             " s.");
  }
  if (readings) {
    return *readings > 0 ? 0 : 1;
  }
  return heard.Frames() > 0 ? 0 : 1;
}

}  // namespace corvane::tools::scale_probe
