#include "driver/identification_loop.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/dialects/parser.h"

namespace corvane::driver {
namespace {

using Clock = std::chrono::steady_clock;
using platform::Deadline;
using platform::LineErrorCounts;
using platform::LineSettings;

// Reads return what has arrived, up to 16 bytes, so a verdict is acted on
// as soon as the byte that settles it is in.
constexpr std::size_t kPieceBytes = 16;

// Replies read in one dialect at one setting.
constexpr std::size_t kMostRequests = kAgreeingReadings + 3;
// A wait for an exchange that asked for none.
constexpr std::uint64_t kLongestPollWaitMs = 1000;

// Characters a receiver may take to find the start bits again.
constexpr double kResyncCharacters = 3.0;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whole milliseconds, rounded (in the clock's types: std::llround would
// need libm, which the component does without).
std::uint64_t Ms(double seconds) {
  return static_cast<std::uint64_t>(
      std::chrono::round<std::chrono::milliseconds>(
          std::chrono::duration<double>(seconds))
          .count());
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

class Identifier {
 public:
  Identifier(IdentifyingLine& line, const Deadline& timeoutAt,
             IdentificationRecord& record)
      : line_(line), timeoutAt_(timeoutAt), record_(record) {}

  // Runs one step and records it; false when the identification cannot go
  // on (the device went away, a stop was asked for, the timeout passed).
  bool Run(const IdentifyStep& step) {
    line_.Begins(step);
    const std::optional<platform::RefusedControls> refused =
        line_.Prepare(step.line, step.dtrOn);
    if (!refused) {
      // It opened before: it went away, or another program took it.
      record_.gone = true;
      return false;
    }
    Settle(step.line);
    const Clock::time_point start = Clock::now();
    const std::optional<LineErrorCounts> errors = line_.LineErrors();
    SettingEvidence evidence = step.polled != nullptr
                                   ? SettingEvidence(*step.polled)
                                   : SettingEvidence();
    if (step.polled != nullptr) {
      Poll(step, *step.polled, evidence, errors, start);
    } else {
      Listen(step, evidence, errors);
    }
    SettingTried tried =
        TriedSetting(step.line, step.polled, evidence, SecondsSince(start));
    tried.dtrOn = step.dtrOn;
    tried.dtrRefused = step.dtrOn && refused->dtr;
    if (step.replacing) {
      record_.tried[*step.replacing] = std::move(tried);
    } else {
      record_.tried.push_back(std::move(tried));
    }
    if (timeoutAt_.Passed() && IdentifiedSetting(record_) == nullptr) {
      record_.timedOut = true;
    }
    return !record_.gone && record_.stoppedBy == 0 && !record_.timedOut;
  }

 private:
  // A character on its way when the setting took effect decodes as
  // garbage, and so may the next few, until the receiver finds their start
  // bits; they are dropped with what arrived before.
  void Settle(const LineSettings& line) {
    if (line_.Network()) {
      return;
    }
    const std::uint64_t resync =
        Ms(kResyncCharacters / platform::BytesPerSecond(line)) + 2;
    const std::optional<std::uint64_t> left = timeoutAt_.LeftMs();
    platform::SleepMs(
        static_cast<std::uint32_t>(left && *left < resync ? *left : resync));
    line_.DiscardInput();
  }

  // Listens for `step.firstSeconds`, or up to `step.lastSeconds` while what
  // arrives may be a scale.
  void Listen(const IdentifyStep& step, SettingEvidence& evidence,
              const std::optional<LineErrorCounts>& errors) {
    const Deadline first =
        Deadline::Earlier(timeoutAt_, Deadline::In(Ms(step.firstSeconds)));
    const Deadline last =
        Deadline::Earlier(timeoutAt_, Deadline::In(Ms(step.lastSeconds)));
    while (!evidence.Settled() &&
           !(first.Passed() && (!evidence.Promising() || last.Passed()))) {
      const Deadline& wait = evidence.Promising() ? last : first;
      std::array<unsigned char, kPieceBytes> buffer{};
      const bool going = ReadInto(evidence, wait, buffer).has_value();
      // Counted errors rule the setting out at once, where the port counts
      // them.
      evidence.SetLineErrors(ErrorsSince(errors, line_.LineErrors()));
      if (!going) {
        break;
      }
    }
  }

  // Asks the scale in `dialect`, through the dialect's own exchange, until
  // its replies settle the verdict with a weight among them, a request goes
  // unanswered, or kMostRequests replies came. Replies to the garbled
  // requests of earlier settings may still come first, as command errors.
  void Poll(const IdentifyStep& step, const Dialect& dialect,
            SettingEvidence& evidence,
            const std::optional<LineErrorCounts>& errors,
            Clock::time_point start) {
    ExchangeOptions options;
    options.times.waitMs =
        static_cast<std::uint32_t>(Ms(ReplySeconds(dialect, step.line)));
    const std::unique_ptr<Exchange> exchange = dialect.makeExchange(options);
    const auto nowMs = [&start] { return Ms(SecondsSince(start)); };
    dialects::ExchangeStep next = exchange->Start(nowMs());
    std::size_t replies = 0;
    std::vector<Reading> readings;
    for (;;) {
      // Checked before the next request is written: a scale asked once
      // more would answer into the next step's listen.
      if (next.gaveUp || exchange->UnansweredRequests() > 0 ||
          replies >= kMostRequests || evidence.RuledOutForGood() ||
          (evidence.Settled() && evidence.ReadWeight()) ||
          timeoutAt_.Passed()) {
        break;
      }
      // A device that went away fails the next read or open; a request
      // that could not be written only ends this poll.
      if (!next.write.empty() && !line_.Write(next.write)) {
        break;
      }
      const Deadline wake = Deadline::Earlier(
          timeoutAt_,
          next.wakeAtMs
              ? Deadline::In(*next.wakeAtMs > nowMs() ? *next.wakeAtMs - nowMs()
                                                      : 0)
              : Deadline::In(kLongestPollWaitMs));
      std::array<unsigned char, kPieceBytes> buffer{};
      const std::optional<std::size_t> received =
          ReadInto(evidence, wake, buffer);
      evidence.SetLineErrors(ErrorsSince(errors, line_.LineErrors()));
      if (!received) {
        break;
      }
      if (*received > 0) {
        readings.clear();
        next = exchange->Arrived(buffer.data(), *received, nowMs(), readings);
        replies += readings.size();
      } else if (wake.Passed()) {
        readings.clear();
        next = exchange->Tick(nowMs(), readings);
        replies += readings.size();
      } else {
        next.write.clear();
      }
    }
  }

  // Reads one piece into `evidence`, keeping the bytes in `buffer`: how
  // many came, or nullopt when the device went away or a stop was asked
  // for.
  std::optional<std::size_t> ReadInto(
      SettingEvidence& evidence, const Deadline& until,
      std::array<unsigned char, kPieceBytes>& buffer) {
    if (const int reason = platform::CancelReason(line_.StopToken());
        reason != 0) {
      record_.stoppedBy = reason;
      return std::nullopt;
    }
    const std::optional<std::size_t> received =
        line_.Read(buffer.data(), buffer.size(), until);
    if (!received) {
      record_.gone = true;
      return std::nullopt;
    }
    evidence.Add(buffer.data(), *received);
    return received;
  }

  IdentifyingLine& line_;
  const Deadline& timeoutAt_;
  IdentificationRecord& record_;
};

}  // namespace

IdentificationRecord Identify(IdentifyingLine& line,
                              const IdentifyOptions& options,
                              const Deadline& timeoutAt) {
  IdentificationRecord record;
  const Clock::time_point start = Clock::now();
  IdentificationPlan plan(options);
  Identifier identifier(line, timeoutAt, record);
  while (const std::optional<IdentifyStep> step = plan.Next(record)) {
    if (!identifier.Run(*step)) {
      break;
    }
  }
  record.seconds = SecondsSince(start);
  return record;
}

}  // namespace corvane::driver
