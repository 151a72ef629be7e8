// The Windows serial port under Wine, on a pseudo-terminal that
// with-scales.sh links in as a COM port: device paths as a person gives
// them, the claim they share with port numbers, and the control lines read
// back from the port. Wine hands the settings record's handshaking down to
// the pseudo-terminal's settings and reads it back from them, so what
// GetCommState gives back is what reached the device; a pseudo-terminal
// has no modem lines, which Wine reports as DTR and RTS on.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/serial_port.h"
#include "tests/driver/scale_ports.h"

namespace corvane::platform {
namespace {

std::int32_t SilentPort() {
  const std::int32_t port = tests::ScalePort("silent");
  EXPECT_NE(port, 0) << tests::kNoScales;
  return port;
}

TEST(SerialDevicePath, TakesTheNamesWindowsGivesItsPorts) {
  const struct {
    const char* given;
    const char* path;
  } cases[] = {
      {"COM12", R"(\\.\Com12)"},
      {"com3", R"(\\.\Com3)"},
      {R"(\\.\COM12)", R"(\\.\Com12)"},
      {R"(\\.\cOm255)", R"(\\.\Com255)"},
      {"COM0", ""},
      {"COM", ""},
      {"COM1234", ""},
      {"COM1a", ""},
      {"/dev/ttyUSB0", ""},
      {R"(\\.\CNCA0)", ""},
      {R"(\\?\COM3)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SerialDevicePath(c.given), c.path) << c.given;
  }
}

// Every way of naming the port opens the same device under the same claim,
// so a second opener is refused whichever name either used.
TEST(SerialPortPath, EachNameOpensThePortUnderOneClaim) {
  const std::int32_t port = SilentPort();
  ASSERT_NE(port, 0);
  const std::string number = std::to_string(port);
  for (const std::string& name :
       {"COM" + number, "com" + number, R"(\\.\COM)" + number}) {
    SCOPED_TRACE(name);
    SerialPort byPath;
    ASSERT_TRUE(byPath.OpenPath(name));
    SerialPort byNumber;
    OpenFailure why;
    EXPECT_FALSE(byNumber.Open(port, &why));
    EXPECT_EQ(why.kind, OpenFailureKind::kHeld);
    byPath.Close();
    ASSERT_TRUE(byNumber.Open(port));
    EXPECT_FALSE(byPath.OpenPath(name, &why));
    EXPECT_EQ(why.kind, OpenFailureKind::kHeld);
    EXPECT_EQ(why.path, SerialPortPath(port));
  }
  SerialPort serial;
  OpenFailure why;
  EXPECT_FALSE(serial.OpenPath("/dev/ttyS0", &why));
  EXPECT_EQ(why.kind, OpenFailureKind::kNoDevice);
  EXPECT_EQ(why.path, "");
}

// The handshaking asked for reaches the device and is put back at the
// close; "Unchanged" changes nothing that reads back.
TEST(ControlLines, TheHandshakingReadsBackAndIsPutBack) {
  const std::int32_t port = SilentPort();
  ASSERT_NE(port, 0);
  SerialPort serial;
  ASSERT_TRUE(serial.Open(port));
  const ReportedControls found = serial.ReportControls();
  ASSERT_TRUE(serial.ConfigureLine(LineSettings{}, ControlLines{}));
  EXPECT_FALSE(serial.ControlsRefused().Any());
  const ReportedControls unchanged = serial.ReportControls();
  EXPECT_EQ(unchanged.dtr, found.dtr);
  EXPECT_EQ(unchanged.rts, found.rts);
  EXPECT_EQ(unchanged.flow, found.flow);
  serial.Close();
  ASSERT_NE(found.flow, FlowControl::kRtsCts) << "the port starts with it";

  for (const FlowControl flow :
       {FlowControl::kRtsCts, FlowControl::kXonXoff, FlowControl::kNone}) {
    SCOPED_TRACE(static_cast<int>(flow));
    ASSERT_TRUE(serial.Open(port));
    ASSERT_TRUE(serial.ConfigureLine(
        LineSettings{},
        {LineControl::kUnchanged, LineControl::kUnchanged, flow}));
    EXPECT_FALSE(serial.ControlsRefused().Any());
    EXPECT_EQ(serial.ReportControls().flow, flow);
    serial.Close();
    ASSERT_TRUE(serial.Open(port));
    EXPECT_EQ(serial.ReportControls().flow, found.flow);
    serial.Close();
  }
}

// A pseudo-terminal cannot lower DTR or RTS: reading the record back shows
// them still on, so the request is said to be refused.
TEST(ControlLines, ALineThePortDidNotTakeIsSaidToBeRefused) {
  const std::int32_t port = SilentPort();
  ASSERT_NE(port, 0);
  SerialPort serial;
  ASSERT_TRUE(serial.Open(port));
  ASSERT_TRUE(serial.ConfigureLine(
      LineSettings{},
      {LineControl::kOff, LineControl::kOff, FlowControl::kUnchanged}));
  const RefusedControls refused = serial.ControlsRefused();
  EXPECT_TRUE(refused.dtr);
  EXPECT_TRUE(refused.rts);
  EXPECT_FALSE(refused.flow);
  EXPECT_EQ(serial.ReportControls().dtr, true);
}

}  // namespace
}  // namespace corvane::platform
