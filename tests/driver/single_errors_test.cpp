// Every single-bit error and every single byte replaced, inserted or lost
// in one frame of each dialect's stream, through the weighing loop: none
// becomes a confirmed wrong reading. The corrupted frame comes first, or
// between good ones; a weighing then gives the scale's true weight, or no
// weight at all.
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "driver/dialects/massa_k.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"
#include "driver/scale_line.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"

namespace corvane::driver {
namespace {

// How a polled scale answers what is written, before the reply that
// carries the reading: nothing (the reply follows every request), or a
// handshake of its own.
enum class Handshake {
  kNone,
  kCas,   // ENQ: ACK; DC1: the reply
  kPos2,  // ENQ: NAK; the command: ACK and the reply; ACK: nothing
};

// A line that hands over its bytes as fast as they are asked for: first
// `lead`, then `frame` over and over (for a polled dialect: one reply per
// request, `lead` being the first). No read ever waits.
class StreamLine final : public ScaleLine {
 public:
  StreamLine(std::string lead, std::string frame, bool polled,
             Handshake handshake)
      : frame_(std::move(frame)), polled_(polled), handshake_(handshake) {
    if (!polled_) {
      pending_ = std::move(lead);
    } else {
      replies_.push_back(std::move(lead));
    }
  }

  std::optional<std::size_t> Read(
      unsigned char* buffer, std::size_t size,
      const platform::Deadline& /*until*/) override {
    if (pending_.empty() && !polled_) {
      pending_ = frame_;
    }
    if (++reads_ > kMostReads) {
      return std::nullopt;  // a weighing that never ends fails the test
    }
    const std::size_t taken = std::min(size, pending_.size());
    std::memcpy(buffer, pending_.data(), taken);
    pending_.erase(0, taken);
    return taken;
  }

  bool Write(std::string_view bytes) override {
    for (std::size_t at = 0; at < bytes.size();) {
      const auto first = static_cast<unsigned char>(bytes[at]);
      if (handshake_ == Handshake::kCas && first == 0x05) {
        pending_ += '\x06';
        ++at;
      } else if (handshake_ == Handshake::kPos2 && first == 0x05) {
        pending_ += '\x15';
        ++at;
      } else if (handshake_ == Handshake::kPos2 && first == 0x06) {
        ++at;
      } else {
        // The request itself (all that is left of this write).
        if (handshake_ == Handshake::kPos2) {
          pending_ += '\x06';
        }
        Reply();
        at = bytes.size();
      }
    }
    return true;
  }

  int Reads() const { return reads_; }
  static constexpr int kMostReads = 5000;

 private:
  void Reply() {
    if (replies_.empty()) {
      replies_.push_back(frame_);
    }
    pending_ += replies_.front();
    replies_.pop_front();
  }

