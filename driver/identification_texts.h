// The words an identification is reported in, where scale-probe
// --identify and the "Auto" protocol's last-error texts say the same
// thing: a step by its setting, the time it took, and the hint that fits
// a line where no scale was identified. Pure.
#pragma once

#include <string>

#include "driver/identification_plan.h"

namespace corvane::driver {

// "9600 8N1", "9600 8N1, DTR On", `9600 8N1, polled "SICS" with "SI\r\n"`;
// on a connection, which has no setting, "the connection".
std::string SettingName(const SettingTried& tried, bool network = false);

// The first bytes a step heard, quoted as last-error texts quote bytes.
std::string FirstQuoted(const SettingTried& tried);

// The latest reading of `match` with a weight, else its latest status.
const Reading& ShownReading(const DialectMatch& match);

// "identified in 0.16 s" (in 1.4 s from a second up).
std::string IdentifiedInText(double seconds);

// The strongest evidence of a line where no scale was identified.
enum class IdentifyHintKind {
  kNothingHeard,  // no byte at any setting
  kGarbage,       // bytes, but ruled out at every setting that heard them
  kText,          // printable text that no dialect reads
  kFewReadings,   // readings of a dialect, too few or too far apart
};

struct IdentifyHint {
  IdentifyHintKind kind = IdentifyHintKind::kNothingHeard;
  // kText, kFewReadings: the first step that heard it.
  const SettingTried* setting = nullptr;
  // kNothingHeard: the listen with DTR raised, when there was one.
  const SettingTried* dtr = nullptr;
};

IdentifyHint HintFor(const IdentificationRecord& record);

// The hint in words, what it points to and what to check: "no bytes at any
// setting: check the cable and the scale's power", and so on.
std::string HintText(const IdentifyHint& hint, bool network = false);

}  // namespace corvane::driver
