// The rules that name and order serial devices, the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace corvane::platform {
namespace {

// Holds the rules for device names to literal names and hand-built records. A table passes each
// name to IsSerialDeviceName and DefaultPortNumber and checks the two answers apart, since a name
// can have one without the other: COM3 has a port but is no serial device name here, ttyUSB0 the
// reverse. The other tests hand SerialDevice records to SerialDeviceOrder and PreferredDevicePath.
TEST(SerialDeviceNames, WhichNamesAreSerialDevicesAndTheirPortNumbers) {
  const struct {
    const char* name;
    bool serial;
    // ttyS counts from 0 and ports from 1, so ttyS31 is port 32; a COM number is the port itself,
    // and COM0 gives none.
    std::optional<std::int32_t> port;
  } cases[] = {
      {"ttyS0", true, 1},
      {"ttyS31", true, 32},
      {"ttyUSB0", true, std::nullopt},
      {"ttyUSB12", true, std::nullopt},
      {"ttyACM3", true, std::nullopt},
      {"COM3", false, 3},
      {"COM12", false, 12},
      {"COM0", false, std::nullopt},
      {"ttyS", false, std::nullopt},
      {"ttyS01", false, std::nullopt},  // no device is named with a zero
      {"ttyS-1", false, std::nullopt},
      {"ttyS1a", false, std::nullopt},
      {"ttyS1234567890", false, std::nullopt},
      {"tty0", false, std::nullopt},
      {"ttyAMA0", false, std::nullopt},
      {"console", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSerialDeviceName(c.name), c.serial);
    EXPECT_EQ(DefaultPortNumber(c.name), c.port);
  }
}

TEST(SerialDeviceNames, SerialPortsFirstThenAdaptersEachByNumber) {
  std::vector<SerialDevice> devices;
  // Each 10 stands before its 2 or 3, as a plain text sort would leave it, so only comparing the
  // numbers passes.
  for (const char* name : {"ttyACM0", "ttyUSB10", "ttyS10", "ttyUSB2", "ttyS2",
                           "COM10", "COM3", "ttyUSB0"}) {
    devices.push_back(
        SerialDevice{name, std::string("/dev/") + name, {}, {}, std::nullopt});
  }
  std::sort(devices.begin(), devices.end(), SerialDeviceOrder);
  std::vector<std::string> names;
  for (const SerialDevice& device : devices) {
    names.push_back(device.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ttyS2", "ttyS10", "COM3", "COM10",
                                             "ttyUSB0", "ttyUSB2", "ttyUSB10",
                                             "ttyACM0"}));
}

TEST(SerialDeviceNames, AStableNameIsPreferredToThePath) {
  SerialDevice device{"ttyUSB0", "/dev/ttyUSB0", {}, "ftdi_sio", std::nullopt};
  EXPECT_EQ(PreferredDevicePath(device), "/dev/ttyUSB0");
  // One stable name is enough to displace the path, which was the answer while the list was empty.
  device.stableNames = {
      "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"};
  EXPECT_EQ(PreferredDevicePath(device),
            "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
}

}  // namespace
}  // namespace corvane::platform
