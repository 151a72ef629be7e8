// What --identify found on one port, and the lines it prints about it: the
// answer a person can act on (port, line settings, dialect, a reading, the
// driver's parameters to set), or what was heard at each setting and the
// hint that fits. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "platform/line_settings.h"
#include "tools/scale-probe/identify.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

// One setting tried: listened at, or polled in one dialect.
struct SettingTried {
  corvane::platform::LineSettings line;
  // The polled dialect whose requests were written; null for a listen.
  const corvane::driver::Dialect* polled = nullptr;
  SettingVerdict verdict;
  std::uint64_t bytes = 0;
  std::string firstBytes;  // the first bytes heard, raw
  double seconds = 0.0;    // how long the setting took
  // Other settings that would have delivered the same bytes (see
  // SameBytesSettings).
  std::vector<corvane::platform::LineSettings> sameBytes;
};

struct Identification {
  ProbeTarget target;
  std::string path;
  // The driver's own text for a failed open; the rest is then empty.
  std::optional<std::string> openFailure;
  bool noSuchDevice = false;  // the failure: the port names no device
  // In order; at most one identified. A setting listened to again holds
  // the second listen.
  std::vector<SettingTried> tried;
  double seconds = 0.0;  // from the open to the verdict
  bool gone = false;     // the device went away
  bool polled = false;   // --poll was given
  // The signal that stopped the identification before its verdict, or 0.
  int stoppedBy = 0;
};

// What a setting that took `seconds` came to, from the evidence gathered
// there (the settings that would deliver the same bytes only when it
// identified the scale).
SettingTried TriedSetting(const corvane::platform::LineSettings& line,
                          const corvane::driver::Dialect* polled,
                          const SettingEvidence& evidence, double seconds);

// The setting that identified the scale, or null.
const SettingTried* IdentifiedSetting(const Identification& found);

// `Set: Port 3, Speed 4800, DataBits 8, Parity "None", StopBits 1,
// Protocol "ST,GS"`: the SetParameter calls, by parameter name and value,
// that make the driver read this scale.
std::string SetParametersLine(const ProbeTarget& target,
                              const corvane::platform::LineSettings& line,
                              const corvane::driver::Dialect& dialect);

// "1.234 kg settled (gross)": the latest reading of `match`.
std::string MatchReadingText(const DialectMatch& match);

// Everything --identify prints about one port.
std::vector<std::string> IdentificationLines(const Identification& found);

// The same as one JSON object (README: "--json").
std::string IdentificationJson(const Identification& found);

}  // namespace corvane::tools::scale_probe
