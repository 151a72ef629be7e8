// The weight reader and the serial port on real pseudo-terminals: simulated
// scales that with-scales.sh links in as numbered ports (see CMakeLists.txt
// for the scenarios). Only what needs short time-outs injected at the
// reader, or the port's own reads; whole weighings on each line scenario
// stand in tests/component/weighing_scenarios_test.cpp. Runs the same on
// the POSIX build and, under Wine, on the Windows build.
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/weight_reader.h"
#include "platform/serial_port.h"
#include "tests/driver/scale_ports.h"

namespace corvane::driver {
namespace {

using platform::Deadline;
using platform::SerialPort;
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

// A read that waits this long for a byte ends a quiet line quickly.
constexpr std::uint32_t kQuickReadMs = 50;

TEST(ReadWeight, PortsWithoutDeviceGiveNoReading) {
  for (const std::int32_t port :
       {0, -1, std::numeric_limits<std::int32_t>::min(), 200}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ReadWeight(0.0, port), 0.0);
    EXPECT_EQ(ReadWeight(-1.5, port), 1.5);
    SerialPort serial;
    EXPECT_FALSE(serial.Open(port, nullptr));
  }
}

// "ww0012" and then nothing: no frame, whatever the reads leave behind.
TEST(ReadWeight, LineThatStopsMidFrameGivesNoReading) {
  const std::int32_t port = ScalePort("stop:6");
  ASSERT_NE(port, 0) << kNoScales;
  EXPECT_EQ(ReadWeight(0.0, port, kQuickReadMs), 0.0);
}

// Two whole frames, then the device is gone: the second confirms the first.
TEST(ReadWeight, FramesReceivedBeforeDeviceVanishesCount) {
  const std::int32_t port = ScalePort("close:26");
  ASSERT_NE(port, 0) << kNoScales;
  EXPECT_EQ(ReadWeight(0.0, port, 500), 12.345);
}

class SerialPortOnScale : public ::testing::Test {
 protected:
  // Opens and configures the port of `scenario`; false to skip the test.
  bool OpenScale(const std::string& scenario) {
    const std::int32_t port = ScalePort(scenario);
    if (port == 0) {
      return false;
    }
    EXPECT_TRUE(serial_.Open(port, nullptr));
    EXPECT_TRUE(serial_.ConfigureLine());
    return true;
  }

  // What one read takes within `waitMs`; "<failed>" when the read fails.
  std::string Read(std::uint64_t waitMs, std::size_t size = 64) {
    unsigned char buffer[64] = {};
    const auto received = serial_.Read(buffer, size, Deadline::In(waitMs));
    if (!received) {
      return "<failed>";
    }
    EXPECT_LE(*received, size);
    return {reinterpret_cast<const char*>(buffer), *received};
  }

  SerialPort serial_;
};

// Writes of 10 bytes, 300 ms apart: each read takes what has arrived, as
// soon as it has, and nothing is lost between reads.
TEST_F(SerialPortOnScale, AReadTakesWhatHasArrivedAsSoonAsItHas) {
  ASSERT_TRUE(OpenScale("split:10:300")) << kNoScales;
  std::string got;
  while (got.size() < 10) {
    got += Read(2000);
  }
  EXPECT_EQ(got, "ww0012.345");
  const auto start = std::chrono::steady_clock::now();
  std::string next = Read(2000);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(1000));
  while (next.size() < 10) {
    next += Read(2000);
  }
  EXPECT_EQ(got + next, DefaultStream(20));
}

TEST_F(SerialPortOnScale, QuietLineReadsNothingByTheDeadline) {
  ASSERT_TRUE(OpenScale("silent")) << kNoScales;
  EXPECT_EQ(Read(100), "");
}

// Ten bytes, then 100 ms of quiet, then the device is gone. Reads take what
// arrived; later reads bring nothing. (The POSIX port fails them at once;
// Wine lets them run to their deadline empty.)
TEST_F(SerialPortOnScale, DeviceVanishingEndsReadsWithWhatArrived) {
  ASSERT_TRUE(OpenScale("close:10")) << kNoScales;
  std::string got;
  while (got.size() < 10) {
    const std::string piece = Read(2000);
    ASSERT_NE(piece, "<failed>");
    got += piece;
  }
  EXPECT_EQ(got, "ww0012.345");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string later = Read(300);
  EXPECT_TRUE(later == "<failed>" || later.empty()) << later;
}

}  // namespace
}  // namespace corvane::driver
