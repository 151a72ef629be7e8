// How a dialect's frames are read from the bytes a scale sends, and how a
// polled scale is asked for them: the two interfaces every dialect's code
// implements. Pure: no I/O, no clock of their own. The weighing loop
// (driver/weighing_loop.h) does the reads, the writes and the timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/readings/reading.h"

namespace corvane::driver::dialects {

// Turns a byte stream into readings, by the dialect's grammar: a frame
// whose bytes break it is no frame. Fed the bytes in pieces of any size, as
// reads deliver them, it yields the same readings as when fed them whole:
// a frame split across two reads is joined.
class DialectParser {
 public:
  virtual ~DialectParser() = default;
  // Appends to `readings` each reading that `bytes` completes.
  virtual void Feed(const unsigned char* bytes, std::size_t count,
                    std::vector<Reading>& readings) = 0;
  // The line has been quiet for a while (driver/weighing_loop.h says how
  // long): no frame is on its way. A frame that lacked only what may
  // follow it (an optional checksum) is complete; and quiet before the
  // first byte means that byte begins a frame rather than ending one.
  virtual void Quiet(std::vector<Reading>& readings) {
    static_cast<void>(readings);
  }
  // Frames dropped so far because a byte in them was garbled on the line
  // (a control byte, or one above 0x7E, where the dialect has text; a
  // wrong checksum): the sign of a line running at the wrong settings.
  virtual std::size_t GarbledFrames() const noexcept = 0;
};

// How long a reply is waited for.
inline constexpr std::uint32_t kReplyWaitMs = 1000;
// The pause after a reply that held no settled weight.
inline constexpr std::uint32_t kPollPauseMs = 100;
// How long the line must stay quiet after a reply whose checksum held
// before its reading counts: a byte inserted on the line can make the
// frame's first bytes pass their check, the frame's own last byte then
// coming after them. 20 ms covers a USB adapter's usual 16 ms latency
// timer, which may hand that byte over apart.
inline constexpr std::uint32_t kQuietAfterCheckedReplyMs = 20;

// How long a reply is waited for and the pause after one without a settled
// weight; tests make them shorter.
struct ReplyTimes {
  std::uint32_t waitMs = kReplyWaitMs;
  std::uint32_t pauseMs = kPollPauseMs;
  std::uint32_t quietAfterCheckedMs = kQuietAfterCheckedReplyMs;
};

// What an exchange may need to know of the settings: the protocol
// password of a scale that asks for one, and its waits.
struct ExchangeOptions {
  std::string password = "0030";
  ReplyTimes times;
};

// What an exchange wants done after each event it is told of.
struct ExchangeStep {
  std::string write;  // bytes to send now; empty for none
  // When to be told the time (Tick) if nothing arrives before, in
  // milliseconds on the clock the exchange is given; nullopt: not before
  // bytes arrive.
  std::optional<std::uint64_t> wakeAtMs;
  // Nothing more is going to come of asking: the weighing ends.
  bool gaveUp = false;
};

// The conversation with a polled scale: told what arrived and what time it
// is, it says what to write and when to be woken, and yields the readings
// the replies carry. Every call returns the whole of what it wants now.
class Exchange {
 public:
  virtual ~Exchange() = default;
  // The weighing begins, on a line whose old input was just dropped.
  virtual ExchangeStep Start(std::uint64_t nowMs) = 0;
  // `count` bytes arrived; the readings they complete are appended.
  virtual ExchangeStep Arrived(const unsigned char* bytes, std::size_t count,
                               std::uint64_t nowMs,
                               std::vector<Reading>& readings) = 0;
  // The time it asked to be woken at has come with nothing new; the
  // readings that quiet completes are appended.
  virtual ExchangeStep Tick(std::uint64_t nowMs,
                            std::vector<Reading>& readings) = 0;
  // Replies dropped because they were garbled on the line.
  virtual std::size_t GarbledFrames() const noexcept = 0;
  // Requests in a row that got no reply, as of now.
  virtual int UnansweredRequests() const noexcept = 0;
};

}  // namespace corvane::driver::dialects
