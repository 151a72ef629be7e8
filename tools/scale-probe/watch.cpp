/*
 * Listens to one line, shows what arrives as it arrives, and sums it up at the end. RunWatch opens
 * the listener and gives Listen a callback that passes each piece to LiveView::Show. Show feeds
 * the dialect's parser, gathers the readings and reports whether to go on. The summary then draws
 * on both the view's readings and the totals that Listen returns.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/weighing_outcome.h"
#include "platform/serial_port.h"
#include "tools/common/stop_signals.h"
#include "tools/scale-probe/line_listener.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {
namespace {

std::string Stamp(double seconds) { return FixedText(seconds, 3) + " s  "; }

bool SameErrors(const corvane::platform::LineErrorCounts& a,
                const corvane::platform::LineErrorCounts& b) {
  return a.framing == b.framing && a.parity == b.parity &&
         a.overrun == b.overrun && a.breaks == b.breaks;
}

// Prints each piece of the line as it arrives, each reading of the dialect
// as its parser reads it, a rate line per second and line errors as they
// grow.
class LiveView {
 public:
  LiveView(Output& out, const corvane::driver::Dialect& dialect)
      : out_(out), parser_(dialect.makeParser()) {}

  bool Show(const LinePiece& piece) {
    // A piece without bytes prints no byte line, but still reaches the rate, line error and stop
    // checks below.
    if (piece.count > 0) {
      std::string dotted = DottedText(piece.bytes, piece.count);
      // Exactly 16 characters, so that the hex column starts at the same place after a short
      // piece.
      dotted.resize(16, ' ');
      out_.Line(Stamp(piece.seconds) + dotted + "  " +
                HexText(piece.bytes, piece.count));
    }
    std::vector<corvane::driver::Reading> readings;
    parser_->Feed(piece.bytes, piece.count, readings);
    for (const corvane::driver::Reading& reading : readings) {
      out_.Line(Stamp(piece.seconds) + ReadingText(reading));
    }
    readings_.insert(readings_.end(), readings.begin(), readings.end());
    bytes_ += piece.count;
    const auto second = static_cast<std::uint64_t>(std::floor(piece.seconds));
    // Prints when a piece falls in a later whole second than the last rate line: after one at 1.2
    // s, a piece at 1.9 s prints none and one at 2.0 s does. The counts already include the
    // current piece.
    if (second > second_) {
      out_.Line(Stamp(piece.seconds) + std::to_string(bytes_ - bytesThen_) +
                " bytes/s, " +
                std::to_string(readings_.size() - readingsThen_) +
                " readings/s");
      second_ = second;
      bytesThen_ = bytes_;
      readingsThen_ = readings_.size();
    }
    if (piece.lineErrors &&
        (!errors_ || !SameErrors(*errors_, *piece.lineErrors))) {
      const std::string text = LineErrorsText(*piece.lineErrors);
      if (!text.empty()) {
        out_.Line(Stamp(piece.seconds) + "line errors so far: " + text);
      }
      // Remembered even when there was no text to print, so that equal counts in later pieces are
      // passed over.
      errors_ = piece.lineErrors;
    }
    // False once a stop signal has come, after the current piece has been shown in full.
    return tools::StopSignals().Reason() == 0;
  }

  const std::vector<corvane::driver::Reading>& Readings() const {
    return readings_;
  }
  std::size_t Garbled() const { return parser_->GarbledFrames(); }

 private:
  Output& out_;
  std::unique_ptr<corvane::driver::DialectParser> parser_;
  std::vector<corvane::driver::Reading> readings_;
  std::uint64_t bytes_ = 0;
  // The second of the last rate line; the two fields after it hold the totals at that moment, so
  // the next line prints only the growth.
  std::uint64_t second_ = 0;
  std::uint64_t bytesThen_ = 0;
  std::size_t readingsThen_ = 0;
  // Empty until a piece first brings counts.
  std::optional<corvane::platform::LineErrorCounts> errors_;
};

}  // namespace

// Returns 1 when the line cannot be opened or no reading was parsed, even if bytes were heard.
// Readings that the driver would not take as a weight still give 0. The settings must hold a
// dialect, since it is dereferenced here.
int RunWatch(const ProbeOptions& options, Output& out) {
  LineListener listener;
  if (!listener.Open(options.target, options.settings.line)) {
    out.Line(listener.FailureText());
    return 1;
  }
  const corvane::driver::Dialect& dialect = *options.settings.dialect;
  out.Line("Watching " +
           TargetInSentence(options.target, listener.DevicePath()) + " at " +
           corvane::platform::LineSettingsText(options.settings.line) +
           ", reading \"" + std::string(dialect.name) + "\"" +
           (options.seconds ? " for " + NumberText(*options.seconds) + " s"
                            : "; Ctrl+C ends") +
           ".");
  LiveView view(out, dialect);
  const PortListen listen = listener.Listen(
      options.seconds,
      [&view](const LinePiece& piece) { return view.Show(piece); });

  const std::vector<corvane::driver::Reading>& readings = view.Readings();
  std::string summary = "Summary: " + TargetName(options.target) + ", " +
                        std::to_string(readings.size()) + " \"" +
                        std::string(dialect.name) + "\" readings in " +
                        FixedText(listen.seconds, 1) + " s";
  // With no readings at all neither clause is added, as the count of 0 already says it.
  if (const std::optional<double> weight = DriverWeight(readings)) {
    summary += "; the driver would read " + NumberText(*weight) + " kg";
  } else if (!readings.empty()) {
    summary += "; none the driver would take as a weight";
  }
  if (view.Garbled() != 0) {
    summary +=
        "; " + std::to_string(view.Garbled()) + " frames garbled on the line";
  }
  out.Line(summary + ".");
  // What the bytes were in any dialect, as a scan says it.
  out.Line("In any dialect: " + PortListenText(listen));
  std::string rates = std::to_string(listen.heard->Bytes()) + " bytes in " +
                      FixedText(listen.seconds, 1) + " s";
  // Zero seconds would mean a division by zero, so the rate is left out then; 480 bytes in 2.5 s
  // give 192 bytes/s.
  if (listen.seconds > 0.0) {
    rates +=
        " (" +
        FixedText(static_cast<double>(listen.heard->Bytes()) / listen.seconds,
                  0) +
        " bytes/s)";
  }
  out.Line("Line: " + rates + ".");
  // Absent counts mean that nothing was counted, which is not the same as counts that found no
  // errors.
  if (!listen.lineErrors) {
    out.Line("Line errors: this device does not count them.");
  } else {
    const std::string errors = LineErrorsText(*listen.lineErrors);
    out.Line("Line errors: " + (errors.empty() ? "none" : errors) + ".");
  }
  if (listen.gone) {
    out.Line("The device went away after " + FixedText(listen.seconds, 1) +
             " s.");
  }
  return readings.empty() ? 1 : 0;
}

}  // namespace corvane::tools::scale_probe
