// The reads of a weighing in a dialect other than the default, on a
// scripted line and a small dialect of this test's own, so that each rule
// of the loop shows on its own: which reading ends a weighing, what is
// passed over, when it gives up, and how a polled scale is asked.
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "driver/scale_line.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "platform/deadline.h"

namespace corvane::driver {
namespace {

using platform::Deadline;

// Lines of a flag and a value in kilograms, ended by "\n": "S1.5" settled,
// "U1.5" unsettled, "O" overload, "B" below the zero range, "?" a status
// without a value, "E" a refused command.
class TestParser final : public DialectParser {
 public:
  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] != '\n') {
        line_ += static_cast<char>(bytes[i]);
        continue;
      }
      if (!line_.empty()) {
        readings.push_back(ReadingOf(line_));
      }
      line_.clear();
    }
  }
  std::size_t GarbledFrames() const noexcept override { return 0; }

 private:
  static Reading ReadingOf(const std::string& line) {
    Reading reading;
    reading.text = line;
    reading.value = std::strtod(line.c_str() + 1, nullptr);
    switch (line[0]) {
      case 'U':
        reading.settled = false;
        break;
      case 'O':
        reading.hasValue = false;
        reading.range = ScaleRange::kOverload;
        break;
      case 'B':
        reading.hasValue = false;
        reading.range = ScaleRange::kUnderRange;
        break;
      case '?':
        reading.hasValue = false;
        break;
      case 'E':
        reading.hasValue = false;
        reading.commandRefused = true;
        break;
      default:
        break;
    }
    return reading;
  }

  std::string line_;
};

std::unique_ptr<DialectParser> MakeTestParser() {
  return std::make_unique<TestParser>();
}

const Dialect kContinuous{"Test", "", 16, MakeTestParser};
const Dialect kPolled{"Test polled", "R\r\n", 16, MakeTestParser};

// Plays `stream` (then `repeat` over and over, when given) one byte per
// read; once out of bytes each read brings nothing (at its end), or fails. A
// polled request takes the next of `replies` onto the line.
class ScriptedLine final : public ScaleLine {
 public:
  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) override {
    EXPECT_EQ(size, 1U);
    if (pending.empty() && !repeat.empty()) {
      pending.insert(pending.end(), repeat.begin(), repeat.end());
    }
    if (pending.empty()) {
      ++emptyReads;
      // As a port does: a read with an end waits for it, one without ends
      // at the line's own time-out, here at once.
      std::this_thread::sleep_for(
          std::chrono::milliseconds(until.LeftMs().value_or(1)));
      if (failing) {
        return std::nullopt;
      }
      return 0;
    }
    buffer[0] = static_cast<unsigned char>(pending.front());
    pending.pop_front();
    return 1;
  }
  bool Write(std::string_view bytes) override {
    requests.emplace_back(bytes);
    if (!replies.empty()) {
      pending.insert(pending.end(), replies.front().begin(),
                     replies.front().end());
      replies.pop_front();
    }
    return true;
  }
  void Pause(std::uint32_t milliseconds) override {
    pauses.push_back(milliseconds);
  }

  std::deque<char> pending;
  std::string repeat;
  bool failing = false;
  std::deque<std::string> replies;
  std::vector<std::string> requests;
  std::vector<std::uint32_t> pauses;
  int emptyReads = 0;
};

ScriptedLine Streaming(const std::string& stream,
                       const std::string& repeat = "") {
  ScriptedLine line;
  line.pending.assign(stream.begin(), stream.end());
  line.repeat = repeat;
  return line;
}

struct Outcome {
  WeighingEvidence evidence;
  WeighingFault fault;
  std::vector<Reading> observed;
};

Outcome ReadOn(ScriptedLine& line, const Dialect& dialect,
               const Deadline& until = Deadline::Never()) {
  Outcome outcome;
  ReadDialect(
      line, dialect, until,
      [&](const Reading& reading) { outcome.observed.push_back(reading); },
      outcome.evidence);
  outcome.fault = ClassifyWeighing(outcome.evidence).fault;
  return outcome;
}

