// The Address parameter's texts sorted into a port number, a device path or
// a TCP host and port, and the texts refused; and the address as the
// driver's texts name it.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/scale_address.h"

namespace corvane::driver {
namespace {

ScaleAddress Path(const char* path) {
  ScaleAddress address;
  address.kind = AddressKind::kDevicePath;
  address.path = path;
  return address;
}

ScaleAddress Tcp(const char* host, std::uint16_t port) {
  ScaleAddress address;
  address.kind = AddressKind::kTcp;
  address.host = host;
  address.tcpPort = port;
  return address;
}

struct AddressCase {
  std::string text;
  std::optional<ScaleAddress> sorted;
};

TEST(ScaleAddress, SortsEachFormAndRefusesTheRest) {
  const AddressCase cases[] = {
      {"", ScaleAddress{}},
      {"/dev/ttyUSB0", Path("/dev/ttyUSB0")},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
       Path("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")},
      {"/dev/ttyACM0", Path("/dev/ttyACM0")},
      {"COM12", Path("COM12")},
      {"com3", Path("com3")},
      {R"(\\.\COM12)", Path(R"(\\.\COM12)")},
      {"192.168.1.50:4001", Tcp("192.168.1.50", 4001)},
      {"scale-3.local:5001", Tcp("scale-3.local", 5001)},
      {"[fe80::1]:4001", Tcp("fe80::1", 4001)},
      {"[fe80::1%eth0]:4001", Tcp("fe80::1%eth0", 4001)},
      {"[::ffff:192.0.2.1]:1", Tcp("::ffff:192.0.2.1", 1)},
      {"localhost:65535", Tcp("localhost", 65535)},
      // Neither a path nor host:port.
      {"ttyUSB0", std::nullopt},
      {"dev/ttyUSB0", std::nullopt},
      {"/", std::nullopt},
      {"COM0", std::nullopt},
      {"COM", std::nullopt},
      {"COM1x", std::nullopt},
      {R"(\\.\)", std::nullopt},
      {R"(\\.\pipe\scale)", std::nullopt},
      {R"(C:\scale.txt)", std::nullopt},
      {"fe80::1:4001", std::nullopt},
      {"[fe80::1]4001", std::nullopt},
      {"[fe80::1]:", std::nullopt},
      {"[]:4001", std::nullopt},
      {"[scale]:4001", std::nullopt},
      {"host:", std::nullopt},
      {":4001", std::nullopt},
      {"host..local:4001", std::nullopt},
      {".host:4001", std::nullopt},
      {"host name:4001", std::nullopt},
      {"host;rm -rf:4001", std::nullopt},
      // A host that ends in a number is an IPv4 address, in plain dotted
      // decimal only: resolvers read leading zeros as octal, 0x as hex,
      // and fill in missing parts, each another address than the one meant.
      {"10.0.0.255:4001", Tcp("10.0.0.255", 4001)},
      {"0.0.0.0:1", Tcp("0.0.0.0", 1)},
      {"scale-3:4001", Tcp("scale-3", 4001)},
      {"3com.local:4001", Tcp("3com.local", 4001)},
      {"192.168.1.050:4001", std::nullopt},
      {"192.168.001.50:4001", std::nullopt},
      {"192.168.1.256:4001", std::nullopt},
      {"192.168.1:4001", std::nullopt},
      {"192.168.1.50.7:4001", std::nullopt},
      {"3232235826:4001", std::nullopt},
      {"0x7f.0.0.1:4001", std::nullopt},
      {"scale.0x10:4001", std::nullopt},
      {"scale.17:4001", std::nullopt},
      // Port numbers out of range or not plain digits.
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:4294971297", std::nullopt},
      {"host:+4001", std::nullopt},
      {"host:-1", std::nullopt},
      {"host:40 01", std::nullopt},
      {"host:0x10", std::nullopt},
      // Control characters anywhere.
      {"/dev/ttyUSB0\n", std::nullopt},
      {std::string("/dev/tty\0USB0", 13), std::nullopt},
      {"host:4001\r", std::nullopt},
      {"\tCOM1", std::nullopt},
      {"/dev/tty\x7fUSB0", std::nullopt},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(ParseScaleAddress(c.text), c.sorted) << '"' << c.text << '"';
  }
}

TEST(ScaleAddress, TextNamesPathsAndHostsAsTheTechnicianWroteThem) {
  EXPECT_EQ(AddressText(ScaleAddress{}), "");
  EXPECT_EQ(AddressText(Path("/dev/ttyUSB0")), "/dev/ttyUSB0");
  EXPECT_EQ(AddressText(Tcp("192.168.1.50", 4001)), "192.168.1.50:4001");
  EXPECT_EQ(AddressText(Tcp("fe80::1", 4001)), "[fe80::1]:4001");
  for (const char* text :
       {"scale-3.local:5001", "[fe80::1%eth0]:4001", R"(\\.\COM12)"}) {
    const std::optional<ScaleAddress> address = ParseScaleAddress(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(AddressText(*address), text);
  }
}

}  // namespace
}  // namespace corvane::driver
