/*
 * Turns finished listens into words: a text or a JSON object for each port, and one conclusion for
 * a whole scan. All of them ask the listen's evidence for its verdict, and DriverWeight picks the
 * weight to show from a match's readings. ScalePort chooses the port that ScanConclusion
 * recommends.
 */
#include "tools/scale-probe/port_report.h"

#include <algorithm>
#include <cmath>

#include "driver/weighing_outcome.h"
#include "tools/scale-probe/identify_report.h"
#include "tools/scale-probe/json_text.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {
namespace {

using corvane::driver::Reading;

// Only 1 takes the singular; 0 reads "0 bytes".
std::string Count(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string During(const PortListen& listen) {
  return " in " + FixedText(listen.seconds, 1) + " s";
}

std::string QuotedName(const corvane::driver::Dialect& dialect) {
  return "\"" + std::string(dialect.name) + "\"";
}

// "74 frames in 1.0 s (74.0 frames/s)".
std::string FrameFacts(const PortListen& listen, std::size_t frames) {
  std::string out = Count(frames, "frame", "frames") + During(listen);
  // A listen of no length has no rate; leaving it out avoids a division by zero.
  if (listen.seconds > 0.0) {
    out += " (" + FixedText(static_cast<double>(frames) / listen.seconds, 1) +
           " frames/s)";
  }
  return out;
}

// What went wrong during the listen, to follow any of the port's sentences. Each part brings its
// own "; ", and the result is empty when there is nothing to tell. Error counts that are absent
// and counts that are all zero both add nothing.
std::string Tail(const PortListen& listen) {
  std::string out;
  if (listen.lineErrors) {
    const std::string errors = LineErrorsText(*listen.lineErrors);
    if (!errors.empty()) {
      out += "; line errors: " + errors;
    }
  }
  if (listen.settingsRefused) {
    out += "; the port refused the line settings";
  }
  if (listen.gone) {
    out += "; then the device went away";
  }
  return out;
}

std::string FirstBytes(const SettingEvidence& heard) {
  const std::string& first = heard.FirstBytes();
  // Cut to the driver's own quoting limit, so a noisy line cannot flood the report.
  const std::size_t shown =
      std::min(first.size(), corvane::driver::kQuotedBytes);
  return QuotedText(reinterpret_cast<const unsigned char*>(first.data()),
                    shown);
}

// The dialects of the verdict, "\"XK3190 reversed\" or \"XK3190\"".
std::string MatchNames(const SettingVerdict& verdict) {
  std::string names;
  for (const DialectMatch& match : verdict.matches) {
    names += (names.empty() ? "" : " or ") + QuotedName(*match.dialect);
  }
  return names;
}

// One half of what DriverWeight asks of a reading; the other half is that it is checked or
// confirmed, and not zero.
bool IsSettledValue(const Reading& reading) {
  return reading.hasValue && reading.settled && !reading.busy &&
         reading.range == corvane::driver::ScaleRange::kInRange;
}

}  // namespace

// Goes from the latest reading back and returns the first that is settled, not zero, and either
// checked or confirmed by the reading just before it. With unchecked readings 0, 1.2, 1.2, 0 the
// last is passed over as zero, and the third gives 1.2 if Confirms accepts the pair. The very
// first reading has none before it, so it counts only when checked.
std::optional<double> DriverWeight(const std::vector<Reading>& readings) {
  for (std::size_t i = readings.size(); i-- > 0;) {
    const Reading& reading = readings[i];
    const bool counts =
        reading.checked ||
        (i > 0 && corvane::driver::Confirms(readings[i - 1], reading));
    const double kilograms =
        corvane::driver::InKilograms(reading.value, reading.unit);
    if (IsSettledValue(reading) && counts && kilograms != 0.0) {
      return kilograms;
    }
  }
  return std::nullopt;
}

// Counts of zero are left out: 2 framing errors and 1 break give "2 framing, 1 break", and no
// errors give an empty text, which Tail tests for.
std::string LineErrorsText(const corvane::platform::LineErrorCounts& errors) {
  std::string out;
  const auto add = [&out](std::uint32_t count, const char* what) {
    if (count != 0) {
      out += (out.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
  };
  add(errors.framing, "framing");
  add(errors.parity, "parity");
  add(errors.overrun, "overrun");
  add(errors.breaks, errors.breaks == 1 ? "break" : "breaks");
  return out;
}

// These words go into the JSON output, so changing one changes what scripts must match. The
// identified case leaves the switch to reach the last return, which gives every path a value.
const char* HeardName(SettingHeard heard) {
  switch (heard) {
    case SettingHeard::kNothing:
      return "nothing";
    case SettingHeard::kRuledOut:
      return "ruled-out";
    case SettingHeard::kText:
      return "text";
    case SettingHeard::kFewReadings:
      return "few-readings";
    case SettingHeard::kIdentified:
      break;
  }
  return "identified";
}

std::string LineErrorsJson(
    const std::optional<corvane::platform::LineErrorCounts>& errors) {
  // Null says the errors were not counted, which is not the same as an object of zeros.
  if (!errors) {
    return "null";
  }
  return JsonObject()
      .Whole("framing", errors->framing)
      .Whole("parity", errors->parity)
      .Whole("overrun", errors->overrun)
      .Whole("breaks", errors->breaks)
      .Written();
}

// Hex keeps every byte readable in JSON. Written as text, ill-formed UTF-8 would turn into
// replacement characters and the bytes would be lost.
std::string FirstBytesHex(const std::string& first) {
  return HexText(reinterpret_cast<const unsigned char*>(first.data()),
                 first.size());
}

// Writes the same fields for a port that failed to open as for one that was heard, with null where
// there is no value, so a script need not test whether a key exists.
std::string PortJson(const PortListen& listen) {
  JsonObject object;
  AddTargetFields(object, listen.target, listen.path);
  object.Bool("opened", !listen.openFailure)
      .TextOrNull("error", listen.openFailure);
  // Read even after a failed open, so the listen must carry an evidence object in that case too.
  const SettingEvidence& heard = *listen.heard;
  const SettingVerdict verdict = heard.Verdict();
  std::vector<std::string> protocols;
  for (const DialectMatch& match : verdict.matches) {
    protocols.push_back(
        JsonObject()
            .Text("protocol", match.dialect->name)
            .NumberOrNull("weight", DriverWeight(match.readings))
            .Whole("frames", static_cast<std::int64_t>(match.readings.size()))
            .Written());
  }
  // A port that did not open gets null for "heard", which sets it apart from an open but silent
  // port with "nothing". The seconds are rounded to milliseconds, 1.0037 to 1.004, because the
  // number is otherwise written with all the digits it needs.
  object
      .TextOrNull("heard", listen.openFailure ? std::nullopt
                                              : std::optional<std::string>(
                                                    HeardName(verdict.heard)))
      .TextOrNull("reason", verdict.reason.empty()
                                ? std::nullopt
                                : std::optional(verdict.reason))
      .Json("protocols", JsonArray(protocols))
      .Whole("bytes", static_cast<std::int64_t>(heard.Bytes()))
      .Text("firstBytes", FirstBytesHex(heard.FirstBytes()))
      .Number("seconds", std::round(listen.seconds * 1000.0) / 1000.0)
      .Json("lineErrors", LineErrorsJson(listen.lineErrors))
      .Bool("settingsRefused", listen.settingsRefused)
      .Bool("gone", listen.gone);
  return object.Written();
}

// Gives "port 6" for 6 to 6 and "ports 6-9" for 6 to 9. The first port is expected not to be above
// the last.
std::string PortRangeText(std::int32_t firstPort, std::int32_t lastPort) {
  if (firstPort == lastPort) {
    return "port " + std::to_string(firstPort);
  }
  return "ports " + std::to_string(firstPort) + "-" + std::to_string(lastPort);
}

// A failed open is answered with the driver's text alone, without the port heading. Otherwise the
// verdict picks the sentence: the cases that are not identified return inside the switch, and what
// follows it deals only with identified scales.
std::string PortListenText(const PortListen& listen) {
  if (listen.openFailure) {
    return *listen.openFailure;
  }
  const std::string port = TargetHeading(listen.target, listen.path) + ": ";
  const SettingEvidence& heard = *listen.heard;
  const SettingVerdict verdict = heard.Verdict();
  const std::string identify =
      "scale-probe --identify " + TargetArgument(listen.target);
  const std::string bytes =
      "bytes but no weight frame: " + Count(heard.Bytes(), "byte", "bytes") +
      During(listen) + ", first " + FirstBytes(heard);
  switch (verdict.heard) {
    case SettingHeard::kNothing:
      return port + "opens, but nothing arrived" + During(listen) +
             Tail(listen);
    case SettingHeard::kRuledOut:
      // The sentence names 9600 8N1, so it is true only of a listen made at that setting.
      return port + bytes + ", " + verdict.reason +
             ": another line setting than 9600 8N1? " + identify +
             " tries them" + Tail(listen);
    case SettingHeard::kText:
      return port + bytes + ": readable, but no dialect the driver speaks; " +
             identify + " tries every line setting and dialect" + Tail(listen);
    case SettingHeard::kFewReadings:
      // Relies on the verdict naming a nearest dialect whenever it reports few readings.
      return port + "a few " + QuotedName(*verdict.nearest) + " readings (" +
             std::to_string(verdict.nearestReadings) + ")" + During(listen) +
             ", too few to be sure; " + identify + " listens longer" +
             Tail(listen);
    case SettingHeard::kIdentified:
      break;
  }
  // An identified verdict must hold at least one match, or front() has nothing to return.
  const DialectMatch& match = verdict.matches.front();
  const std::string facts = FrameFacts(listen, match.readings.size());
  if (verdict.matches.size() > 1) {
    // The same bytes read alike in several dialects, each its own weight:
    // none is picked.
    std::string weights;
    for (const DialectMatch& each : verdict.matches) {
      const std::optional<double> weight = DriverWeight(each.readings);
      // Gives, for example, 1.2 as "A", none as "B" when no reading in B would count as a weight.
      weights += std::string(weights.empty() ? "" : ", ") +
                 (weight ? NumberText(*weight) : "none") + " as " +
                 QuotedName(*each.dialect);
    }
    return port + "a scale speaking " + MatchNames(verdict) +
           ", which read the same bytes alike: weight " + weights +
           "; set the one the scale's manual names; " + facts + Tail(listen);
  }
  const std::string speaking = "a scale speaking " + QuotedName(*match.dialect);
  if (const std::optional<double> weight = DriverWeight(match.readings)) {
    return port + speaking + ", weight " + NumberText(*weight) + "; " + facts +
           Tail(listen);
  }
  // The latest reading is shown so that a person can see why no weight counted, such as a load
  // still moving or an empty scale.
  return port + speaking + ", no weight the driver would take (" +
         MatchReadingText(match) + "); " + facts + Tail(listen);
}

// The first identified port with a weight wins, even over an earlier one without. If port 3 is
// identified but shows no weight and port 5 shows one, port 5 is returned; if neither has a
// weight, port 3 is. Nullopt means no port was identified.
std::optional<ScaleFound> ScalePort(const std::vector<PortListen>& ports) {
  std::optional<ScaleFound> withoutWeight;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const PortListen& listen = ports[i];
    if (listen.openFailure) {
      continue;
    }
    const SettingVerdict verdict = listen.heard->Verdict();
    if (verdict.heard != SettingHeard::kIdentified) {
      continue;
    }
    // Only the first match decides about the weight and gives the dialect; ScanConclusion asks for
    // the verdict again to name them all.
    const DialectMatch& match = verdict.matches.front();
    // The index refers to this vector, so the result is to be used with the same list, unchanged.
    const ScaleFound found{listen.target, match.dialect, i};
    if (DriverWeight(match.readings)) {
      return found;
    }
    if (!withoutWeight) {
      withoutWeight = found;
    }
  }
  return withoutWeight;
}

// Names the port chosen by ScalePort, mentions other identified ports in brackets, and ends with
// the calls to make. `scanned` is used only when no scale was found.
std::string ScanConclusion(const std::vector<PortListen>& ports,
                           const std::string& scanned) {
  const std::optional<ScaleFound> found = ScalePort(ports);
  if (!found) {
    return "No scale found on " + scanned + ".";
  }
  // "ports 6, 7, /dev/ttyUSB0": the numbers first, as one list.
  std::string numbers;
  std::size_t numberCount = 0;
  std::string devices;
  for (const PortListen& listen : ports) {
    // The chosen port is left out by its target, not by its index.
    if (listen.target == found->target || listen.openFailure ||
        listen.heard->Verdict().heard != SettingHeard::kIdentified) {
      continue;
    }
    if (listen.target.ByNumber()) {
      numbers +=
          (numbers.empty() ? "" : ", ") + std::to_string(listen.target.port);
      ++numberCount;
    } else {
      // Each device brings a leading comma, so the list can follow the port numbers directly.
      devices += ", " + TargetName(listen.target);
    }
  }
  std::string others = numbers.empty()
                           ? std::string()
                           : (numberCount == 1 ? "port " : "ports ") + numbers;
  // Without numbers in front, the first comma and space are cut off: ", /dev/ttyUSB0" becomes
  // "/dev/ttyUSB0".
  others += numbers.empty() && !devices.empty() ? devices.substr(2) : devices;
  if (!others.empty()) {
    others = " (frames also on " + others + ")";
  }
  std::string protocol;
  const SettingVerdict verdict = ports[found->index].heard->Verdict();
  for (const DialectMatch& match : verdict.matches) {
    protocol += (protocol.empty() ? "" : " or ") + QuotedName(*match.dialect);
  }
  // With several matches the text offers each name, as in "A" or "B", and leaves the choice to the
  // manual, since the bytes alone did not decide it.
  if (verdict.matches.size() > 1) {
    protocol += ", as the scale's manual says";
  }
  return "Scale on " + TargetName(found->target) + others + ": use " +
         TargetSetCall(found->target) + " and SetParameter(\"Protocol\", " +
         protocol + ").";
}

}  // namespace corvane::tools::scale_probe
