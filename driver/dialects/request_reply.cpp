/*
 * Paces the polling of a scale: each step returned says what to send, if anything, when to wake
 * and whether to give up. Ask and Arrived set the deadline wakeAtMs_, and Tick sends again or ends
 * the exchange. Wait hands back the stored deadline, so a reply arriving in pieces does not extend
 * it.
 */
#include "driver/dialects/request_reply.h"

#include <utility>

namespace corvane::driver::dialects {
namespace {

bool IsSettledWeight(const Reading& reading) {
  return reading.hasValue && reading.settled && !reading.busy &&
         reading.range == ScaleRange::kInRange;
}

}  // namespace

RequestReplyExchange::RequestReplyExchange(
    std::string_view request, std::unique_ptr<DialectParser> replies,
    ReplyTimes times)
    : request_(request), replies_(std::move(replies)), times_(times) {}

ExchangeStep RequestReplyExchange::Start(std::uint64_t nowMs) {
  return Ask(nowMs);
}

ExchangeStep RequestReplyExchange::Ask(std::uint64_t nowMs) {
  awaitingReply_ = true;
  wakeAtMs_ = nowMs + times_.waitMs;
  return ExchangeStep{request_, wakeAtMs_, false};
}

ExchangeStep RequestReplyExchange::Arrived(const unsigned char* bytes,
                                           std::size_t count,
                                           std::uint64_t nowMs,
                                           std::vector<Reading>& readings) {
  const std::size_t before = readings.size();
  replies_->Feed(bytes, count, readings);
  // Readings that come during the pause still reach the caller, but leave the deadline alone.
  if (readings.size() == before || !awaitingReply_) {
    return Wait();
  }
  unanswered_ = 0;
  if (IsSettledWeight(readings.back())) {
    return Ask(nowMs);
  }
  awaitingReply_ = false;
  wakeAtMs_ = nowMs + times_.pauseMs;
  return Wait();
}

ExchangeStep RequestReplyExchange::Tick(std::uint64_t nowMs) {
  // A Tick that ends a pause is not counted; the tenth unanswered one ends the exchange.
  if (awaitingReply_ && ++unanswered_ >= kUnansweredRequests) {
    return ExchangeStep{{}, std::nullopt, true};
  }
  return Ask(nowMs);
}

std::size_t RequestReplyExchange::GarbledFrames() const noexcept {
  return replies_->GarbledFrames();
}

}  // namespace corvane::driver::dialects
