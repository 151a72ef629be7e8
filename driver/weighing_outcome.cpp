/*
 * Turns the evidence a weighing gathered into a verdict: a kind of fault and a text that names the
 * scale, the cause and often a remedy. ClassifyWeighing passes the evidence to ClassifyRead, a
 * chain of tests in which the first match decides, and then may append a hint about control lines
 * the port refused. Small helpers word the details, and they share no state beyond the evidence
 * they are handed. The texts of a failed read start with ScaleName and ": ", which TareNotTaken
 * relies on when it puts its own words between that prefix and the cause. PrintableBytes and
 * PrintableName at the end make bytes and names fit to show.
 */
#include "driver/weighing_outcome.h"

#include <cstdio>
#include <vector>

#include "driver/driver_info.h"
#include "platform/c_numbers.h"
#include "text/ascii.h"
#include "text/utf.h"

namespace corvane::driver {
namespace {

using platform::ConnectFailureKind;
using platform::OpenFailureKind;

// Picks `one` for a count of exactly 1, so zero takes the plural, "0 bytes". The two forms may
// carry a verb as well, as "frame was" and "frames were" do in NoFrameHint.
std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// PrintableBytes puts a backslash before a '"' inside the bytes, so the closing quote cannot be
// mistaken for part of them.
std::string Quoted(const std::string& bytes) {
  return "\"" + PrintableBytes(bytes) + "\"";
}

// What the scale sent, quoted.
std::string QuotedScaleText(const Reading& reading) {
  return Quoted(reading.text);
}

// "-12.5 kg" for a reading with a value, else what the scale sent.
std::string ReadingWords(const Reading& reading) {
  if (reading.hasValue) {
    return ShortestNumber(reading.value) + " " + UnitSymbol(reading.unit);
  }
  return QuotedScaleText(reading);
}

// Whether the Address given is `path` itself, so that a text need not name
// it twice.
bool NamedByPath(const WeighingEvidence& evidence, const std::string& path) {
  // Without the test for an empty address, a weighing by port number whose path is empty too would
  // count as named, since two empty strings compare equal.
  return !evidence.address.empty() && path == evidence.address;
}

// "/dev/ttyS2", or the port number's own words when it names no device.
std::string DeviceInText(const WeighingEvidence& evidence) {
  if (NamedByPath(evidence, evidence.devicePath)) {
    return "the device";
  }
  return evidence.devicePath.empty() ? "the port"
                                     : PrintableName(evidence.devicePath);
}

// "root" or, for an id without a name, "user 1001".
std::string NameOrId(const std::string& name, const char* kind,
                     std::uint32_t id) {
  return name.empty() ? std::string(kind) + " " + std::to_string(id) : name;
}

// Gives the part after "could not be opened" or "could not be looked up". The kinds without words
// of their own leave the switch and fall back on the system's text. With no default label, a
// compiler can warn about a kind added later.
std::string OpenReason(const platform::OpenFailure& failure,
                       const std::string& userName) {
  const std::string& system = failure.systemText;
  switch (failure.kind) {
    case OpenFailureKind::kHeld:
      return "another program holds it" +
             (system.empty() ? std::string() : " (" + system + ")");
    case OpenFailureKind::kBusy:
      return "the device is busy, perhaps held by another program";
    case OpenFailureKind::kPermissionDenied:
      // The hint needs the device's owner, group and mode; when they were not recorded, the
      // system's own text has to do.
      if (failure.access) {
        return "permission denied; " +
               PermissionHint(*failure.access, userName);
      }
      return "permission denied" +
             (system.empty() ? std::string() : "; " + system);
    case OpenFailureKind::kNoDevice:
    case OpenFailureKind::kNotSerialDevice:
    case OpenFailureKind::kLookupFailed:
    case OpenFailureKind::kOther:
      break;
  }
  return system.empty() ? std::string("the system gave no reason")
                        : PrintableName(system);
}

// Words each kind of open failure so that the device is named once: by the address in the prefix
// when that is the path itself, else by the path after the port.
std::string OpenFailureText(const WeighingEvidence& evidence,
                            const platform::OpenFailure& failure) {
  const std::string port = ScaleName(evidence);
  const bool named = NamedByPath(evidence, failure.path);
  // "Port 3: /dev/ttyS2 exists ...", or "Address /dev/ttyUSB0: the device
  // exists ...".
  const std::string subject =
      port + ": " + (named ? "the device" : PrintableName(failure.path));
  switch (failure.kind) {
    case OpenFailureKind::kNoDevice:
      // An empty path leaves nothing to list as tried, so this case comes before the text that
      // shows one. Port 0 without an address would read "Port 0: no such device (port numbers
      // start at 1)".
      if (failure.path.empty()) {
        return port + ": no such device (" +
               (evidence.address.empty() ? "port numbers start at 1"
                                         : PrintableName(failure.systemText)) +
               ")";
      }
      return named ? port + ": no such device"
                   : port + ": no such device (tried " +
                         PrintableName(failure.path) + ")";
    case OpenFailureKind::kNotSerialDevice:
      // The two forms read "Address /dev/ttyUSB0: not a serial device (...)" and "Port 3:
      // /dev/ttyS2 is not a serial device (...)".
      return (named ? port + ": not" : subject + " is not") +
             " a serial device (" + failure.systemText + ")";
    case OpenFailureKind::kLookupFailed:
      // A port's entry in the ports folder would otherwise give way to
      // another device; an Address has none to give way to.
      return subject + " could not be looked up: " +
             OpenReason(failure, evidence.userName) +
             (evidence.address.empty() ? "; no other device was tried" : "");
    // What is left is a device that was found but did not open; OpenReason tells these kinds
    // apart.
    case OpenFailureKind::kHeld:
    case OpenFailureKind::kBusy:
    case OpenFailureKind::kPermissionDenied:
    case OpenFailureKind::kOther:
      break;
  }
  return subject + " exists but could not be opened: " +
         OpenReason(failure, evidence.userName);
}

std::string ConnectFailureText(const WeighingEvidence& evidence,
                               const platform::ConnectFailure& failure) {
  const std::string address = ScaleName(evidence) + ": ";
  // The fallback keeps the parentheses and the final "could not connect: " from standing empty
  // when the system gave no text.
  const std::string system = failure.systemText.empty()
                                 ? std::string("the system gave no reason")
                                 : PrintableName(failure.systemText);
  const std::string limit = std::to_string(evidence.connectLimitMs) + " ms";
  // Failures of the name are kept apart from failures of the connection because the remedy
  // differs: an IP address gets round a name server, but does not help against a refused or
  // unanswered connection.
  switch (failure.kind) {
    case ConnectFailureKind::kNameNotFound:
      return address +
             "no such host: the name does not resolve; check the name, or "
             "give the scale's IP address";
    case ConnectFailureKind::kNameFailed:
      return address + "the name could not be resolved (" + system +
             "): check the network's name server, or give the scale's IP "
             "address";
    case ConnectFailureKind::kNameTimedOut:
      return address + "the name did not resolve within " + limit +
             ": the name server does not answer; give the scale's IP address";
    case ConnectFailureKind::kRefused:
      return address +
             "the connection was refused: nothing accepts connections on "
             "that TCP port; check the port the scale or its device server "
             "listens on";
    case ConnectFailureKind::kTimedOut:
      return address + "no answer within " + limit +
             ": is the scale, or its device server, switched on and on this "
             "network, and is the address right?";
    case ConnectFailureKind::kUnreachable:
      return address + "the network or host cannot be reached (" + system +
             "): check the address and the network";
    case ConnectFailureKind::kOther:
      break;
  }
  return address + "could not connect: " + system;
}

// Reduces the kinds to the faults a caller can act on; the finer difference survives in the text
// of ConnectFailureText. A name that timed out counts as a time-out, not as a missing device.
WeighingFault ConnectFault(const platform::ConnectFailure& failure) {
  switch (failure.kind) {
    case ConnectFailureKind::kNameNotFound:
    case ConnectFailureKind::kNameFailed:
      return WeighingFault::kNoDevice;
    case ConnectFailureKind::kNameTimedOut:
    case ConnectFailureKind::kTimedOut:
      return WeighingFault::kTimedOut;
    case ConnectFailureKind::kRefused:
    case ConnectFailureKind::kUnreachable:
    case ConnectFailureKind::kOther:
      break;
  }
  return WeighingFault::kCannotOpen;
}

// The device vanishing, or for a TCP connection the peer closing it: one
// closed before any byte came was most likely never the scale's (a device
// server that serves one client at a time closes each other at once).
WeighingVerdict GoneVerdict(const WeighingEvidence& evidence) {
  const std::string port = ScaleName(evidence);
  if (!evidence.network) {
    return {WeighingFault::kVanished,
            port +
                ": the device vanished during the weighing (unplugged, "
                "or the line closed)"};
  }
  // With no byte received the fault is kCannotOpen, as if the connection had not been made at all.
  // From the first byte on it is kVanished, and the text says how many bytes came before the end.
  if (evidence.bytesReceived == 0) {
    return {WeighingFault::kCannotOpen,
            port +
                ": the connection was closed before any byte arrived: the "
                "device server may be serving another client, or the port "
                "is not the scale's"};
  }
  return {WeighingFault::kVanished,
          port + ": the connection was closed during the weighing, after " +
              Plural(evidence.bytesReceived, "byte", "bytes") +
              " (the scale or its device server ended it)"};
}

// "DTR On, RTS Off and RTS/CTS flow control": what the port did not take.
std::string RefusedControlsWords(const WeighingEvidence& evidence) {
  // `refused` says which settings failed and `asked` what they were to be, so both are needed for
  // words such as "DTR On".
  const platform::ControlLines& asked = evidence.controls;
  const platform::RefusedControls& refused = evidence.controlsRefused;
  std::vector<std::string> words;
  if (refused.dtr) {
    words.push_back(std::string("DTR ") + LineControlName(asked.dtr));
  }
  if (refused.rts) {
    words.push_back(std::string("RTS ") + LineControlName(asked.rts));
  }
  if (refused.flow) {
    // A refused request for no flow control is spelled out, since there is no method to name
    // before " flow control".
    words.push_back(asked.flow == platform::FlowControl::kNone
                        ? std::string("no flow control")
                        : std::string(FlowControlName(asked.flow)) +
                              " flow control");
  }
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The first word gets no separator, and that test comes first because a single word is also
    // the last one. Two words are joined by " and " alone; with three, the second gets ", " and
    // the third " and ".
    joined += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  }
  return joined;
}

// Being held, busy, forbidden or not looked up all become kCannotOpen; OpenFailureText keeps them
// apart for the reader.
WeighingFault OpenFault(const platform::OpenFailure& failure) {
  switch (failure.kind) {
    case OpenFailureKind::kNoDevice:
      return WeighingFault::kNoDevice;
    case OpenFailureKind::kNotSerialDevice:
      return WeighingFault::kNotSerialDevice;
    case OpenFailureKind::kHeld:
    case OpenFailureKind::kBusy:
    case OpenFailureKind::kPermissionDenied:
    case OpenFailureKind::kLookupFailed:
    case OpenFailureKind::kOther:
      break;
  }
  return WeighingFault::kCannotOpen;
}

// What bytes without a frame suggest about the scale's set-up.
std::string NoFrameHint(const WeighingEvidence& evidence) {
  const std::string speed = std::to_string(evidence.line.baudRate);
  // The hints go from the firmest evidence to the weakest: garbled frames, then errors the system
  // counted, then a guess from the look of the bytes. The first that applies is the one given.
  if (evidence.garbledFrames != 0) {
    return "; " + Plural(evidence.garbledFrames, "frame was", "frames were") +
           " garbled on the line: the line settings look wrong (" +
           platform::LineSettingsText(evidence.line) +
           "); set those the scale uses";
  }
  if (evidence.lineErrors) {
    const std::uint32_t errors =
        evidence.lineErrors->framing + evidence.lineErrors->parity;
    // Counters that are present but zero prove nothing either way, so the guess from the bytes
    // still gets its turn.
    if (errors != 0) {
      return "; the system reported " +
             Plural(errors, "framing or parity error",
                    "framing or parity errors") +
             ": the scale probably sends at another baud rate than " + speed;
    }
  }
  // In a binary dialect unprintable bytes are ordinary, so their share says nothing about the baud
  // rate.
  if (!evidence.binaryDialect &&
      LooksLikeAnotherBaudRate(evidence.firstBytes)) {
    return "; mostly unprintable: the scale may send at another baud rate "
           "than " +
           speed;
  }
  return "; the scale may send another frame format";
}

// How long a weighing waited for the scale to settle or finish a task: the
// settle limit, or the timeout when that ran out first.
std::uint32_t SettleWaitMs(const WeighingEvidence& evidence) {
  // A value of 0 means that limit is not there to compare. After a time-out with timeoutMs 2000
  // and settleMs 3000 the result is 2000; with timeoutMs 5000 it is 3000, because the settle limit
  // was the shorter.
  const bool timeoutFirst =
      evidence.timedOut && evidence.timeoutMs != 0 &&
      (evidence.settleMs == 0 || evidence.timeoutMs < evidence.settleMs);
  return timeoutFirst ? evidence.timeoutMs : evidence.settleMs;
}

// What the reads saw, for a weighing that found no non-zero reading.
std::string WhatArrived(const WeighingEvidence& evidence) {
  // An unconfirmed reading goes first because it tells more than a count: the scale was
  // understood, but its value did not hold.
  if (evidence.unconfirmed) {
    return "a reading of " + ReadingWords(*evidence.unconfirmed) +
           " came, but no frame after it agreed, so it did not count";
  }
  // ClassifyRead has returned already when there is a weight, and a settled non-zero reading that
  // counts gives one, so the settled readings left here are zeros.
  if (evidence.settledReadings > 0) {
    return "only zero readings (" +
           Plural(static_cast<std::size_t>(evidence.settledReadings), "frame",
                  "frames") +
           ")";
  }
  if (evidence.bytesReceived > 0) {
    return Plural(evidence.bytesReceived, "byte", "bytes") +
           " arrived but no weight frame; first bytes \"" +
           PrintableBytes(evidence.firstBytes) + "\"" + NoFrameHint(evidence);
  }
  return "no bytes arrived";
}

// The order of the tests is the rule here, since the evidence may match several. Results and
// definite failures come first, then limits that ran out, then what can be inferred from the bytes
// or their absence. Moving a test changes which cause is reported.
WeighingVerdict ClassifyRead(const WeighingEvidence& evidence) {
  // A weight outranks everything else recorded, such as unsettled readings before it, and gives
  // the default verdict.
  if (evidence.weightKg) {
    return {};
  }
  const std::string port = ScaleName(evidence);
  if (evidence.openFailure) {
    return {OpenFault(*evidence.openFailure),
            OpenFailureText(evidence, *evidence.openFailure)};
  }
  if (evidence.connectFailure) {
    return {ConnectFault(*evidence.connectFailure),
            ConnectFailureText(evidence, *evidence.connectFailure)};
  }
  if (evidence.overload) {
    // The scale's own text is preferred even when the reading has a value; the value is shown only
    // if the text is empty.
    const Reading& overload = *evidence.overload;
    return {WeighingFault::kOverload,
            port + ": the scale reports an overload (" +
                (overload.text.empty() ? ReadingWords(overload)
                                       : QuotedScaleText(overload)) +
                "): take the load off"};
  }
  if (evidence.negative) {
    // A scale may flag a reading under its zero range whatever the value it
    // shows, so only an in-range value below zero is called negative.
    const Reading& negative = *evidence.negative;
    // A value of -0.5 in range is "a negative weight", while a value of 2 that the scale flags as
    // under its range is "below its zero range".
    const bool negativeValue = negative.hasValue && negative.value < 0.0 &&
                               negative.range == ScaleRange::kInRange;
    const std::string what =
        (negativeValue ? "a negative weight (" : "below its zero range (") +
        ReadingWords(negative) + ")";
    return {WeighingFault::kNegative,
            port + ": the scale reads " + what +
                ": zero the scale, or take the container off the tare"};
  }
  // The scale's own error ended the weighing at once.
  if (!evidence.scaleError.empty()) {
    return {WeighingFault::kNoFrame, port + ": " + evidence.scaleError};
  }
  // Tested before the settling and time-out cases, so a line lost while the load was still moving
  // is reported as lost, not as a load that would not settle.
  if (evidence.deviceGone) {
    return GoneVerdict(evidence);
  }
  // Unsettled readings alone are no fault: they count only if a limit ran out while waiting.
  // Otherwise the later tests decide. When the scale was both unsettled and busy, this text wins
  // over the next.
  if (evidence.unsettled && (evidence.settleTimeRanOut || evidence.timedOut)) {
    const std::uint32_t waited = SettleWaitMs(evidence);
    return {WeighingFault::kNotSettled,
            port + ": the weight did not settle within " +
                std::to_string(waited) + " ms (" +
                Plural(static_cast<std::size_t>(evidence.unsettledReadings),
                       "unsettled reading", "unsettled readings") +
                ", the last " + ReadingWords(*evidence.unsettled) +
                "): keep the load still, or check that nothing touches the "
                "scale"};
  }
  if (evidence.busy && (evidence.settleTimeRanOut || evidence.timedOut)) {
    const std::uint32_t waited = SettleWaitMs(evidence);
    return {WeighingFault::kNotSettled,
            port + ": the scale stayed busy with another task for " +
                std::to_string(waited) + " ms (" +
                Plural(static_cast<std::size_t>(evidence.busyReplies), "reply",
                       "replies") +
                " " + QuotedScaleText(*evidence.busy) +
                "): let it finish taring or adjusting, then weigh again"};
  }
  // Here the time-out is the fault, and WhatArrived adds what came before it. The tests below
  // therefore see only weighings that ended in some other way.
  if (evidence.timedOut) {
    return {WeighingFault::kTimedOut, port + ": timed out after " +
                                          std::to_string(evidence.timeoutMs) +
                                          " ms; " + WhatArrived(evidence)};
  }
  if (evidence.settingsRefused) {
    return {WeighingFault::kSettingsRefused,
            port + ": " + DeviceInText(evidence) +
                " refused the line settings (" +
                platform::LineSettingsText(evidence.line) + ")"};
  }
  if (evidence.settledReadings > 0) {
    return {WeighingFault::kOnlyZeros,
            port + ": the scale sent only zero readings (" +
                Plural(static_cast<std::size_t>(evidence.settledReadings),
                       "frame", "frames") +
                "): is the load on the scale?"};
  }
  // Must precede the test of bytesReceived: a refusal arrives as bytes too, and would otherwise be
  // described as bytes without a weight frame.
  if (evidence.requestRefused) {
    return {WeighingFault::kNoFrame,
            port +
                ": the scale refused the request as a command error: is it "
                "set to this dialect?"};
  }
  // A single reading is enough to rule this out, since a line that merely returns what was written
  // would not supply one.
  if (evidence.echoedRequests > 0 && evidence.readings == 0) {
    return {WeighingFault::kNoFrame,
            port + ": the line sends back what was written (" +
                Quoted(evidence.lastRequest) +
                "): a loopback plug, a modem or a terminal, not a scale"};
  }
  // Zero readings were dealt with above and some bytes did arrive, so WhatArrived answers here
  // with the unconfirmed reading or with the first bytes and a hint.
  if (evidence.bytesReceived > 0) {
    return {WeighingFault::kNoFrame, port + ": " + WhatArrived(evidence)};
  }
  // For a scale that was asked, the text can point to its answering of requests; the last return
  // serves weighings with no unanswered request on record.
  if (evidence.unansweredRequests > 0) {
    return {WeighingFault::kSilent,
            port + ": no reply to " +
                Plural(static_cast<std::size_t>(evidence.unansweredRequests),
                       "request", "requests") +
                ": is the scale switched on, its cable connected, and does "
                "it answer requests?"};
  }
  return {WeighingFault::kSilent,
          port +
              ": no bytes arrived within the time-outs: is the scale "
              "switched on and its cable connected?"};
}

}  // namespace

