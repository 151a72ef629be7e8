// The fault and text a weighing's evidence gives, on a table of what
// weighings see: which cause wins when several apply, and what each text
// tells the person at the counter.
#include "driver/weighing_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::driver {
namespace {

using platform::DeviceAccess;
using platform::LineErrorCounts;
using platform::OpenFailure;
using platform::OpenFailureKind;

// Evidence of a weighing whose port opened but whose line brought nothing: no failure and no
// bytes. Left unchanged it must classify as kSilent (the "silent" case), so a case built on it
// sets just what differs. The expected "Port 3: " prefixes come from the default port here.
WeighingEvidence Opened(std::int32_t port = 3) {
  WeighingEvidence evidence;
  evidence.port = port;
  evidence.devicePath = "/dev/ttyS2";
  evidence.attempts = 10;
  return evidence;
}

// Evidence of a weighing that stopped at opening the device. It leaves the read counters at their
// defaults, so the expected fault follows from the kind of failure alone. `access` stays empty
// unless a case gives the device's owner, group and mode, and only then can a text name the group
// to join.
WeighingEvidence NotOpened(OpenFailureKind kind, std::string path,
                           std::string system,
                           std::optional<DeviceAccess> access = {}) {
  WeighingEvidence evidence;
  evidence.port = 3;
  // The path is copied here and moved just below. With the two steps the other way round,
  // devicePath would take a moved-from string.
  evidence.devicePath = path;
  evidence.openFailure =
      OpenFailure{kind, std::move(path), std::move(system), std::move(access)};
  return evidence;
}

// Lets a case be written as one expression inside the table. The evidence comes in by value, is
// changed by the callable and handed back, so whatever was passed in stays as it was. Calls can be
// nested around NotOpened, AtAddress or another With.
template <typename Change>
WeighingEvidence With(WeighingEvidence evidence, Change change) {
  change(evidence);
  return evidence;
}

// Sets the sample and the count together, as a weighing that received bytes would have them.
// `total` stands for a stream longer than the sample: Bytes(e, "abc") counts 3 bytes, while a
// 13-byte sample with 260 counts 260. A total of 0 means "as many as given", so a zero count
// cannot be asked for beside a non-empty sample.
void Bytes(WeighingEvidence& evidence, const std::string& bytes,
           std::size_t total = 0) {
  // substr takes what there is when the sample is shorter than the limit. The 23 bytes of the
  // "ST,GS" case are longer: its expected quote closes right after "kg", the 16th byte, and shows
  // neither the line end nor the start of the next frame.
  evidence.firstBytes = bytes.substr(0, kQuotedBytes);
  evidence.bytesReceived = total != 0 ? total : bytes.size();
}

// One row of the table: evidence in, fault and text out. Rows are filled by position, so a new
// field belongs at the end, or each row must change.
struct Case {
  std::string what;
  WeighingEvidence evidence;
  // With kNone the pieces are not looked at, since the text must then be empty.
  WeighingFault fault;
  // Pieces the text must hold, in this order.
  std::vector<std::string> pieces;
};

// Several rows set more than one cause, and together they fix the order of precedence: a weight
// over everything set beside it, an overload over a vanished device, a vanished device over the
// timeout, the timeout over refused settings, refused settings over the bytes received. A change
// to the order of checks in ClassifyWeighing shows up here first.
TEST(ClassifyWeighing, TheMostSpecificCauseAndItsText) {
  const Case cases[] = {
      {"a reading",
       With(Opened(), [](auto& e) { e.weightKg = 12.345; }),
       WeighingFault::kNone,
       {}},
      {"a reading despite refused settings and a timeout",
       With(Opened(),
            [](auto& e) {
              // A weight is enough for kNone with an empty text, even though the two flags set
              // after it would each give a fault of their own without it.
              e.weightKg = 1.0;
              e.settingsRefused = true;
              e.timedOut = true;
            }),
       WeighingFault::kNone,
       {}},
      {"no device",
       NotOpened(OpenFailureKind::kNoDevice, "/dev/ttyS2",
                 "No such file or directory"),
       WeighingFault::kNoDevice,
       {"Port 3: ", "no such device", "/dev/ttyS2"}},
      {"port 0 names none",
       With(NotOpened(OpenFailureKind::kNoDevice, "", ""),
            [](auto& e) { e.port = 0; }),
       WeighingFault::kNoDevice,
       {"Port 0: ", "no such device", "start at 1"}},
      {"a regular file",
       NotOpened(OpenFailureKind::kNotSerialDevice, "/tmp/p/com3",
                 "a regular file"),
       WeighingFault::kNotSerialDevice,
       {"Port 3: ", "/tmp/p/com3", "not a serial device", "a regular file"}},
      {"held by another program",
       NotOpened(OpenFailureKind::kHeld, "/dev/ttyS2", ""),
       WeighingFault::kCannotOpen,
       {"Port 3: ", "/dev/ttyS2", "could not be opened", "another program"}},
      {"busy",
       NotOpened(OpenFailureKind::kBusy, "/dev/ttyS2", "busy"),
       WeighingFault::kCannotOpen,
       {"Port 3: ", "could not be opened", "busy", "another program"}},
      {"permission denied, the group may open it",
       NotOpened(OpenFailureKind::kPermissionDenied, "/dev/ttyS2",
                 "Permission denied",
                 DeviceAccess{0, "root", 20, "dialout", 0660}),
       WeighingFault::kCannotOpen,
       {"Port 3: ", "could not be opened", "permission denied", "dialout"}},
      {"permission denied, the group may open it, as pos",
       With(NotOpened(OpenFailureKind::kPermissionDenied, "/dev/ttyS2",
                      "Permission denied",
                      DeviceAccess{0, "root", 20, "dialout", 0660}),
            [](WeighingEvidence& e) { e.userName = "pos"; }),
       WeighingFault::kCannotOpen,
       {"Port 3: ", "permission denied", "(usermod -aG dialout pos)"}},
      {"permission denied where nothing tells who may open it",
       NotOpened(OpenFailureKind::kPermissionDenied, R"(\\.\COM3)",
                 "Access is denied."),
       WeighingFault::kCannotOpen,
       {R"(Port 3: \\.\COM3 exists)", "permission denied; Access is denied."}},
      {"the ports folder may not be searched",
       NotOpened(OpenFailureKind::kLookupFailed, "/srv/ports/com3",
                 "Permission denied"),
       WeighingFault::kCannotOpen,
       {"Port 3: /srv/ports/com3 could not be looked up: Permission denied; "
        "no other device was tried"}},
      {"control characters in the path, Cyrillic kept",
       NotOpened(
           OpenFailureKind::kNoDevice,
           "/tmp/\xd0\xbf\xd0\xbe\xd1\x80\xd1\x82\xd1\x8b\n\t\x1b[31m\x01/com3",
           "No such file or directory"),
       WeighingFault::kNoDevice,
       {"Port 3: no such device (tried "
        "/tmp/\xd0\xbf\xd0\xbe\xd1\x80\xd1\x82\xd1\x8b\\n\\t\\x1b[31m\\x01/"
        "com3)"}},
      {"another refusal",
       NotOpened(OpenFailureKind::kOther, "/dev/ttyS2", "Input/output error"),
       WeighingFault::kCannotOpen,
       {"Port 3: ", "could not be opened", "Input/output error"}},
      {"silent",
       Opened(),
       WeighingFault::kSilent,
       {"Port 3: ", "no bytes", "switched on", "cable"}},
      {"printable bytes without a frame",
       With(Opened(),
            [](auto& e) { Bytes(e, "ST,GS,+0012.34kg\r\nST,GS", 260); }),
       WeighingFault::kNoFrame,
       {"Port 3: ", "260 bytes", "no weight frame", "\"ST,GS,+0012.34kg\"",
        "another frame format"}},
      {"unprintable bytes: another baud rate",
       With(Opened(),
            [](auto& e) {
              // The length is passed because the fifth byte is NUL, where a plain C string would
              // end after four. Six of the eight bytes are unprintable, which is more than half,
              // so the text has to suggest another baud rate and not another frame format.
              Bytes(e, std::string("\x8c\xf0\xfe\x80\x00\x1b w", 8));
            }),
       WeighingFault::kNoFrame,
       {"Port 3: ", "8 bytes", R"(\x8c\xf0\xfe\x80\x00\x1b w)",
        "another baud rate"}},
      {"framing errors reported",
       With(Opened(),
            [](auto& e) {
              // These three bytes are all printable and would point to another frame format. The
              // first two counters overrule them: 4 + 1 gives the 5 framing or parity errors in
              // the text, and with them the advice on the baud rate.
              Bytes(e, "abc");
              e.lineErrors = LineErrorCounts{4, 1, 0, 0};
            }),
       WeighingFault::kNoFrame,
       {"3 bytes", "\"abc\"", "5 framing or parity errors", "baud rate"}},
      {"no line errors counted: the bytes decide",
       With(Opened(),
            [](auto& e) {
              Bytes(e, "hello");
              // Only the last two counters are set, and they do not count as framing or parity
              // errors. The sum of the first two is 0, so the five printable bytes decide and the
              // advice is about the frame format.
              e.lineErrors = LineErrorCounts{0, 0, 3, 1};
            }),
       WeighingFault::kNoFrame,
       {"5 bytes", "another frame format"}},
      {"zero readings",
       With(Opened(),
            [](auto& e) {
              Bytes(e, "ww0000.000kg\n", 260);
              // Settled readings without a weight, a negative reading or an overload are read as
              // zeros. The count goes into the text as the number of frames.
              e.settledReadings = 10;
            }),
       WeighingFault::kOnlyZeros,
       {"Port 3: ", "only zero readings", "10 frames"}},
      {"settings refused beats what the reads saw",
       With(Opened(),
            [](auto& e) {
              e.settingsRefused = true;
              // Two unprintable bytes would by themselves suggest another baud rate. With the
              // settings refused, the refusal is the cause to report, and the bytes do not change
              // it.
              Bytes(e, "\xff\xfe");
            }),
       WeighingFault::kSettingsRefused,
       {"Port 3: ", "/dev/ttyS2", "refused the line settings", "9600"}},
      {"timed out with nothing",
       With(Opened(),
            [](auto& e) {
              e.timedOut = true;
              e.timeoutMs = 500;
              // Set along with the timeout to show which one wins: the fault must be kTimedOut,
              // with the missing bytes named in the same text.
              e.settingsRefused = true;
            }),
       WeighingFault::kTimedOut,
       {"Port 3: ", "timed out after 500 ms", "no bytes"}},
      {"timed out with bytes",
       With(Opened(),
            [](auto& e) {
              e.timedOut = true;
              e.timeoutMs = 20;
              Bytes(e, "xyz");
            }),
       WeighingFault::kTimedOut,
       {"timed out after 20 ms", "3 bytes", "no weight frame", "\"xyz\""}},
      {"timed out with zero readings",
       With(Opened(),
            [](auto& e) {
              e.timedOut = true;
              e.timeoutMs = 20;
              // One reading checks the singular. The expected piece "1 frame)" includes the
              // closing bracket, so "1 frames)" would not match.
              e.settledReadings = 1;
              Bytes(e, "ww0000.000");
            }),
       WeighingFault::kTimedOut,
       {"timed out after 20 ms", "only zero", "1 frame)"}},
      {"vanished beats the timeout",
       With(Opened(),
            [](auto& e) {
              e.deviceGone = true;
              // Both endings are set and the device being gone must win, even though bytes had
              // arrived and the time was up as well.
              e.timedOut = true;
              Bytes(e, "ww0012");
            }),
       WeighingFault::kVanished,
       {"Port 3: ", "vanished"}},
      {"the settings asked for are the ones named",
       With(Opened(),
            [](auto& e) {
              e.settingsRefused = true;
              // All four values differ from the defaults, so a text with fixed wording such as
              // "9600 baud" or "1 stop bit" would fail. The parity must be spelled out and the
              // stop bits put in the plural.
              e.line = {4800, 7, platform::Parity::kEven, 2};
            }),
       WeighingFault::kSettingsRefused,
       {"refused the line settings (4800 baud, 7 data bits, even parity, 2 "
        "stop bits)"}},
      {"another baud rate than the one set",
       With(Opened(),
            [](auto& e) {
              // The text must name the rate the line was set to, so that the advice reads "another
              // baud rate than 19200". All four bytes below have the top bit set, which makes them
              // unprintable.
              e.line.baudRate = 19200;
              Bytes(e, "\x8c\xf0\x9e\xfc");
            }),
       WeighingFault::kNoFrame,
       {"another baud rate than 19200"}},
      {"only garbled frames: the line settings look wrong",
       With(Opened(),
            [](auto& e) {
              // Fewer than half of the sample's bytes are unprintable, so the bytes alone would
              // not point at the line settings. The count of garbled frames does, and the text
              // then lists the settings in full.
              e.garbledFrames = 3;
              // The literal is split before the "5" because a hex escape takes every hex digit
              // that follows it: "\xb45" would be one escape too large for a char.
              Bytes(e,
                    "ww00\xb1\xb2.3\xb4"
                    "5\r\n",
                    130);
            }),
       WeighingFault::kNoFrame,
       {"Port 3: ", "130 bytes", "3 frames were garbled",
        "line settings look wrong",
        "(9600 baud, 8 data bits, no parity, 1 stop bit)"}},
      {"a negative reading names it",
       With(Opened(),
            [](auto& e) {
              // One settled reading without a weight would otherwise count as a zero. The negative
              // reading is the more specific cause and has to win over kOnlyZeros.
              e.settledReadings = 1;
              // No unit is set, and the expected text says "kg": a fresh Reading is in kilograms,
              // settled, in range and with a value. The other rows change only the fields where
              // their reading differs.
              e.negative = Reading{};
              e.negative->value = -12.5;
            }),
       WeighingFault::kNegative,
       {"Port 3: the scale reads a negative weight (-12.5 kg): zero the "
        "scale, or take the container off the tare"}},
      {"a dialect is named after the port, and the reading in its unit",
       With(Opened(),
            [](auto& e) {
              e.dialect = "ST,GS";
              e.negative = Reading{};
              // The value is shown in the unit the scale used, not converted: -0.0082 with kGram
              // must read "-0.0082 g". The name of the dialect follows the port number in
              // brackets.
              e.negative->value = -0.0082;
              e.negative->unit = WeightUnit::kGram;
            }),
       WeighingFault::kNegative,
       {"Port 3 (ST,GS): ", "negative weight (-0.0082 g)"}},
      {"below the zero range without a value",
       With(Opened(),
            [](auto& e) {
              e.dialect = "SICS";
              e.negative = Reading{};
              // Without a value there is no number to print, so the text quotes what the scale
              // sent, "S -", and speaks of the zero range instead of a negative weight.
              e.negative->hasValue = false;
              e.negative->range = ScaleRange::kUnderRange;
              e.negative->text = "S -";
            }),
       WeighingFault::kNegative,
       {"Port 3 (SICS): ", "below its zero range (\"S -\")"}},
      {"a whole number of grams reads as one, not in exponent form",
       With(Opened(),
            [](auto& e) {
              e.dialect = "Shtrih POS2";
              e.negative = Reading{};
              // Formatting with the fewest significant digits that read back exactly would give
              // "-5e+02" here. The text must show the plain "-500" instead.
              e.negative->value = -500;
              e.negative->unit = WeightUnit::kGram;
            }),
       WeighingFault::kNegative,
       {"Port 3 (Shtrih POS2): ", "negative weight (-500 g)"}},
      {"a scale's under-range flag with a positive value is not negative",
       With(Opened(),
            [](auto& e) {
              e.dialect = "Shtrih POS2";
              e.negative = Reading{};
              e.negative->value = 12345;
              e.negative->unit = WeightUnit::kGram;
              // The fault is kNegative because of the range flag, not the sign. As 12345 is above
              // zero, the wording must be "below its zero range" and must not call the weight
              // negative.
              e.negative->range = ScaleRange::kUnderRange;
            }),
       WeighingFault::kNegative,
       {"Port 3 (Shtrih POS2): the scale reads below its zero range (12345 "
        "g)"}},
      {"an overload beats the device vanishing afterwards",
       With(Opened(),
            [](auto& e) {
              e.dialect = "ST,GS";
              e.overload = Reading{};
              e.overload->hasValue = false;
              e.overload->range = ScaleRange::kOverload;
              e.overload->text = "OL,GS,+  9.999kg";
              // The overload came before the device went away and explains the weighing better, so
              // it is reported even though deviceGone is set.
              e.deviceGone = true;
            }),
       WeighingFault::kOverload,
       {"Port 3 (ST,GS): ", "overload (\"OL,GS,+  9.999kg\")",
        "take the load off"}},
      {"unsettled until the settling time ran out",
       With(Opened(),
            [](auto& e) {
              e.dialect = "Print";
              // The text takes its count from here, while `unsettled` holds the last of those
              // readings, whose 1.25 kg it names. The 600 bytes set below must not turn the fault
              // into kNoFrame: frames did come, only unsettled ones.
              e.unsettledReadings = 40;
              e.unsettled = Reading{};
              e.unsettled->value = 1.25;
              e.unsettled->settled = false;
              e.settleMs = 3000;
              e.settleTimeRanOut = true;
              Bytes(e, "   1.25 kg ?\r\n", 600);
            }),
       WeighingFault::kNotSettled,
       {"Port 3 (Print): ", "did not settle within 3000 ms",
        "40 unsettled readings", "the last 1.25 kg", "keep the load still"}},
      {"unsettled until a shorter timeout ran out",
       With(Opened(),
            [](auto& e) {
              e.dialect = "Print";
              e.unsettledReadings = 1;
              e.unsettled = Reading{};
              e.unsettled->settled = false;
              e.settleMs = 3000;
              // The timeout ended this weighing before the settle limit of 3000 ms could, and
              // settleTimeRanOut is not set. The text therefore has to name 500 ms, the time that
              // really passed. The fault stays kNotSettled, as nothing but an unsettled reading
              // was seen.
              e.timeoutMs = 500;
              e.timedOut = true;
            }),
       WeighingFault::kNotSettled,
       {"did not settle within 500 ms", "1 unsettled reading,"}},
      {"a settled reading after the unsettled ones leaves the timeout",
       With(Opened(),
            [](auto& e) {
              e.unsettledReadings = 3;
              // One settled reading is enough to show that the load did come to rest at some
              // point. The cause is then the timeout itself and not a display that never settled.
              e.settledReadings = 1;
              e.timeoutMs = 500;
              e.timedOut = true;
            }),
       WeighingFault::kTimedOut,
       {"timed out after 500 ms"}},
      {"a refused request",
       With(Opened(),
            [](auto& e) {
              e.dialect = "SICS";
              e.requestRefused = true;
              // The refusal is itself a reply, so bytes were received. The text must tell of the
              // refused request instead of quoting these four bytes as a frame that was not
              // understood.
              Bytes(e, "ES\r\n");
            }),
       WeighingFault::kNoFrame,
       {"Port 3 (SICS): ", "refused the request"}},
      {"requests without a reply",
       With(Opened(),
            [](auto& e) {
              e.dialect = "Toledo 8217";
              // No bytes arrived, as in the "silent" case, but here requests were sent. The fault
              // is the same, while the text counts the requests that got no reply.
              e.unansweredRequests = 10;
            }),
       WeighingFault::kSilent,
       {"Port 3 (Toledo 8217): ", "no reply to 10 requests"}},
  };
  // The trace names the row in each failure message. Rows use EXPECT and not ASSERT, so one wrong
  // row does not keep the later ones from being checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WeighingVerdict verdict = ClassifyWeighing(c.evidence);
    EXPECT_EQ(verdict.fault, c.fault);
    if (c.fault == WeighingFault::kNone) {
      EXPECT_EQ(verdict.text, "");
      continue;
    }
    // The text must stay on one line whatever the device sent or the path holds, so line ends
    // inside quoted bytes and names have to arrive here already escaped.
    EXPECT_EQ(verdict.text.find('\n'), std::string::npos) << verdict.text;
    // The search for each piece starts where the one before ended, which is what enforces their
    // order. After "Port 3: " is found at 0, the next search starts at 8, so pieces can neither
    // overlap nor match twice at the same place.
    std::size_t from = 0;
    for (const std::string& piece : c.pieces) {
      const std::size_t at = verdict.text.find(piece, from);
      EXPECT_NE(at, std::string::npos)
          << "\"" << piece << "\" missing in order from: " << verdict.text;
      // A missing piece leaves the start where it was, so the remaining pieces are still checked
      // sensibly. Adding its size to npos would wrap round: with a piece of 5 characters the next
      // search would start at 4.
      if (at != std::string::npos) {
        from = at + piece.size();
      }
    }
  }
}

