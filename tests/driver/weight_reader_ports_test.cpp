// The weight reader and the serial port on real pseudo-terminals: simulated
// scales that with-scales.sh links in as numbered ports (see CMakeLists.txt
// for the scenarios). Only what needs short time-outs injected at the
// reader, or the port's own reads; whole weighings on each line scenario
// stand in tests/component/weighing_scenarios_test.cpp. Runs the same on
// the POSIX build and, under Wine, on the Windows build.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "driver/weight_reader.h"
#include "platform/serial_port.h"
#include "tests/driver/scale_ports.h"

namespace corvane::driver {
namespace {

using platform::SerialPort;
using platform::SerialTimeouts;
using tests::kNoScales;
using tests::ScalePort;

// What the default scenario sends, from the start of a session.
std::string DefaultStream(std::size_t length) {
  std::string stream;
  while (stream.size() < length) {
    stream += "ww0012.345kg\n";
  }
  return stream.substr(0, length);
}

// Short time-outs for lines that stay quiet: each read gives up 50 ms after
// its last byte, or 150 ms after it began.
constexpr SerialTimeouts kQuick{50, 0, 150, 0, 0};
// Long enough to see a line close 100 ms after its last byte.
constexpr SerialTimeouts kUntilClosed{500, 0, 800, 0, 0};

TEST(ReadWeight, PortsWithoutDeviceGiveNoReading) {
  for (const std::int32_t port :
       {0, -1, std::numeric_limits<std::int32_t>::min(), 200}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ReadWeight(0.0, port), 0.0);
    EXPECT_EQ(ReadWeight(-1.5, port), 1.5);
    SerialPort serial;
    EXPECT_FALSE(serial.Open(port));
  }
}

// "ww0012" and then nothing: what the read left unwritten must not complete
// the frame (it would read as 120000).
TEST(ReadWeight, LineThatStopsMidFrameGivesNoReading) {
  const std::int32_t port = ScalePort("stop:6");
  ASSERT_NE(port, 0) << kNoScales;
  EXPECT_EQ(ReadWeightWithTimeouts(0.0, port, kQuick), 0.0);
}

TEST(ReadWeight, FrameReceivedBeforeDeviceVanishesCounts) {
  const std::int32_t port = ScalePort("close:20");
  ASSERT_NE(port, 0) << kNoScales;
  EXPECT_EQ(ReadWeightWithTimeouts(0.0, port, kUntilClosed), 12.345);
}

class SerialPortOnScale : public ::testing::Test {
 protected:
  // Opens and configures the port of `scenario`; false to skip the test.
  bool OpenScale(const std::string& scenario) {
    const std::int32_t port = ScalePort(scenario);
    if (port == 0) {
      return false;
    }
    EXPECT_TRUE(serial_.Open(port));
    EXPECT_TRUE(serial_.ConfigureLine());
    return true;
  }

  // One read of up to 26 bytes; "<failed>" when the read fails.
  std::string Read(const SerialTimeouts& timeouts) {
    EXPECT_TRUE(serial_.SetTimeouts(timeouts));
    unsigned char buffer[26] = {};
    const auto received = serial_.Read(buffer, sizeof buffer);
    if (!received) {
      return "<failed>";
    }
    EXPECT_LE(*received, sizeof buffer);
    return {reinterpret_cast<const char*>(buffer), *received};
  }

  SerialPort serial_;
};

// Writes of 10 bytes, 300 ms apart.
TEST_F(SerialPortOnScale, IntervalLimitEndsReadAtPauseAndRestartsWithEachByte) {
  ASSERT_TRUE(OpenScale("split:10:300")) << kNoScales;
  EXPECT_EQ(Read({100, 0, 5000, 0, 0}), "ww0012.345");
  // Three writes with two pauses, each shorter than the limit.
  EXPECT_EQ(Read({1000, 0, 5000, 0, 0}), DefaultStream(36).substr(10));
}

// One byte every 40 ms or so.
TEST_F(SerialPortOnScale, TotalLimitEndsSlowRead) {
  ASSERT_TRUE(OpenScale("split:1:40")) << kNoScales;
  // 200 ms + 10 ms per byte asked for: about 11 bytes arrive in time.
  const std::string first = Read({0, 10, 200, 0, 0});
  EXPECT_GT(first.size(), 0u);
  EXPECT_LT(first.size(), 26u);
  // Without a total limit the read waits for all 26; nothing is lost
  // between the reads.
  const std::string second = Read({500, 0, 0, 0, 0});
  EXPECT_EQ(second.size(), 26u);
  EXPECT_EQ(first + second, DefaultStream(first.size() + second.size()));
}

TEST_F(SerialPortOnScale, QuietLineReadsNothing) {
  ASSERT_TRUE(OpenScale("silent")) << kNoScales;
  EXPECT_EQ(Read({50, 0, 300, 0, 0}), "");
}

// Ten bytes, then 100 ms of quiet, then the device is gone. The read in
// progress ends with what it had; later reads bring nothing. (The POSIX port
// fails them at once; Wine lets them run out their time-outs empty.)
TEST_F(SerialPortOnScale, DeviceVanishingEndsReadWithWhatArrived) {
  ASSERT_TRUE(OpenScale("close:10")) << kNoScales;
  EXPECT_EQ(Read({0, 0, 5000, 0, 0}), "ww0012.345");
  const std::string later = Read({0, 0, 300, 0, 0});
  EXPECT_TRUE(later == "<failed>" || later.empty()) << later;
}

}  // namespace
}  // namespace corvane::driver
