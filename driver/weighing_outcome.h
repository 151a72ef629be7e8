// What a weighing saw and what that says about why it found no weight: the
// fixed fault codes and their one-line texts, which the component keeps as
// its last-error record and scale-probe prints.
//
// The codes, and the text each one gives (UTF-8, one line, always naming
// the port number):
//
//   0  kNone             a weight frame with a non-zero reading was found;
//                        the text is empty
//   1  kNoDevice         "Port 3: no such device (tried /dev/ttyS2)"
//   2  kNotSerialDevice  "Port 3: /tmp/ports/com3 is not a serial device (a
//                        regular file)" (a FIFO, a directory, ...)
//   3  kCannotOpen       "Port 3: /dev/ttyS2 exists but could not be
//                        opened: another program holds it" - or "the
//                        device is busy", "permission denied; ..." with
//                        PermissionHint's advice on Linux, or the system's
//                        text; or "Port 3: /srv/ports/com3 could not be
//                        looked up: Permission denied; no other device was
//                        tried"
//   4  kSettingsRefused  "Port 3: /dev/ttyS2 refused the line settings
//                        (9600 baud, 8 data bits, no parity, 1 stop bit)"
//   5  kSilent           "Port 3: no bytes arrived within the time-outs: is
//                        the scale switched on and its cable connected?"
//   6  kNoFrame          "Port 3: 260 bytes arrived but no weight frame;
//                        first bytes "\x8c\xf0..."; ..." followed by what
//                        they suggest: another baud rate (framing errors
//                        reported, or mostly unprintable bytes) or another
//                        frame format (printable text)
//   7  kOnlyZeros        "Port 3: the scale sent only zero readings (10
//                        frames): is the load on the scale?"
//   8  kVanished         "Port 3: the device vanished during the weighing
//                        (unplugged, or the line closed)"
//   9  kTimedOut         "Port 3: timed out after 500 ms; no bytes arrived"
//                        (or what did arrive)
//
// When several apply, the most specific wins, in this order: the open's
// failure, the device vanishing, the bound running out, refused settings,
// zero readings, bytes without a frame, silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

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
};

// How many of the first bytes received a text quotes.
inline constexpr std::size_t kQuotedBytes = 16;

// Everything a weighing learnt, filled in as it goes.
struct WeighingEvidence {
  std::int32_t port = 0;
  std::string devicePath;  // UTF-8, empty when the number names no device
  std::optional<platform::OpenFailure> openFailure;
  bool settingsRefused = false;
  int attempts = 0;     // reads started
  int failedReads = 0;  // reads that failed outright
  std::size_t bytesReceived = 0;
  std::string firstBytes;         // the first kQuotedBytes bytes received, raw
  int framesFound = 0;            // frames found, zero readings included
  std::optional<double> reading;  // the non-zero reading, when one came
  bool deviceGone = false;
  std::uint32_t boundMs = 0;  // the bound on the weighing, 0 for none
  bool timedOut = false;
  std::optional<platform::LineErrorCounts> lineErrors;
};

struct WeighingVerdict {
  WeighingFault fault = WeighingFault::kNone;
  std::string text;  // empty for kNone
};

// The fault and its text for what a weighing saw. Pure.
WeighingVerdict ClassifyWeighing(const WeighingEvidence& evidence);

// Whether `byte` is printable ASCII, space to '~'.
constexpr bool IsPrintableAscii(unsigned char byte) noexcept {
  return byte >= 0x20 && byte < 0x7f;
}

// What a user refused a device can do, from who may open it: join the
// device's group where that group may read and write it and has a name
// (never group root); else the device's owner, group and mode, and that an
// administrator must change its permissions.
std::string PermissionHint(const platform::DeviceAccess& access);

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
