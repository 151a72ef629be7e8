// Working out a scale's line settings and dialect from what arrives at
// each setting tried: which settings to try and how long to listen, the
// evidence gathered from the bytes, and the verdict on one setting. Pure:
// the bytes come from the caller, so the rules are tested on captured byte
// strings (driver/identification_loop.h does the listening).
//
// The verdict ranks the evidence. A byte above 0x7E, framing or parity
// errors the device counted, or bytes that are mostly unprintable rule a
// setting out, since every continuous dialect is 7-bit text (a binary
// polled one is judged by its checksums instead). A dialect parses
// consistently when at least kAgreeingReadings of its readings arrived (or
// one whose checksum was right), it dropped no garbled frame, and no long
// run of bytes between its frames went unread: a near miss (19200 read at
// 9600, 7E1 read at 8N1) can decode as printable bytes, but not as a
// steady run of one dialect's frames, nor as a frame with a right
// checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/readings/reading.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// Readings of one dialect that identify it.
inline constexpr std::size_t kAgreeingReadings = 3;

// The settings tried, the common ones first: 9600 8N1, 4800 8N1,
// 19200 8N1, 2400 8N1, 9600 7E1, 4800 7E1, 2400 7E1, 9600 7O1, 1200 8N1,
// 38400 8N1, 57600 8N1, 115200 8N1 (identification.cpp says why).
const std::vector<platform::LineSettings>& IdentifySettings();

// "9600 8N1": speed, data bits, parity letter, stop bits.
std::string ShortLineText(const platform::LineSettings& line);

// How long a listen at `line` lasts at first: two frames of the dialect
// with the longest frame, at that speed, and never less than
// kShortestListenSeconds (the system's own delay in handing bytes over).
// A listen that hears something that may be a scale goes on for up to
// kLongestListenSeconds, until the verdict is reached.
double ListenSeconds(const platform::LineSettings& line);
inline constexpr double kShortestListenSeconds = 0.04;
inline constexpr double kLongestListenSeconds = 1.0;
// When some settings heard bytes and others nothing, the silent ones are
// listened to again this long: a scale that sends a few frames a second
// may have been quiet during the first listen.
inline constexpr double kSlowListenSeconds = 2.0;

// How long to wait for the reply to one polled request at `line`: the
// dialect's longest reply at that speed and the scale's turnaround.
double ReplySeconds(const Dialect& dialect, const platform::LineSettings& line);

enum class SettingHeard {
  kNothing,      // no byte arrived
  kRuledOut,     // bytes that no scale at this setting sends
  kText,         // printable text that no dialect reads
  kFewReadings,  // readings, but not enough, or not steady enough
  kIdentified,   // one or more dialects parse consistently
};

// A dialect that parses the bytes consistently, and what it read.
struct DialectMatch {
  const Dialect* dialect = nullptr;
  std::vector<Reading> readings;
};

struct SettingVerdict {
  SettingHeard heard = SettingHeard::kNothing;
  // kRuledOut: why, e.g. "byte 0xb1 above 0x7E".
  std::string reason;
  // kFewReadings: the dialect with the most readings, and how many.
  const Dialect* nearest = nullptr;
  std::size_t nearestReadings = 0;
  // kIdentified: the dialects that parse consistently, in the order of the
  // dialect table; more than one when the same bytes read consistently in
  // several (the two XK3190 forms). "Print", which reads the first number
  // of any line, counts only when no other dialect does.
  std::vector<DialectMatch> matches;
};

// What one setting heard, gathered as the bytes arrive.
class SettingEvidence {
 public:
  // Listens for every dialect, continuous and polled alike (a polled
  // scale may be set to send on its own).
  SettingEvidence();
  // Reads only the replies of `dialect`, after its requests. The replies
  // of a binary dialect are judged by their frames and checksums alone:
  // their bytes need not be printable.
  explicit SettingEvidence(const Dialect& dialect);

  void Add(const unsigned char* bytes, std::size_t count);
  // The line errors the device counted during the listen, where it counts
  // them.
  void SetLineErrors(const std::optional<platform::LineErrorCounts>& errors);

  SettingVerdict Verdict() const;
  // Whether more bytes can no longer change the verdict's kind: the
  // setting is ruled out for good (a byte above 0x7E in text, line errors,
  // binary replies whose checksums failed), or identified and no other
  // dialect is about to read consistently as well.
  bool Settled() const;
  // Whether the setting is ruled out for good, as Settled counts it.
  bool RuledOutForGood() const;
  // Whether a dialect that reads consistently has read a weight, not only
  // statuses or refusals.
  bool ReadWeight() const;
  // Whether something arrived that may yet turn out to be a scale.
  bool Promising() const;

  std::uint64_t Bytes() const { return bytes_; }
  // The first bytes heard, up to kKeptBytes.
  const std::string& FirstBytes() const { return first_; }
  static constexpr std::size_t kKeptBytes = 64;

 private:
  struct Track {
    const Dialect* dialect = nullptr;
    std::unique_ptr<DialectParser> parser;
    std::vector<Reading> readings;
    // Bytes since the last reading (or the start) and the most seen
    // between two readings or before the first.
    std::uint64_t sinceLast = 0;
    std::uint64_t longestGap = 0;
  };

  // Whether the dialect may yet read consistently: nothing garbled, and no
  // run of bytes too long between its readings so far.
  static bool CanStillMatch(const Track& track);
  bool Consistent(const Track& track) const;
  std::optional<std::string> RuledOutBy() const;
  bool LineErrorsCounted() const;
  std::size_t FailedChecksums() const;
  std::vector<const Track*> ConsistentTracks() const;

  std::vector<Track> tracks_;
  std::uint64_t bytes_ = 0;
  // The first byte above 0x7E after the first byte heard, and the first
  // byte when it is above 0x7E. That one alone rules nothing out for good:
  // a character on its way when the setting changed decodes at neither
  // setting, and a right setting's stream may begin with it.
  std::optional<unsigned char> highByte_;
  std::optional<unsigned char> highFirstByte_;
  std::string first_;
  std::optional<platform::LineErrorCounts> errors_;
  // Whether printable text is what the dialects heard here send.
  bool text_ = true;
  // Whether every byte so far has an even (odd) number of 1 bits.
  bool allEven_ = true;
  bool allOdd_ = true;

  friend std::vector<platform::LineSettings> SameBytesSettings(
      const platform::LineSettings& line, const SettingEvidence& evidence);
};

// The other listed settings from which the bytes heard at `line` would
// have arrived unchanged: at the same speed, with 8 data bits read where a
// 7-bit scale sent its parity bit in their place, when every byte's top
// bit is the parity bit that setting gives it. A 7E1 scale whose load
// reads 0 sends "ww0000.000", which reads the same at 8N1; only a load
// tells the two apart.
std::vector<platform::LineSettings> SameBytesSettings(
    const platform::LineSettings& line, const SettingEvidence& evidence);

}  // namespace corvane::driver
