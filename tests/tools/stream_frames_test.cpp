#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scale-probe/line_summary.h"
#include "tools/scale-probe/stream_frames.h"

namespace {

using corvane::tools::scale_probe::LineSummary;
using corvane::tools::scale_probe::LineVerdict;
using corvane::tools::scale_probe::StreamFrame;
using corvane::tools::scale_probe::StreamFrames;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::vector<StreamFrame> AddText(StreamFrames& frames, const std::string& text,
                                 double seconds) {
  return frames.Add(Bytes(text), text.size(), seconds);
}

std::string FrameBytes(const StreamFrame& frame) {
  return {frame.bytes.begin(), frame.bytes.end()};
}

// Two frames of different tags and forms, cut into two pieces at every
// place: the frames found never depend on where the cut fell.
TEST(StreamFramesTest, FramesAcrossEveryCut) {
  const std::string line = "ww0012.345kg\nwn00012345\r\n";
  for (std::size_t cut = 0; cut <= line.size(); ++cut) {
    StreamFrames frames;
    std::vector<StreamFrame> found = AddText(frames, line.substr(0, cut), 1.0);
    const std::vector<StreamFrame> rest =
        AddText(frames, line.substr(cut), 2.0);
    found.insert(found.end(), rest.begin(), rest.end());
    ASSERT_EQ(found.size(), 2U) << "cut at " << cut;
    EXPECT_EQ(found[0].offset, 0U);
    EXPECT_EQ(FrameBytes(found[0]), "ww0012.345");
    EXPECT_DOUBLE_EQ(found[0].weight, 12.345);
    EXPECT_EQ(found[0].length, std::nullopt);
    EXPECT_EQ(found[1].offset, 13U);
    EXPECT_EQ(FrameBytes(found[1]), "wn00012345");
    EXPECT_EQ(found[1].weight, 12345.0);
    EXPECT_EQ(found[1].length, std::optional<std::uint64_t>(13));
    // Each frame is dated by the piece that completed it.
    EXPECT_EQ(found[0].seconds, cut >= 10 ? 1.0 : 2.0) << "cut at " << cut;
    EXPECT_EQ(found[1].seconds, cut >= 23 ? 1.0 : 2.0) << "cut at " << cut;
    // Time between the frames is known only when they came in two pieces.
    const bool apart = cut >= 10 && cut < 23;
    EXPECT_EQ(found[1].interval,
              apart ? std::optional<double>(1.0) : std::nullopt)
        << "cut at " << cut;
  }
}

TEST(StreamFramesTest, DriverRulesForTagsAndFields) {
  struct Case {
    std::string line;
    std::vector<std::uint64_t> offsets;
    std::vector<double> weights;
  };
  const Case cases[] = {
      // "wx" is no tag; the frame after it counts.
      {"wx0012.345ww0001.000", {10}, {1.0}},
      // The first "ww" is the tag, and its field starts with the second w.
      {"www0012.345", {0}, {12034.0}},
      // A tag's field belongs to it: the "wt" inside it starts no frame.
      {"ww00wt0001.500", {0}, {1.0}},
      {"wt0012,345", {0}, {120345.0}},
      {"ww-012.500", {0}, {12.5}},
      {"ww0001.701", {0}, {1.7009999999999998}},
      // A tag without its whole field yet is no frame.
      {"abcww0012.3", {}, {}},
      {"garbage without a tag", {}, {}},
  };
  for (const Case& c : cases) {
    StreamFrames frames;
    const std::vector<StreamFrame> found = AddText(frames, c.line, 0.0);
    ASSERT_EQ(found.size(), c.offsets.size()) << c.line;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].offset, c.offsets[i]) << c.line;
      EXPECT_EQ(found[i].weight, c.weights[i]) << c.line;
    }
  }
}

TEST(StreamFramesTest, LengthAndIntervalFollowThePreviousFrame) {
  StreamFrames frames;
  const std::string frame = "ww0012.345kg            \r\n";  // 26 bytes
  ASSERT_EQ(AddText(frames, "noise" + frame, 0.25).size(), 1U);
  const std::vector<StreamFrame> second = AddText(frames, frame, 0.5);
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(second[0].offset, 31U);
  EXPECT_EQ(second[0].length, std::optional<std::uint64_t>(26));
  EXPECT_EQ(second[0].interval, std::optional<double>(0.25));
  // Two more in one piece: the first of them has its interval, the second
  // none.
  const std::vector<StreamFrame> two = AddText(frames, frame + frame, 1.5);
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[0].interval, std::optional<double>(1.0));
  EXPECT_EQ(two[1].length, std::optional<std::uint64_t>(26));
  EXPECT_EQ(two[1].interval, std::nullopt);
}