TEST(DialectReads, WhichReadingEndsTheWeighing) {
  const struct {
    const char* what;
    std::string stream;
    WeighingFault fault;
    std::optional<double> reading;
    int unsettled;
    int settled;  // zero readings included
  } cases[] = {
      {"settled after unsettled", "U1.1\nU1.2\n?\nS1.25\nS9\n",
       WeighingFault::kNone, 1.25, 3, 1},
      {"zeros, then a weight", "S0\nS0\nS2\n", WeighingFault::kNone, 2.0, 0, 3},
      {"negative", "U-1\nS-2.5\nS3\n", WeighingFault::kNegative, std::nullopt,
       1, 1},
      {"below the zero range", "B\nS3\n", WeighingFault::kNegative,
       std::nullopt, 0, 0},
      {"overload", "U5\nO\nS3\n", WeighingFault::kOverload, std::nullopt, 1, 0},
      {"ten zeros", std::string(), WeighingFault::kOnlyZeros, std::nullopt, 0,
       kWeightAttempts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line =
        c.stream.empty() ? Streaming("", "S0\n") : Streaming(c.stream);
    const Outcome outcome = ReadOn(line, kContinuous);
    EXPECT_EQ(outcome.fault, c.fault);
    EXPECT_EQ(outcome.evidence.reading, c.reading);
    EXPECT_EQ(outcome.evidence.unsettledReadings, c.unsettled);
    EXPECT_EQ(outcome.evidence.framesFound, c.settled);
    EXPECT_TRUE(line.requests.empty()) << "a continuous dialect never writes";
  }
}

// The reading is acted on as soon as its last byte is in: nothing after it
// is read.
TEST(DialectReads, NothingIsReadAfterTheReadingThatEnds) {
  ScriptedLine line = Streaming("S2\nS3\n");
  const Outcome outcome = ReadOn(line, kContinuous);
  EXPECT_EQ(outcome.evidence.reading, 2.0);
  EXPECT_EQ(std::string(line.pending.begin(), line.pending.end()), "S3\n");
  EXPECT_EQ(outcome.evidence.bytesReceived, 3U);
  EXPECT_EQ(outcome.observed.size(), 1U);
}

TEST(DialectReads, GivingUp) {
  {
    SCOPED_TRACE("bytes without a reading");
    ScriptedLine line = Streaming("", "x");
    const Outcome outcome = ReadOn(line, kContinuous);
    EXPECT_EQ(outcome.fault, WeighingFault::kNoFrame);
    EXPECT_EQ(outcome.evidence.bytesReceived, kBytesWithoutReading);
    EXPECT_EQ(outcome.evidence.firstBytes, std::string(kQuotedBytes, 'x'));
  }
  {
    SCOPED_TRACE("silence");
    ScriptedLine line;
    const Outcome outcome = ReadOn(line, kContinuous);
    EXPECT_EQ(outcome.fault, WeighingFault::kSilent);
    EXPECT_EQ(line.emptyReads, kWeightAttempts);
  }
  {
    SCOPED_TRACE("a few bytes, then silence");
    ScriptedLine line = Streaming("S");
    const Outcome outcome = ReadOn(line, kContinuous);
    EXPECT_EQ(outcome.fault, WeighingFault::kNoFrame);
    EXPECT_EQ(line.emptyReads, kWeightAttempts);
  }
  {
    SCOPED_TRACE("failing reads");
    ScriptedLine line;
    line.failing = true;
    const Outcome outcome = ReadOn(line, kContinuous);
    EXPECT_EQ(outcome.evidence.failedReads, kWeightAttempts);
    EXPECT_EQ(outcome.fault, WeighingFault::kSilent);
  }
  {
    SCOPED_TRACE("the bound on an unsettled scale");
    ScriptedLine line = Streaming("", "U1\n");
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = ReadOn(line, kContinuous, Deadline::In(100));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(2));
    EXPECT_TRUE(outcome.evidence.timedOut);
    EXPECT_EQ(outcome.fault, WeighingFault::kNotSettled);
  }
  {
    SCOPED_TRACE("the bound on a silent scale");
    ScriptedLine line;
    line.repeat = "";
    const Outcome outcome = ReadOn(line, kPolled, Deadline::In(100));
    EXPECT_TRUE(outcome.evidence.timedOut);
    EXPECT_EQ(outcome.fault, WeighingFault::kTimedOut);
  }
}