// Adds the control-line hint after the fault is settled, so it lengthens the text but does not
// change the fault.
WeighingVerdict ClassifyWeighing(const WeighingEvidence& evidence) {
  WeighingVerdict verdict = ClassifyRead(evidence);
  // A line that stays silent or sends nothing readable may be waiting for
  // a control line the port could not set.
  const bool lineFault = verdict.fault == WeighingFault::kSilent ||
                         verdict.fault == WeighingFault::kNoFrame ||
                         verdict.fault == WeighingFault::kTimedOut;
  // Other faults are left alone: an overload or an unsettled load, for instance, shows that the
  // scale does send. Any() also ensures that RefusedControlsWords has something to list.
  if (lineFault && evidence.controlsRefused.Any()) {
    AppendSentence(verdict.text, "The port did not take " +
                                     RefusedControlsWords(evidence) +
                                     " (a port without modem lines cannot)");
  }
  return verdict;
}

// An empty address means the scale was given by port number. The result serves as the prefix of
// the failure texts, so those texts and TareNotTaken must all take it from here.
std::string ScaleName(const WeighingEvidence& evidence) {
  std::string name = evidence.address.empty()
                         ? "Port " + std::to_string(evidence.port)
                         : "Address " + PrintableName(evidence.address);
  if (!evidence.dialect.empty()) {
    name += " (" + evidence.dialect + ")";
  }
  return name;
}

