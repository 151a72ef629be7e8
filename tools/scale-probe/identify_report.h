// What --identify found on one port, and the lines it prints about it: the
// answer a person can act on (port, line settings, dialect, a reading, the
// driver's parameters to set), or what was heard at each setting and the
// hint that fits. Pure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/identification_plan.h"
#include "platform/line_settings.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

// The driver's identification, which --identify runs and reports.
using corvane::driver::DialectMatch;
using corvane::driver::IdentifiedSetting;
using corvane::driver::SettingHeard;
using corvane::driver::SettingTried;

// What --identify found on one port: the driver's record of the steps, and
// the port they were taken on.
struct Identification : corvane::driver::IdentificationRecord {
  ProbeTarget target;
  std::string path;
  // The driver's own text for a failed open; the rest is then empty.
  std::optional<std::string> openFailure;
  bool noSuchDevice = false;  // the failure: the port names no device
  bool polled = false;        // --poll was given
};

// `Set: Port 3, Speed 4800, DataBits 8, Parity "None", StopBits 1,
// Protocol "ST,GS"`: the SetParameter calls, by parameter name and value,
// that make the driver read this scale (`DTR "On"` too when `dtrOn`).
std::string SetParametersLine(const ProbeTarget& target,
                              const corvane::platform::LineSettings& line,
                              const corvane::driver::Dialect& dialect,
                              bool dtrOn = false);

// "1.234 kg settled (gross)": the latest reading of `match`.
std::string MatchReadingText(const DialectMatch& match);

// Everything --identify prints about one port.
std::vector<std::string> IdentificationLines(const Identification& found);

// The same as one JSON object (README: "--json").
std::string IdentificationJson(const Identification& found);

}  // namespace corvane::tools::scale_probe
