/*
 * Keeps the timing of a polled conversation with one wake time and two flags, awaitingReply_ and
 * inQuiet_, which tell Tick what that wake means: a missed reply, the end of the quiet, or the end
 * of a pause. Arriving bytes go through Arrived to the protocol's Take, which ends in Answered,
 * Ask, Continue, PauseThenAsk or Wait.
 */
#include "driver/dialects/polling.h"

#include <utility>

namespace corvane::driver::dialects {
namespace {

bool IsSettledWeight(const Reading& reading) {
  return reading.hasValue && reading.settled && !reading.busy &&
         reading.range == ScaleRange::kInRange;
}

}  // namespace

ExchangeStep PollingExchange::Arrived(const unsigned char* bytes,
                                      std::size_t count, std::uint64_t nowMs,
                                      std::vector<Reading>& readings) {
  if (count != 0) {
    // Must happen before Take, which may store a new held reading that a later reset would lose.
    held_.reset();  // the scale did not fall silent after its reply
  }
  return Take(bytes, count, nowMs, readings);
}

ExchangeStep PollingExchange::Tick(std::uint64_t nowMs,
                                   std::vector<Reading>& readings) {
  if (inQuiet_) {
    // Cleared here because AfterQuiet's pause leaves the flag alone; still set, it would make the
    // next Tick end another quiet instead of asking.
    inQuiet_ = false;
    if (held_) {
      readings.push_back(std::move(*held_));
      held_.reset();
    }
    // heldSettled_ outlives a dropped reading, so the next request keeps the timing its reply
    // called for.
    return AfterQuiet(nowMs, heldSettled_);
  }
  // The count rises only when a reply was due, not at the end of a pause. With a limit of 10, the
  // tenth missed reply ends the asking.
  if (awaitingReply_ && ++unanswered_ >= kUnansweredRequests) {
    return ExchangeStep{{}, std::nullopt, true};
  }
  return Ask(nowMs);
}

ExchangeStep PollingExchange::Ask(std::uint64_t nowMs, std::string before) {
  awaitingReply_ = true;
  inQuiet_ = false;
  wakeAtMs_ = nowMs + times_.waitMs;
  return ExchangeStep{std::move(before) + Request(), wakeAtMs_, false};
}

// Each handshake step gets a full new wait, and the count of unanswered requests stays as it is.
ExchangeStep PollingExchange::Continue(std::uint64_t nowMs, std::string bytes) {
  awaitingReply_ = true;
  wakeAtMs_ = nowMs + times_.waitMs;
  return ExchangeStep{std::move(bytes), wakeAtMs_, false};
}

ExchangeStep PollingExchange::Answered(std::uint64_t nowMs,
                                       std::vector<Reading>& readings,
                                       Reading reading, bool more,
                                       std::string acknowledgement) {
  unanswered_ = 0;
  // Worked out before `reading` is moved from below.
  const bool settled = IsSettledWeight(reading);
  if (reading.checked) {
    held_.reset();
    if (!more) {
      held_ = std::move(reading);
    }
    heldSettled_ = settled;
    // The quiet is waited out even when `more` left nothing held. With awaitingReply_ off, bytes
    // arriving meanwhile cannot pass for an answer.
    inQuiet_ = true;
    awaitingReply_ = false;
    wakeAtMs_ = nowMs + times_.quietAfterCheckedMs;
    return ExchangeStep{std::move(acknowledgement), wakeAtMs_, false};
  }
  readings.push_back(std::move(reading));
  if (settled) {
    return Ask(nowMs, std::move(acknowledgement));
  }
  return PauseThenAsk(nowMs, std::move(acknowledgement));
}

ExchangeStep PollingExchange::AfterQuiet(std::uint64_t nowMs, bool settled) {
  if (settled) {
    return Ask(nowMs);
  }
  // What is left of the pause after a reply without a settled weight.
  const std::uint32_t quiet = times_.quietAfterCheckedMs;
  awaitingReply_ = false;
  // The quiet counts towards the pause: 100 ms less 20 leaves 80. The comparison keeps the
  // unsigned subtraction from wrapping when the pause is the shorter.
  wakeAtMs_ = nowMs + (times_.pauseMs > quiet ? times_.pauseMs - quiet : 0);
  return ExchangeStep{{}, wakeAtMs_, false};
}

ExchangeStep PollingExchange::PauseThenAsk(std::uint64_t nowMs,
                                           std::string bytes) {
  awaitingReply_ = false;
  inQuiet_ = false;
  wakeAtMs_ = nowMs + times_.pauseMs;
  return ExchangeStep{std::move(bytes), wakeAtMs_, false};
}

ExchangeStep BytewiseExchange::Take(const unsigned char* bytes,
                                    std::size_t count, std::uint64_t nowMs,
                                    std::vector<Reading>& readings) {
  for (std::size_t i = 0; i < count; ++i) {
    // Checked for each byte, since TakeByte may change the state without returning a step.
    if (!AwaitingReply()) {
      continue;
    }
    if (std::optional<ExchangeStep> step =
            TakeByte(bytes[i], i + 1 < count, nowMs, readings)) {
      // The rest of the piece is left unread; TakeByte was told of it through `more`.
      return *step;
    }
  }
  return Wait();
}

RequestReplyExchange::RequestReplyExchange(
    std::string_view request, std::unique_ptr<DialectParser> replies,
    ReplyTimes times)
    : PollingExchange(times), request_(request), replies_(std::move(replies)) {}

ExchangeStep RequestReplyExchange::Take(const unsigned char* bytes,
                                        std::size_t count, std::uint64_t nowMs,
                                        std::vector<Reading>& readings) {
  // One reply per request. Frames that come while no request waits, or
  // after the reply in the same bytes, before the next request went out,
  // answer none: they are passed over.
  std::vector<Reading> replies;
  // Fed even when no reply is awaited, so the parser sees the stream without gaps.
  replies_->Feed(bytes, count, replies);
  if (replies.empty() || !AwaitingReply()) {
    return Wait();
  }
  return Answered(nowMs, readings, std::move(replies.front()),
                  replies.size() > 1);
}

std::size_t RequestReplyExchange::GarbledFrames() const noexcept {
  return replies_->GarbledFrames();
}

}  // namespace corvane::driver::dialects
