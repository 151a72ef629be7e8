// The reading rules on a table of scripted reads: where a tag counts, both
// value forms, the order of additions, the attempt loop and the tare.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driver/weighing.h"
#include "driver/weight_reader.h"

namespace corvane::driver {
namespace {

// One read of the script: the bytes it writes from position 0 and the count
// it reports (by default the number of bytes written); no value for a
// failed read, which writes nothing.
struct ScriptedRead {
  std::optional<std::string> bytes;
  std::optional<std::size_t> received = std::nullopt;
};

const ScriptedRead kFailedRead{std::nullopt, std::nullopt};

// A line that plays its reads in turn and repeats the last one forever.
class ScriptedLine final : public WeightLine {
 public:
  explicit ScriptedLine(std::vector<ScriptedRead> reads)
      : reads_(std::move(reads)) {}

  std::optional<std::size_t> Read(
      FrameBuffer& buffer, std::optional<std::uint32_t> withinMs) override {
    bounds.push_back(withinMs);
    const ScriptedRead& read =
        reads_[readCount < reads_.size() ? readCount : reads_.size() - 1];
    ++readCount;
    if (!read.bytes) {
      return std::nullopt;
    }
    EXPECT_LE(read.bytes->size(), buffer.size());
    std::memcpy(buffer.data(), read.bytes->data(), read.bytes->size());
    return read.received.value_or(read.bytes->size());
  }

  void Pause(std::uint32_t milliseconds) override {
    EXPECT_EQ(milliseconds, 10u);
    ++pauseCount;
  }

  std::size_t readCount = 0;
  int pauseCount = 0;
  std::vector<std::optional<std::uint32_t>> bounds;  // one per read

