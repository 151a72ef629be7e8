// The rhythm every polled scale is asked in: a request, a wait for its
// reply, and another request. A settled reply is followed by the next
// request at once (the weighing wants a second, agreeing one unless the
// frame was checked); a reply without a settled weight by a short pause
// first; a request without a reply by another, up to kUnansweredRequests in
// a row. A reply whose checksum held gives its reading only once the line
// has stayed quiet after it (ReplyTimes::quietAfterCheckedMs): a scale
// sends nothing more until it is asked, so any byte then, or after the
// reply in the same bytes, shows that the frame was not the scale's, and
// its reading is dropped. Each protocol says what its request is and what
// the bytes that come back mean, some of them with a handshake on the
// way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

// Requests without a reply in a row after which asking stops.
inline constexpr int kUnansweredRequests = 10;

// The control bytes of the polled scales' handshakes.
inline constexpr unsigned char kEnq = 0x05;
inline constexpr unsigned char kAck = 0x06;
inline constexpr unsigned char kNak = 0x15;

class PollingExchange : public Exchange {
 public:
  ExchangeStep Start(std::uint64_t nowMs) final { return Ask(nowMs); }
  ExchangeStep Arrived(const unsigned char* bytes, std::size_t count,
                       std::uint64_t nowMs,
                       std::vector<Reading>& readings) final;
  // The quiet after a checked reply has lasted: its reading. Or the reply
  // did not come in time: ask again, or give up.
  ExchangeStep Tick(std::uint64_t nowMs, std::vector<Reading>& readings) final;
  int UnansweredRequests() const noexcept final { return unanswered_; }

 protected:
  explicit PollingExchange(ReplyTimes times) : times_(times) {}

  // The protocol's part of Arrived: what `count` bytes mean.
  virtual ExchangeStep Take(const unsigned char* bytes, std::size_t count,
                            std::uint64_t nowMs,
                            std::vector<Reading>& readings) = 0;

  // What begins a request (the whole request, or its handshake's first
  // byte).
  virtual std::string Request() = 0;

  // Writes `before`, then a new request, and waits for its reply.
  ExchangeStep Ask(std::uint64_t nowMs, std::string before = {});
  // Writes `bytes` on the way to the reply (a handshake's next step) and
  // waits for what comes back.
  ExchangeStep Continue(std::uint64_t nowMs, std::string bytes);
  // A reply brought `reading`, and `more` bytes came after it in the same
  // piece: writes `acknowledgement`, then asks again at once or after the
  // pause. A checked reading is held through the quiet first (dropped
  // when `more`); any other goes to `readings` at once.
  ExchangeStep Answered(std::uint64_t nowMs, std::vector<Reading>& readings,
                        Reading reading, bool more,
                        std::string acknowledgement = {});
  // Asks again after the pause, as after a reply that said "not now".
  ExchangeStep PauseThenAsk(std::uint64_t nowMs, std::string bytes = {});
  // Nothing to do until the wake already set.
  ExchangeStep Wait() const { return ExchangeStep{{}, wakeAtMs_, false}; }

  bool AwaitingReply() const noexcept { return awaitingReply_; }

 private:
  // After the quiet that gives the held reading: ask again now, or after
  // what is left of the pause.
  ExchangeStep AfterQuiet(std::uint64_t nowMs, bool settled);

  ReplyTimes times_;
  // A checked reply's reading, through the quiet after it.
  std::optional<Reading> held_;
  bool heldSettled_ = false;
  // The wake set is the end of that quiet.
  bool inQuiet_ = false;
  bool awaitingReply_ = false;
  std::uint64_t wakeAtMs_ = 0;
  int unanswered_ = 0;
};

// A scale whose handshake is read a byte at a time ("CAS", "Shtrih POS2").
// Bytes that come while no reply is awaited answer nothing and are passed
// over.
class BytewiseExchange : public PollingExchange {
 protected:
  using PollingExchange::PollingExchange;

  // `byte` arrived, with `more` bytes after it in the same piece: the step
  // it calls for, or nullopt to go on with the next byte.
  virtual std::optional<ExchangeStep> TakeByte(
      unsigned char byte, bool more, std::uint64_t nowMs,
      std::vector<Reading>& readings) = 0;

 private:
  ExchangeStep Take(const unsigned char* bytes, std::size_t count,
                    std::uint64_t nowMs, std::vector<Reading>& readings) final;
};

// A scale that answers one request with one reply, read by the dialect's
// parser: "Toledo 8217", "SICS".
class RequestReplyExchange final : public PollingExchange {
 public:
  RequestReplyExchange(std::string_view request,
                       std::unique_ptr<DialectParser> replies,
                       ReplyTimes times = {});

  std::size_t GarbledFrames() const noexcept override;

 private:
  ExchangeStep Take(const unsigned char* bytes, std::size_t count,
                    std::uint64_t nowMs,
                    std::vector<Reading>& readings) override;
  std::string Request() override { return request_; }

  std::string request_;
  std::unique_ptr<DialectParser> replies_;
};

}  // namespace corvane::driver::dialects
