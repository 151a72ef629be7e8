#include <string>

#include "driver/weighing.h"
#include "driver/weighing_outcome.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {

int RunWeigh(const ProbeOptions& options, Output& out) {
  corvane::driver::WeighingRequest request;
  request.port = options.port;
  request.timeoutMs = options.timeoutMs;
  request.line = options.line;
  request.dialect = options.dialect;
  // Reads after a request to stop end at once and show nothing of the line.
  request.observers.attempt =
      [&out](const corvane::driver::AttemptTrace& trace) {
        if (corvane::platform::StopRequest() == 0) {
          out.Line(AttemptText(trace));
        }
      };
  request.observers.reading = [&out](const corvane::driver::Reading& reading) {
    if (corvane::platform::StopRequest() == 0) {
      out.Line(ReadingText(reading));
    }
  };
  const corvane::driver::Dialect& dialect = corvane::driver::DialectOf(request);
  const std::string how =
      corvane::driver::IsDefaultDialect(dialect)
          ? "up to " + std::to_string(corvane::driver::kWeightAttempts) +
                " reads of " + std::to_string(corvane::driver::kFrameReadSize) +
                " bytes"
          : "the \"" + std::string(dialect.name) + "\" dialect" +
                (dialect.request.empty()
                     ? std::string()
                     : ", polled with " +
                           QuotedText(reinterpret_cast<const unsigned char*>(
                                          dialect.request.data()),
                                      dialect.request.size()));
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
           ".");
  const corvane::driver::WeighingOutcome outcome =
      corvane::driver::Weigh(request);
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
