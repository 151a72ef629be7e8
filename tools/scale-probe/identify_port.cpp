// --identify: the port part. For each listed setting it opens the port at
// that setting as the driver does, drops what arrived before the receiver
// found its footing, and hands what arrives to SettingEvidence until its
// verdict is in (identify.h decides; this file only listens and, with
// --poll, writes the polled dialects' requests).
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/dialects/parser.h"
#include "driver/weighing.h"
#include "driver/weighing_outcome.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/identify.h"
#include "tools/scale-probe/identify_report.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_port.h"
#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/scan_plan.h"

namespace corvane::tools::scale_probe {
namespace {

using Clock = std::chrono::steady_clock;
using corvane::driver::Dialect;
using corvane::platform::Deadline;
using corvane::platform::LineErrorCounts;
using corvane::platform::LineSettings;
using corvane::platform::SerialPort;

// Reads return what has arrived, up to 16 bytes, so a verdict is acted on
// as soon as the byte that settles it is in.
constexpr std::size_t kPieceBytes = 16;

// Replies read in one dialect at one setting.
constexpr std::size_t kMostRequests = kAgreeingReadings + 3;
// A wait for an exchange that asked for none.
constexpr std::uint64_t kLongestPollWaitMs = 1000;

// Characters a receiver may take to find the start bits again.
constexpr double kResyncCharacters = 3.0;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint64_t Ms(double seconds) {
  return static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
}

// The errors counted since `before`, where the device counts them.
std::optional<LineErrorCounts> ErrorsSince(
    const std::optional<LineErrorCounts>& before,
    const std::optional<LineErrorCounts>& now) {
  if (!before || !now) {
    return now;
  }
  LineErrorCounts since;
  since.framing = now->framing - before->framing;
  since.parity = now->parity - before->parity;
  since.overrun = now->overrun - before->overrun;
  since.breaks = now->breaks - before->breaks;
  return since;
}

// Each setting is tried on a port opened for it, as the driver opens it:
// closing puts back the settings found at the open, so no flag of one
// setting (odd parity, say) lingers into the next.
class Identifier {
 public:
  Identifier(SerialPort& port, corvane::platform::PortAccess access,
             Identification& found, Output& out)
      : port_(port), access_(access), found_(found), out_(out) {}

  // Opens the port at `line`; false with the driver's text when it does
  // not open.
  bool Open(const LineSettings& line, TargetOpening& opening) {
    port_.Close();
    openAt_.reset();
    if (!OpenTarget(port_, found_.target, line, access_, opening)) {
      return false;
    }
    openAt_ = line;
    return true;
  }

  // The signal that stopped the identification, or 0.
  int StoppedBy() const { return stoppedBy_; }

  // Listens at `line` for `firstSeconds`, or up to `lastSeconds` while
  // what arrives may be a scale; its record takes the place of entry
  // `replacing` of what was tried, when given. False when the device went
  // away or a stop was asked for.
  bool Listen(const LineSettings& line, double firstSeconds, double lastSeconds,
              std::optional<std::size_t> replacing = std::nullopt) {
    SettingEvidence evidence;
    const Clock::time_point start = Begin(line, "listening");
    const auto errors = port_.LineErrors();
    const Deadline first = Deadline::In(Ms(firstSeconds));
    const Deadline last = Deadline::In(Ms(lastSeconds));
    while (!evidence.Settled() &&
           !(first.Passed() && (!evidence.Promising() || last.Passed()))) {
      const Deadline until = evidence.Promising() ? last : first;
      const bool going = ReadInto(evidence, until);
      // Counted errors rule the setting out at once, where the port counts
      // them.
      evidence.SetLineErrors(ErrorsSince(errors, port_.LineErrors()));
      if (!going) {
        break;
      }
    }
    SettingTried tried = Record(line, nullptr, evidence, start);
    if (replacing) {
      found_.tried[*replacing] = std::move(tried);
    } else {
      found_.tried.push_back(std::move(tried));
    }
    return !found_.gone && stoppedBy_ == 0;
  }

