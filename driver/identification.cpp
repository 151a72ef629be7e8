#include "driver/identification.h"

#include <algorithm>
#include <bitset>
#include <cstdio>

#include "driver/weighing_outcome.h"

namespace corvane::driver {
namespace {

using platform::LineSettings;
using platform::Parity;

// A polled scale's turnaround before it answers.
constexpr double kTurnaroundSeconds = 0.15;

// Bytes between two readings of a steady stream: at most one frame that
// read as none (a tare line, say) besides the frame itself.
std::uint64_t MostGapBytes(const Dialect& dialect) {
  return 2 * dialect.longestFrame;
}

// Before the first reading: that, and the rest of a frame the listen began
// in the middle of.
std::uint64_t MostFirstGapBytes(const Dialect& dialect) {
  return MostGapBytes(dialect) + dialect.longestFrame;
}

double FrameSeconds(std::size_t bytes, const LineSettings& line) {
  return static_cast<double>(bytes) / platform::BytesPerSecond(line);
}

bool IsCatchAll(const Dialect& dialect) { return dialect.readsAnyLine; }

std::string HexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

}  // namespace

// 9600 8N1 is what nearly every indicator leaves the factory with; 4800
// and 19200 are the speeds their menus offer next (older indicators and
// Toledo-style streams at 4800, newer ones at 19200), and 2400 is left on
// older counter scales. The 7-bit forms are the continuous Toledo and
// Mettler habit, even parity far more often than odd. 1200 is rare today
// and has the longest window (two frames take 0.4 s there), so it comes
// only after those; 38400 to 115200 are hardly ever set on a scale. A
// wrong setting mostly ends at its first bytes (see Settled), so the order
// is what decides how soon a common scale is named.
const std::vector<LineSettings>& IdentifySettings() {
  static const std::vector<LineSettings> kSettings = {
      {9600, 8, Parity::kNone, 1},  {4800, 8, Parity::kNone, 1},
      {19200, 8, Parity::kNone, 1}, {2400, 8, Parity::kNone, 1},
      {9600, 7, Parity::kEven, 1},  {4800, 7, Parity::kEven, 1},
      {2400, 7, Parity::kEven, 1},  {9600, 7, Parity::kOdd, 1},
      {1200, 8, Parity::kNone, 1},  {38400, 8, Parity::kNone, 1},
      {57600, 8, Parity::kNone, 1}, {115200, 8, Parity::kNone, 1},
  };
  return kSettings;
}

std::string ShortLineText(const LineSettings& line) {
  const char parity = line.parity == Parity::kNone   ? 'N'
                      : line.parity == Parity::kEven ? 'E'
                                                     : 'O';
  return std::to_string(line.baudRate) + " " + std::to_string(line.dataBits) +
         parity + std::to_string(line.stopBits);
}

double ListenSeconds(const LineSettings& line) {
  std::size_t longest = 0;
  for (const Dialect& dialect : Dialects()) {
    if (!dialect.Polled()) {
      longest = std::max(longest, dialect.longestFrame);
    }
  }
  return std::max(kShortestListenSeconds, FrameSeconds(2 * longest, line));
}

double ReplySeconds(const Dialect& dialect, const LineSettings& line) {
  return kTurnaroundSeconds + FrameSeconds(dialect.longestFrame, line);
}

SettingEvidence::SettingEvidence() {
  for (const Dialect& dialect : Dialects()) {
    tracks_.push_back(Track{&dialect, dialect.makeParser(), {}, 0, 0});
  }
}

SettingEvidence::SettingEvidence(const Dialect& dialect)
    : text_(!dialect.binary) {
  tracks_.push_back(Track{&dialect, dialect.makeParser(), {}, 0, 0});
}

void SettingEvidence::Add(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = bytes[i];
    ++bytes_;
    if (first_.size() < kKeptBytes) {
      first_.push_back(static_cast<char>(byte));
    }
    if (byte > 0x7E && bytes_ == 1) {
      highFirstByte_ = byte;
    } else if (byte > 0x7E && !highByte_) {
      highByte_ = byte;
    }
    const bool even = std::bitset<8>(byte).count() % 2 == 0;
    allEven_ = allEven_ && even;
    allOdd_ = allOdd_ && !even;
    // One byte at a time, so that each reading's place in the stream is
    // known.
    for (Track& track : tracks_) {
      const std::size_t before = track.readings.size();
      track.parser->Feed(&byte, 1, track.readings);
      ++track.sinceLast;
      if (track.readings.size() != before) {
        // The bytes before the first reading are no gap between two, so
        // long as they are no more than a frame's tail and a gap.
        if (before != 0 ||
            track.sinceLast > MostFirstGapBytes(*track.dialect)) {
          track.longestGap = std::max(track.longestGap, track.sinceLast);
        }
        track.sinceLast = 0;
      }
    }
  }
}

void SettingEvidence::SetLineErrors(
    const std::optional<platform::LineErrorCounts>& errors) {
  errors_ = errors;
}

bool SettingEvidence::LineErrorsCounted() const {
  return errors_ && (errors_->framing != 0 || errors_->parity != 0);
}

// A binary reply is read whole or dropped; one dropped for its checksum at
// a setting that received every byte right cannot be.
std::size_t SettingEvidence::FailedChecksums() const {
  std::size_t failed = 0;
  if (!text_) {
    for (const Track& track : tracks_) {
      failed += track.parser->GarbledFrames();
    }
  }
  return failed;
}

