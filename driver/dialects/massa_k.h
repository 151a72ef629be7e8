// Massa-K "Protocol 100": binary frames F8 55 CE, LEN (2 bytes, little-
// endian, counting CMD and DATA), CMD, DATA, CRC (2 bytes, little-endian,
// over CMD and DATA). The weight request is CMD 23 in the classic command
// set (reply 24) and CMD A0 in the newer one (reply 10); CMD 28 is an
// error reply with one code byte; a scale that answers 23 with error 07
// speaks the newer set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dialects/binary_replies.h"
#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

inline constexpr unsigned char kMassaKWeightRequest = 0x23;
inline constexpr unsigned char kMassaKWeightReply = 0x24;
inline constexpr unsigned char kMassaKNewerWeightRequest = 0xA0;
inline constexpr unsigned char kMassaKNewerWeightReply = 0x10;
inline constexpr unsigned char kMassaKError = 0x28;
inline constexpr unsigned char kMassaKNewerRefusal = 0x14;
inline constexpr unsigned char kMassaKFrameRefusal = 0xF0;
inline constexpr unsigned char kMassaKUnsupportedCommand = 0x07;

// The protocol's own 16-bit check over `count` bytes: a CRC on polynomial
// 0x1021 computed in a way of its own (a one-byte body `b` gives `b`).
std::uint16_t MassaKCrc(const unsigned char* bytes, std::size_t count) noexcept;

// The whole frame for `command` and `data`.
std::string MassaKFrame(unsigned char command, std::string_view data = {});

// Frames found in a byte stream fed in pieces of any size; a frame whose CRC
// is wrong is dropped and counted, and the search goes on after its header.
class MassaKFrames {
 public:
  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<CommandFrame>& messages);
  std::size_t BadFrames() const noexcept { return bad_; }
  // Bytes fed that are in no frame found yet.
  std::size_t Buffered() const noexcept { return pending_.size(); }

 private:
  std::string pending_;
  std::size_t bad_ = 0;
};

// What a reply says: a reading (a weight, or the scale's error as a
// reading that ends the weighing), nothing (a frame of another kind), or
// for the classic request a sign that the scale speaks the newer set.
struct MassaKReply {
  std::optional<Reading> reading;
  bool newerSet = false;
};
MassaKReply ReadMassaKReply(const CommandFrame& message);

}  // namespace corvane::driver::dialects
