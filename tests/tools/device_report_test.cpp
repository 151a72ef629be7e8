// What --list says about each device and what a scan covers, from devices
// as the listing gives them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/scale-probe/device_report.h"
#include "tools/scale-probe/scan_plan.h"

namespace corvane::tools::scale_probe {
namespace {

using corvane::platform::SerialDevice;
using corvane::platform::UsbIdentity;

// Builds a few fixed devices and checks the text line, the JSON and the scan plan made from them.
// Uart, Ftdi, Acm and Com each pair a SerialDevice with the number that opens it, or with none.
// That number decides the outcome throughout: with it a device is set by its Port, without it by
// its Address, which is the by-id name where the device has one and its path where it has none.
const std::string kById =
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// Ports count from 1 while the ttyS names count from 0, so Uart(0) is ttyS0 on port 1 and Uart(40)
// is port 41.
ListedDevice Uart(int number) {
  const std::string name = "ttyS" + std::to_string(number);
  return {SerialDevice{name, "/dev/" + name, {}, "serial", std::nullopt},
          number + 1};
}

// Without an argument no number opens the device, so its by-id link becomes the address; Ftdi(3)
// is the same device reached as port 3.
ListedDevice Ftdi(std::optional<std::int32_t> port = std::nullopt) {
  return {SerialDevice{"ttyUSB0",
                       "/dev/ttyUSB0",
                       {kById},
                       "ftdi_sio",
                       UsbIdentity{"0403", "6001", "FTDI", "FT232R USB UART",
                                   "A50285BI"}},
          port};
}

// The three USB texts are empty: the line leaves them out and the JSON writes null for each. With
// no stable name either, the path has to serve as the address.
ListedDevice Acm() {
  return {SerialDevice{"ttyACM0",
                       "/dev/ttyACM0",
                       {},
                       "cdc_acm",
                       UsbIdentity{"2341", "0043", "", "", ""}},
          std::nullopt};
}

// Here the port is the COM number itself, without the shift by one that Uart needs.
ListedDevice Com(int number) {
  const std::string name = "COM" + std::to_string(number);
  return {
      SerialDevice{name, R"(\\.\)" + name, {}, R"(\Device\VCP0)", std::nullopt},
      number};
}

// The Port where a number opens the device, else the Address: the stable
// name where there is one, the path where not.
TEST(DeviceReport, PortWhereANumberOpensItElseTheAddress) {
  const struct {
    ListedDevice listed;
    std::string line;
  } cases[] = {
      {Uart(0),
       "/dev/ttyS0: serial port (serial); use SetParameter(\"Port\", 1)"},
      {Ftdi(),
       "/dev/ttyUSB0: USB 0403:6001 \"FTDI\" \"FT232R USB UART\", serial "
       "\"A50285BI\" (ftdi_sio); stays as " +
           kById + R"(; use SetParameter("Address", ")" + kById + "\")"},
      // A link in the ports folder makes it port 3.
      {Ftdi(3),
       "/dev/ttyUSB0: USB 0403:6001 \"FTDI\" \"FT232R USB UART\", serial "
       "\"A50285BI\" (ftdi_sio); stays as " +
           kById + "; use SetParameter(\"Port\", 3)"},
      {Acm(),
       "/dev/ttyACM0: USB 2341:0043 (cdc_acm); use "
       R"(SetParameter("Address", "/dev/ttyACM0"))"},
      {Com(12),
       R"(\\.\COM12: COM port (\Device\VCP0); use SetParameter("Port", 12))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceLine(c.listed), c.line);
  }
  // An empty list still gives one line, with no count header.
  EXPECT_EQ(ListLines({}), std::vector<std::string>{"No serial device found."});
  EXPECT_EQ(ListLines({Uart(0), Acm()}).front(), "2 serial devices:");
}

// Exactly one of "port" and "address" is null in each object, so a reader can tell from that which
// parameter to set.
TEST(DeviceReport, JsonGivesEitherThePortOrTheAddress) {
  EXPECT_EQ(DeviceJson(Ftdi()),
            R"({"name":"ttyUSB0","device":"/dev/ttyUSB0","stableNames":[")" +
                kById +
                R"("],"driver":"ftdi_sio","usb":{"vendorId":"0403",)"
                R"("productId":"6001","manufacturer":"FTDI","product":)"
                R"("FT232R USB UART","serial":"A50285BI"},"port":null,)"
                R"("address":")" +
                kById + R"("})");
  EXPECT_EQ(DeviceJson(Uart(1)),
            R"({"name":"ttyS1","device":"/dev/ttyS1","stableNames":[],)"
            R"("driver":"serial","usb":null,"port":2,"address":null})");
  EXPECT_EQ(DeviceJson(Acm()),
            R"({"name":"ttyACM0","device":"/dev/ttyACM0","stableNames":[],)"
            R"("driver":"cdc_acm","usb":{"vendorId":"2341","productId":)"
            R"("0043","manufacturer":null,"product":null,"serial":null},)"
            R"("port":null,"address":"/dev/ttyACM0"})");
}

std::vector<std::string> Names(const ScanPlan& plan) {
  std::vector<std::string> names;
  for (const ProbeTarget& target : plan.targets) {
    names.push_back(TargetName(target));
  }
  return names;
}

// Each device is scanned once: by a number of the range that opens it, by
// its own number outside the range, or by its address.
TEST(ScanPlan, TheRangeThenEveryOtherDeviceOnce) {
  // Ports 1 and 3 fall inside the range 1-4, so Uart(0) and Ftdi(3) add no target of their own.
  // Uart(40) is added as port 41, Ftdi() by its link and Acm() by its path: 4 + 3 = 7 targets, of
  // which 3 count as other devices.
  const std::vector<ListedDevice> devices = {Uart(0), Uart(40), Ftdi(), Acm(),
                                             Ftdi(3)};
  const ScanPlan all = PlanScan(1, 4, true, devices);
  EXPECT_EQ(Names(all),
            (std::vector<std::string>{"port 1", "port 2", "port 3", "port 4",
                                      "port 41", kById, "/dev/ttyACM0"}));
  EXPECT_EQ(all.scanned, "ports 1-4 and 3 other serial devices");

  // With false the devices outside the range are left out, and a range of one port is worded in
  // the singular.
  const ScanPlan range = PlanScan(5, 5, false, devices);
  EXPECT_EQ(Names(range), std::vector<std::string>{"port 5"});
  EXPECT_EQ(range.scanned, "port 5");

  EXPECT_EQ(PlanScan(1, 2, true, {Ftdi()}).scanned,
            "ports 1-2 and 1 other serial device");
  // The range ends at the largest 32-bit signed value, where a counter of that width cannot step
  // past the end; the plan must still stop after one target.
  EXPECT_EQ(PlanScan(2147483647, 2147483647, false, {}).targets.size(), 1U);
}

}  // namespace
}  // namespace corvane::tools::scale_probe
