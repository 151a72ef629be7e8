// --identify: the port part. The driver's identification (driver/
// identification_loop.h) runs its steps on the port opened at each
// setting as the driver opens it; this file opens the port, shows each
// step as it begins, and passes on a request to stop.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/identification_loop.h"
#include "tools/common/stop_signals.h"
#include "tools/scale-probe/identify_report.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_line.h"
#include "tools/scale-probe/probe_port.h"
#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/scan_plan.h"

namespace corvane::tools::scale_probe {
namespace {

using corvane::driver::IdentifyStep;
using corvane::platform::LineSettings;

// Each setting is tried on a port opened for it, as the driver opens it:
// closing puts back the settings found at the open, so no flag of one
// setting (odd parity, say) lingers into the next. A connection to a scale
// on the network has no settings, and stays open.
class IdentifyLine final : public corvane::driver::IdentifyingLine {
 public:
  IdentifyLine(ProbeTarget target, corvane::platform::PortAccess access,
               Output& out)
      : target_(std::move(target)), access_(access), out_(out) {}

  // Opens the port at `line`; false with the driver's text when it does
  // not open.
  bool Open(const LineSettings& line, TargetOpening& opening) {
    return OpenAt(line, false, opening);
  }

  std::optional<corvane::platform::RefusedControls> Prepare(
      const LineSettings& line, bool dtrOn) override {
    if (port_.Network() || (at_ == line && dtrOn_ == dtrOn)) {
      return refused_;
    }
    TargetOpening why;
    if (!OpenAt(line, dtrOn, why)) {
      return std::nullopt;
    }
    return refused_;
  }

  std::optional<std::size_t> Read(
      unsigned char* buffer, std::size_t size,
      const corvane::platform::Deadline& until) override {
    return port_.Read(buffer, size, until);
  }
  bool Write(std::string_view bytes) override {
    return port_.Write(reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
  }
  bool Network() const override { return port_.Network(); }
  void DiscardInput() override { port_.DiscardInput(); }
  std::optional<corvane::platform::LineErrorCounts> LineErrors() override {
    return port_.LineErrors();
  }
  const corvane::platform::CancelToken* StopToken() const override {
    return &tools::StopSignals();
  }

  void Begins(const IdentifyStep& step) override {
    const std::string what =
        step.polled != nullptr
            ? "polling \"" + std::string(step.polled->name) + "\""
            : "listening";
    out_.Spin(TargetName(target_) + ": " + what + " at " +
              corvane::driver::ShortLineText(step.line) +
              (step.dtrOn ? ", DTR On" : ""));
  }

  void Close() { port_.Close(); }

 private:
  bool OpenAt(const LineSettings& line, bool dtrOn, TargetOpening& opening) {
    port_.Close();
    at_.reset();
    corvane::platform::ControlLines controls;
    if (dtrOn) {
      controls.dtr = corvane::platform::LineControl::kOn;
    }
    if (!port_.Open(target_, line, controls, access_, opening)) {
      return false;
    }
    at_ = line;
    dtrOn_ = dtrOn;
    refused_ = opening.controlsRefused;
    return true;
  }

  ProbeLine port_;
  ProbeTarget target_;
  corvane::platform::PortAccess access_;
  Output& out_;
  // The setting the port is open at, and whether with DTR On.
  std::optional<LineSettings> at_;
  bool dtrOn_ = false;
  corvane::platform::RefusedControls refused_;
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
  corvane::driver::IdentifyOptions options;
  options.poll = poll;
  options.tryDtr = true;
  options.network = target.Tcp();
  IdentifyLine line(target,
                    poll ? corvane::platform::PortAccess::kReadWrite
                         : corvane::platform::PortAccess::kReadOnly,
                    out);
  TargetOpening opened;
  const bool open = line.Open(options.settings.front(), opened);
  found.path = opened.devicePath;
  if (!open) {
    found.openFailure = opened.failureText;
    found.noSuchDevice = opened.noSuchDevice;
    return found;
  }
  static_cast<corvane::driver::IdentificationRecord&>(found) =
      corvane::driver::Identify(line, options,
                                corvane::platform::Deadline::Never());
  line.Close();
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
        std::to_string(corvane::driver::IdentifySettings().size()) +
        " line settings on each port that opens" +
        (options.poll ? ", listened to and then polled." : ", listened to."));
  }
  std::vector<std::string> identified;
  bool anyDevice = false;
  for (const ProbeTarget& target : plan.targets) {
    if (const int signal = tools::StopSignals().Reason(); signal != 0) {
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