void AppendSentence(std::string& text, const std::string& sentence) {
  // The texts carry no final full stop, so one is supplied here, unless a question mark already
  // ends the sentence. An empty text takes the sentence as it is.
  if (!text.empty()) {
    text += text.back() == '?' ? " " : ". ";
  }
  text += sentence;
}

std::string ShortestNumber(double value) {
  // Fixed notation with the fewest decimals that read back as the same
  // double: a weight reads "-500", never "-5e+02". Values no scale shows
  // (huge, or too small for 17 decimals) keep the exponent form.
  if (value > -1e15 && value < 1e15) {
    // For 12.5, no decimals cannot hold the half and the text reads back as another number; one
    // decimal gives "12.5", which reads back equal and is returned.
    for (int decimals = 0; decimals <= 17; ++decimals) {
      std::string text = platform::FixedNumber(value, decimals);
      if (platform::ParseNumber(text) == value) {
        return text;
      }
    }
  }
  return platform::ExactNumber(value);
}

// Keeps the fault and rewrites only the text. It needs the evidence the verdict was made from, as
// another address or dialect would give a prefix of another length.
WeighingVerdict TareNotTaken(const WeighingEvidence& evidence,
                             WeighingVerdict verdict) {
  const std::string port = ScaleName(evidence) + ": ";
  // Cuts off the prefix so the scale is not named twice. substr throws std::out_of_range when the
  // text is shorter than the prefix, so the verdict must be that of a failed weighing.
  const std::string cause = verdict.text.substr(port.size());
  verdict.text = port +
                 "the tare was not taken, since the weighing gave no "
                 "reading: " +
                 cause;
  return verdict;
}

