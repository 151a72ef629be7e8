#include "driver/weighing_loop.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::driver {
namespace {

using Clock = std::chrono::steady_clock;
using platform::Deadline;

// Whole milliseconds from `now` to `when`, rounded up; 0 once it has come.
std::uint64_t MsUntil(Clock::time_point when, Clock::time_point now) {
  return when <= now
             ? 0
             : static_cast<std::uint64_t>(
                   std::chrono::ceil<std::chrono::milliseconds>(when - now)
                       .count());
}

// Echoes of what was written: a loopback plug, a modem or a terminal
// sends a request straight back.
class EchoWatch {
 public:
  void Wrote(const std::string& bytes) {
    written_ = bytes;
    matched_ = 0;
  }

  // Whether `byte` completes a copy of what was written, byte for byte, as
  // the first bytes after it.
  bool Completes(unsigned char byte) {
    if (matched_ >= written_.size()) {
      return false;
    }
    if (static_cast<unsigned char>(written_[matched_]) != byte) {
      written_.clear();
      return false;
    }
    return ++matched_ == written_.size();
  }

 private:
  std::string written_;
  std::size_t matched_ = 0;
};

// Echoed requests in a row, with no reading between, that end a weighing.
constexpr int kEchoesInARow = 3;

class WeighingReads {
 public:
  WeighingReads(ScaleLine& line, const Dialect& dialect, const ReadPlan& plan,
                WeighingEvidence& evidence)
      : line_(line),
        plan_(plan),
        evidence_(evidence),
        start_(plan.clock()),
        timeoutAt_(TimeoutOnClock(plan.timeoutAt, start_)),
        quiet_(
            std::max<Clock::duration>(2 * plan.characterTime, kShortestQuiet)),
        aloneQuiet_(std::max<Clock::duration>(
            3 * static_cast<long>(dialect.longestFrame) * plan.characterTime,
            kShortestAloneQuiet)),
        lastByte_(start_),
        lastEmptyRead_(start_) {
    if (dialect.Polled()) {
      exchange_ = dialect.makeExchange(plan.exchange);
    } else {
      parser_ = dialect.makeParser();
    }
  }

  void Run() {
    if (exchange_) {
      Apply(exchange_->Start(NowMs()));
    }
    std::array<unsigned char, kReadSize> buffer{};
    while (!ended_) {
      ++evidence_.attempts;
      const Clock::time_point wake = NextWake();
      const Clock::time_point began = Now();
      const std::optional<std::size_t> got = line_.Read(
          buffer.data(), buffer.size(), Deadline::In(MsUntil(wake, began)));
      if (!got || (*got == 0 && ReturnedWithoutWaiting(wake, began))) {
        OnFailedRead();
      } else if (*got > 0) {
        OnBytes(buffer.data(), *got);
      } else if (!LimitReached()) {
        failedInARow_ = 0;
        OnNothing();
      }
      if (!ended_) {
        LimitReached();
      }
    }
    evidence_.garbledFrames =
        exchange_ ? exchange_->GarbledFrames() : parser_->GarbledFrames();
    if (exchange_) {
      evidence_.unansweredRequests = exchange_->UnansweredRequests();
    }
    if (pending_ && !evidence_.weightKg && !evidence_.negative &&
        !evidence_.overload) {
      evidence_.unconfirmed = pending_;
    }
  }

 private:
  Clock::time_point Now() const { return plan_.clock(); }

