// The one road of a weighing on a scripted line: each rule of the loop on
// its own - a reading counts when the next agrees, a checked frame counts
// alone, a lone frame after quiet counts, a settling display is waited out,
// a net line wins over a gross one, and what ends a weighing without a
// weight - in a listened-to dialect and in a polled one. Limits are
// shortened at the reader level (read wait, settle time, reply wait); the
// settle limit keeps its own 3 s on a clock the test moves by hand.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"
#include "driver/scale_line.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "driver/weight_reader.h"
#include "platform/deadline.h"

namespace corvane::driver {
namespace {

using platform::Deadline;

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A clock the test moves: the loop reads it through ReadPlan::clock.
struct HandClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

// One character's time at 9600 8N1, as long as a byte takes on the line.
constexpr std::chrono::microseconds kCharacterTime{1042};

// Plays `pieces` one per read (a piece larger than a read is split; an
// empty one is a read that waits for its deadline and brings nothing), then
// `repeat` over and over when given; once out of bytes each read waits for
// its deadline and brings nothing, or fails. A write takes the next of
// `replies` onto the line, or with `echo` the written bytes themselves.
// With a `clock`, a read that waits moves it to the read's deadline at
// once, and one that brings bytes moves it by the bytes' time on the line.
class ScriptedLine final : public ScaleLine {
 public:
  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) override {
    EXPECT_EQ(size, kReadSize);
    ++reads;
    if (pieces.empty() && !repeat.empty()) {
      pieces.push_back(repeat);
    }
    if (pieces.empty() && failing) {
      return std::nullopt;
    }
    if (pieces.empty() && impatient) {
      return 0;
    }
    if (pieces.empty() || pieces.front().empty()) {
      if (!pieces.empty()) {
        pieces.pop_front();
      }
      const std::chrono::milliseconds wait(until.LeftMs().value_or(60000));
      if (clock != nullptr) {
        clock->now += wait;
      } else {
        std::this_thread::sleep_for(wait);
      }
      return 0;
    }
    std::string& piece = pieces.front();
    const std::size_t taken = std::min(size, piece.size());
    std::memcpy(buffer, piece.data(), taken);
    piece.erase(0, taken);
    if (piece.empty()) {
      pieces.pop_front();
    }
    if (clock != nullptr) {
      clock->now += static_cast<long>(taken) * kCharacterTime;
    }
    return taken;
  }

  bool Write(std::string_view bytes) override {
    written.emplace_back(bytes);
    if (echo) {
      pieces.emplace_back(bytes);
    } else if (!replies.empty()) {
      pieces.push_back(replies.front());
      replies.pop_front();
    }
    return true;
  }

  std::deque<std::string> pieces;
  std::string repeat;
  bool failing = false;
  bool impatient = false;  // once out of bytes, reads return at once
  std::deque<std::string> replies;
  bool echo = false;
  std::vector<std::string> written;
  int reads = 0;
  HandClock* clock = nullptr;
};

// Short limits, so that a test of each waits milliseconds; a read still
// waits longer than the quiet that puts the line between frames.
ReadPlan QuickPlan() {
  ReadPlan plan;
  plan.readWaitMs = 60;
  plan.settleMs = 300;
  plan.exchange.times.waitMs = 30;
  plan.exchange.times.pauseMs = 5;
  return plan;
}

// The loop's own limits, on `clock`, which `line` moves.
ReadPlan HandClockPlan(HandClock& clock, ScriptedLine& line) {
  line.clock = &clock;
  ReadPlan plan;
  plan.clock = [&clock] { return clock.now; };
  return plan;
}

// Where `clock` is, in milliseconds, since `start`.
std::int64_t MsSince(const HandClock& clock,
                     std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now -
                                                               start)
      .count();
}

WeighingEvidence ReadOn(ScriptedLine& line, const Dialect& dialect,
                        const ReadPlan& plan = QuickPlan()) {
  WeighingEvidence evidence;
  ReadScale(line, dialect, plan, evidence);
  return evidence;
}

const Dialect& DialectNamed(std::string_view name) {
  return *FindDialect(name);
}

// The default dialect's readings, through the same road as every other.
struct DefaultCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string repeat;
  std::optional<double> weightKg;  // once it counted
  int settledReadings;
};

