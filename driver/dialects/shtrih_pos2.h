// Shtrih-M / Mertech POS2 frames: STX, LEN, CMD, DATA, LRC, as requests
// are written and replies found in a stream (driver/dialects/
// shtrih_pos2.cpp says how the link goes).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dialects/binary_replies.h"
#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

// The whole frame for `command` and `data`.
std::string Pos2Frame(unsigned char command, std::string_view data);

// Frames found in a byte stream fed in pieces of any size; a frame whose
// LRC is wrong is dropped and counted, and the search goes on after its STX.
class Pos2Frames {
 public:
  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<CommandFrame>& messages);
  std::size_t BadFrames() const noexcept { return bad_; }

 private:
  std::string pending_;
  std::size_t bad_ = 0;
};

// The reading a weight reply gives: the weight in grams with its status,
// or the scale's error; nullopt for any other frame.
std::optional<Reading> ReadPos2Reply(const CommandFrame& message);

}  // namespace corvane::driver::dialects
