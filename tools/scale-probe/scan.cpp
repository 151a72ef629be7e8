// --scan: every port of the plan is opened, then all are listened to at
// once, in one loop that takes what each has received without waiting on
// any, so eight silent ports take one listening window, not eight; the
// lines come out in the plan's order. One thread does it all: a stop
// request then always lands on the thread that reads the ports.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "tools/common/stop_signals.h"
#include "tools/scale-probe/line_listener.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_port.h"
#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/scan_plan.h"

namespace corvane::tools::scale_probe {
namespace {

// How long the loop rests when no port had anything: short beside a
// frame's time, long enough to leave the processor alone.
constexpr std::uint32_t kRestMs = 5;
// How often the spinner turns.
constexpr std::uint64_t kSpinEveryMs = 100;

// A port of the scan: its listener while it listens, then what it heard.
struct ScannedPort {
  std::unique_ptr<LineListener> listener;
  bool listening = false;
  bool noSuchDevice = false;
  PortListen listen;
};

}  // namespace

int RunScan(const ProbeOptions& options, Output& out) {
  const ScanPlan plan = PlanScan(
      options.firstPort, options.lastPort, !options.rangeGiven,
      options.rangeGiven ? std::vector<ListedDevice>() : ListDevices());
  if (!options.json) {
    out.Line("Scanning " + plan.scanned +
             ", listening about a second on every port that opens, all at "
             "once.");
  }
  const auto stopped = [&plan, &out] {
    const int signal = tools::StopSignals().Reason();
    if (signal != 0) {
      out.Line(StoppedText(signal, "the scan of " + plan.scanned));
    }
    return signal;
  };

  std::vector<ScannedPort> ports(plan.targets.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (const int signal = stopped(); signal != 0) {
      return StoppedStatus(signal);
    }
    ScannedPort& port = ports[i];
    port.listener = std::make_unique<LineListener>();
    out.Spin("Opening " + TargetName(plan.targets[i]));
    if (port.listener->Open(plan.targets[i])) {
      port.listening = true;
      port.listener->Start();
    } else {
      port.noSuchDevice = port.listener->NoSuchDevice();
      port.listen.target = plan.targets[i];
      port.listen.openFailure = port.listener->FailureText();
    }
  }

  // A port opened early listens a little longer than the last: each gets
  // at least the whole window.
  const corvane::platform::Deadline end = corvane::platform::Deadline::In(
      static_cast<std::uint64_t>(kScanListenSeconds * 1000.0));
  std::uint64_t bytes = 0;
  corvane::platform::Deadline spin = corvane::platform::Deadline::In(0);
  while (!end.Passed() && tools::StopSignals().Reason() == 0) {
    bool arrived = false;
    for (ScannedPort& port : ports) {
      if (!port.listening) {
        continue;
      }
      const std::optional<std::size_t> taken = port.listener->Take();
      if (!taken) {
        // Gone: what it heard until then is its listen.
        port.listen = port.listener->Finish();
        port.listening = false;
        continue;
      }
      bytes += *taken;
      arrived = arrived || *taken > 0;
    }
    if (spin.Passed()) {
      out.Spin("Listening, " + std::to_string(bytes) + " bytes");
      spin = corvane::platform::Deadline::In(kSpinEveryMs);
    }
    if (!arrived) {
      corvane::platform::SleepMs(kRestMs);
    }
  }
  for (ScannedPort& port : ports) {
    if (port.listening) {
      port.listen = port.listener->Finish();
    }
  }
  // A listen cut short says nothing sure about the port.
  if (const int signal = stopped(); signal != 0) {
    return StoppedStatus(signal);
  }

  std::vector<PortListen> heard;
  for (const ScannedPort& port : ports) {
    if (port.noSuchDevice) {
      continue;
    }
    out.Line(options.json ? PortJson(port.listen)
                          : PortListenText(port.listen));
    heard.push_back(port.listen);
  }
  if (!options.json) {
    if (heard.empty()) {
      out.Line("No device exists for any of these port numbers.");
    }
    out.Line(ScanConclusion(heard, plan.scanned));
  }
  return ScalePort(heard) ? 0 : 1;
}

}  // namespace corvane::tools::scale_probe