std::string PermissionHint(const platform::DeviceAccess& access,
                           const std::string& userName) {
  const std::string& group = access.groupName;
  // Group root, or a group without read and write permission, would be
  // advice to join the administrators or a group that cannot help.
  const bool groupMayOpen = (access.mode & 060U) == 060U;
  // The id and the name are both checked, so a group counts as root's if either says so. An empty
  // name would leave the usermod command without a group.
  if (groupMayOpen && !group.empty() && access.groupId != 0 &&
      group != "root") {
    // Group membership is taken up at login, hence the advice to log in again. USER stands in when
    // the user's name is not known.
    return "the device belongs to the group \"" + group +
           "\": add the user to it (usermod -aG " + group + " " +
           (userName.empty() ? std::string("USER") : PrintableName(userName)) +
           ") and log in again";
  }
  // The mask leaves at most three octal digits, which fit with the ending zero byte. "%03o" keeps
  // leading zeros, so 0040 shows as "040".
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", access.mode & 0777U);
  return "the device is owned by " +
         PrintableName(NameOrId(access.ownerName, "user", access.ownerId)) +
         ", group " +
         PrintableName(NameOrId(access.groupName, "group", access.groupId)) +
         ", mode " + mode +
         ", which does not let this user open it: an administrator must "
         "change its permissions (a udev rule, for a USB adapter)";
}