// The evidence of a scale named by its Address (a device path, or host:port
// over TCP), with nothing read.
WeighingEvidence AtAddress(std::string address, bool network = false) {
  // A network address leaves devicePath empty and sets the connect limit instead, since there is
  // no device file to name. A device address is its own path, which lets a text leave the path out
  // where it would only repeat the address.
  WeighingEvidence evidence;
  evidence.port = 3;  // whatever Port says, the Address names the scale
  evidence.address = std::move(address);
  evidence.network = network;
  if (network) {
    // The expected texts of a name or host that does not answer quote this limit as "within 1500
    // ms".
    evidence.connectLimitMs = 1500;
  } else {
    evidence.devicePath = evidence.address;
  }
  return evidence;
}

WeighingEvidence NotOpenedAt(std::string address, OpenFailureKind kind,
                             std::string path, std::string system) {
  WeighingEvidence evidence = AtAddress(std::move(address));
  // Replaces the path AtAddress set with the one that was tried, which may differ: COM12 is tried
  // as \\.\Com12 and the text then adds "(tried ...)". An empty path means that nothing was tried,
  // and the text gives the reason in `system` instead.
  evidence.devicePath = path;
  evidence.openFailure =
      OpenFailure{kind, std::move(path), std::move(system), std::nullopt};
  return evidence;
}