 private:
  std::vector<ScriptedRead> reads_;
};

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct Case {
  const char* name;
  std::vector<ScriptedRead> script;
  double tare;
  double expected;
  std::size_t reads;
  int pauses;
};

const std::string kNoTag(26, '-');

TEST(WeightRules, Table) {
  const Case cases[] = {
      {"decimal form", {{"ww0012.345kg\r\n"}}, 0.0, 12.345, 1, 0},
      {"decimal form less tare", {{"ww0012.345kg\r\n"}}, 2.0, 10.345, 1, 0},
      {"integer form", {{"wn00012345kg\r\n"}}, 0.0, 12345.0, 1, 0},
      {"largest integer", {{"wt99999999"}}, 0.0, 99999999.0, 1, 0},
      {"decimal comma", {{"wt0012,345"}}, 0.0, 12.345, 1, 0},
      // A negative reading ends the attempts; the net weight is never below 0.
      {"negative reading", {{"ww-012.500"}}, 0.0, 0.0, 1, 0},
      {"space counts as 0", {{"ww  12.345"}}, 0.0, 12.345, 1, 0},
      {"fractions added one by one",
       {{"ww0001.701"}},
       0.0,
       1.7009999999999998,
       1,
       0},
      {"fractions divided", {{"ww0000.075"}}, 0.0, 0.07500000000000001, 1, 0},
      {"tag at 12", {{"------------ww0012.345kg\r\n"}}, 0.0, 12.345, 1, 0},
      {"tag at 13 is ignored",
       {{"-------------ww0012.345kg\r"}},
       0.0,
       0.0,
       10,
       10},
      {"wx is no tag", {{"wx0012.345ww0001.000"}}, 0.0, 1.0, 1, 0},
      {"first tag wins", {{"ww0000.000ww0003.000"}}, 0.0, 0.0, 10, 0},
      {"w before a tag starts it", {{"www0012.345"}}, 0.0, 12034.0, 1, 0},
      {"zero frames: ten reads, no pauses",
       {{"ww0000.000kg\r\nww0000.000kg"}},
       0.0,
       0.0,
       10,
       0},
      {"zero frame, then a weight",
       {{"ww0000.000kg\r\n"}, {"ww0003.000kg\r\n"}},
       0.0,
       3.0,
       2,
       0},
      {"no tag: pause after every read", {{kNoTag}}, 0.0, 0.0, 10, 10},
      {"no tag, then a frame",
       {{kNoTag}, {kNoTag}, {"ww0012.345"}},
       0.0,
       12.345,
       3,
       2},
      {"failed reads: no pauses", {kFailedRead}, 0.0, 0.0, 10, 0},
      {"failed read, then a frame",
       {kFailedRead, {"ww0012.345"}},
       0.0,
       12.345,
       2,
       0},
      {"tare larger than the reading", {{"ww0012.345"}}, 20.0, 0.0, 1, 0},
      {"negative tare without a reading", {kFailedRead}, -1.5, 1.5, 10, 0},
      {"negative tare with a reading", {{"ww0012.345"}}, -1.5, 13.845, 1, 0},
      // Short reads: the tag and its eight value bytes must have arrived.
      // Otherwise the first would read as 120000 (zeroed rest) and the
      // second as 12.0 (the first read's bytes).
      {"short read, zeroed rest", {{"ww0012"}}, 0.0, 0.0, 10, 10},
      {"short read, stale rest",
       {{"ww0000.000kg\r\nww0000.000kg"}, {"ww0012"}, kFailedRead},
       0.0,
       0.0,
       10,
       1},
      {"whole frame at the end of a short read",
       {{"------------ww0012.345", 22}},
       0.0,
       12.345,
       1,
       0},
      {"frame one byte short",
       {{"------------ww0012.345", 21}},
       0.0,
       0.0,
       10,
       10},
      {"nothing received", {{"", 0}}, 0.0, 0.0, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLine line(c.script);
    const double weight = ReadWeightFrom(line, c.tare);
    EXPECT_EQ(Bits(weight), Bits(c.expected))
        << ::testing::PrintToString(weight) << " instead of "
        << ::testing::PrintToString(c.expected);
    EXPECT_EQ(line.readCount, c.reads);
    EXPECT_EQ(line.pauseCount, c.pauses);
  }
}

// Where FindFrame says the tag stands, for the tools that show it.
TEST(WeightRules, FrameTagPosition) {
  struct PositionCase {
    const char* bytes;
    std::optional<std::size_t> tagAt;
  };
  const PositionCase cases[] = {
      {"ww0012.345kg", 0},
      {"--wn00012345", 2},
      {"wx0012.345ww0001.000", 10},
      {"------------wt0012.345", 12},
      {"-------------ww0012.345", std::nullopt},
      {"ww0012", std::nullopt},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    FrameBuffer buffer{};
    const std::size_t length = std::strlen(c.bytes);
    std::memcpy(buffer.data(), c.bytes, length);
    const std::optional<FoundFrame> frame = FindFrame(buffer, length);
    ASSERT_EQ(frame.has_value(), c.tagAt.has_value());
    if (frame) {
      EXPECT_EQ(frame->tagAt, *c.tagAt);
      EXPECT_EQ(Bits(frame->weight), Bits(*ParseFrame(buffer, length)));
    }
  }
}

// What the attempt loop tells Weigh and the observer about each read.
TEST(AttemptLoop, EvidenceAndTraces) {
  const std::string garbage = "abcdefghijklmnopqrstuvwxyz";
  ScriptedLine line(
      {{garbage}, kFailedRead, {"--ww0000.000"}, {"ww", 2}, {"-wn00012345"}});
  WeighingEvidence evidence;
  std::vector<AttemptTrace> traces;
  ReadAttempts(
      line, WeighingBound::In(0),
      [&](const AttemptTrace& trace) { traces.push_back(trace); }, evidence);

  EXPECT_EQ(evidence.attempts, 5);
  EXPECT_EQ(evidence.failedReads, 1);
  EXPECT_EQ(evidence.bytesReceived, 26U + 12U + 2U + 11U);
  EXPECT_EQ(evidence.firstBytes, garbage.substr(0, kQuotedBytes));
  EXPECT_EQ(evidence.framesFound, 2);
  EXPECT_EQ(evidence.reading, 12345.0);
  EXPECT_FALSE(evidence.timedOut);
  for (const auto& bound : line.bounds) {
    EXPECT_EQ(bound, std::nullopt);  // no bound: the reads' own time-outs
  }

  ASSERT_EQ(traces.size(), 5U);
  const struct {
    bool failed;
    std::size_t received;
    std::optional<std::size_t> tagAt;
    std::string field;
    bool paused;
  } expected[] = {
      {false, 26, std::nullopt, "", true}, {true, 0, std::nullopt, "", false},
      {false, 12, 2, "0000.000", false},   {false, 2, std::nullopt, "", true},
      {false, 11, 1, "00012345", false},
  };
  for (std::size_t i = 0; i < traces.size(); ++i) {
    SCOPED_TRACE(i);
    const AttemptTrace& trace = traces[i];
    EXPECT_EQ(trace.attempt, static_cast<int>(i) + 1);
    EXPECT_EQ(trace.readFailed, expected[i].failed);
    EXPECT_EQ(trace.received, expected[i].received);
    EXPECT_EQ(trace.frame.has_value(), expected[i].tagAt.has_value());
    if (trace.frame) {
      EXPECT_EQ(trace.frame->tagAt, *expected[i].tagAt);
    }
    EXPECT_EQ(ValueField(trace), expected[i].field);
    EXPECT_EQ(trace.paused, expected[i].paused);
  }
}

// A line like a silent scale: each read waits as long as it may and brings
// nothing; an unbounded read would wait an hour.
class SilentLine final : public WeightLine {
 public:
  std::optional<std::size_t> Read(
      FrameBuffer& /*buffer*/, std::optional<std::uint32_t> withinMs) override {
    ++reads;
    bounds.push_back(withinMs);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(withinMs.value_or(3600000)));
    return 0;
  }
  void Pause(std::uint32_t milliseconds) override {
    pauses.push_back(milliseconds);
  }
  int reads = 0;
  std::vector<std::optional<std::uint32_t>> bounds;
  std::vector<std::uint32_t> pauses;
};

TEST(AttemptLoop, TheBoundEndsTheReadInProgressAndStartsNoOther) {
  SilentLine line;
  WeighingEvidence evidence;
  ReadAttempts(line, WeighingBound::In(30), {}, evidence);
  EXPECT_TRUE(evidence.timedOut);
  EXPECT_EQ(line.reads, 1);
  EXPECT_EQ(evidence.attempts, 1);
  ASSERT_EQ(line.bounds.size(), 1U);
  ASSERT_TRUE(line.bounds[0].has_value());
  EXPECT_LE(*line.bounds[0], 30U);
  // The pause after the empty read is cut to what is left: nothing.
  ASSERT_EQ(line.pauses.size(), 1U);
  EXPECT_EQ(line.pauses[0], 0U);
}

TEST(AttemptLoop, ABoundNotReachedChangesNothing) {
  ScriptedLine line({{kNoTag}, {"ww0012.345"}});
  WeighingEvidence evidence;
  ReadAttempts(line, WeighingBound::In(600000), {}, evidence);
  EXPECT_FALSE(evidence.timedOut);
  EXPECT_EQ(evidence.reading, 12.345);
  EXPECT_EQ(line.pauseCount, 1);
  ASSERT_EQ(line.bounds.size(), 2U);
  for (const auto& bound : line.bounds) {
    ASSERT_TRUE(bound.has_value());
    EXPECT_LE(*bound, 600000U);
  }
}

TEST(WeighingBound, NoneForZero) {
  const WeighingBound none = WeighingBound::In(0);
  EXPECT_FALSE(none.Passed());
  EXPECT_EQ(none.LeftMs(), std::nullopt);
  const WeighingBound later = WeighingBound::In(600000);
  EXPECT_FALSE(later.Passed());
  ASSERT_TRUE(later.LeftMs().has_value());
  EXPECT_GT(*later.LeftMs(), 0U);
}

}  // namespace
}  // namespace corvane::driver