namespace {

// Bytes from a scale are shown strictly, since each one may matter. Names keep their well-formed
// letters beyond ASCII, so that they stay readable.
enum class Escaping {
  kBytes,  // every byte outside printable ASCII, and '"' and '\\'
  kName,   // control characters and ill-formed UTF-8 only
};

void AppendHex(std::string& shown, unsigned char byte) {
  // Holds the backslash, the x, two hex digits and the ending zero byte: 0x02 becomes \x02.
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
  shown += hex;
}

// One way of writing what cannot be shown as it is: \r \n \t, and \xHH
// for each other byte.
std::string Printable(std::string_view text, Escaping escaping) {
  std::string shown;
  // Each pass handles one byte or one UTF-8 sequence and moves on by its length, whichever branch
  // it takes. The length that DecodeUtf8 gives must therefore be at least 1, for ill-formed input
  // too, or the loop would not end.
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool plain = text::IsPrintableAscii(byte);
    // With kBytes this is skipped, so bytes from 0x80 up stay not plain and are written in hex one
    // by one.
    if (escaping == Escaping::kName && byte >= 0x80) {
      // C1 controls (U+0080 to U+009F) steer terminals as ESC does.
      const text::Utf8Sequence sequence = text::DecodeUtf8(text, at);
      plain = sequence.wellFormed && sequence.code > 0x9f;
      length = sequence.length;
    }
    if (plain) {
      // Only kBytes text gets these backslashes, as it is shown between quotes; a name keeps its
      // quotes and backslashes unchanged.
      if (escaping == Escaping::kBytes && (byte == '"' || byte == '\\')) {
        shown += '\\';
      }
      shown.append(text, at, length);
      at += length;
      continue;
    }
    // Escapes the whole sequence byte by byte: U+0085, the bytes C2 85, becomes \xc2\x85.
    for (std::size_t i = 0; i < length; ++i) {
      const auto each = static_cast<unsigned char>(text[at + i]);
      switch (each) {
        case '\r':
          shown += "\\r";
          break;
        case '\n':
          shown += "\\n";
          break;
        case '\t':
          shown += "\\t";
          break;
        default:
          AppendHex(shown, each);
          break;
      }
    }
    at += length;
  }
  return shown;
}

}  // namespace

std::string PrintableBytes(std::string_view bytes) {
  return Printable(bytes, Escaping::kBytes);
}

// A well-formed "ü" passes as it is, while an ESC byte becomes \x1b.
std::string PrintableName(std::string_view name) {
  return Printable(name, Escaping::kName);
}

bool LooksLikeAnotherBaudRate(std::string_view bytes) {
  std::size_t unprintable = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Line ends and tabs count as printable, since they belong to ordinary text frames.
    const bool printable = text::IsPrintableAscii(byte) || byte == '\r' ||
                           byte == '\n' || byte == '\t';
    if (!printable) {
      ++unprintable;
    }
  }
  // Asks for more than half: 2 unprintable bytes of 4 are not enough, 3 of 5 are. Doubling the
  // count avoids the rounding of a division, and no bytes at all give false.
  return !bytes.empty() && unprintable * 2 > bytes.size();
}

}  // namespace corvane::driver