TEST(WeighingLoop, TheDefaultDialectCountsAReadingTheNextAgreesWith) {
  const DefaultCase cases[] = {
      {"two agreeing frames",
       {"ww0012.345kg\r\n", "ww0012.345kg\r\n"},
       "",
       12.345,
       1},
      {"frames split across reads",
       {"ww00", "12.34", "5kg\r\nww001", "2.345kg\r\n"},
       "",
       12.345,
       1},
      {"an endless stream", {}, "ww0012.345kg\n", 12.345, 1},
      {"frames back to back", {}, "ww0012.345", 12.345, 1},
      {"the sums of the decimal form",
       {},
       "ww0001.701\n",
       1.7009999999999998,
       1},
      {"fractions divided", {}, "ww0000.075\n", 0.07500000000000001, 1},
      {"the integer form", {}, "wn00012345\n", 12345.0, 1},
      {"wx is no tag", {"wx0012.345ww0001.000\n"}, "ww0001.000\n", 1.0, 1},
      {"a display still settling",
       {"ww0012.100\n", "ww0012.200\n", "ww0012.300\n", "ww0012.345\n"},
       "ww0012.345\n",
       12.345,
       1},
      {"a zero between agrees with nothing",
       {"ww0012.345\n", "ww0000.000\n", "ww0012.345\n"},
       "ww0012.345\n",
       12.345,
       2},
      {"ten zeros end it", {}, "ww0000.000kg\r\n", std::nullopt, 10},
      // The previous weighing's leftover joined to a fresh stream: the
      // joined bytes break the grammar and make no reading.
      {"a leftover before a fresh stream",
       {"ww001", "ww0012.345kg\r\n"},
       "ww0012.345kg\r\n",
       12.345,
       1},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLine line;
    line.pieces.assign(c.pieces.begin(), c.pieces.end());
    line.repeat = c.repeat;
    const WeighingEvidence evidence = ReadOn(line, DefaultDialect());
    ASSERT_EQ(evidence.weightKg.has_value(), c.weightKg.has_value());
    if (c.weightKg) {
      EXPECT_EQ(Bits(*evidence.weightKg), Bits(*c.weightKg))
          << ::testing::PrintToString(*evidence.weightKg);
    }
    EXPECT_EQ(evidence.settledReadings, c.settledReadings);
  }
}

TEST(WeighingLoop, TheNetWeightComesOffTheTareNeverBelowZero) {
  const struct {
    double tare;
    double net;
  } cases[] = {{0.0, 12.345}, {2.0, 10.345}, {20.0, 0.0}, {-1.5, 13.845}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tare);
    ScriptedLine line;
    line.repeat = "ww0012.345kg\n";
    EXPECT_EQ(ReadWeightFrom(line, c.tare), c.net);
  }
  // A negative reading weighs nothing; no reading leaves a negative tare's
  // magnitude, as the weight has always done.
  ScriptedLine negative;
  negative.repeat = "ww-012.500\n";
  EXPECT_EQ(ReadWeightFrom(negative, 0.0), 0.0);
  ScriptedLine silent;
  EXPECT_EQ(ReadWeightFrom(silent, -1.5, 5), 1.5);
}

// A lone frame with quiet before and after it counts alone, as from a
// scale that prints one line per press; one that disagreed with the frame
// before it does not, nor the first frame of a line that was not quiet
// when the weighing began.
TEST(WeighingLoop, AFrameAloneOnTheLineCountsAfterQuiet) {
  ScriptedLine single;
  single.pieces = {"", "ww0012.345kg\r\n"};
  const auto start = std::chrono::steady_clock::now();
  const WeighingEvidence alone = ReadOn(single, DefaultDialect());
  EXPECT_EQ(alone.weightKg, 12.345);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kShortestAloneQuiet);

  ScriptedLine changed;
  changed.pieces = {"", "ww0012.345kg\r\n", "ww0012.300kg\r\n"};
  const WeighingEvidence notAlone = ReadOn(changed, DefaultDialect());
  EXPECT_FALSE(notAlone.weightKg);
  ASSERT_TRUE(notAlone.unconfirmed);
  EXPECT_EQ(notAlone.unconfirmed->value, 12.3);
  const WeighingVerdict moving = ClassifyWeighing(notAlone);
  EXPECT_EQ(moving.fault, WeighingFault::kNotSettled);
  EXPECT_NE(moving.text.find("the last 12.3 kg"), std::string::npos)
      << moving.text;

  ScriptedLine streamThenSilence;
  streamThenSilence.pieces = {"ww0012.345kg\r\n"};
  EXPECT_FALSE(ReadOn(streamThenSilence, DefaultDialect()).weightKg);

  // Quiet falling after the change does not make the changed frame stand
  // alone.
  ScriptedLine changedThenQuiet;
  changedThenQuiet.pieces = {"", "ww0012.345kg\r\n", "ww0012.300kg\r\n", ""};
  EXPECT_FALSE(ReadOn(changedThenQuiet, DefaultDialect()).weightKg);

  // Quiet between two presses makes the second a line of its own.
  ScriptedLine presses;
  presses.pieces = {"", "ww0012.345kg\r\n", "", "ww0012.300kg\r\n"};
  ReadPlan plan = QuickPlan();
  plan.settleMs = 5000;
  EXPECT_EQ(ReadOn(presses, DefaultDialect(), plan).weightKg, 12.3);
}

