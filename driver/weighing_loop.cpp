#include "driver/weighing_loop.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace corvane::driver {
namespace {

using platform::Deadline;

void Remember(WeighingEvidence& evidence, const unsigned char* bytes,
              std::size_t count) {
  if (evidence.firstBytes.size() < kQuotedBytes) {
    const std::size_t take =
        std::min(count, kQuotedBytes - evidence.firstBytes.size());
    evidence.firstBytes.append(reinterpret_cast<const char*>(bytes), take);
  }
  evidence.bytesReceived += count;
}

// A pause that ends at `until` at the latest.
void PauseWithin(ScaleLine& line, std::uint32_t milliseconds,
                 const Deadline& until) {
  const std::optional<std::uint64_t> left = until.LeftMs();
  line.Pause(left ? static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(milliseconds, *left))
                  : milliseconds);
}

// The state of one weighing in a dialect other than the default.
class DialectReads {
 public:
  DialectReads(ScaleLine& line, const Dialect& dialect, const Deadline& until,
               const ReadingObserver& observer, WeighingEvidence& evidence)
      : line_(line),
        dialect_(dialect),
        until_(until),
        observer_(observer),
        evidence_(evidence),
        parser_(dialect.makeParser()) {}

  void Run() {
    if (dialect_.request.empty()) {
      Listen();
    } else {
      Poll();
    }
    evidence_.garbledFrames = parser_->GarbledFrames();
  }

 private:
  enum class Step { kGoOn, kNoReading, kEnd };

  // A continuous dialect: read until a reading ends the weighing.
  void Listen() {
    int emptyReads = 0;
    while (emptyReads < kWeightAttempts) {
      const std::optional<std::size_t> got = ReadOne(until_);
      if (!got) {
        return;
      }
      if (*got == 0) {
        ++emptyReads;
        continue;
      }
      emptyReads = 0;
      if (Feed() == Step::kEnd) {
        return;
      }
    }
  }

  // A polled dialect: ask, wait for the reply, act on it, ask again.
  void Poll() {
    while (evidence_.unansweredRequests < kUnansweredRequests) {
      if (Ended()) {
        return;
      }
      // A request that cannot be written goes unanswered.
      static_cast<void>(line_.Write(dialect_.request));
      const Deadline reply =
          Deadline::Earlier(until_, Deadline::In(kReplyWaitMs));
      bool answered = false;
      bool settledZero = false;
      while (!answered) {
        const std::optional<std::size_t> got = ReadOne(reply);
        if (!got) {
          return;
        }
        // A one-byte read that brings nothing waited until the reply was
        // due (or the tool using the port was asked to stop).
        if (*got == 0) {
          break;
        }
        const std::size_t before = readings_;
        const Step step = Feed();
        if (step == Step::kEnd) {
          return;
        }
        answered = readings_ != before;
        settledZero = answered && lastSettled_;
      }
      if (!answered) {
        ++evidence_.unansweredRequests;
        continue;
      }
      evidence_.unansweredRequests = 0;
      if (!settledZero) {
        PauseWithin(line_, kPollPauseMs, Bound());
      }
    }
  }

  // The end of the wait: the weighing's bound, and the time unsettled
  // readings may take once one came.
  Deadline Bound() const { return Deadline::Earlier(until_, settle_); }

  // Whether the weighing has run out of time; notes which time.
  bool Ended() {
    if (until_.Passed()) {
      evidence_.timedOut = true;
      return true;
    }
    if (settle_.Passed()) {
      evidence_.settleTimeRanOut = true;
      return true;
    }
    return false;
  }

  // One byte into byte_, by `wait` at the latest: its count, or nullopt
  // when the weighing must end (out of time, or the read failed).
  std::optional<std::size_t> ReadOne(const Deadline& wait) {
    if (Ended()) {
      return std::nullopt;
    }
    ++evidence_.attempts;
    const std::optional<std::size_t> got =
        line_.Read(&byte_, 1, Deadline::Earlier(wait, Bound()));
    if (!got) {
      ++evidence_.failedReads;
      // A failing line fails at once: give it the empty reads' count.
      return ++failedInARow_ < kWeightAttempts ? std::optional<std::size_t>(0)
                                               : std::nullopt;
    }
    failedInARow_ = 0;
    if (*got == 0) {
      // The read may have ended at the bound.
      if (Ended()) {
        return std::nullopt;
      }
      return 0;
    }
    Remember(evidence_, &byte_, 1);
    return 1;
  }

