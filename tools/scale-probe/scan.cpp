// --scan: every port of the plan is listened to at once, each on a thread
// of its own, so eight silent ports take one listening window, not eight;
// the lines come out in the plan's order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"
#include "tools/scale-probe/line_listener.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_port.h"
#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/scan_plan.h"
#include "tools/scale-probe/stop_requests_elsewhere.h"

namespace corvane::tools::scale_probe {
namespace {

// How often the spinner turns while the ports are listened to.
constexpr std::chrono::milliseconds kSpinEvery{100};

struct PortResult {
  bool done = false;
  bool noSuchDevice = false;
  PortListen listen;
};

// The results of the threads, each set once by its own thread and read by
// the main one once done.
class ScanResults {
 public:
  explicit ScanResults(std::size_t count) : results_(count) {}

  void Set(std::size_t index, PortResult result) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      results_[index] = std::move(result);
      results_[index].done = true;
    }
    changed_.notify_all();
  }

  // The result at `index` once its thread is done, or nullopt when
  // `wait` passed first.
  std::optional<PortResult> Wait(std::size_t index,
                                 std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, wait, [&] { return results_[index].done; })) {
      return std::nullopt;
    }
    return results_[index];
  }

  void AddBytes(std::uint64_t count) { bytes_ += count; }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PortResult> results_;
  std::atomic<std::uint64_t> bytes_{0};
};

void ListenOn(const ProbeTarget& target, std::size_t index,
              ScanResults& results) {
  PortResult result;
  LineListener listener;
  if (!listener.Open(target)) {
    result.noSuchDevice = listener.NoSuchDevice();
    result.listen.target = target;
    result.listen.openFailure = listener.FailureText();
  } else {
    std::uint64_t counted = 0;
    result.listen = listener.Listen(
        kScanListenSeconds, [&results, &counted](const LinePiece& piece) {
          results.AddBytes(piece.heard->Bytes() - counted);
          counted = piece.heard->Bytes();
          return corvane::platform::StopRequest() == 0;
        });
  }
  results.Set(index, std::move(result));
}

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
  ScanResults results(plan.targets.size());
  std::vector<std::thread> threads;
  threads.reserve(plan.targets.size());
  for (std::size_t i = 0; i < plan.targets.size(); ++i) {
    threads.emplace_back(ListenOn, std::cref(plan.targets[i]), i,
                         std::ref(results));
  }
  std::vector<PortListen> heard;
  {
    const StopRequestsElsewhere away;
    for (std::size_t next = 0; next < plan.targets.size();) {
      const std::optional<PortResult> result = results.Wait(next, kSpinEvery);
      if (!result) {
        out.Spin("Listening on " + std::to_string(plan.targets.size()) +
                 " ports, " + std::to_string(results.Bytes()) + " bytes");
        continue;
      }
      ++next;
      // A listen cut short says nothing sure about the port.
      if (result->noSuchDevice || corvane::platform::StopRequest() != 0) {
        continue;
      }
      out.Line(options.json ? PortJson(result->listen)
                            : PortLine(result->listen));
      heard.push_back(result->listen);
    }
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (const int signal = corvane::platform::StopRequest(); signal != 0) {
    out.Line(StoppedText(signal, "the scan of " + plan.scanned));
    return StoppedStatus(signal);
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
