#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "driver/weighing.h"
#include "driver/weighing_outcome.h"
#include "tools/common/stop_signals.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {

namespace {

// The bytes a weighing reads, shown in pieces of up to 16 between the
// readings they make.
class BytesShown {
 public:
  explicit BytesShown(Output& out) : out_(out) {}

  void Add(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      pending_.push_back(static_cast<char>(bytes[i]));
      if (pending_.size() == kPiece) {
        Flush();
      }
    }
  }

  void Flush() {
    if (!pending_.empty()) {
      out_.Line("bytes " + QuotedText(reinterpret_cast<const unsigned char*>(
                                          pending_.data()),
                                      pending_.size()));
      pending_.clear();
    }
  }

 private:
  static constexpr std::size_t kPiece = 16;
  Output& out_;
  std::string pending_;
};

// While the weighing runs, a line each second: how long it has waited and
// what it has heard, so a silent scale's 39 s reads do not look hung.
class WaitingLines {
 public:
  // `flush` shows what is held back of the bytes, before each line.
  WaitingLines(Output& out, std::mutex& outMutex, std::function<void()> flush)
      : out_(out),
        outMutex_(outMutex),
        flush_(std::move(flush)),
        thread_([this] { Run(); }) {}
  ~WaitingLines() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  WaitingLines(const WaitingLines&) = delete;
  WaitingLines& operator=(const WaitingLines&) = delete;

  void AddBytes(std::size_t count) { bytes_ += count; }
  void AddReading() { ++readings_; }

 private:
  void Run() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    for (int second = 1;; ++second) {
      if (wake_.wait_until(lock, start + std::chrono::seconds(second),
                           [this] { return done_; })) {
        return;
      }
      const std::uint64_t bytes = bytes_;
      const std::uint64_t readings = readings_;
      const std::lock_guard<std::mutex> outLock(outMutex_);
      flush_();
      out_.Line("Still waiting after " + std::to_string(second) + " s: " +
                std::to_string(bytes) + (bytes == 1 ? " byte, " : " bytes, ") +
                std::to_string(readings) +
                (readings == 1 ? " reading" : " readings") + " so far.");
    }
  }

  Output& out_;
  std::mutex& outMutex_;
  std::function<void()> flush_;
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> readings_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

int RunWeigh(const ProbeOptions& options, Output& out) {
  corvane::driver::WeighingRequest request;
  request.port = options.target.port;
  request.address = options.target.address;
  request.cancel = &tools::StopSignals();
  const auto stopSignal = [] { return tools::StopSignals().Reason(); };
  request.timeoutMs = options.settings.timeoutMs;
  request.password = options.settings.password;
  request.line = options.settings.line;
  request.dialect = options.settings.dialect;
  // The weighing's observers and the waiting lines write from two threads.
  std::mutex outMutex;
  // Reads after a request to stop end at once and show nothing of the line.
  BytesShown shown(out);
  std::optional<WaitingLines> waiting;
  request.observers.bytes = [&](const unsigned char* bytes, std::size_t count) {
    waiting->AddBytes(count);
    if (stopSignal() == 0) {
      const std::lock_guard<std::mutex> lock(outMutex);
      shown.Add(bytes, count);
    }
  };
  request.observers.reading = [&](const corvane::driver::Reading& reading) {
    waiting->AddReading();
    if (stopSignal() == 0) {
      const std::lock_guard<std::mutex> lock(outMutex);
      shown.Flush();
      out.Line(ReadingText(reading));
    }
  };
  const corvane::driver::Dialect& dialect = *options.settings.dialect;
  std::string how = "the \"" + std::string(dialect.name) + "\" dialect";
  if (dialect.Polled()) {
    const std::string first = corvane::driver::FirstRequest(dialect);
    how += ", asking with " +
           QuotedText(reinterpret_cast<const unsigned char*>(first.data()),
                      first.size());
  }
  // The heading, then a line each second while the weighing waits.
  const auto begin = [&](const std::string& devicePath) {
    out.Line(
        "Weighing on " + TargetInSentence(options.target, devicePath) +
        " as the driver does: " + how +
        (options.settings.line == corvane::platform::LineSettings{}
             ? std::string()
             : " at " +
                   corvane::platform::LineSettingsText(options.settings.line)) +
        (options.settings.timeoutMs != 0
             ? ", within " + std::to_string(options.settings.timeoutMs) + " ms"
             : "") +
        "; a reading counts when the next agrees, or alone when its "
        "checksum is right.");
    waiting.emplace(out, outMutex, [&shown] { shown.Flush(); });
  };
  // A port number's heading names the device the weighing's open opened or
  // tried. An address is its own name, and its heading comes before the
  // open, which for a connection may take seconds that the waiting lines
  // count.
  if (options.target.ByNumber()) {
    request.opened = [&](const corvane::driver::WeighingEvidence& where) {
      begin(where.devicePath);
    };
  } else {
    begin(std::string());
  }
  const corvane::driver::WeighingOutcome outcome =
      corvane::driver::Weigh(request);
  waiting.reset();
  if (stopSignal() == 0) {
    shown.Flush();
  }
  if (const int signal = stopSignal(); signal != 0) {
    out.Line(StoppedText(signal, "the weighing"));
    return StoppedStatus(signal);
  }
  out.Line("Net weight: " + NumberText(outcome.netWeight));
  const auto code = static_cast<std::int32_t>(outcome.fault);
  out.Line("Last error: " + std::to_string(code) +
           (outcome.text.empty() ? " (none)" : " " + outcome.text));
  return outcome.fault == corvane::driver::WeighingFault::kNone ? 0 : 1;
}

}  // namespace corvane::tools::scale_probe