std::optional<std::string> SettingEvidence::RuledOutBy() const {
  // Named by the first byte above 0x7E heard.
  if (text_ && (highByte_ || (highFirstByte_ && ConsistentTracks().empty()))) {
    return "byte " + HexByte(highFirstByte_.value_or(highByte_.value_or(0))) +
           " above 0x7E";
  }
  if (LineErrorsCounted()) {
    return "line errors: " + std::to_string(errors_->framing) + " framing, " +
           std::to_string(errors_->parity) + " parity";
  }
  if (FailedChecksums() != 0) {
    return "a reply's checksum failed";
  }
  if (text_ && LooksLikeAnotherBaudRate(first_)) {
    return "mostly unprintable";
  }
  return std::nullopt;
}

// One failed checksum may be the tail of a reply that was on its way when
// the setting changed, its start dropped with the input before; a second
// is not.
bool SettingEvidence::RuledOutForGood() const {
  return (text_ && highByte_) || LineErrorsCounted() || FailedChecksums() >= 2;
}

bool SettingEvidence::CanStillMatch(const Track& track) {
  const std::uint64_t most = MostGapBytes(*track.dialect);
  return track.parser->GarbledFrames() == 0 && track.longestGap <= most &&
         track.sinceLast <= (track.readings.empty()
                                 ? MostFirstGapBytes(*track.dialect)
                                 : most);
}

bool SettingEvidence::Consistent(const Track& track) const {
  // A polled binary reply whose checksum was right is as sure as three
  // readings of text.
  const bool checked =
      !text_ &&
      std::any_of(track.readings.begin(), track.readings.end(),
                  [](const Reading& reading) { return reading.checked; });
  return (track.readings.size() >= kAgreeingReadings || checked) &&
         track.parser->GarbledFrames() == 0 &&
         track.longestGap <= MostGapBytes(*track.dialect);
}

std::vector<const SettingEvidence::Track*> SettingEvidence::ConsistentTracks()
    const {
  std::vector<const Track*> found;
  bool specific = false;
  for (const Track& track : tracks_) {
    if (Consistent(track)) {
      found.push_back(&track);
      specific = specific || !IsCatchAll(*track.dialect);
    }
  }
  if (specific) {
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const Track* track) {
                                 return IsCatchAll(*track->dialect);
                               }),
                found.end());
  }
  return found;
}

SettingVerdict SettingEvidence::Verdict() const {
  SettingVerdict verdict;
  if (bytes_ == 0) {
    return verdict;
  }
  if (const std::optional<std::string> reason = RuledOutBy()) {
    verdict.heard = SettingHeard::kRuledOut;
    verdict.reason = *reason;
    return verdict;
  }
  for (const Track* track : ConsistentTracks()) {
    verdict.matches.push_back(DialectMatch{track->dialect, track->readings});
  }
  if (!verdict.matches.empty()) {
    verdict.heard = SettingHeard::kIdentified;
    return verdict;
  }
  for (const Track& track : tracks_) {
    if (track.readings.size() > verdict.nearestReadings) {
      verdict.nearest = track.dialect;
      verdict.nearestReadings = track.readings.size();
    }
  }
  verdict.heard = verdict.nearest != nullptr ? SettingHeard::kFewReadings
                                             : SettingHeard::kText;
  return verdict;
}

bool SettingEvidence::Settled() const {
  if (bytes_ == 0) {
    return false;
  }
  if (RuledOutForGood()) {
    return true;
  }
  if (RuledOutBy()) {
    // A share of unprintable bytes may still fall as more arrive.
    return false;
  }
  const std::vector<const Track*> found = ConsistentTracks();
  if (found.empty()) {
    // Settled once no dialect can read these bytes consistently any more.
    return std::none_of(tracks_.begin(), tracks_.end(), [](const Track& track) {
      return CanStillMatch(track);
    });
  }
  // Another dialect one frame short may read consistently too.
  const bool specific = !IsCatchAll(*found.front()->dialect);
  return std::none_of(
      tracks_.begin(), tracks_.end(), [&found, specific](const Track& track) {
        const bool matched =
            std::find(found.begin(), found.end(), &track) != found.end();
        const bool dropped = specific && IsCatchAll(*track.dialect);
        return !matched && !dropped && CanStillMatch(track) &&
               track.readings.size() + 1 >= kAgreeingReadings;
      });
}

bool SettingEvidence::ReadWeight() const {
  for (const Track* track : ConsistentTracks()) {
    for (const Reading& reading : track->readings) {
      if (reading.hasValue && !reading.commandRefused) {
        return true;
      }
    }
  }
  return false;
}

bool SettingEvidence::Promising() const {
  return bytes_ > 0 && !RuledOutBy() &&
         std::any_of(tracks_.begin(), tracks_.end(),
                     [](const Track& track) { return CanStillMatch(track); });
}

std::vector<LineSettings> SameBytesSettings(const LineSettings& line,
                                            const SettingEvidence& evidence) {
  std::vector<LineSettings> same;
  if (line.dataBits != 8 || line.parity != Parity::kNone ||
      evidence.highByte_ || evidence.highFirstByte_ || evidence.bytes_ == 0) {
    return same;
  }
  for (const LineSettings& other : IdentifySettings()) {
    if (other.baudRate != line.baudRate || other.dataBits != 7 ||
        other.stopBits != line.stopBits) {
      continue;
    }
    // Each byte's top bit is 0, so the parity bit a 7-bit scale put there
    // was 0: every byte has an even number of 1 bits under even parity,
    // an odd number under odd parity.
    if ((other.parity == Parity::kEven && evidence.allEven_) ||
        (other.parity == Parity::kOdd && evidence.allOdd_)) {
      same.push_back(other);
    }
  }
  return same;
}

}  // namespace corvane::driver