  // Asks the scale in `dialect`, through the dialect's own exchange, until
  // its replies settle the verdict with a weight among them, a request goes
  // unanswered, or kMostRequests replies came. Replies to the garbled
  // requests of earlier settings may still come first, as command errors.
  bool Poll(const LineSettings& line, const Dialect& dialect) {
    SettingEvidence evidence(dialect);
    const Clock::time_point start =
        Begin(line, "polling \"" + std::string(dialect.name) + "\"");
    const auto errors = port_.LineErrors();
    corvane::driver::ExchangeOptions options;
    options.times.waitMs =
        static_cast<std::uint32_t>(Ms(ReplySeconds(dialect, line)));
    const std::unique_ptr<corvane::driver::Exchange> exchange =
        dialect.makeExchange(options);
    const auto nowMs = [&start] { return Ms(Since(start)); };
    corvane::driver::dialects::ExchangeStep step = exchange->Start(nowMs());
    std::size_t replies = 0;
    std::vector<corvane::driver::Reading> readings;
    for (;;) {
      if (!step.write.empty() &&
          !port_.Write(
              reinterpret_cast<const unsigned char*>(step.write.data()),
              step.write.size())) {
        found_.gone = port_.DeviceGone();
        break;
      }
      if (step.gaveUp || exchange->UnansweredRequests() > 0 ||
          replies >= kMostRequests || evidence.RuledOutForGood() ||
          (evidence.Settled() && evidence.ReadWeight())) {
        break;
      }
      const Deadline wake =
          step.wakeAtMs
              ? Deadline::In(*step.wakeAtMs > nowMs() ? *step.wakeAtMs - nowMs()
                                                      : 0)
              : Deadline::In(kLongestPollWaitMs);
      std::array<unsigned char, kPieceBytes> buffer{};
      const std::size_t received = ReadInto(evidence, wake, buffer);
      evidence.SetLineErrors(ErrorsSince(errors, port_.LineErrors()));
      if (found_.gone || stoppedBy_ != 0) {
        break;
      }
      if (received > 0) {
        readings.clear();
        step = exchange->Arrived(buffer.data(), received, nowMs(), readings);
        replies += readings.size();
      } else if (wake.Passed()) {
        step = exchange->Tick(nowMs());
      } else {
        step.write.clear();
      }
    }
    found_.tried.push_back(Record(line, &dialect, evidence, start));
    return !found_.gone && stoppedBy_ == 0;
  }

 private:
  Clock::time_point Begin(const LineSettings& line, const std::string& what) {
    out_.Spin(TargetName(found_.target) + ": " + what + " at " +
              ShortLineText(line));
    if (openAt_ != line) {
      TargetOpening why;
      if (!Open(line, why)) {
        // It opened before: it went away, or another program took it.
        found_.gone = true;
      }
    }
    openAt_.reset();
    // A character on its way when the setting took effect decodes as
    // garbage, and so may the next few, until the receiver finds their
    // start bits; they are dropped with what arrived before.
    corvane::platform::SleepMs(static_cast<std::uint32_t>(
        Ms(kResyncCharacters / corvane::platform::BytesPerSecond(line)) + 2));
    port_.DiscardInput();
    return Clock::now();
  }

  // Reads one piece into `evidence`; false when the device went away or a
  // stop was asked for.
  bool ReadInto(SettingEvidence& evidence, const Deadline& until) {
    std::array<unsigned char, kPieceBytes> buffer{};
    ReadInto(evidence, until, buffer);
    return !found_.gone && stoppedBy_ == 0;
  }

  // The same, keeping the bytes in `buffer`; how many came.
  std::size_t ReadInto(SettingEvidence& evidence, const Deadline& until,
                       std::array<unsigned char, kPieceBytes>& buffer) {
    if (const int signal = corvane::platform::StopRequest(); signal != 0) {
      stoppedBy_ = signal;
      return 0;
    }
    const std::optional<std::size_t> received =
        port_.Read(buffer.data(), buffer.size(), until);
    if (!received) {
      found_.gone = true;
      return 0;
    }
    evidence.Add(buffer.data(), *received);
    return *received;
  }

  static SettingTried Record(const LineSettings& line, const Dialect* polled,
                             const SettingEvidence& evidence,
                             Clock::time_point start) {
    return TriedSetting(line, polled, evidence, Since(start));
  }

