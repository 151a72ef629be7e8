// Weight frames in the scale's byte stream: a tag "ww", "wn" or "wt"
// followed by an eight-byte value field, either four digits, ".", three
// digits (decimal form) or eight digits (integer form).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace corvane::driver {

// Bytes taken from the port per read.
inline constexpr std::size_t kFrameReadSize = 26;
// Highest position of a tag that counts.
inline constexpr std::size_t kLastTagPosition = 12;
// A frame repeating every this many bytes or fewer always shows a whole tag
// and value field within one read; longer ones are missed by some reads.
inline constexpr std::size_t kLongestFrameAlwaysCaught = kLastTagPosition + 1;
inline constexpr std::size_t kFrameTagSize = 2;
inline constexpr std::size_t kValueFieldSize = 8;
// A tag and its value field.
inline constexpr std::size_t kFrameSize = kFrameTagSize + kValueFieldSize;

using FrameBuffer = std::array<unsigned char, kFrameReadSize>;

// Whether the two bytes are a frame tag: "w" then "w", "n" or "t".
bool IsFrameTag(unsigned char first, unsigned char second) noexcept;

// The weight an eight-byte value field stands for. Every non-digit counts
// as 0; a "." at position 4 makes it the decimal form.
double ValueFieldWeight(const unsigned char* field) noexcept;

struct FoundFrame {
  std::size_t tagAt;  // position of the tag in the buffer
  double weight;
};

// The first frame of `buffer` whose tag starts at one of the positions 0 to
// kLastTagPosition, or nullopt when there is none. Only the first `received`
// bytes came from the latest read: a tag counts only when it and its whole
// value field lie within them, so bytes a short read left behind never make
// a weight.
std::optional<FoundFrame> FindFrame(const FrameBuffer& buffer,
                                    std::size_t received) noexcept;

// The weight of FindFrame's frame, or nullopt when there is none.
std::optional<double> ParseFrame(const FrameBuffer& buffer,
                                 std::size_t received) noexcept;

}  // namespace corvane::driver