  std::string pending_;
  std::string frame_;
  bool polled_;
  Handshake handshake_;
  std::deque<std::string> replies_;
  int reads_ = 0;
};

struct TextFrame {
  Dialect dialect;
  std::string frame;  // a settled frame, with what ends it
  Handshake handshake = Handshake::kNone;
  double kilograms = 12.345;  // what it reads
};

// The CRC of the Massa-K reply above: 12345 divisions of 1 g, stable.
std::string CrcOfMassaKWeight() {
  const unsigned char body[] = {0x24, 0x39, 0x30, 0x00, 0x00,
                                0x01, 0x01, 0x00, 0x00};
  const std::uint16_t crc = dialects::MassaKCrc(body, sizeof body);
  return {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
}

std::vector<TextFrame> TextFrames() {
  const auto row = [](std::string_view name) { return *FindDialect(name); };
  return {
      {row("Corvane"), "ww0012.345kg\r\n"},
      {row("ST,GS"), "ST,GS,+ 12.345kg\r\n"},
      {row("Toledo"), "\x02%0 012345000000\r"},
      // The same with its checksum, which counts it alone.
      {row("Toledo"), "\x02%0 012345000000\r-"},
      {row("XK3190 reversed"), "=543.2100"},
      {row("XK3190"), "=0012.345"},
      {row("Print"), "+    12.345 kg\r\n"},
      // Values whose halves read alike when a line end cuts them: "1" CR
      // and "1 kg" from "1.1 kg", "1" LF and "1 kg" from "11 kg".
      {row("Print"), "+    1.1 kg\r\n", Handshake::kNone, 1.1},
      {row("Print"), "   11 kg\r\n", Handshake::kNone, 11.0},
      {row("Toledo 8217"),
       "\x02"
       "012.345\r"},
      {row("SICS"), "S S     12.345 kg\r\n"},
      // The binary and checksummed protocols of counter scales.
      {row("Massa-K"),
       std::string("\xF8\x55\xCE\x09\x00\x24\x39\x30\x00\x00\x01\x01\x00"
                   "\x00",
                   14) +
           CrcOfMassaKWeight()},
      // 4371 g, whose bytes hold DC3 and DC1.
      {row("Massa-K"),
       dialects::MassaKFrame(
           dialects::kMassaKWeightReply,
           std::string("\x13\x11\x00\x00\x01\x01\x00\x00", 8)),
       Handshake::kNone, 4.371},
      {row("CAS"), "\x01\x02S 12.345kg\x60\x03\x04", Handshake::kCas},
      {row("Shtrih POS2"),
       std::string("\x02\x0a\x3a\x00\x10\x00\x39\x30\x00\x00\x00\x00\x29", 13),
       Handshake::kPos2},
  };
}

// What a weighing on `line` confirmed, as a text a failure can show.
std::string Confirmed(const WeighingEvidence& evidence) {
  if (evidence.weightKg) {
    return "weight " + ::testing::PrintToString(*evidence.weightKg);
  }
  if (evidence.negative) {
    return "negative " + evidence.negative->text;
  }
  if (evidence.overload) {
    return "overload " + evidence.overload->text;
  }
  return "nothing";
}

// Weighs the stream `lead` + the good frame over and over.
WeighingEvidence Weigh(const TextFrame& text, const std::string& lead) {
  StreamLine line(lead, text.frame, text.dialect.Polled(), text.handshake);
  ReadPlan plan;
  plan.settleMs = 60000;
  // Polled dialects with no pause between polls and no quiet after a
  // checked reply, so that nothing waits (every read returns at once).
  plan.exchange.times.waitMs = 0;
  plan.exchange.times.pauseMs = 0;
  plan.exchange.times.quietAfterCheckedMs = 0;
  WeighingEvidence evidence;
  ReadScale(line, text.dialect, plan, evidence);
  EXPECT_LT(line.Reads(), StreamLine::kMostReads) << "the weighing never ended";
  return evidence;
}

void ExpectTrueOrNothing(const TextFrame& text, const std::string& corrupted) {
  const std::string good = text.frame;
  const std::string head = text.dialect.Polled() ? "" : "\r\n";
  for (const std::string& lead : {head + corrupted, head + good + corrupted,
                                  head + good + good + corrupted}) {
    const WeighingEvidence evidence = Weigh(text, lead);
    const std::string confirmed = Confirmed(evidence);
    if (confirmed != "nothing" &&
        confirmed != "weight " + ::testing::PrintToString(text.kilograms)) {
      ADD_FAILURE() << text.dialect.name << ": "
                    << ::testing::PrintToString(lead) << " gave " << confirmed;
      return;
    }
  }
}

TEST(SingleErrors, NoneBecomesAConfirmedWrongReading) {
  for (const TextFrame& text : TextFrames()) {
    SCOPED_TRACE(text.dialect.name);
    // The good stream weighs right.
    EXPECT_EQ(Weigh(text, text.dialect.Polled() ? text.frame : "\r\n").weightKg,
              text.kilograms);
    for (std::size_t at = 0; at <= text.frame.size(); ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string inserted = text.frame;
        inserted.insert(at, 1, static_cast<char>(value));
        ExpectTrueOrNothing(text, inserted);
      }
      if (at == text.frame.size()) {
        break;
      }
      std::string lost = text.frame;
      lost.erase(at, 1);
      ExpectTrueOrNothing(text, lost);
      for (int bit = 0; bit < 8; ++bit) {
        std::string flipped = text.frame;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
        ExpectTrueOrNothing(text, flipped);
      }
      for (int value = 0; value < 256; ++value) {
        std::string replaced = text.frame;
        replaced[at] = static_cast<char>(value);
        ExpectTrueOrNothing(text, replaced);
      }
    }
  }
}

// The table holds a frame of each dialect: a new one is tested here once
// its frame is added, or this names it.
TEST(SingleErrors, HoldsAFrameOfEveryDialect) {
  const std::vector<TextFrame> frames = TextFrames();
  for (const Dialect& dialect : Dialects()) {
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [&](const TextFrame& text) {
                              return text.dialect.name == dialect.name;
                            }))
        << dialect.name;
  }
}

}  // namespace
}  // namespace corvane::driver