// What a frame that counts alone said is kept whole in the evidence, an
// overload printed once as much as any other.
TEST(WeighingLoop, ALoneFrameKeepsWhatTheScaleSent) {
  ScriptedLine single;
  single.pieces = {"", "OL,GS,+ 99.999kg\r\n"};
  const WeighingEvidence alone = ReadOn(single, DialectNamed("ST,GS"));
  ASSERT_TRUE(alone.overload);
  EXPECT_EQ(alone.overload->text, "+ 99.999");
}

// A frame whose checksum is right counts on its own, at once.
TEST(WeighingLoop, ACheckedFrameCountsAlone) {
  ScriptedLine line;
  // Toledo: STX, status A B C, weight, tare, CR, checksum; then the next.
  std::string frame = "\x02%0 012345000000\r";
  unsigned sum = 0;
  for (const char c : frame) {
    sum += static_cast<unsigned char>(c);
  }
  frame += static_cast<char>((0U - sum) & 0x7F);
  line.pieces = {frame};
  const auto start = std::chrono::steady_clock::now();
  const WeighingEvidence evidence = ReadOn(line, DialectNamed("Toledo"));
  EXPECT_EQ(evidence.weightKg, 12.345);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kShortestAloneQuiet);
}

// In a block of gross, tare and net lines the net line is the weighing.
TEST(WeighingLoop, ANetLineWinsOverTheGrossOfItsBlock) {
  const std::string block = "G 5.000 kg\r\nT 1.000 kg\r\nN 4.000 kg\r\n";
  ScriptedLine streaming;
  streaming.pieces = {"\r\n"};
  streaming.repeat = block;
  EXPECT_EQ(ReadOn(streaming, DialectNamed("Print")).weightKg, 4.0);
  // One block per press of the print key.
  ScriptedLine printed;
  printed.pieces = {"", block};
  EXPECT_EQ(ReadOn(printed, DialectNamed("Print")).weightKg, 4.0);
}

// The settle limit, kSettleMs from the first unsettled reading, on the
// clock the loop is given: it ends the weighing once that clock has passed
// it, and not a frame before.
void ExpectSettleLimitRanOut(ScriptedLine& line, const Dialect& dialect) {
  HandClock clock;
  const std::chrono::steady_clock::time_point start = clock.now;
  const WeighingEvidence evidence =
      ReadOn(line, dialect, HandClockPlan(clock, line));
  EXPECT_TRUE(evidence.settleTimeRanOut);
  EXPECT_EQ(evidence.settleMs, kSettleMs);
  EXPECT_GE(MsSince(clock, start), std::int64_t{kSettleMs});
  EXPECT_LT(MsSince(clock, start), std::int64_t{kSettleMs} + 150);
  EXPECT_FALSE(evidence.weightKg);
  EXPECT_EQ(ClassifyWeighing(evidence).fault, WeighingFault::kNotSettled);
}

// What ends a weighing without a weight, and what the evidence says of it.
TEST(WeighingLoop, LimitsEndAWeighing) {
  {
    SCOPED_TRACE("unsettled readings until the settle time runs out");
    ScriptedLine line;
    line.repeat = "US,GS,+  1.234kg\r\n";
    ExpectSettleLimitRanOut(line, DialectNamed("ST,GS"));
  }
  {
    SCOPED_TRACE("readings that keep changing");
    ScriptedLine line;
    line.repeat = "ww0012.345\nww0012.346\n";
    ExpectSettleLimitRanOut(line, DefaultDialect());
  }
  {
    SCOPED_TRACE("bytes that never make a reading");
    ScriptedLine line;
    line.repeat = "abcdefghij";
    const WeighingEvidence evidence = ReadOn(line, DefaultDialect());
    EXPECT_GE(evidence.bytesReceived, kBytesWithoutReading);
    EXPECT_LT(evidence.bytesReceived, kBytesWithoutReading + 10);
    EXPECT_EQ(evidence.firstBytes, "abcdefghijabcdef");
  }
  {
    SCOPED_TRACE("a silent line: ten empty reads");
    ScriptedLine line;
    const WeighingEvidence evidence = ReadOn(line, DefaultDialect());
    EXPECT_EQ(evidence.bytesReceived, 0U);
    EXPECT_FALSE(evidence.timedOut);
    EXPECT_EQ(ClassifyWeighing(evidence).fault, WeighingFault::kSilent);
  }
  {
    SCOPED_TRACE("a failing line");
    ScriptedLine line;
    line.failing = true;
    const WeighingEvidence evidence = ReadOn(line, DefaultDialect());
    EXPECT_EQ(evidence.failedReads, kFailedReadsInARow);
  }
  {
    SCOPED_TRACE("a line whose reads return at once with nothing");
    ScriptedLine line;
    line.impatient = true;
    ReadPlan plan = QuickPlan();
    plan.readWaitMs = 60000;
    const auto start = std::chrono::steady_clock::now();
    const WeighingEvidence evidence = ReadOn(line, DefaultDialect(), plan);
    EXPECT_EQ(evidence.failedReads, kFailedReadsInARow);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(30));
  }
  {
    SCOPED_TRACE("the timeout, even while bytes keep coming");
    ScriptedLine line;
    line.repeat = "ww0012.345\nww0012.346\n";
    ReadPlan plan = QuickPlan();
    plan.settleMs = 60000;
    plan.timeoutAt = Deadline::In(40);
    const WeighingEvidence evidence = ReadOn(line, DefaultDialect(), plan);
    EXPECT_TRUE(evidence.timedOut);
  }
}

