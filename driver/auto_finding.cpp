/*
 * Turns an identification's record into a finding to weigh with, or into a text that says why
 * there is none. FindingOf and AutoFoundNoScale both start from IdentifiedSetting: the first
 * accepts a hit with exactly one matching dialect, and the second words what is left.
 * AutoFoundText describes an accepted finding.
 */
#include "driver/auto_finding.h"

#include <algorithm>
#include <vector>

#include "driver/driver_info.h"
#include "driver/identification_texts.h"
#include "platform/c_numbers.h"

namespace corvane::driver {
namespace {

std::string DialectName(const Dialect& dialect) {
  return "\"" + std::string(dialect.name) + "\"";
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // With three words, i = 1 adds ", " and i = 2, the last, adds " and ". The test for i == 0
    // comes first so that a single word, both first and last, gets no separator.
    joined += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  }
  return joined;
}

std::string ReadingWords(const DialectMatch& match) {
  const Reading& reading = ShownReading(match);
  // A refused command counts as no weight even if the reading carries a value.
  if (!reading.hasValue || reading.commandRefused) {
    return "no weight";
  }
  return ShortestNumber(reading.value) + " " + UnitSymbol(reading.unit);
}

// Two dialects read the scale's bytes alike: which one it speaks only its
// display can tell.
std::string SameBytesText(const SettingTried& hit, bool network) {
  // Both lists are filled in one pass, so the first reading in the brackets belongs to the first
  // dialect named.
  std::vector<std::string> names;
  std::vector<std::string> readings;
  for (const DialectMatch& match : hit.verdict.matches) {
    names.push_back(DialectName(*match.dialect));
    readings.push_back(ReadingWords(match));
  }
  return Listed(names) + " read the same bytes" +
         (network ? std::string() : " at " + ShortLineText(hit.line)) + " (" +
         Listed(readings) +
         "): set Protocol to the one whose reading the scale's display shows";
}

// "at 12 line settings, listened to and polled", or how far the timeout let
// it go.
std::string TriedWords(const IdentificationRecord& record,
                       const IdentifyOptions& options) {
  // Holds each line setting once, however many listening entries repeat it; polled entries only
  // set the flag.
  std::vector<platform::LineSettings> listened;
  bool polled = false;
  for (const SettingTried& tried : record.tried) {
    polled = polled || tried.polled != nullptr;
    if (tried.polled == nullptr && std::find(listened.begin(), listened.end(),
                                             tried.line) == listened.end()) {
      listened.push_back(tried.line);
    }
  }
  if (options.network) {
    return polled ? "listening and polling" : "listening";
  }
  // A timeout after 5 distinct settings of 12 gives "5 of 12"; without a timeout, or with all 12
  // listened to, it is "12".
  const std::string all = std::to_string(options.settings.size());
  const std::string at =
      record.timedOut && listened.size() < options.settings.size()
          ? std::to_string(listened.size()) + " of " + all
          : all;
  return "at " + at + " line settings, listened to" +
         (polled ? " and polled" : "");
}

}  // namespace

std::optional<AutoFinding> FindingOf(const IdentificationRecord& record,
                                     bool network) {
  const SettingTried* hit = IdentifiedSetting(record);
  // Several matches leave the dialect undecided. Zero is refused too, so front() below has an
  // element.
  if (hit == nullptr || hit->verdict.matches.size() != 1) {
    return std::nullopt;
  }
  AutoFinding found;
  // Copied for a network scale as well, where AutoFoundText leaves it out.
  found.line = hit->line;
  found.network = network;
  found.dtrOn = hit->dtrOn;
  // Only the pointer is kept, so the dialect must outlive the finding.
  found.dialect = hit->verdict.matches.front().dialect;
  return found;
}

std::string AutoFoundText(const AutoFinding& found,
                          std::optional<double> identifiedSeconds) {
  std::string text = std::string(kAutoProtocolName) + ": ";
  if (!found.network) {
    text += ShortLineText(found.line) + ", ";
  }
  if (found.dtrOn) {
    text += "DTR On, ";
  }
  return text + DialectName(*found.dialect) + " (" +
         (identifiedSeconds ? IdentifiedInText(*identifiedSeconds)
                            : std::string("found before")) +
         ")";
}

WeighingVerdict AutoFoundNoScale(const WeighingEvidence& where,
                                 const IdentificationRecord& record,
                                 const IdentifyOptions& options) {
  const std::string name = ScaleName(where) + ": ";
  // Call this only after FindingOf gave nullopt: a hit with a single match would also be worded as
  // dialects reading the same bytes.
  if (const SettingTried* hit = IdentifiedSetting(record)) {
    return {WeighingFault::kAutoFoundNoScale,
            name + SameBytesText(*hit, options.network)};
  }
  // A run cut short quotes the limit held in `where`; a completed one quotes the time measured in
  // `record`.
  const std::string when =
      record.timedOut
          ? "within the Timeout of " + std::to_string(where.timeoutMs) + " ms"
          : "in " + platform::FixedNumber(record.seconds, 1) + " s";
  return {WeighingFault::kAutoFoundNoScale,
          name + "no scale found " + TriedWords(record, options) + ", " + when +
              "; " + HintText(HintFor(record), options.network)};
}

}  // namespace corvane::driver
