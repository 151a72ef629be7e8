#include <string>

#include "driver/weighing.h"
#include "driver/weighing_outcome.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {

namespace {

// The bytes a weighing reads, shown in pieces of up to 16 between the
// readings they make.
class BytesShown {
 public:
  explicit BytesShown(Output& out) : out_(out) {}

  void Add(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      pending_.push_back(static_cast<char>(bytes[i]));
      if (pending_.size() == kPiece) {
        Flush();
      }
    }
  }

  void Flush() {
    if (!pending_.empty()) {
      out_.Line("bytes " + QuotedText(reinterpret_cast<const unsigned char*>(
                                          pending_.data()),
                                      pending_.size()));
      pending_.clear();
    }
  }

 private:
  static constexpr std::size_t kPiece = 16;
  Output& out_;
  std::string pending_;
};

}  // namespace

int RunWeigh(const ProbeOptions& options, Output& out) {
  corvane::driver::WeighingRequest request;
  request.port = options.port;
  request.timeoutMs = options.timeoutMs;
  request.line = options.line;
  request.dialect = options.dialect;
  // Reads after a request to stop end at once and show nothing of the line.
  BytesShown shown(out);
  request.observers.bytes = [&shown](const unsigned char* bytes,
                                     std::size_t count) {
    if (corvane::platform::StopRequest() == 0) {
      shown.Add(bytes, count);
    }
  };
  request.observers.reading =
      [&out, &shown](const corvane::driver::Reading& reading) {
        if (corvane::platform::StopRequest() == 0) {
          shown.Flush();
          out.Line(ReadingText(reading));
        }
      };
  const corvane::driver::Dialect& dialect = *options.dialect;
  std::string how = "the \"" + std::string(dialect.name) + "\" dialect";
  if (dialect.Polled()) {
    const std::string first = corvane::driver::FirstRequest(dialect);
    how += ", asking with " +
           QuotedText(reinterpret_cast<const unsigned char*>(first.data()),
                      first.size());
  }
  out.Line("Weighing on port " + std::to_string(options.port) + " (" +
           corvane::driver::PrintableName(
               corvane::platform::SerialPortPath(options.port)) +
           ") as the driver does: " + how +
           (options.line == corvane::platform::LineSettings{}
                ? std::string()
                : " at " + corvane::platform::LineSettingsText(options.line)) +
           (options.timeoutMs != 0
                ? ", within " + std::to_string(options.timeoutMs) + " ms"
                : "") +
           "; a reading counts when the next agrees.");
  const corvane::driver::WeighingOutcome outcome =
      corvane::driver::Weigh(request);
  if (corvane::platform::StopRequest() == 0) {
    shown.Flush();
  }
  if (const int signal = corvane::platform::StopRequest(); signal != 0) {
    out.Line(StoppedText(signal, "the weighing"));
    return StoppedStatus(signal);
  }
  out.Line("Net weight: " + NumberText(outcome.netWeight));
  const auto code = static_cast<std::int32_t>(outcome.fault);
  out.Line("Last error: " + std::to_string(code) +
           (outcome.text.empty() ? " (none)" : " " + outcome.text));
  return outcome.fault == corvane::driver::WeighingFault::kNone ? 0 : 1;
}

}  // namespace corvane::tools::scale_probe
