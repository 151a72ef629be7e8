// Every single-bit and every single-byte error in one frame of each text
// dialect's stream, through the weighing loop: none becomes a confirmed
// wrong reading. The corrupted frame comes first, or between good ones; a
// weighing then gives the scale's true weight, or no weight at all.
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/request_reply.h"
#include "driver/scale_line.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"

namespace corvane::driver {
namespace {

// A line that hands over its bytes as fast as they are asked for: first
// `lead`, then `frame` over and over (for a polled dialect: one reply per
// request, `lead` being the first). No read ever waits.
class StreamLine final : public ScaleLine {
 public:
  StreamLine(std::string lead, std::string frame, bool polled)
      : frame_(std::move(frame)), polled_(polled) {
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

  bool Write(std::string_view /*bytes*/) override {
    if (replies_.empty()) {
      replies_.push_back(frame_);
    }
    pending_ += replies_.front();
    replies_.pop_front();
    return true;
  }

  int Reads() const { return reads_; }
  static constexpr int kMostReads = 5000;

 private:
  std::string pending_;
  std::string frame_;
  bool polled_;
  std::deque<std::string> replies_;
  int reads_ = 0;
};

// Polled dialects with no pause between polls, so that nothing waits.
std::unique_ptr<Exchange> QuickToledo8217() {
  return std::make_unique<dialects::RequestReplyExchange>(
      "W", dialects::MakeToledo8217Parser(), dialects::ReplyTimes{0, 0});
}
std::unique_ptr<Exchange> QuickSics() {
  return std::make_unique<dialects::RequestReplyExchange>(
      "SI\r\n", dialects::MakeSicsParser(), dialects::ReplyTimes{0, 0});
}

struct TextFrame {
  Dialect dialect;
  std::string frame;  // a settled frame of 12.345 kg, with what ends it
};

std::vector<TextFrame> TextFrames() {
  const auto row = [](std::string_view name) { return *FindDialect(name); };
  Dialect toledo8217 = row("Toledo 8217");
  toledo8217.makeExchange = &QuickToledo8217;
  Dialect sics = row("SICS");
  sics.makeExchange = &QuickSics;
  return {
      {row("Corvane"), "ww0012.345kg\r\n"},
      {row("ST,GS"), "ST,GS,+ 12.345kg\r\n"},
      {row("Toledo"), "\x02%0 012345000000\r"},
      // The same with its checksum, which counts it alone.
      {row("Toledo"), "\x02%0 012345000000\r-"},
      {row("XK3190 reversed"), "=543.2100"},
      {row("XK3190"), "=0012.345"},
      {row("Print"), "+    12.345 kg\r\n"},
      {toledo8217,
       "\x02"
       "012.345\r"},
      {sics, "S S     12.345 kg\r\n"},
  };
}

// What a weighing on `line` confirmed, as a text a failure can show.
std::string Confirmed(const WeighingEvidence& evidence) {
  if (evidence.reading) {
    return "weight " + ::testing::PrintToString(*evidence.reading);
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
  StreamLine line(lead, text.frame, text.dialect.Polled());
  ReadPlan plan;
  plan.settleMs = 60000;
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
    if (confirmed != "nothing" && confirmed != "weight 12.345") {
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
    EXPECT_EQ(Weigh(text, text.dialect.Polled() ? text.frame : "\r\n").reading,
              12.345);
    for (std::size_t at = 0; at < text.frame.size(); ++at) {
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

}  // namespace
}  // namespace corvane::driver