TEST(LineSummaryTest, MeanIntervalRunsFromTheFirstFrameToTheLatest) {
  LineSummary summary;
  StreamFrames frames;
  const std::string frame = "ww0012.345kg\n";
  for (const double seconds : {0.5, 0.5, 1.0, 2.0}) {
    for (const StreamFrame& found : AddText(frames, frame, seconds)) {
      summary.AddFrame(found);
    }
  }
  // Three gaps between four frames, not the mean of the gaps that were
  // measured from one piece to the next.
  EXPECT_EQ(summary.Frames(), 4U);
  EXPECT_EQ(summary.MeanInterval(), std::optional<double>(0.5));
}

TEST(LineSummaryTest, VerdictFollowsWhatWasHeard) {
  struct Case {
    std::string line;
    LineVerdict verdict;
    std::optional<double> weight;
  };
  const Case cases[] = {
      {"", LineVerdict::kSilent, std::nullopt},
      {"\x8f\xf0 abc", LineVerdict::kNoFrames, std::nullopt},
      {"ww0000.000\nww0000.000\n", LineVerdict::kZeroReadings, std::nullopt},
      // The latest non-zero reading is the one a weighing would return.
      {"ww0001.000\nww0000.000\nww0002.500\nww0000.000\n",
       LineVerdict::kWeighing, 2.5},
  };
  for (const Case& c : cases) {
    LineSummary summary;
    StreamFrames frames;
    summary.AddBytes(Bytes(c.line), c.line.size());
    for (const StreamFrame& frame : AddText(frames, c.line, 0.0)) {
      summary.AddFrame(frame);
    }
    EXPECT_EQ(summary.Verdict(), c.verdict) << c.line;
    EXPECT_EQ(summary.Weight(), c.weight) << c.line;
    EXPECT_EQ(summary.Bytes(), c.line.size());
  }
}

// A frame and the bytes after it, `length` bytes in all.
std::string Padded(const std::string& frame, std::size_t length) {
  std::string out = frame + "kg";
  out.resize(length - 2, ' ');
  return out + "\r\n";
}

TEST(LineSummaryTest, TypicalLengthAndItsPeriod) {
  // Lengths 13, 20, 20, 13, 20, 26: 20 is the typical one, 26 the longest.
  const std::string period = Padded("ww0002.000", 20);
  const std::string line = Padded("ww0001.000", 13) + period +
                           Padded("ww0003.000", 20) + Padded("ww0004.000", 13) +
                           Padded("ww0005.000", 20) + Padded("ww0006.000", 26) +
                           "ww0007.000";
  LineSummary summary;
  StreamFrames frames;
  summary.AddBytes(Bytes(line), line.size());
  for (const StreamFrame& frame : AddText(frames, line, 0.0)) {
    summary.AddFrame(frame);
  }
  EXPECT_EQ(summary.Frames(), 7U);
  EXPECT_EQ(summary.TypicalLength(), std::optional<std::uint64_t>(20));
  EXPECT_EQ(summary.LongestLength(), std::optional<std::uint64_t>(26));
  const std::vector<unsigned char> kept = summary.TypicalPeriod();
  EXPECT_EQ(std::string(kept.begin(), kept.end()), period);
  EXPECT_EQ(summary.MeanInterval(), std::optional<double>(0.0));
}

TEST(LineSummaryTest, NothingTypicalBeforeTheSecondFrame) {
  LineSummary summary;
  StreamFrames frames;
  const std::string line = "ww0012.345kg\n";
  summary.AddBytes(Bytes(line), line.size());
  for (const StreamFrame& frame : AddText(frames, line, 0.0)) {
    summary.AddFrame(frame);
  }
  EXPECT_EQ(summary.TypicalLength(), std::nullopt);
  EXPECT_EQ(summary.LongestLength(), std::nullopt);
  EXPECT_TRUE(summary.TypicalPeriod().empty());
  EXPECT_EQ(summary.MeanInterval(), std::nullopt);
}

}  // namespace
