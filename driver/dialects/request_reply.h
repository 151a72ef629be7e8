// The exchange of a scale that answers one request with one reply: ask,
// wait for the reply, ask again. A settled reply is followed by the next
// request at once (the weighing wants a second, agreeing one); a reply
// without a settled weight by a short pause first; a request without a
// reply by another, up to kUnansweredRequests in a row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

// How long a reply is waited for.
inline constexpr std::uint32_t kReplyWaitMs = 1000;
// The pause after a reply that held no settled weight.
inline constexpr std::uint32_t kPollPauseMs = 100;
// Requests without a reply in a row after which asking stops.
inline constexpr int kUnansweredRequests = 10;

// How long a reply is waited for and the pause after one without a settled
// weight; tests make them shorter.
struct ReplyTimes {
  std::uint32_t waitMs = kReplyWaitMs;
  std::uint32_t pauseMs = kPollPauseMs;
};

class RequestReplyExchange final : public Exchange {
 public:
  RequestReplyExchange(std::string_view request,
                       std::unique_ptr<DialectParser> replies,
                       ReplyTimes times = {});

  ExchangeStep Start(std::uint64_t nowMs) override;
  ExchangeStep Arrived(const unsigned char* bytes, std::size_t count,
                       std::uint64_t nowMs,
                       std::vector<Reading>& readings) override;
  ExchangeStep Tick(std::uint64_t nowMs) override;
  std::size_t GarbledFrames() const noexcept override;
  int UnansweredRequests() const noexcept override { return unanswered_; }

 private:
  ExchangeStep Ask(std::uint64_t nowMs);
  ExchangeStep Wait() const { return ExchangeStep{{}, wakeAtMs_, false}; }

  std::string request_;
  std::unique_ptr<DialectParser> replies_;
  ReplyTimes times_;
  bool awaitingReply_ = false;
  std::uint64_t wakeAtMs_ = 0;
  int unanswered_ = 0;
};

}  // namespace corvane::driver::dialects
