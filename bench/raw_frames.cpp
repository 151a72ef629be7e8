#include "bench/raw_frames.h"

#include <cstdint>
#include <string_view>

namespace corvane::bench {
namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr char kEot = '\x04';

unsigned Byte(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The bytes a binary frame begins with.
std::string_view HeaderOf(Splitter kind) {
  switch (kind) {
    case Splitter::kMassaK:
      return "\xF8\x55\xCE";
    case Splitter::kCas:
      return "\x01\x02";
    default:
      return "\x02";
  }
}

// A binary frame's whole size, once its head has come that far (0 until
// then): Massa-K's header, a 2-byte length, the body, a 2-byte CRC; CAS's
// SOH STX and 13 bytes; POS2's STX, LEN, LEN bytes, LRC.
std::size_t CountedSize(Splitter kind, const std::string& head) {
  switch (kind) {
    case Splitter::kMassaK:
      return head.size() < 5 ? 0 : 7 + (Byte(head, 3) | Byte(head, 4) << 8U);
    case Splitter::kCas:
      return 15;
    default:
      return head.size() < 2 ? 0 : 3 + Byte(head, 1);
  }
}

// Massa-K's CRC over the body, as its maker gives it: polynomial 0x1021,
// but not CRC-16/XMODEM.
std::uint16_t MassaKCrc(std::string_view body) {
  std::uint32_t crc = 0;
  for (const char c : body) {
    std::uint32_t a = 0;
    std::uint32_t t = (crc >> 8U) << 8U;
    for (int bit = 0; bit < 8; ++bit) {
      a = ((t ^ a) & 0x8000U) != 0 ? (a << 1U) ^ 0x1021U : a << 1U;
      t <<= 1U;
    }
    crc = (a ^ (crc << 8U) ^ static_cast<unsigned char>(c)) & 0xFFFFU;
  }
  return static_cast<std::uint16_t>(crc);
}

unsigned Xor(const std::string& frame, std::size_t from, std::size_t to) {
  unsigned sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    sum ^= Byte(frame, i);
  }
  return sum;
}

}  // namespace

FrameSplitter::FrameSplitter(Splitter kind)
    : kind_(kind),
      counted_(kind == Splitter::kMassaK || kind == Splitter::kCas ||
               kind == Splitter::kPos2) {
  // The first byte after the open may begin a line.
  collecting_ = kind == Splitter::kLineEnd;
}

bool FrameSplitter::Take(unsigned char byte) {
  return counted_ ? TakeCounted(byte) : TakeText(byte);
}

bool FrameSplitter::TakeText(unsigned char byte) {
  switch (kind_) {
    case Splitter::kLineEnd:
      if (byte == '\r' || byte == '\n') {
        frame_.swap(piece_);
        piece_.clear();
        return !frame_.empty();
      }
      piece_.push_back(static_cast<char>(byte));
      return false;
    case Splitter::kMark:
      if (byte == '=') {
        const bool whole = collecting_;
        frame_.swap(piece_);
        piece_.assign(1, '=');
        collecting_ = true;
        return whole;
      }
      if (collecting_) {
        piece_.push_back(static_cast<char>(byte));
      }
      return false;
    default:
      if (sumDue_) {
        sumDue_ = false;
        piece_.push_back(static_cast<char>(byte));
        return Complete();
      }
      if (byte == kStx) {
        piece_.assign(1, kStx);
        collecting_ = true;
        return false;
      }
      if (!collecting_) {
        return false;
      }
      piece_.push_back(static_cast<char>(byte));
      if (byte != '\r') {
        return false;
      }
      if (kind_ == Splitter::kStxCrSum) {
        sumDue_ = true;
        return false;
      }
      return Complete();
  }
}

bool FrameSplitter::TakeCounted(unsigned char byte) {
  const std::string_view header = HeaderOf(kind_);
  const char c = static_cast<char>(byte);
  if (piece_.size() < header.size()) {
    if (c == header[piece_.size()]) {
      piece_.push_back(c);
    } else {
      piece_.assign(c == header[0] ? 1 : 0, c);
    }
    return false;
  }
  piece_.push_back(c);
  const std::size_t size = CountedSize(kind_, piece_);
  return size != 0 && piece_.size() == size && Complete();
}

bool FrameSplitter::Complete() {
  frame_.swap(piece_);
  piece_.clear();
  collecting_ = false;
  return true;
}

bool ChecksumRight(Splitter kind, const std::string& frame) {
  const std::size_t size = frame.size();
  switch (kind) {
    case Splitter::kStxCrSum: {
      unsigned sum = 0;
      for (const char byte : frame) {
        sum += static_cast<unsigned char>(byte);
      }
      return (sum & 0x7FU) == 0;
    }
    case Splitter::kMassaK:
      return size >= 7 &&
             MassaKCrc(std::string_view(frame).substr(5, size - 7)) ==
                 (Byte(frame, size - 2) | Byte(frame, size - 1) << 8U);
    case Splitter::kCas:
      // BCC: the XOR of status, sign, weight and unit.
      return size == 15 && Xor(frame, 2, 12) == Byte(frame, 12) &&
             frame[13] == kEtx && frame[14] == kEot;
    case Splitter::kPos2:
      // LRC: the XOR of LEN, CMD and the data.
      return size >= 3 && Xor(frame, 1, size - 1) == Byte(frame, size - 1);
    default:
      return false;
  }
}

}  // namespace corvane::bench
