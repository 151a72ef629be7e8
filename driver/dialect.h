// The scale dialects the driver speaks: each is a table row (its name as
// SetParameter("Protocol") takes it, the request a polled dialect writes,
// and its parser) and a pure parser from the byte stream to readings.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/reading.h"

namespace corvane::driver {

// Turns a byte stream into readings. Fed the bytes in pieces of any size,
// as reads deliver them, it yields the same readings as when fed them
// whole: a frame split across two reads is joined. No I/O.
class DialectParser {
 public:
  virtual ~DialectParser() = default;
  // Appends to `readings` each reading that `bytes` completes.
  virtual void Feed(const unsigned char* bytes, std::size_t count,
                    std::vector<Reading>& readings) = 0;
  // Frames dropped so far because a byte in them was garbled on the line
  // (a control byte, or one above 0x7E, where the dialect has text): the
  // sign of a line running at the wrong settings.
  virtual std::size_t GarbledFrames() const noexcept = 0;
};

struct Dialect {
  std::string_view name;  // "Corvane", "ST,GS", ...
  // Written before each reply is read; empty for a continuous dialect,
  // which is only listened to.
  std::string_view request;
  // The longest frame in bytes, line end included: how long a listener
  // must wait to see a whole frame.
  std::size_t longestFrame;
  std::unique_ptr<DialectParser> (*makeParser)();
};

// Every dialect in the order of the settings form's choice list, "Corvane"
// first. Its parser finds that family's frames anywhere in the stream; the
// weighing of "Corvane" itself keeps its own rule of 26-byte reads
// (driver/frame_parser.h).
const std::vector<Dialect>& Dialects();

// The dialect of that exact name, or null.
const Dialect* FindDialect(std::string_view name) noexcept;

inline constexpr std::string_view kDefaultDialect = "Corvane";

}  // namespace corvane::driver
