#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/read_misses.h"

namespace {

using corvane::tools::scale_probe::EstimateReadMisses;
using corvane::tools::scale_probe::MissCostMs;
using corvane::tools::scale_probe::ReadMisses;

// One frame and the bytes after it, `length` bytes in all.
std::vector<unsigned char> Period(std::size_t length) {
  std::string out = "ww0012.345kg";
  out.resize(length - 2, ' ');
  out += "\r\n";
  return {out.begin(), out.end()};
}

TEST(ReadMissesTest, CostOfOneMissIsThePauseAndAFurtherRead) {
  // 10 ms pause, then 26 bytes at 960 bytes a second.
  EXPECT_NEAR(MissCostMs(), 10.0 + 26.0 * 1000.0 / 960.0, 1e-9);
}

// Worked by hand: a read starting s bytes into a period of L puts the first
// tag at (L - s) mod L, which the driver takes only up to position 12; the
// next read starts 26 bytes further on.
TEST(ReadMissesTest, SharesByFrameLength) {
  struct Case {
    std::size_t length;
    double missShare;
    double failShare;
    double missesPerWeighing;
  };
  const Case cases[] = {
      {12, 0.0, 0.0, 0.0},
      {13, 0.0, 0.0, 0.0},
      // Only the read whose tag lands at 13 misses; the next one has it at 1.
      {14, 1.0 / 14, 0.0, 1.0 / 14},
      // Tags at 13 to 19 miss; from 19 the next read sees 13 and misses too.
      {20, 7.0 / 20, 0.0, 8.0 / 20},
      // Every read of a weighing starts at the same point of the frame: half
      // of the weighings miss ten times and return 0.
      {26, 0.5, 0.5, 5.0},
      // Reads alternate between two points of a 52-byte frame: tags at 26
      // to 38 are caught by the second read, tags at 13 to 25 and 39 to 51
      // never.
      {52, 39.0 / 52, 26.0 / 52, (13 * 1 + 26 * 10) / 52.0},
  };
  for (const Case& c : cases) {
    const ReadMisses misses = EstimateReadMisses(Period(c.length));
    EXPECT_NEAR(misses.missShare, c.missShare, 1e-12) << c.length;
    EXPECT_NEAR(misses.failShare, c.failShare, 1e-12) << c.length;
    EXPECT_NEAR(misses.extraMs, c.missesPerWeighing * MissCostMs(), 1e-9)
        << c.length;
  }
}

TEST(ReadMissesTest, ALineWithoutFramesAlwaysMisses) {
  const std::string noise = "no frame in this line at all";
  const ReadMisses misses = EstimateReadMisses({noise.begin(), noise.end()});
  EXPECT_EQ(misses.missShare, 1.0);
  EXPECT_EQ(misses.failShare, 1.0);
  EXPECT_NEAR(misses.extraMs, 10 * MissCostMs(), 1e-9);
  EXPECT_EQ(EstimateReadMisses({}).missShare, 0.0);
}

TEST(ReadMissesTest, WarningStatesTheCost) {
  EXPECT_EQ(corvane::tools::scale_probe::LongFrameWarning(
                20, EstimateReadMisses(Period(20))),
            "warning: frames are 20 bytes long, more than 13: the driver "
            "takes a tag only at positions 0-12 of a 26-byte read, so 35% of "
            "its reads hold no whole frame there; each such read costs a 10 "
            "ms pause and a further 27 ms read, on average 15 ms more per "
            "weighing");
  EXPECT_EQ(corvane::tools::scale_probe::LongFrameWarning(
                26, EstimateReadMisses(Period(26))),
            "warning: frames are 26 bytes long, more than 13: the driver "
            "takes a tag only at positions 0-12 of a 26-byte read, so 50% of "
            "its reads hold no whole frame there; each such read costs a 10 "
            "ms pause and a further 27 ms read, on average 185 ms more per "
            "weighing, and 50% of weighings find no frame in 10 reads and "
            "return 0");
}

}  // namespace
