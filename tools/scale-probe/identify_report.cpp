/*
 * Words the result of one identification, as text lines for a person or as one JSON object. Both
 * forms ask IdentifiedSetting which tried setting succeeded. With none, the text tells what each
 * setting heard and ends in a hint; with one, it gives the matching dialects, their readings and
 * the parameters to set. A failed open is the whole text report, but only a field of the JSON.
 * Nothing here reads or writes the port: all comes from the finished Identification.
 */
#include "tools/scale-probe/identify_report.h"

#include <algorithm>
#include <cmath>

#include "driver/driver_info.h"
#include "driver/identification_texts.h"
#include "driver/weighing_outcome.h"
#include "tools/scale-probe/json_text.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {
namespace {

using corvane::driver::Dialect;
using corvane::driver::FirstQuoted;
using corvane::driver::Reading;
using corvane::driver::ScaleRange;
using corvane::driver::SettingName;
using corvane::driver::SettingVerdict;
using corvane::driver::ShortLineText;
using corvane::driver::ShownReading;

std::string Quoted(std::string_view bytes) {
  return QuotedText(reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size());
}

std::string DialectName(const Dialect& dialect) {
  return "\"" + std::string(dialect.name) + "\"";
}

std::string Seconds(double seconds) { return FixedText(seconds, 2) + " s"; }

std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// One line on a setting that identified nothing.
std::string HeardLine(const SettingTried& tried, bool network) {
  const SettingVerdict& verdict = tried.verdict;
  std::string out = "  " + SettingName(tried, network) + ": ";
  const std::string during = " in " + Seconds(tried.seconds);
  switch (verdict.heard) {
    case SettingHeard::kNothing:
      // Only a setting that sent a request can lack a reply; one that merely listened heard
      // "nothing".
      return out + (tried.polled != nullptr ? "no reply" : "nothing") + during;
    case SettingHeard::kRuledOut:
      return out + Bytes(tried.bytes) + during + ", ruled out (" +
             verdict.reason + "), first " + FirstQuoted(tried);
    case SettingHeard::kText:
      return out + Bytes(tried.bytes) + during +
             " of printable text that no dialect reads, first " +
             FirstQuoted(tried);
    // This case dereferences verdict.nearest, so a verdict of kFewReadings must name a dialect.
    case SettingHeard::kFewReadings:
      return out + Bytes(tried.bytes) + during + ", " +
             std::to_string(verdict.nearestReadings) +
             (verdict.nearestReadings == 1 ? " reading" : " readings") +
             " in " + DialectName(*verdict.nearest) +
             ", too few or too far apart to agree, first " + FirstQuoted(tried);
    // There is no default label, so a compiler that checks enum switches can point out a
    // SettingHeard value added later and not handled here.
    case SettingHeard::kIdentified:
      break;
  }
  return out + "identified";
}

// The hint for a port where nothing was identified, from the strongest
// evidence any setting gave, with where to look next.
std::string Hint(const Identification& found) {
  const corvane::driver::IdentifyHint hint = corvane::driver::HintFor(found);
  std::string text =
      "Hint: " + corvane::driver::HintText(hint, found.target.Tcp());
  // Each case finishes the sentence that HintText begins. Readable text or a few readings make it
  // worth watching the line, so those two name the --watch argument for this target. Only the case
  // where nothing was heard goes on to the advice about polling below.
  switch (hint.kind) {
    case corvane::driver::IdentifyHintKind::kText:
      return text + "; see its output with --watch " +
             TargetArgument(found.target) + ".";
    case corvane::driver::IdentifyHintKind::kFewReadings:
      return text + ", and watch its line with --watch " +
             TargetArgument(found.target) + ".";
    case corvane::driver::IdentifyHintKind::kGarbage:
      return text + ".";
    case corvane::driver::IdentifyHintKind::kNothingHeard:
      break;
  }
  // The run has already polled, so advising --poll would not help.
  if (found.polled) {
    return text + ".";
  }
  return text +
         "; a scale that sends only when asked needs --poll (which writes "
         "its requests to the " +
         (found.target.Tcp() ? "connection" : "port") + ").";
}

// The text brings its own leading comma, so callers append it directly; a reading in range adds
// nothing.
std::string RangeText(const Reading& reading) {
  switch (reading.range) {
    case ScaleRange::kOverload:
      return ", overload";
    case ScaleRange::kUnderRange:
      return ", under the zero range";
    case ScaleRange::kInRange:
      break;
  }
  return "";
}

// Compares the printed readings, not the raw numbers: two dialects differ here if the unit, the
// settled state, the range or net and gross differ, and are alike if the weights print the same.
// The list must not be empty, since front() is read first.
bool SameReadings(const std::vector<DialectMatch>& matches) {
  const std::string first = MatchReadingText(matches.front());
  return std::all_of(matches.begin(), matches.end(),
                     [&first](const DialectMatch& match) {
                       return MatchReadingText(match) == first;
                     });
}

std::string LineJson(const corvane::platform::LineSettings& line) {
  return JsonObject()
      .Whole("speed", line.baudRate)
      .Whole("dataBits", line.dataBits)
      .Text("parity", corvane::driver::ParityName(line.parity))
      .Whole("stopBits", line.stopBits)
      .Written();
}

std::string ReadingJson(const Reading& reading) {
  // A refused request gives null even if the reading has a value, matching MatchReadingText, which
  // checks the refusal first. A status without a weight is null too, so its settled flag does not
  // appear.
  if (!reading.hasValue || reading.commandRefused) {
    return "null";
  }
  return JsonObject()
      .Number("value", reading.value)
      .Text("unit", corvane::driver::UnitSymbol(reading.unit))
      .Number("kilograms",
              corvane::driver::InKilograms(reading.value, reading.unit))
      .Bool("settled", reading.settled)
      .Bool("net", reading.net)
      .Written();
}

// Rounds to whole milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235.
double Rounded(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// A null dialect means the setting was only listened to, and becomes null in the JSON.
std::optional<std::string> PolledName(const Dialect* polled) {
  return polled != nullptr ? std::optional<std::string>(polled->name)
                           : std::nullopt;
}

std::string TriedJson(const SettingTried& tried, bool network) {
  const SettingVerdict& verdict = tried.verdict;
  return JsonObject()
      .Json("line", network ? "null" : LineJson(tried.line))
      .TextOrNull("polled", PolledName(tried.polled))
      .Bool("dtrOn", tried.dtrOn)
      .Text("heard", HeardName(verdict.heard))
      .TextOrNull("reason", verdict.reason.empty()
                                ? std::nullopt
                                : std::optional(verdict.reason))
      .Whole("bytes", static_cast<std::int64_t>(tried.bytes))
      .Text("firstBytes", FirstBytesHex(tried.firstBytes))
      .Number("seconds", Rounded(tried.seconds))
      .Written();
}

}  // namespace

// Builds the list of driver parameters that repeats the identified setting. DTR is named only when
// it was on. For a connection the list ends after the protocol, so both `line` and `dtrOn` go
// unused.
std::string SetParametersLine(const ProbeTarget& target,
                              const corvane::platform::LineSettings& line,
                              const Dialect& dialect, bool dtrOn) {
  if (target.Tcp()) {
    // A connection has no line settings to set.
    return TargetParameter(target) + ", Protocol " + DialectName(dialect);
  }
  return TargetParameter(target) + ", Speed " + std::to_string(line.baudRate) +
         ", DataBits " + std::to_string(line.dataBits) + ", Parity \"" +
         corvane::driver::ParityName(line.parity) + "\", StopBits " +
         std::to_string(line.stopBits) + ", Protocol " + DialectName(dialect) +
         (dtrOn ? ", DTR \"On\"" : "");
}

// The order of the checks matters: a refusal, then a missing weight, and only then the value,
// which means nothing in the first two cases. A net reading that is settled and overloaded ends in
// " settled, overload (net)".
std::string MatchReadingText(const DialectMatch& match) {
  const Reading* shown = &ShownReading(match);
  if (shown->commandRefused) {
    return "none: the scale refused the request";
  }
  // Net or gross is left out, as there is no weight for it to describe, but the range still
  // counts: an unsettled overload ends in "unsettled, overload".
  if (!shown->hasValue) {
    return std::string("none: a status without a weight, ") +
           (shown->settled ? "settled" : "unsettled") + RangeText(*shown);
  }
  return NumberText(shown->value) + " " +
         corvane::driver::UnitSymbol(shown->unit) +
         (shown->settled ? " settled" : " unsettled") + RangeText(*shown) +
         (shown->net ? " (net)" : " (gross)");
}

std::vector<std::string> IdentificationLines(const Identification& found) {
  // Nothing was tried on a port that did not open, so the failure text is the whole report,
  // without heading or hint.
  if (found.openFailure) {
    return {*found.openFailure};
  }
  const std::string port = TargetHeading(found.target, found.path) + ": ";
  const bool network = found.target.Tcp();
  std::vector<std::string> lines;
  const SettingTried* hit = IdentifiedSetting(found);
  if (hit == nullptr) {
    const bool heardNothing = !corvane::driver::HeardAnything(found);
    // The parts form one sentence. On a port with 12 settings, polled and silent, it runs: "no
    // scale identified at 12 line settings, listening and polling, nothing heard at any in", then
    // the seconds. A connection has no settings to count, so there the words "at any" are dropped.
    lines.push_back(
        port + "no scale identified " +
        (network
             ? std::string("over the connection")
             : "at " +
                   std::to_string(corvane::driver::IdentifySettings().size()) +
                   " line settings") +
        (found.polled ? ", listening and polling" : "") +
        (heardNothing ? network ? ", nothing heard" : ", nothing heard at any"
                      : "") +
        " in " + FixedText(found.seconds, 1) + " s" +
        (found.gone ? "; then the device went away" : ""));
    // When nothing was heard, a line for each setting would only repeat the summary above, so they
    // are left out.
    if (!heardNothing) {
      for (const SettingTried& tried : found.tried) {
        lines.push_back(HeardLine(tried, network));
      }
    }
    lines.push_back(Hint(found));
    return lines;
  }

  const std::vector<DialectMatch>& matches = hit->verdict.matches;
  const std::string settings =
      network ? std::string("over the connection") : ShortLineText(hit->line);
  const std::string dtr = hit->dtrOn ? ", DTR On" : "";
  const std::string identifiedIn =
      corvane::driver::IdentifiedInText(found.seconds);
  // Stays empty when the scale was identified by listening alone. Otherwise it quotes the first
  // request of the polled dialect, and both branches below put it in their heading.
  const std::string polled =
      hit->polled != nullptr
          ? ", polled with " +
                Quoted(corvane::driver::FirstRequest(*hit->polled))
          : std::string();
  // A single match settles the dialect, so its reading and one "Set:" line are enough. With
  // several, the same bytes fit more than one dialect, and the user has to choose between them.
  if (matches.size() == 1) {
    const DialectMatch& match = matches.front();
    lines.push_back(port + settings + dtr + ", dialect " +
                    DialectName(*match.dialect) + polled + ", reading " +
                    MatchReadingText(match) + "; " + identifiedIn);
    lines.push_back("Set: " + SetParametersLine(found.target, hit->line,
                                                *match.dialect, hit->dtrOn));
  } else {
    lines.push_back(port + settings + dtr + ", " +
                    std::to_string(matches.size()) +
                    " dialects read the same bytes consistently" + polled +
                    "; " + identifiedIn);
    for (const DialectMatch& match : matches) {
      lines.push_back("  dialect " + DialectName(*match.dialect) +
                      ", reading " + MatchReadingText(match));
    }
    // Equal readings cannot be told apart by looking at the display, so the advice is to change
    // the load and run again. Differing readings can, and that text ends in a colon because the
    // "Set for" lines follow it.
    lines.emplace_back(
        SameReadings(matches)
            ? "They read alike now: put a load on the scale and run "
              "--identify again to tell them apart."
            : "Compare each reading with the scale's display and set the "
              "dialect whose reading it shows:");
    // A second pass over the matches, so that the readings stand together above the advice and the
    // parameters below it.
    for (const DialectMatch& match : matches) {
      lines.push_back("Set for " + DialectName(*match.dialect) + ": " +
                      SetParametersLine(found.target, hit->line, *match.dialect,
                                        hit->dtrOn));
    }
  }
  if (hit->dtrOn) {
    lines.emplace_back(
        "Note: the line stays silent unless DTR is on, so the driver must "
        "raise it: DTR \"On\".");
  }
  // Seven data bits with parity fill the same frame as eight without. The character '1' is 0x31,
  // with three one bits, so even parity adds a 1 on top and a reader at eight bits gets 0xB1. The
  // bytes alone therefore fit both settings, and each such setting gets its own note.
  for (const corvane::platform::LineSettings& same : hit->sameBytes) {
    lines.push_back("Note: a scale at " + ShortLineText(same) +
                    " would send these very bytes (its parity bit standing "
                    "where the top bit is read); a load on the scale tells "
                    "the two apart, so check the reading against the display.");
  }
  return lines;
}

// Has no early return: after a failed open the same fields are written, with "opened" false and
// the failure text in "error", so readers can rely on the keys being there.
std::string IdentificationJson(const Identification& found) {
  JsonObject object;
  AddTargetFields(object, found.target, found.path);
  const SettingTried* hit = IdentifiedSetting(found);
  // "dtrOn" has three states, null when nothing was identified, and so is written as a ready JSON
  // word instead of through Bool. "line" is null without a hit, and also for a connection, which
  // has no line settings.
  object.Bool("opened", !found.openFailure)
      .TextOrNull("error", found.openFailure)
      .Bool("identified", hit != nullptr)
      .Number("seconds", Rounded(found.seconds))
      .Json("line", hit != nullptr && !found.target.Tcp() ? LineJson(hit->line)
                                                          : "null")
      .Bool("network", found.target.Tcp())
      .Json("dtrOn", hit == nullptr ? "null"
                     : hit->dtrOn   ? "true"
                                    : "false")
      .TextOrNull("polled", PolledName(hit != nullptr ? hit->polled : nullptr));
  // Both lists stay empty without a hit and are then written as empty arrays, not as null.
  std::vector<std::string> protocols;
  std::vector<std::string> sameBytes;
  if (hit != nullptr) {
    for (const DialectMatch& match : hit->verdict.matches) {
      protocols.push_back(JsonObject()
                              .Text("protocol", match.dialect->name)
                              .Json("reading", ReadingJson(ShownReading(match)))
                              .Written());
    }
    for (const corvane::platform::LineSettings& same : hit->sameBytes) {
      sameBytes.push_back(LineJson(same));
    }
  }
  // The settings tried are listed even when one of them identified the scale, while the text
  // report lists them only after a failure.
  std::vector<std::string> tried;
  for (const SettingTried& each : found.tried) {
    tried.push_back(TriedJson(each, found.target.Tcp()));
  }
  return object.Json("protocols", JsonArray(protocols))
      .Json("sameBytes", JsonArray(sameBytes))
      .Json("tried", JsonArray(tried))
      .Bool("gone", found.gone)
      .Written();
}

}  // namespace corvane::tools::scale_probe
