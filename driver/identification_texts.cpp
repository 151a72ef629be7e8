/*
 * Turns the results of an identification into report wording. HintFor reduces a whole record to
 * one hint by ranking the evidence: unread text first, then too few readings, then other bytes,
 * then silence. HintText words that hint, calling SettingName and FirstQuoted for the step it
 * points at. The hint holds bare pointers into the record's list of steps, so the record must
 * outlive it and the list must not change between the two calls.
 */
#include "driver/identification_texts.h"

#include <algorithm>
#include <string_view>

#include "driver/weighing_outcome.h"
#include "platform/c_numbers.h"

namespace corvane::driver {
namespace {

std::string Quoted(std::string_view bytes) {
  return "\"" + PrintableBytes(bytes) + "\"";
}

std::string DialectName(const Dialect& dialect) {
  return "\"" + std::string(dialect.name) + "\"";
}

}  // namespace

std::string SettingName(const SettingTried& tried, bool network) {
  std::string name = network ? "the connection" : ShortLineText(tried.line);
  if (tried.dtrOn) {
    name += ", DTR On";
  }
  if (tried.polled != nullptr) {
    name += ", polled " + DialectName(*tried.polled) + " with " +
            Quoted(FirstRequest(*tried.polled));
  }
  return name;
}

std::string FirstQuoted(const SettingTried& tried) {
  // The cut counts raw bytes, before PrintableBytes runs, so the quoted text can be longer than
  // kQuotedBytes where a byte is written as an escape.
  const std::size_t shown = std::min(tried.firstBytes.size(), kQuotedBytes);
  return Quoted(std::string_view(tried.firstBytes).substr(0, shown));
}

// Searches from the newest reading back, passing over those without a value or with a refused
// command. The match must hold at least one reading, since back() on an empty list is undefined;
// the result refers into the match.
const Reading& ShownReading(const DialectMatch& match) {
  for (auto it = match.readings.rbegin(); it != match.readings.rend(); ++it) {
    if (it->hasValue && !it->commandRefused) {
      return *it;
    }
  }
  return match.readings.back();
}

std::string IdentifiedInText(double seconds) {
  return "identified in " +
         platform::FixedNumber(seconds, seconds < 1.0 ? 2 : 1) + " s";
}

IdentifyHint HintFor(const IdentificationRecord& record) {
  IdentifyHint hint;
  const SettingTried* readings = nullptr;
  // The first step of either sort is kept and the choice waits until the end: few readings at step
  // 1 and text at step 3 still give kText.
  for (const SettingTried& tried : record.tried) {
    if (tried.verdict.heard == SettingHeard::kText && hint.setting == nullptr) {
      hint.setting = &tried;
    }
    if (tried.verdict.heard == SettingHeard::kFewReadings &&
        readings == nullptr) {
      readings = &tried;
    }
  }
  if (hint.setting != nullptr) {
    hint.kind = IdentifyHintKind::kText;
  } else if (readings != nullptr) {
    hint.kind = IdentifyHintKind::kFewReadings;
    hint.setting = readings;
  } else if (HeardAnything(record)) {
    hint.kind = IdentifyHintKind::kGarbage;
  } else {
    // The kind stays at its default, kNothingHeard; dtr is null when no listen had DTR raised.
    hint.dtr = DtrTry(record);
  }
  return hint;
}

std::string HintText(const IdentifyHint& hint, bool network) {
  switch (hint.kind) {
    case IdentifyHintKind::kText:
      return "printable text that no dialect reads at " +
             SettingName(*hint.setting, network) + " (" +
             FirstQuoted(*hint.setting) +
             "): the scale speaks a dialect the driver does not know, or "
             "sends something else than its weight";
    case IdentifyHintKind::kFewReadings:
      // A kFewReadings verdict must name its nearest dialect, as the pointer is followed directly
      // here.
      return DialectName(*hint.setting->verdict.nearest) + " readings at " +
             SettingName(*hint.setting, network) +
             ", but too few or too far apart to agree: check that the scale "
             "sends its weight steadily";
    case IdentifyHintKind::kGarbage:
      return network
                 ? std::string(
                       "garbage from the connection: set the device "
                       "server's serial side to the scale's speed and format")
                 : std::string(
                       "garbage at every setting that heard anything: check "
                       "the wiring (the scale's send line to the port's "
                       "receive line, and ground), or the scale runs at a "
                       "speed or format not listed");
    case IdentifyHintKind::kNothingHeard:
      break;
  }
  if (network) {
    return "no bytes from the connection: check the scale's power and the "
           "device server's cable to it";
  }
  std::string dtr;
  if (hint.dtr != nullptr) {
    dtr = hint.dtr->dtrRefused ? ", and the port did not take DTR On"
                               : ", nor with DTR On";
  }
  return "no bytes at any setting" + dtr +
         ": check the cable and the scale's power";
}

}  // namespace corvane::driver