  // Feeds byte_ to the parser and acts on what it completes.
  Step Feed() {
    found_.clear();
    parser_->Feed(&byte_, 1, found_);
    if (found_.empty()) {
      if (++bytesWithoutReading_ >= kBytesWithoutReading) {
        return Step::kEnd;
      }
      return Step::kNoReading;
    }
    bytesWithoutReading_ = 0;
    for (const Reading& reading : found_) {
      ++readings_;
      lastSettled_ = reading.hasValue && reading.settled &&
                     reading.range == ScaleRange::kInRange;
      if (observer_) {
        observer_(reading);
      }
      if (reading.commandRefused) {
        evidence_.requestRefused = true;
        return Step::kEnd;
      }
      const bool waitsToSettle =
          !reading.settled ||
          (!reading.hasValue && reading.range == ScaleRange::kInRange);
      if (waitsToSettle && !settleStarted_) {
        settleStarted_ = true;
        settle_ = Deadline::In(kSettleMs);
        evidence_.settleMs = kSettleMs;
      }
      const double kilograms =
          reading.hasValue ? InKilograms(reading.value, reading.unit) : 0.0;
      if (TakeReading(reading, kilograms, evidence_)) {
        return Step::kEnd;
      }
      if (evidence_.framesFound >= kWeightAttempts) {
        return Step::kEnd;
      }
    }
    return Step::kGoOn;
  }

  ScaleLine& line_;
  const Dialect& dialect_;
  const Deadline& until_;
  const ReadingObserver& observer_;
  WeighingEvidence& evidence_;
  std::unique_ptr<DialectParser> parser_;
  std::vector<Reading> found_;
  unsigned char byte_ = 0;
  std::size_t bytesWithoutReading_ = 0;
  std::size_t readings_ = 0;
  bool lastSettled_ = false;
  int failedInARow_ = 0;
  bool settleStarted_ = false;
  Deadline settle_ = Deadline::Never();
};

}  // namespace

std::string_view ValueField(const AttemptTrace& trace) {
  if (!trace.frame) {
    return {};
  }
  return {reinterpret_cast<const char*>(trace.buffer.data()) +
              trace.frame->tagAt + kFrameTagSize,
          kValueFieldSize};
}

bool TakeReading(const Reading& reading, double kilograms,
                 WeighingEvidence& evidence) {
  if (reading.range == ScaleRange::kOverload) {
    evidence.overload = reading;
    return true;
  }
  if (reading.range == ScaleRange::kUnderRange) {
    evidence.negative = reading;
    return true;
  }
  if (!reading.hasValue || !reading.settled) {
    ++evidence.unsettledReadings;
    evidence.unsettled = reading;
    return false;
  }
  evidence.unsettled.reset();
  ++evidence.framesFound;
  if (kilograms == 0.0) {
    return false;
  }
  if (kilograms < 0.0) {
    evidence.negative = reading;
  } else {
    evidence.reading = kilograms;
  }
  return true;
}

void ReadFrameAttempts(ScaleLine& line, const Deadline& until,
                       const AttemptObserver& observer,
                       WeighingEvidence& evidence) {
  AttemptTrace trace;
  for (int attempt = 1; attempt <= kWeightAttempts; ++attempt) {
    if (until.Passed()) {
      evidence.timedOut = true;
      return;
    }
    ++evidence.attempts;
    trace.attempt = attempt;
    trace.buffer[0] = 0;
    trace.frame.reset();
    trace.paused = false;
    const std::optional<std::size_t> received =
        line.Read(trace.buffer.data(), trace.buffer.size(), until);
    trace.readFailed = !received;
    trace.received = received.value_or(0);
    if (received) {
      Remember(evidence, trace.buffer.data(),
               std::min(*received, trace.buffer.size()));
      trace.frame = FindFrame(trace.buffer, *received);
      if (!trace.frame && HasGarbledFrame(trace.buffer, *received)) {
        ++evidence.garbledFrames;
      }
    } else {
      ++evidence.failedReads;
    }
    if (received && !trace.frame) {
      PauseWithin(line, kNoFramePauseMs, until);
      trace.paused = true;
    }
    if (observer) {
      observer(trace);
    }
    if (trace.frame &&
        TakeReading(trace.frame->reading, trace.frame->weight, evidence)) {
      return;
    }
  }
  // The last read may have been the one the bound cut short.
  evidence.timedOut = until.Passed();
}

void ReadDialect(ScaleLine& line, const Dialect& dialect, const Deadline& until,
                 const ReadingObserver& observer, WeighingEvidence& evidence) {
  DialectReads(line, dialect, until, observer, evidence).Run();
}

bool IsDefaultDialect(const Dialect& dialect) noexcept {
  return dialect.name == kDefaultDialect;
}

void ReadScale(ScaleLine& line, const Dialect& dialect, const Deadline& until,
               const WeighingObservers& observers, WeighingEvidence& evidence) {
  if (IsDefaultDialect(dialect)) {
    ReadFrameAttempts(line, until, observers.attempt, evidence);
  } else {
    ReadDialect(line, dialect, until, observers.reading, evidence);
  }
}

}  // namespace corvane::driver