  std::uint64_t NowMs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Now() - start_)
            .count());
  }

  // Where `timeoutAt` ends on the loop's clock, counted from `start`.
  static std::optional<Clock::time_point> TimeoutOnClock(
      const Deadline& timeoutAt, Clock::time_point start) {
    const std::optional<std::uint64_t> left = timeoutAt.LeftMs();
    if (!left) {
      return std::nullopt;
    }
    return start + std::chrono::milliseconds(*left);
  }

  Clock::time_point AtMs(std::uint64_t ms) const {
    return start_ + std::chrono::milliseconds(ms);
  }

  // The earliest moment something may be due: the timeout, the settle
  // limit, the end of a quiet the parser is to hear of, a reading that may
  // come to count alone, the exchange's wake, the end of an empty read.
  Clock::time_point NextWake() const {
    Clock::time_point wake =
        lastEmptyRead_ + std::chrono::milliseconds(plan_.readWaitMs);
    if (settleAt_) {
      wake = std::min(wake, *settleAt_);
    }
    if (parser_ && !quietTold_) {
      wake = std::min(wake, lastByte_ + quiet_);
    }
    if (parser_ && pending_ && pendingAlone_) {
      wake = std::min(wake, lastByte_ + aloneQuiet_);
    }
    if (wakeAtMs_) {
      wake = std::min(wake, AtMs(*wakeAtMs_));
    }
    if (timeoutAt_) {
      wake = std::min(wake, *timeoutAt_);
    }
    return wake;
  }

  void End() { ended_ = true; }

  // Whether a read that brought nothing returned well before the wake it
  // was given: a device that does not wait (/dev/null as a Wine COM port)
  // fails as surely as one whose reads fail.
  bool ReturnedWithoutWaiting(Clock::time_point wake,
                              Clock::time_point began) const {
    // Less than half the wait gone, and more than a timer's slack left.
    const Clock::time_point now = Now();
    const std::uint64_t left = MsUntil(wake, now);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - began);
    return left > 2 && static_cast<std::uint64_t>(waited.count()) < left;
  }

  void Apply(const dialects::ExchangeStep& step) {
    if (!step.write.empty()) {
      // A request that cannot be written goes unanswered.
      static_cast<void>(line_.Write(step.write));
      echoes_.Wrote(step.write);
      evidence_.lastRequest = step.write;
    }
    wakeAtMs_ = step.wakeAtMs;
    if (step.gaveUp) {
      End();
    }
  }

  void OnFailedRead() {
    ++evidence_.failedReads;
    // A failing line fails at once, without a wait: a row of failures ends
    // the weighing.
    if (++failedInARow_ >= kFailedReadsInARow) {
      End();
    }
  }

  void OnBytes(const unsigned char* bytes, std::size_t count) {
    const Clock::time_point now = Now();
    failedInARow_ = 0;
    lastByte_ = now;
    lastEmptyRead_ = now;
    quietTold_ = false;
    RecordBytesReceived(bytes, count);
    if (plan_.observers.bytes) {
      plan_.observers.bytes(bytes, count);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (echoes_.Completes(bytes[i])) {
        ++evidence_.echoedRequests;
        if (++echoesInARow_ >= kEchoesInARow) {
          End();
        }
      }
    }
    found_.clear();
    std::optional<dialects::ExchangeStep> step;
    if (exchange_) {
      step = exchange_->Arrived(bytes, count, NowMs(), found_);
    } else {
      parser_->Feed(bytes, count, found_);
    }
    // Readings passed over (gross lines once a net one came) are no more
    // than bytes: a stream of nothing else must still end.
    if (TakeAll()) {
      bytesWithoutReading_ = 0;
      echoesInARow_ = 0;
    } else if ((bytesWithoutReading_ += count) >= kBytesWithoutReading) {
      End();
    }
    // A reading that decided the weighing asks for nothing more.
    if (step && !ended_) {
      Apply(*step);
    }
  }

  // Whether the timeout or the settle limit has come, which ends the
  // weighing, whatever the line is doing.
  bool LimitReached() {
    const Clock::time_point now = Now();
    if (timeoutAt_ && now >= *timeoutAt_) {
      evidence_.timedOut = true;
      End();
    } else if (settleAt_ && now >= *settleAt_) {
      evidence_.settleTimeRanOut = true;
      End();
    }
    return ended_;
  }

  // A read brought nothing by the wake it was given: whatever was due.
  void OnNothing() {
    const Clock::time_point now = Now();
    if (parser_ && !quietTold_ && now >= lastByte_ + quiet_) {
      quietTold_ = true;
      readingsSinceQuiet_ = 0;
      found_.clear();
      parser_->Quiet(found_);
      TakeAll();
    }
    if (!ended_ && parser_ && pending_ && pendingAlone_ &&
        now >= lastByte_ + aloneQuiet_) {
      Count(*pending_);
      return;
    }
    if (!ended_ && wakeAtMs_ && now >= AtMs(*wakeAtMs_)) {
      found_.clear();
      const dialects::ExchangeStep step = exchange_->Tick(NowMs(), found_);
      TakeAll();
      if (!ended_) {
        Apply(step);
      }
    }
    if (!ended_ &&
        now >= lastEmptyRead_ + std::chrono::milliseconds(plan_.readWaitMs)) {
      lastEmptyRead_ = now;
      if (++emptyReads_ >= kEmptyReads) {
        End();
      }
    }
  }

  void RecordBytesReceived(const unsigned char* bytes, std::size_t count) {
    std::string& first = evidence_.firstBytes;
    if (first.size() < kQuotedBytes) {
      const std::size_t take = std::min(count, kQuotedBytes - first.size());
      first.append(reinterpret_cast<const char*>(bytes), take);
    }
    evidence_.bytesReceived += count;
    emptyReads_ = 0;
  }

  // Takes each reading found; whether any was taken, not passed over.
  bool TakeAll() {
    bool taken = false;
    for (const Reading& reading : found_) {
      if (ended_) {
        break;
      }
      taken = Take(reading) || taken;
    }
    return taken;
  }

  void StartSettling() {
    if (!settleAt_) {
      settleAt_ = Now() + std::chrono::milliseconds(plan_.settleMs);
      evidence_.settleMs = plan_.settleMs;
    }
  }

  // A reading as it arrives: what it does to the weighing. False for one
  // passed over.
  bool Take(const Reading& reading) {
    ++evidence_.readings;
    if (plan_.observers.reading) {
      plan_.observers.reading(reading);
    }
    if (reading.commandRefused) {
      evidence_.requestRefused = true;
      End();
      return true;
    }
    if (!reading.scaleError.empty()) {
      evidence_.scaleError = reading.scaleError;
      End();
      return true;
    }
    if (reading.busy) {
      ++evidence_.busyReplies;
      evidence_.busy = reading;
      evidence_.unsettled.reset();
      pending_.reset();
      StartSettling();
      return true;
    }
    evidence_.busy.reset();
    const bool inRange = reading.range == ScaleRange::kInRange;
    // In a block of gross, tare and net lines the net line is the
    // weighing.
    if (reading.net) {
      if (!netSeen_ && pending_ && !pending_->net) {
        // The gross line of this block: no other reading, as far as
        // standing alone goes.
        pending_.reset();
        readingsSinceQuiet_ = std::max(0, readingsSinceQuiet_ - 1);
      }
      netSeen_ = true;
    } else if (netSeen_ && inRange) {
      return false;
    }
    if (!reading.settled || (!reading.hasValue && inRange)) {
      ++evidence_.unsettledReadings;
      evidence_.unsettled = reading;
      pending_.reset();
      ++readingsSinceQuiet_;
      StartSettling();
      return true;
    }
    evidence_.unsettled.reset();
    if (inRange && Kilograms(reading) == 0.0) {
      ++evidence_.settledReadings;
      ++readingsSinceQuiet_;
      pending_.reset();
      if (evidence_.settledReadings >= kZeroReadings) {
        End();
      }
      return true;
    }
    if (reading.checked || (pending_ && Confirms(*pending_, reading))) {
      Count(reading);
      return true;
    }
    if (pending_) {
      // A reading that changed: the one before was passing, not settled,
      // and this one is the latest of a display still moving.
      ++evidence_.unsettledReadings;
      evidence_.unsettled = reading;
      StartSettling();
    }
    pending_ = reading;
    pendingAlone_ = readingsSinceQuiet_ == 0;
    ++readingsSinceQuiet_;
    return true;
  }

  static double Kilograms(const Reading& reading) {
    return reading.hasValue ? InKilograms(reading.value, reading.unit) : 0.0;
  }

  // The reading that decides the weighing. Taken by value: it may be the
  // pending reading, which is dropped here.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  void Count(Reading reading) {
    pending_.reset();
    End();
    if (reading.range == ScaleRange::kOverload) {
      evidence_.overload = reading;
      return;
    }
    ++evidence_.settledReadings;
    const double kilograms = Kilograms(reading);
    if (reading.range == ScaleRange::kUnderRange || kilograms < 0.0) {
      evidence_.negative = reading;
      return;
    }
    evidence_.weightKg = kilograms;
  }

  ScaleLine& line_;
  const ReadPlan& plan_;
  WeighingEvidence& evidence_;
  std::unique_ptr<DialectParser> parser_;  // a scale listened to
  std::unique_ptr<Exchange> exchange_;     // a scale asked
  std::vector<Reading> found_;
  const Clock::time_point start_;
  const std::optional<Clock::time_point> timeoutAt_;
  const Clock::duration quiet_;
  const Clock::duration aloneQuiet_;
  Clock::time_point lastByte_;
  Clock::time_point lastEmptyRead_;
  bool quietTold_ = false;
  // Readings since the line was last quiet. A reading that was the first
  // of them stands alone on the line, and may count alone once the line is
  // quiet again; one that followed another without quiet between (a
  // streaming scale) may not. Before the first quiet nothing is known of
  // what came before the weighing, as if a reading had.
  int readingsSinceQuiet_ = 1;
  bool pendingAlone_ = false;
  std::optional<Clock::time_point> settleAt_;
  std::optional<std::uint64_t> wakeAtMs_;
  std::optional<Reading> pending_;  // waiting for the next to agree
  bool netSeen_ = false;
  bool ended_ = false;
  int emptyReads_ = 0;
  int failedInARow_ = 0;
  std::size_t bytesWithoutReading_ = 0;
  EchoWatch echoes_;
  int echoesInARow_ = 0;
};

}  // namespace

std::chrono::microseconds CharacterTime(const platform::LineSettings& line) {
  return std::chrono::microseconds(
      (1000000ULL * platform::BitsPerByte(line) + line.baudRate - 1) /
      line.baudRate);
}

void ReadScale(ScaleLine& line, const Dialect& dialect, const ReadPlan& plan,
               WeighingEvidence& evidence) {
  WeighingReads(line, dialect, plan, evidence).Run();
}

}  // namespace corvane::driver