  SerialPort& port_;
  corvane::platform::PortAccess access_;
  // The setting the port was opened at and not yet tried at.
  std::optional<LineSettings> openAt_;
  Identification& found_;
  Output& out_;
  int stoppedBy_ = 0;
};

bool Identified(const Identification& found) {
  return IdentifiedSetting(found) != nullptr;
}

}  // namespace

// Identifies the scale at `target`.
Identification IdentifyOn(const ProbeTarget& target, bool poll, Output& out) {
  Identification found;
  found.target = target;
  found.polled = poll;
  const Clock::time_point start = Clock::now();
  SerialPort serial;
  TargetOpening opened;
  const std::vector<LineSettings>& settings = IdentifySettings();
  Identifier identifier(serial,
                        poll ? corvane::platform::PortAccess::kReadWrite
                             : corvane::platform::PortAccess::kReadOnly,
                        found, out);
  if (!identifier.Open(settings.front(), opened)) {
    found.openFailure = opened.failureText;
    found.noSuchDevice = opened.noSuchDevice;
    found.path = opened.devicePath;
    return found;
  }
  found.path = opened.devicePath;
  bool going = true;
  for (const LineSettings& line : settings) {
    going = identifier.Listen(line, ListenSeconds(line), kLongestListenSeconds);
    if (!going || Identified(found)) {
      break;
    }
  }
  // Bytes at some settings and none at others: the line is live, but the
  // scale may send only a few frames a second and have been quiet while
  // those were listened to, so they are listened to again for longer.
  const auto heard = [&found](std::size_t i) {
    return found.tried[i].bytes > 0;
  };
  bool someHeard = false;
  for (std::size_t i = 0; i < found.tried.size(); ++i) {
    someHeard = someHeard || heard(i);
  }
  for (std::size_t i = 0;
       going && someHeard && !Identified(found) && i < found.tried.size();
       ++i) {
    if (!heard(i)) {
      going = identifier.Listen(found.tried[i].line, kSlowListenSeconds,
                                kSlowListenSeconds, i);
    }
  }
  // Only now, with nothing heard that a listen could name, are requests
  // written: first in the dialects whose scales take any setting, at each;
  // then in those whose scales keep to a few, at those.
  const auto pollAt = [&](const Dialect& dialect, const LineSettings& line) {
    return identifier.Poll(line, dialect) && !Identified(found);
  };
  if (poll && !Identified(found) && !found.gone &&
      identifier.StoppedBy() == 0) {
    bool polling = true;
    for (const LineSettings& line : settings) {
      for (const Dialect& dialect : corvane::driver::Dialects()) {
        if (polling && dialect.Polled() && dialect.usualLines.empty()) {
          polling = pollAt(dialect, line);
        }
      }
    }
    for (const Dialect& dialect : corvane::driver::Dialects()) {
      for (const LineSettings& line : dialect.usualLines) {
        if (polling && dialect.Polled()) {
          polling = pollAt(dialect, line);
        }
      }
    }
  }
  found.seconds = Since(start);
  found.stoppedBy = identifier.StoppedBy();
  serial.Close();
  return found;
}

// What --identify prints about one port: its lines, or its JSON object.
void PrintIdentification(const Identification& found, bool json, Output& out) {
  if (json) {
    out.Line(IdentificationJson(found));
    return;
  }
  for (const std::string& line : IdentificationLines(found)) {
    out.Line(line);
  }
}

int RunIdentify(const ProbeOptions& options, Output& out) {
  const Identification found = IdentifyOn(options.target, options.poll, out);
  if (found.stoppedBy != 0) {
    out.Line(StoppedText(found.stoppedBy, "the identification of " +
                                              TargetName(options.target)));
    return StoppedStatus(found.stoppedBy);
  }
  PrintIdentification(found, options.json, out);
  return Identified(found) ? 0 : 1;
}

int RunScanIdentify(const ProbeOptions& options, Output& out) {
  const ScanPlan plan = PlanScan(
      options.firstPort, options.lastPort, !options.rangeGiven,
      options.rangeGiven ? std::vector<ListedDevice>() : ListDevices());
  if (!options.json) {
    out.Line(
        "Identifying the scale on " + plan.scanned + ": " +
        std::to_string(IdentifySettings().size()) +
        " line settings on each port that opens" +
        (options.poll ? ", listened to and then polled." : ", listened to."));
  }
  std::vector<std::string> identified;
  bool anyDevice = false;
  for (const ProbeTarget& target : plan.targets) {
    if (const int signal = corvane::platform::StopRequest(); signal != 0) {
      out.Line(StoppedText(signal,
                           "the identification, before " + TargetName(target)));
      return StoppedStatus(signal);
    }
    const Identification found = IdentifyOn(target, options.poll, out);
    anyDevice = anyDevice || !found.noSuchDevice;
    // What a port heard before the stop says nothing sure about it.
    if (found.stoppedBy != 0) {
      out.Line(StoppedText(found.stoppedBy,
                           "the identification of " + TargetName(target)));
      return StoppedStatus(found.stoppedBy);
    }
    if (found.noSuchDevice && options.json) {
      continue;
    }
    PrintIdentification(found, options.json, out);
    if (Identified(found)) {
      identified.push_back(TargetName(target));
    }
  }
  if (options.json) {
    return identified.empty() ? 1 : 0;
  }
  if (!anyDevice) {
    out.Line("No device exists for any of these port numbers.");
  }
  if (identified.empty()) {
    out.Line("No scale identified on " + plan.scanned + ".");
    return 1;
  }
  std::string names;
  for (const std::string& name : identified) {
    names += (names.empty() ? "" : ", ") + name;
  }
  out.Line("Scale" + std::string(identified.size() == 1 ? "" : "s") +
           " identified on " + names + ".");
  return 0;
}

}  // namespace corvane::tools::scale_probe
