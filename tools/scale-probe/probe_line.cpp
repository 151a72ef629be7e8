/*
 * Wraps the driver's scale connection so that the probe opens, writes and closes a line through
 * the same code as a weighing. Open condenses the evidence the connection gathers into a
 * TargetOpening, which tells the caller what was opened or why not. The connection is tied to the
 * tool's stop signals at construction.
 */
#include "tools/scale-probe/probe_line.h"

#include <string_view>

#include "driver/weighing_outcome.h"
#include "tools/common/stop_signals.h"

namespace corvane::tools::scale_probe {

ProbeLine::ProbeLine() : line_(&tools::StopSignals()) {}

bool ProbeLine::Open(const ProbeTarget& target,
                     const corvane::platform::LineSettings& line,
                     const corvane::platform::ControlLines& controls,
                     corvane::platform::PortAccess access,
                     TargetOpening& opening) {
  // A probe reads every byte the line carries, binary replies included.
  corvane::platform::ControlLines asked = controls;
  asked.everyByteIsData = true;
  corvane::driver::WeighingEvidence evidence;
  const bool opened =
      line_.Open(target.address, target.port, line, asked, access,
                 corvane::platform::Deadline::Never(), evidence);
  // Cleared only after the open, so that a reused TargetOpening keeps no failure text from an
  // earlier target; the path and refusals are then filled on both outcomes.
  opening = TargetOpening{};
  opening.devicePath = evidence.devicePath;
  opening.settingsRefused = evidence.settingsRefused;
  opening.controlsRefused = evidence.controlsRefused;
  if (!opened) {
    opening.noSuchDevice = evidence.openFailure &&
                           evidence.openFailure->kind ==
                               corvane::platform::OpenFailureKind::kNoDevice;
    // The driver's own words for the failure, as its last error gives them.
    opening.failureText = corvane::driver::ClassifyWeighing(evidence).text;
  }
  return opened;
}

bool ProbeLine::Write(const unsigned char* bytes, std::size_t size) {
  return line_.Write(
      std::string_view(reinterpret_cast<const char*>(bytes), size));
}

void ProbeLine::Close() {
  corvane::driver::WeighingEvidence unused;
  line_.Close(unused);
}

}  // namespace corvane::tools::scale_probe