// Evidence of a TCP connection that was never made. It sets connectFailure and leaves openFailure
// empty, so these rows go through the connect texts alone. `system` is empty for the kinds whose
// text needs no message from the system.
WeighingEvidence NotConnected(platform::ConnectFailureKind kind,
                              std::string system = {}) {
  WeighingEvidence evidence = AtAddress("192.168.1.50:4001", true);
  evidence.connectFailure = platform::ConnectFailure{kind, std::move(system)};
  return evidence;
}

// Each text names the Address in place of the port number, says the path
// once where the Address is that path, and never claims a port number.
TEST(ClassifyWeighing, AnAddressNamesTheScaleInEachText) {
  using platform::ConnectFailureKind;
  // Texts are compared whole here, not by pieces, so any change of wording, spacing or punctuation
  // in ClassifyWeighing must be made in these rows too.
  const struct {
    const char* what;
    WeighingEvidence evidence;
    WeighingFault fault;
    std::string text;
  } cases[] = {
      {"a device path that names nothing",
       NotOpenedAt("/dev/ttyUSB0", OpenFailureKind::kNoDevice, "/dev/ttyUSB0",
                   "No such file or directory"),
       WeighingFault::kNoDevice, "Address /dev/ttyUSB0: no such device"},
      {"a Windows port name, opened in the device namespace",
       NotOpenedAt("COM12", OpenFailureKind::kNoDevice, R"(\\.\Com12)",
                   "The system cannot find the file specified"),
       WeighingFault::kNoDevice,
       R"(Address COM12: no such device (tried \\.\Com12))"},
      {"a name of the other system",
       NotOpenedAt("COM3", OpenFailureKind::kNoDevice, "",
                   "a device here is named by its path, such as /dev/ttyUSB0"),
       WeighingFault::kNoDevice,
       "Address COM3: no such device (a device here is named by its path, "
       "such as /dev/ttyUSB0)"},
      {"a FIFO",
       NotOpenedAt("/tmp/scale", OpenFailureKind::kNotSerialDevice,
                   "/tmp/scale", "a FIFO"),
       WeighingFault::kNotSerialDevice,
       "Address /tmp/scale: not a serial device (a FIFO)"},
      {"held",
       NotOpenedAt("/dev/ttyUSB0", OpenFailureKind::kHeld, "/dev/ttyUSB0", ""),
       WeighingFault::kCannotOpen,
       "Address /dev/ttyUSB0: the device exists but could not be opened: "
       "another program holds it"},
      {"a path that cannot be looked up",
       NotOpenedAt("/srv/scale/tty", OpenFailureKind::kLookupFailed,
                   "/srv/scale/tty", "Permission denied"),
       WeighingFault::kCannotOpen,
       "Address /srv/scale/tty: the device could not be looked up: "
       "Permission denied"},
      {"refused line settings",
       With(AtAddress("/dev/ttyUSB0"),
            [](auto& e) { e.settingsRefused = true; }),
       WeighingFault::kSettingsRefused,
       "Address /dev/ttyUSB0: the device refused the line settings (9600 "
       "baud, 8 data bits, no parity, 1 stop bit)"},
      {"a silent device, in a named dialect",
       With(AtAddress("/dev/ttyACM0"), [](auto& e) { e.dialect = "SICS"; }),
       WeighingFault::kSilent,
       "Address /dev/ttyACM0 (SICS): no bytes arrived within the time-outs: "
       "is the scale switched on and its cable connected?"},
      {"a name that does not resolve",
       NotConnected(ConnectFailureKind::kNameNotFound),
       WeighingFault::kNoDevice,
       "Address 192.168.1.50:4001: no such host: the name does not resolve; "
       "check the name, or give the scale's IP address"},
      {"a resolver that fails",
       NotConnected(ConnectFailureKind::kNameFailed,
                    "Temporary failure in name resolution"),
       WeighingFault::kNoDevice,
       "Address 192.168.1.50:4001: the name could not be resolved (Temporary "
       "failure in name resolution): check the network's name server, or "
       "give the scale's IP address"},
      {"a name server that does not answer",
       NotConnected(ConnectFailureKind::kNameTimedOut),
       WeighingFault::kTimedOut,
       "Address 192.168.1.50:4001: the name did not resolve within 1500 ms: "
       "the name server does not answer; give the scale's IP address"},
      {"a refused connection", NotConnected(ConnectFailureKind::kRefused),
       WeighingFault::kCannotOpen,
       "Address 192.168.1.50:4001: the connection was refused: nothing "
       "accepts connections on that TCP port; check the port the scale or "
       "its device server listens on"},
      {"an address that never answers",
       NotConnected(ConnectFailureKind::kTimedOut), WeighingFault::kTimedOut,
       "Address 192.168.1.50:4001: no answer within 1500 ms: is the scale, or "
       "its device server, switched on and on this network, and is the "
       "address right?"},
      {"no route",
       NotConnected(ConnectFailureKind::kUnreachable, "No route to host"),
       WeighingFault::kCannotOpen,
       "Address 192.168.1.50:4001: the network or host cannot be reached (No "
       "route to host): check the address and the network"},
      {"another connect failure",
       NotConnected(ConnectFailureKind::kOther, "Address in use"),
       WeighingFault::kCannotOpen,
       "Address 192.168.1.50:4001: could not connect: Address in use"},
      {"a connection closed before any byte",
       With(AtAddress("192.168.1.50:4001", true),
            [](auto& e) { e.deviceGone = true; }),
       WeighingFault::kCannotOpen,
       "Address 192.168.1.50:4001: the connection was closed before any byte "
       "arrived: the device server may be serving another client, or the "
       "port is not the scale's"},
      {"a connection closed mid-frame",
       With(AtAddress("192.168.1.50:4001", true),
            [](auto& e) {
              e.deviceGone = true;
              // These six bytes are the only difference from the row before, and they change the
              // fault. A connection closed before any byte is kCannotOpen, because another client
              // may hold the device server; one closed after some bytes is kVanished, and the text
              // gives the count.
              Bytes(e, "ww0012");
            }),
       WeighingFault::kVanished,
       "Address 192.168.1.50:4001: the connection was closed during the "
       "weighing, after 6 bytes (the scale or its device server ended it)"},
      {"a connection that stays silent, in a named dialect",
       With(AtAddress("[fe80::1]:4001", true),
            [](auto& e) {
              e.dialect = "Toledo 8217";
              e.unansweredRequests = 10;
            }),
       WeighingFault::kSilent,
       "Address [fe80::1]:4001 (Toledo 8217): no reply to 10 requests: is the "
       "scale switched on, its cable connected, and does it answer "
       "requests?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WeighingVerdict verdict = ClassifyWeighing(c.evidence);
    EXPECT_EQ(verdict.fault, c.fault);
    EXPECT_EQ(verdict.text, c.text);
    // The evidence still has port 3, so a text that fell back on the port number would contain
    // "Port ". Phrases such as "that TCP port" pass, as the search is case-sensitive.
    EXPECT_EQ(verdict.text.find("Port "), std::string::npos);
  }
}

// A control line the port did not take is told where the line failed as a
// missing DTR or handshake would make it fail, and only there.
TEST(ClassifyWeighing, RefusedControlLinesAreToldWhereTheLineFailed) {
  // Adds to any evidence three control lines that were asked for and all refused. It works on its
  // own copy and changes nothing else, so whether the note appears depends on how the weighing
  // itself ended.
  const auto refused = [](WeighingEvidence evidence) {
    evidence.controls = {platform::LineControl::kOn,
                         platform::LineControl::kOff,
                         platform::FlowControl::kRtsCts};
    evidence.controlsRefused = {true, true, true};
    return evidence;
  };
  const struct {
    const char* what;
    WeighingEvidence evidence;
    // Whether the text must end with the note. It is false where a weight or an overload came,
    // since the line worked without those controls, and where nothing was refused.
    bool told;
  } cases[] = {
      {"silent", refused(Opened()), true},
      {"bytes without a frame",
       refused(With(Opened(), [](auto& e) { Bytes(e, "\x8c\xf0", 260); })),
       true},
      {"the timeout ran out",
       refused(With(Opened(),
                    [](auto& e) {
                      e.timeoutMs = 500;
                      e.timedOut = true;
                    })),
       true},
      {"a reading", refused(With(Opened(), [](auto& e) { e.weightKg = 1.0; })),
       false},
      {"an overload",
       refused(With(Opened(),
                    [](auto& e) {
                      e.overload = Reading{};
                      e.overload->range = ScaleRange::kOverload;
                    })),
       false},
      {"nothing refused", Opened(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ClassifyWeighing(c.evidence).text;
    // Each refused control is named with the setting asked for, in the order DTR, RTS, flow
    // control, joined by a comma and "and". The note has no full stop at its end, which the
    // comparison of the tail relies on.
    const std::string note =
        "The port did not take DTR On, RTS Off and RTS/CTS flow control (a "
        "port without modem lines cannot)";
    // The size is compared first because the subtraction is unsigned. For a weighing with a weight
    // the text is empty, and 0 minus the length of the note would wrap to a huge position, for
    // which compare throws std::out_of_range.
    const bool ends =
        text.size() >= note.size() &&
        text.compare(text.size() - note.size(), note.size(), note) == 0;
    EXPECT_EQ(ends, c.told) << text;
  }
  // Only one control is refused here, so the note must name that one with no list around it, and
  // with the value asked for, "Off". The whole text is compared to fix how the note is joined on:
  // directly after the question mark.
  WeighingEvidence dtrOff = Opened();
  dtrOff.controls.dtr = platform::LineControl::kOff;
  dtrOff.controlsRefused.dtr = true;
  EXPECT_EQ(ClassifyWeighing(dtrOff).text,
            "Port 3: no bytes arrived within the time-outs: is the scale "
            "switched on and its cable connected? The port did not take DTR "
            "Off (a port without modem lines cannot)");
  // The same refusal after a text that ends without punctuation: a full stop has to be put between
  // "no bytes arrived" and the note.
  WeighingEvidence timedOut = dtrOff;
  timedOut.timeoutMs = 150;
  timedOut.timedOut = true;
  EXPECT_EQ(ClassifyWeighing(timedOut).text,
            "Port 3: timed out after 150 ms; no bytes arrived. The port did "
            "not take DTR Off (a port without modem lines cannot)");
}

// Pins the number behind each fault. An enumerator inserted in the middle or moved would shift the
// ones after it and fail here. A new fault is not noticed by this test until it gets a row of its
// own.
TEST(ClassifyWeighing, CodesAreFixed) {
  const std::pair<WeighingFault, int> codes[] = {
      {WeighingFault::kNone, 0},
      {WeighingFault::kNoDevice, 1},
      {WeighingFault::kNotSerialDevice, 2},
      {WeighingFault::kCannotOpen, 3},
      {WeighingFault::kSettingsRefused, 4},
      {WeighingFault::kSilent, 5},
      {WeighingFault::kNoFrame, 6},
      {WeighingFault::kOnlyZeros, 7},
      {WeighingFault::kVanished, 8},
      {WeighingFault::kTimedOut, 9},
      {WeighingFault::kNegative, 10},
      {WeighingFault::kNotSettled, 11},
      {WeighingFault::kOverload, 12},
  };
  for (const auto& [fault, code] : codes) {
    EXPECT_EQ(static_cast<int>(fault), code);
  }
}

// This form is shown between double quotes, so quotes and backslashes are escaped too: a sent
// backslash becomes two and cannot be taken for the start of an escape such as \x00. NUL, 0x7f and
// bytes from 0x80 up become two-digit hex escapes, with no regard for UTF-8.
TEST(PrintableBytes, ShowsEveryByteOnOneLine) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"ww0012.345kg", "ww0012.345kg"},
      {"a\r\n\tb", R"(a\r\n\tb)"},
      {R"("q" \)", R"(\"q\" \\)"},
      {std::string("\x00\x7f\x80\xff", 4), R"(\x00\x7f\x80\xff)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableBytes(c.bytes), c.shown);
  }
}

// Each case as the device's owner:group and mode, and who tries: group
// advice only where joining the group lets the user in, naming the user
// where the name is known.
TEST(PermissionHint, GroupAdviceOnlyWhereTheGroupMayReadAndWrite) {
  const struct {
    const char* what;
    // By position: owner id and name, group id and name, then the mode in octal. Advice to join
    // the group needs both group bits: 0660 has read and write (060), while 0620 has only 020,
    // 0640 only 040 and 0600 neither. It also needs a group with a name and an id other than 0;
    // the id decides, as the "wheel" row shows.
    DeviceAccess access;
    std::string hint;
    // Left empty, the command in the hint has the placeholder USER. A name is escaped before it
    // goes into the command, so a control character in it appears as \x01.
    std::string user = {};  // who tries; empty: the system has no name
  } cases[] = {
      {"root:dialout 660",
       {0, "root", 20, "dialout", 0660},
       "the device belongs to the group \"dialout\": add the user to it "
       "(usermod -aG dialout USER) and log in again"},
      {"root:root 600",
       {0, "root", 0, "root", 0600},
       "the device is owned by root, group root, mode 600, which does not let "
       "this user open it: an administrator must change its permissions (a "
       "udev rule, for a USB adapter)"},
      {"root:root 660: never advice to join the administrators",
       {0, "root", 0, "root", 0660},
       "the device is owned by root, group root, mode 660, which does not let "
       "this user open it: an administrator must change its permissions (a "
       "udev rule, for a USB adapter)"},
      {"gid 0 under another name",
       {0, "root", 0, "wheel", 0660},
       "the device is owned by root, group wheel, mode 660, which does not "
       "let this user open it: an administrator must change its permissions "
       "(a udev rule, for a USB adapter)"},
      {"root:tty 620: the group may only write",
       {0, "root", 5, "tty", 0620},
       "the device is owned by root, group tty, mode 620, which does not let "
       "this user open it: an administrator must change its permissions (a "
       "udev rule, for a USB adapter)"},
      {"a group id without a name",
       {0, "root", 4242, "", 0660},
       "the device is owned by root, group group 4242, mode 660, which does "
       "not let this user open it: an administrator must change its "
       "permissions (a udev rule, for a USB adapter)"},
      {"user:user 600, as another user",
       {1000, "pos", 1000, "pos", 0600},
       "the device is owned by pos, group pos, mode 600, which does not let "
       "this user open it: an administrator must change its permissions (a "
       "udev rule, for a USB adapter)"},
      {"an owner id without a name, and the group may not read",
       {1234, "", 1234, "", 0640},
       "the device is owned by user 1234, group group 1234, mode 640, which "
       "does not let this user open it: an administrator must change its "
       "permissions (a udev rule, for a USB adapter)"},
      {"a group name holding a control character",
       {0, "root", 99, "bad\x1bgroup", 0600},
       "the device is owned by root, group bad\\x1bgroup, mode 600, which "
       "does not let this user open it: an administrator must change its "
       "permissions (a udev rule, for a USB adapter)"},
      {"root:dialout 660, as pos",
       {0, "root", 20, "dialout", 0660},
       "the device belongs to the group \"dialout\": add the user to it "
       "(usermod -aG dialout pos) and log in again",
       "pos"},
      {"root:uucp 660, as a user whose name holds a control character",
       {0, "root", 14, "uucp", 0660},
       "the device belongs to the group \"uucp\": add the user to it "
       "(usermod -aG uucp bad\\x01user) and log in again",
       "bad\x01user"},
      {"root:root 600, as pos: no command where no group helps",
       {0, "root", 0, "root", 0600},
       "the device is owned by root, group root, mode 600, which does not let "
       "this user open it: an administrator must change its permissions (a "
       "udev rule, for a USB adapter)",
       "pos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PermissionHint(c.access, c.user), c.hint);
  }
}

// Unlike PrintableBytes this keeps quotes, backslashes and well-formed UTF-8. Well-formed is not
// enough for C1 controls: c2 9b encodes U+009B and is escaped, while c2 a0, U+00A0, passes.
// Truncated sequences (e2 82), overlong ones (c0 af) and stray bytes are escaped one byte at a
// time.
TEST(PrintableName, ControlCharactersShowOnOneLine) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/tmp/a\nb\tc\rd", R"(/tmp/a\nb\tc\rd)"},
      {"/tmp/\x1b[2J\x01\x7f", R"(/tmp/\x1b[2J\x01\x7f)"},
      {std::string("/tmp/\0z", 7), R"(/tmp/\x00z)"},
      // Quotes and backslashes stand for themselves.
      {R"(\\.\COM3 "x")", R"(\\.\COM3 "x")"},
      // Well-formed UTF-8 stays readable; C1 controls do not pass.
      {"/home/\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0/"
       "\xe2\x82\xac\xf0\x9f\x98\x80",
       "/home/\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0/"
       "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"a\xc2\x9b"
       "31mb\xc2\x85",
       R"(a\xc2\x9b31mb\xc2\x85)"},
      {"\xc2\xa0", "\xc2\xa0"},
      // Ill-formed UTF-8, byte by byte.
      {"\xff\xfe", R"(\xff\xfe)"},
      {"\xd0", R"(\xd0)"},
      {"\xe2\x82", R"(\xe2\x82)"},
      {"\xc0\xaf", R"(\xc0\xaf)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The trace uses the escaped form, so that it does not itself write raw control characters to
    // the terminal.
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(PrintableName(c.name), c.shown);
  }
}

// Ordinary weights are expected in plain decimals, with just as many as it takes to read back the
// same double: 1.7009999999999998 needs 16, -500 none. The two extreme values are expected in
// exponent form with 17 significant digits, which always reads back exactly but is not the
// shortest form: 1e-20 shows as 9.9999999999999995e-21.
TEST(ShortestNumber, FewestDecimalsThatReadBackExactly) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-500.0, "-500"},
      {12.345, "12.345"},
      {1.7009999999999998, "1.7009999999999998"},
      {0.07500000000000001, "0.07500000000000001"},
      {-0.0082, "-0.0082"},
      {123456789012.5, "123456789012.5"},
      {2.7216e10, "27216000000"},
      {1e-20, "9.9999999999999995e-21"},
      {1e300, "1.0000000000000001e+300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortestNumber(c.value), c.text) << c.text;
  }
}

// The limit is strictly more than half: two unprintable bytes of four are not enough, two of three
// are. An empty sample gives no hint of a wrong rate, and the CR and LF of a normal frame must not
// tip it over.
TEST(LooksLikeAnotherBaudRate, MostBytesUnprintable) {
  EXPECT_FALSE(LooksLikeAnotherBaudRate(""));
  EXPECT_FALSE(LooksLikeAnotherBaudRate("ww0012.345kg\r\n"));
  EXPECT_FALSE(LooksLikeAnotherBaudRate("ab\xff\xfe"));  // half: not most
  EXPECT_TRUE(LooksLikeAnotherBaudRate("a\xff\xfe"));
  // The explicit length keeps the leading NULs. Without it the string would be empty, and an empty
  // one is expected to give false.
  EXPECT_TRUE(LooksLikeAnotherBaudRate(std::string("\x00\x00\x80", 3)));
}

}  // namespace
}  // namespace corvane::driver
