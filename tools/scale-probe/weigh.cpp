#include <string>

#include "driver/weighing.h"
#include "driver/weighing_outcome.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {

int RunWeigh(const ProbeOptions& options, Output& out) {
  corvane::driver::WeighingRequest request;
  request.port = options.port;
  request.boundMs = options.timeoutMs;
  request.observer = [&out](const corvane::driver::AttemptTrace& trace) {
    out.Line(AttemptText(trace));
  };
  out.Line("Weighing on port " + std::to_string(options.port) + " (" +
           corvane::platform::SerialPortPath(options.port) +
           ") as the driver does: up to " +
           std::to_string(corvane::driver::kWeightAttempts) + " reads of " +
           std::to_string(corvane::driver::kFrameReadSize) + " bytes" +
           (options.timeoutMs != 0
                ? ", within " + std::to_string(options.timeoutMs) + " ms"
                : "") +
           ".");
  const corvane::driver::WeighingOutcome outcome =
      corvane::driver::Weigh(request);
  out.Line("Net weight: " + NumberText(outcome.netWeight));
  const auto code = static_cast<std::int32_t>(outcome.fault);
  out.Line("Last error: " + std::to_string(code) +
           (outcome.text.empty() ? " (none)" : " " + outcome.text));
  return outcome.fault == corvane::driver::WeighingFault::kNone ? 0 : 1;
}

}  // namespace corvane::tools::scale_probe
