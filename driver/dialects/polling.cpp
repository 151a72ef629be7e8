#include "driver/dialects/polling.h"

#include <utility>

namespace corvane::driver::dialects {
namespace {

bool IsSettledWeight(const Reading& reading) {
  return reading.hasValue && reading.settled && !reading.busy &&
         reading.range == ScaleRange::kInRange;
}

}  // namespace

ExchangeStep PollingExchange::Ask(std::uint64_t nowMs, std::string before) {
  awaitingReply_ = true;
  wakeAtMs_ = nowMs + times_.waitMs;
  return ExchangeStep{std::move(before) + Request(), wakeAtMs_, false};
}

ExchangeStep PollingExchange::Continue(std::uint64_t nowMs, std::string bytes) {
  awaitingReply_ = true;
  wakeAtMs_ = nowMs + times_.waitMs;
  return ExchangeStep{std::move(bytes), wakeAtMs_, false};
}

ExchangeStep PollingExchange::Answered(std::uint64_t nowMs,
                                       const Reading& reading,
                                       std::string acknowledgement) {
  unanswered_ = 0;
  if (IsSettledWeight(reading)) {
    return Ask(nowMs, std::move(acknowledgement));
  }
  return PauseThenAsk(nowMs, std::move(acknowledgement));
}

ExchangeStep PollingExchange::PauseThenAsk(std::uint64_t nowMs,
                                           std::string bytes) {
  awaitingReply_ = false;
  wakeAtMs_ = nowMs + times_.pauseMs;
  return ExchangeStep{std::move(bytes), wakeAtMs_, false};
}

ExchangeStep PollingExchange::Tick(std::uint64_t nowMs) {
  if (awaitingReply_ && ++unanswered_ >= kUnansweredRequests) {
    return ExchangeStep{{}, std::nullopt, true};
  }
  return Ask(nowMs);
}

RequestReplyExchange::RequestReplyExchange(
    std::string_view request, std::unique_ptr<DialectParser> replies,
    ReplyTimes times)
    : PollingExchange(times), request_(request), replies_(std::move(replies)) {}

ExchangeStep RequestReplyExchange::Arrived(const unsigned char* bytes,
                                           std::size_t count,
                                           std::uint64_t nowMs,
                                           std::vector<Reading>& readings) {
  // One reply per request. Frames that come while no request waits, or
  // after the reply in the same bytes, before the next request went out,
  // answer none: they are passed over.
  std::vector<Reading> replies;
  replies_->Feed(bytes, count, replies);
  if (replies.empty() || !AwaitingReply()) {
    return Wait();
  }
  readings.push_back(std::move(replies.front()));
  return Answered(nowMs, readings.back());
}

std::size_t RequestReplyExchange::GarbledFrames() const noexcept {
  return replies_->GarbledFrames();
}

}  // namespace corvane::driver::dialects
