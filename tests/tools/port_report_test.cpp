#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/stream_frames.h"

namespace {

using corvane::tools::scale_probe::PortListen;

// A port that sent `line` during one second.
PortListen Heard(std::int32_t port, const std::string& line) {
  PortListen listen;
  listen.port = port;
  listen.path = "/dev/ttyS" + std::to_string(port - 1);
  listen.seconds = 1.0;
  corvane::tools::scale_probe::StreamFrames frames;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  listen.summary.AddBytes(bytes, line.size());
  for (const auto& frame : frames.Add(bytes, line.size(), 0.5)) {
    listen.summary.AddFrame(frame);
  }
  return listen;
}

PortListen NotOpened(std::int32_t port) {
  PortListen listen;
  listen.port = port;
  listen.openFailure = "Port " + std::to_string(port) + ": held";
  return listen;
}

TEST(PortReportTest, OneLinePerPort) {
  PortListen gone = Heard(3, "ww0012.345kg\nww0012.345kg\nww0012.345kg\n");
  gone.gone = true;
  gone.lineErrors = corvane::platform::LineErrorCounts{2, 0, 1, 1};
  const std::pair<PortListen, std::string> cases[] = {
      {NotOpened(2), "Port 2: held"},
      {Heard(4, ""),
       "Port 4 (/dev/ttyS3): opens, but nothing arrived in 1.0 s"},
      {Heard(5, "ab\x01\x02"),
       R"(Port 5 (/dev/ttyS4): bytes but no weight frame: 4 bytes in 1.0 s, )"
       R"(first "ab\x01\x02")"},
      {Heard(6, std::string("\x81\xf2\x93\x04", 4)),
       R"(Port 6 (/dev/ttyS5): bytes but no weight frame: 4 bytes in 1.0 s, )"
       R"(first "\x81\xf2\x93\x04", mostly unprintable: another baud rate )"
       "than 9600?"},
      {Heard(7, "ww0000.000\nww0000.000\n"),
       "Port 7 (/dev/ttyS6): weight frames, all reading 0; 2 frames in 1.0 s "
       "(2.0 frames/s), 11 bytes long"},
      {gone,
       "Port 3 (/dev/ttyS2): a scale, weight 12.345; 3 frames in 1.0 s (3.0 "
       "frames/s), 13 bytes long; line errors: 2 framing, 1 overrun, 1 "
       "break; then the device went away"},
  };
  for (const auto& [listen, line] : cases) {
    EXPECT_EQ(corvane::tools::scale_probe::PortLine(listen), line);
  }
}

TEST(PortReportTest, ConclusionNamesThePortToSet) {
  const PortListen zeros = Heard(4, "ww0000.000\nww0000.000\n");
  const PortListen scale = Heard(9, "ww0001.000\n");
  const PortListen other = Heard(11, "wn00000300\n");
  const PortListen silent = Heard(5, "");
  using Ports = std::vector<PortListen>;
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion({}, 1, 32),
            "No scale found on ports 1-32.");
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(
                Ports{silent, NotOpened(6)}, 5, 5),
            "No scale found on port 5.");
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(Ports{zeros}, 1, 8),
            "Scale on port 4: use SetParameter(\"Port\", 4).");
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(
                Ports{zeros, silent, scale}, 1, 9),
            "Scale on port 9 (frames also on port 4): use "
            "SetParameter(\"Port\", 9).");
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(
                Ports{zeros, scale, other}, 1, 32),
            "Scale on port 9 (frames also on ports 4, 11): use "
            "SetParameter(\"Port\", 9).");
}

TEST(PortReportTest, LineErrorsNameOnlyWhatWasCounted) {
  EXPECT_EQ(corvane::tools::scale_probe::LineErrorsText({0, 0, 0, 0}), "");
  EXPECT_EQ(corvane::tools::scale_probe::LineErrorsText({0, 3, 0, 0}),
            "3 parity");
  EXPECT_EQ(corvane::tools::scale_probe::LineErrorsText({1, 2, 3, 4}),
            "1 framing, 2 parity, 3 overrun, 4 breaks");
}

}  // namespace