// Unsettled readings are waited through for kSettleMs, no longer.
TEST(DialectReads, AnUnsettledScaleEndsAfterTheSettlingTime) {
  ScriptedLine line = Streaming("", "U1.5\n");
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = ReadOn(line, kContinuous);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(kSettleMs));
  EXPECT_LT(took, std::chrono::milliseconds(kSettleMs + 2000));
  EXPECT_TRUE(outcome.evidence.settleTimeRanOut);
  EXPECT_FALSE(outcome.evidence.timedOut);
  EXPECT_EQ(outcome.fault, WeighingFault::kNotSettled);
  ASSERT_TRUE(outcome.evidence.unsettled.has_value());
  EXPECT_EQ(outcome.evidence.unsettled->value, 1.5);
}

TEST(DialectReads, APolledScaleIsAskedAgainAfterAStatusOrUnsettledReply) {
  ScriptedLine line;
  line.replies = {"?\n", "U1\n", "S0\n", "S2\n"};
  const Outcome outcome = ReadOn(line, kPolled);
  EXPECT_EQ(outcome.fault, WeighingFault::kNone);
  EXPECT_EQ(outcome.evidence.reading, 2.0);
  EXPECT_EQ(line.requests, std::vector<std::string>(4, "R\r\n"));
  // A pause after the status and the unsettled reply, none after the zero.
  EXPECT_EQ(line.pauses,
            (std::vector<std::uint32_t>{kPollPauseMs, kPollPauseMs}));
  EXPECT_EQ(outcome.evidence.unansweredRequests, 0);
}

TEST(DialectReads, AnUnansweredRequestIsMadeAgain) {
  ScriptedLine line;
  line.replies = {"", "S2\n"};
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = ReadOn(line, kPolled);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kReplyWaitMs));
  EXPECT_EQ(outcome.evidence.reading, 2.0);
  EXPECT_EQ(line.requests.size(), 2U);
  EXPECT_TRUE(line.pauses.empty());
}

TEST(DialectReads, ARefusedRequestEndsTheWeighing) {
  ScriptedLine line;
  line.replies = {"E\n", "S2\n"};
  const Outcome outcome = ReadOn(line, kPolled);
  EXPECT_TRUE(outcome.evidence.requestRefused);
  EXPECT_EQ(outcome.fault, WeighingFault::kNoFrame);
  EXPECT_EQ(line.requests.size(), 1U);
}

// What TakeReading makes of each kind of reading, the default dialect's
// frames included (settled, in range, in kilograms).
TEST(TakeReading, EachKindOfReading) {
  Reading settled;
  settled.value = 1.0;
  WeighingEvidence evidence;
  EXPECT_FALSE(TakeReading(settled, 0.0, evidence));
  EXPECT_EQ(evidence.framesFound, 1);
  Reading unsettled = settled;
  unsettled.settled = false;
  EXPECT_FALSE(TakeReading(unsettled, 1.0, evidence));
  EXPECT_TRUE(evidence.unsettled.has_value());
  // The kilograms given, not the value in the scale's unit, are the weight.
  EXPECT_TRUE(TakeReading(settled, 0.45359237, evidence));
  EXPECT_EQ(evidence.reading, 0.45359237);
  EXPECT_FALSE(evidence.unsettled.has_value());
}

}  // namespace
}  // namespace corvane::driver