const Dialect& kQuickSics = *FindDialect("SICS");

TEST(WeighingLoop, APolledReadingCountsWhenTheNextReplyAgrees) {
  ScriptedLine line;
  line.replies = {"S D     12.300 kg\r\n", "S S     12.345 kg\r\n",
                  "S S     12.345 kg\r\n"};
  const WeighingEvidence evidence = ReadOn(line, kQuickSics);
  EXPECT_EQ(evidence.weightKg, 12.345);
  EXPECT_EQ(line.written, std::vector<std::string>(3, std::string("SI\r\n")));
}

TEST(WeighingLoop, APolledScaleThatStopsAnswering) {
  ScriptedLine line;
  line.replies = {"S S     12.345 kg\r\n"};
  const WeighingEvidence evidence = ReadOn(line, kQuickSics);
  EXPECT_FALSE(evidence.weightKg);
  EXPECT_EQ(evidence.unansweredRequests, dialects::kUnansweredRequests);
  EXPECT_EQ(line.written.size(),
            1U + static_cast<std::size_t>(dialects::kUnansweredRequests));
  EXPECT_NE(ClassifyWeighing(evidence).text.find(
                "a reading of 12.345 kg came, but no frame after it agreed"),
            std::string::npos)
      << ClassifyWeighing(evidence).text;
}

TEST(WeighingLoop, APolledScaleBusyOrRefusing) {
  ScriptedLine busy;
  for (int i = 0; i < 200; ++i) {
    busy.replies.emplace_back("S I\r\n");
  }
  HandClock clock;
  const std::chrono::steady_clock::time_point start = clock.now;
  const WeighingEvidence stayedBusy =
      ReadOn(busy, kQuickSics, HandClockPlan(clock, busy));
  EXPECT_TRUE(stayedBusy.settleTimeRanOut);
  // Asked at each poll pause until the settle limit, and not after.
  EXPECT_GE(MsSince(clock, start), std::int64_t{kSettleMs});
  EXPECT_LT(MsSince(clock, start),
            std::int64_t{kSettleMs} + dialects::kPollPauseMs + 50);
  EXPECT_LT(busy.replies.size(), 200U);
  const WeighingVerdict verdict = ClassifyWeighing(stayedBusy);
  EXPECT_EQ(verdict.fault, WeighingFault::kNotSettled);
  EXPECT_NE(verdict.text.find("stayed busy"), std::string::npos)
      << verdict.text;
  EXPECT_EQ(verdict.text.find("settle"), std::string::npos) << verdict.text;

  ScriptedLine refusing;
  refusing.replies = {"ES\r\n"};
  const WeighingEvidence refused = ReadOn(refusing, kQuickSics);
  EXPECT_TRUE(refused.requestRefused);
  EXPECT_EQ(refusing.written.size(), 1U);
}

// A loopback plug, a modem or a terminal sends the request straight back.
TEST(WeighingLoop, ALineThatSendsBackWhatWasWritten) {
  ScriptedLine line;
  line.echo = true;
  const WeighingEvidence evidence = ReadOn(line, kQuickSics);
  EXPECT_EQ(evidence.echoedRequests, 3);
  const WeighingVerdict verdict = ClassifyWeighing(evidence);
  EXPECT_EQ(verdict.fault, WeighingFault::kNoFrame);
  EXPECT_EQ(verdict.text,
            "Port 0: the line sends back what was written (\"SI\\r\\n\"): a "
            "loopback plug, a modem or a terminal, not a scale");
}

}  // namespace
}  // namespace corvane::driver
