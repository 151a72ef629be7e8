// What a weighing saw and what that says about why it found no weight: the
// fixed fault codes and their one-line texts, which the component keeps as
// its last-error record and scale-probe prints.
//
// Each code's text (UTF-8, one line, always naming the port number, or the
// Address where one was given) is listed in README.md's fault table, which
// a test holds to ClassifyWeighing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/readings/reading.h"
#include "platform/control_lines.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"
#include "platform/tcp_connection.h"

namespace corvane::driver {

enum class WeighingFault : std::int32_t {
  kNone = 0,
  kNoDevice = 1,
  kNotSerialDevice = 2,
  kCannotOpen = 3,
  kSettingsRefused = 4,
  kSilent = 5,
  kNoFrame = 6,
  kOnlyZeros = 7,
  kVanished = 8,
  kTimedOut = 9,
  kNegative = 10,
  kNotSettled = 11,
  kOverload = 12,
  kParameterRefused = 13,
  // The "Auto" protocol found no scale on the line, or two dialects that
  // read its bytes alike.
  kAutoFoundNoScale = 14,
};

// How many of the first bytes received a text quotes.
inline constexpr std::size_t kQuotedBytes = 16;

// Everything a weighing learnt, filled in as it goes.
struct WeighingEvidence {
  // The fields run from the widest to the narrowest, which leaves the
  // struct no padding to speak of.
  std::size_t bytesReceived = 0;
  // Frames dropped because a byte in them was garbled on the line.
  std::size_t garbledFrames = 0;
  // The weight of the settled, positive reading that counted, in
  // kilograms.
  std::optional<double> weightKg;
  // The Address the scale was named by, as texts give it (AddressText):
  // a device path or host:port; empty when `port` names it.
  std::string address;
  // The dialect's name where texts give it (Dialect::namedInTexts), else
  // empty.
  std::string dialect;
  std::string devicePath;  // UTF-8, empty when the number names no device
  // Who weighs, when the device refused that user: the user the process
  // runs as, by name (UTF-8), empty when the system records none; a
  // permission hint names that user.
  std::string userName;
  std::string firstBytes;  // the first kQuotedBytes bytes received, raw
  // The scale's own error, as its reading words it; empty for none.
  std::string scaleError;
  // A polled dialect's last request written (see unansweredRequests).
  std::string lastRequest;
  std::optional<platform::ConnectFailure> connectFailure;
  // A reading that never counted: no agreeing one followed it.
  std::optional<Reading> unconfirmed;
  // The latest unsettled reading while it is the latest reading; a settled
  // one that agrees clears it.
  std::optional<Reading> unsettled;
  // The latest reply that the scale is busy with another task.
  std::optional<Reading> busy;
  // A settled negative reading, or one below the scale's zero range.
  std::optional<Reading> negative;
  std::optional<Reading> overload;
  std::optional<platform::OpenFailure> openFailure;
  std::int32_t port = 0;
  // How long connecting to a scale on the network might take: the connect
  // limit, or less when the timeout was lower.
  std::uint32_t connectLimitMs = 0;
  int attempts = 0;     // reads started
  int failedReads = 0;  // reads that failed outright
  int readings = 0;     // readings the parser gave, of any kind
  // Settled readings found, zero readings included.
  int settledReadings = 0;
  // Unsettled readings, and readings that changed before the next agreed.
  int unsettledReadings = 0;
  int busyReplies = 0;  // replies that the scale is busy
  // How long unsettled readings are waited through (see settleTimeRanOut).
  std::uint32_t settleMs = 0;
  // A polled dialect: requests without a reply in a row at the end, and
  // how many came straight back as they were written.
  int unansweredRequests = 0;
  int echoedRequests = 0;
  std::uint32_t timeoutMs = 0;  // the weighing's timeout, 0 for none
  platform::LineSettings line;  // the line settings asked for
  // The control lines asked for (and those the port did not take, in
  // controlsRefused).
  platform::ControlLines controls;
  std::optional<platform::LineErrorCounts> lineErrors;
  bool network = false;  // whether the address is a TCP connection
  bool settingsRefused = false;
  bool settleTimeRanOut = false;
  bool requestRefused = false;  // whether a polled dialect's scale refused
  // Whether the dialect's frames are binary (unprintable bytes are then no
  // sign of another speed).
  bool binaryDialect = false;
  bool deviceGone = false;
  bool timedOut = false;
  platform::RefusedControls controlsRefused;
};

struct WeighingVerdict {
  WeighingFault fault = WeighingFault::kNone;
  std::string text;  // empty for kNone
};

// The fault and its text for what a weighing saw. Pure. When several
// faults apply, the most specific wins: the open's or the connect's
// failure; what the scale said last (an overload, a negative reading); the
// device vanishing, or the connection closing; a weight that did not
// settle in time, or a scale that stayed busy; the timeout running out;
// refused settings; zero readings; a refused request; a line that sends
// back what was written; bytes without a frame; silence. A control line
// the port did not take is added to a silent or unreadable line's text.
WeighingVerdict ClassifyWeighing(const WeighingEvidence& evidence);

// The verdict of a weighing that was to take the tare and gave no reading
// to take it from, `verdict`: the same fault, its text saying that the
// tare was not taken, and why.
WeighingVerdict TareNotTaken(const WeighingEvidence& evidence,
                             WeighingVerdict verdict);

// "Port 3", or "Address /dev/ttyUSB0" where an Address named the scale,
// with the dialect where texts name it: how every text of a weighing
// begins.
std::string ScaleName(const WeighingEvidence& evidence);

// Adds `sentence` to one-line `text` as its next sentence.
void AppendSentence(std::string& text, const std::string& sentence);

// The shortest fixed-point form of `value` that reads back as the same
// number ("-500", "12.345", "0.07500000000000001").
std::string ShortestNumber(double value);

// What a user refused a device can do, from who may open it: join the
// device's group where that group may read and write it and has a name
// (never group root), with the command that adds `userName` (USER when
// empty); else the device's owner, group and mode, and that an
// administrator must change its permissions.
std::string PermissionHint(const platform::DeviceAccess& access,
                           const std::string& userName);

// `bytes` on one line in printable form: printable ASCII as it is (with
// '"' and '\' escaped), \r \n \t, and \xHH for every other byte.
std::string PrintableBytes(std::string_view bytes);

// A name (a path, a system's text) on one line, as readable as it can be:
// well-formed UTF-8 as it is, Cyrillic and the like included, but each
// control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) written
// as PrintableBytes writes it (\r \n \t, else \xHH for each of its bytes),
// and each byte of ill-formed UTF-8 as \xHH. A backslash stands for itself:
// Windows device paths are full of them.
std::string PrintableName(std::string_view name);

// Whether bytes look as if they were sent at another baud rate: most of
// them outside printable ASCII and line ends.
bool LooksLikeAnotherBaudRate(std::string_view bytes);

}  // namespace corvane::driver
