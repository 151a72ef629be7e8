#include "services/timer_events.h"

#include <condition_variable>
#include <mutex>

namespace corvane::services {

std::atomic<IAddInDefBase*> timerEventSink{nullptr};

namespace {

// Ticks reporting right now, each on its own thread's stack, so that a
// connection going away can wait for the ones still using it. The lock is
// never held while calling the host.
struct Report {
  IAddInDefBase* sink;
  Report* next;
  Report* outer;  // an enclosing report on the same thread, if any
};

std::mutex reportsMutex;
std::condition_variable reportEnded;
Report* reports = nullptr;
thread_local Report* reportOnThisThread = nullptr;

// Registers the report whose sink it reads, and unregisters it on return.
class ReportScope {
 public:
  ReportScope() {
    const std::lock_guard<std::mutex> lock(reportsMutex);
    report_.sink = timerEventSink.load();
    if (report_.sink == nullptr) {
      return;
    }
    report_.next = reports;
    reports = &report_;
    report_.outer = reportOnThisThread;
    reportOnThisThread = &report_;
  }
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;
  ~ReportScope() {
    if (report_.sink == nullptr) {
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(reportsMutex);
      Report** link = &reports;
      while (*link != &report_) {
        link = &(*link)->next;
      }
      *link = report_.next;
      reportOnThisThread = report_.outer;
    }
    reportEnded.notify_all();
  }

  IAddInDefBase* sink() const { return report_.sink; }

 private:
  Report report_{nullptr, nullptr, nullptr};
};

bool OnThisThread(const Report* report) {
  for (const Report* r = reportOnThisThread; r != nullptr; r = r->outer) {
    if (r == report) {
      return true;
    }
  }
  return false;
}

bool ReportingElsewhere(const IAddInDefBase* connection) {
  for (const Report* r = reports; r != nullptr; r = r->next) {
    if (r->sink == connection && !OnThisThread(r)) {
      return true;
    }
  }
  return false;
}

}  // namespace

TimerEventData FormatTimerEventData(std::uint64_t seconds) noexcept {
  TimerEventData data{};
  WCHAR_T digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<WCHAR_T>(u'0' + seconds % 10);
    seconds /= 10;
  } while (seconds != 0);
  for (std::size_t i = 0; i < count; ++i) {
    data[i] = digits[count - 1 - i];
  }
  return data;
}

std::uint64_t SecondsSinceEpoch(
    std::chrono::system_clock::time_point time) noexcept {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch())
          .count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void ReportTick(std::chrono::system_clock::time_point now) noexcept {
  if (timerEventSink.load() == nullptr) {
    return;
  }
  TimerEventData data = FormatTimerEventData(SecondsSinceEpoch(now));
  WCHAR_T source[] = u"ComponentNative";
  WCHAR_T message[] = u"Timer";
  const ReportScope report;
  if (report.sink() != nullptr) {
    report.sink()->ExternalEvent(source, message, data.data());
  }
}

void OnTimerTick(void* /*unused*/) noexcept {
  ReportTick(std::chrono::system_clock::now());
}

void DetachTimerEventSink(IAddInDefBase* connection) noexcept {
  if (connection == nullptr) {
    return;
  }
  std::unique_lock<std::mutex> lock(reportsMutex);
  IAddInDefBase* expected = connection;
  timerEventSink.compare_exchange_strong(expected, nullptr);
  reportEnded.wait(lock,
                   [connection] { return !ReportingElsewhere(connection); });
}

Timer::~Timer() {
  Cancel();
  DetachTimerEventSink(connection_);
}

bool Timer::Start(IAddInDefBase* connection) noexcept {
  Cancel();
  connection_ = connection;
  timerEventSink.store(connection);
  // Stored before the timer is added, so a tick that stops it finds it.
  queue_ = platform::TimerQueue::Create();
  if (queue_ == nullptr) {
    return false;
  }
  if (!queue_->AddTimer(OnTimerTick, nullptr, period_, period_)) {
    queue_.reset();
    return false;
  }
  return true;
}

void Timer::Stop() noexcept {
  Cancel();
  timerEventSink.store(nullptr);
}

void Timer::Cancel() noexcept { queue_.reset(); }

}  // namespace corvane::services
