// Listing serial devices from a /dev and a sysfs tree built in a scratch
// folder as Linux lays them out: a USB serial adapter (the tty under its
// port, under its interface, under the USB device), a CDC ACM device (the
// tty under its interface), a UART behind the serial core's port and
// controller devices, a ttyS name with no UART behind it, and the names
// that are no device: a FIFO, dangling links, names of no serial family.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = "/tmp/corvane-devices.XXXXXX";
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const std::string& path) const { return root_ + "/" + path; }

  void Folder(const std::string& path) { fs::create_directories(At(path)); }

  void File(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(At(path)).parent_path());
    std::ofstream(At(path)) << text << "\n";
  }

  // `path` -> `target`, as given (relative or absolute).
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(At(path)).parent_path());
    fs::create_symlink(target, At(path));
  }

  // A tty's sysfs folder, its class link and its device link.
  void Tty(const std::string& name, const std::string& ttyFolder,
           const std::string& deviceLink) {
    Folder("sys/" + ttyFolder);
    Link("sys/class/tty/" + name, "../../" + ttyFolder);
    Link("sys/" + ttyFolder + "/device", deviceLink);
  }

  std::string root_;
};

TEST_F(FakeSystem, ListsEachDeviceWithItsUsbIdentityAndStableNames) {
  const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1";
  // An FTDI adapter: tty -> port ttyUSB0 -> interface 1-2:1.0 -> device 1-2.
  File("sys/" + usb + "/1-2/idVendor", "0403");
  File("sys/" + usb + "/1-2/idProduct", "6001");
  File("sys/" + usb + "/1-2/manufacturer", "FTDI");
  File("sys/" + usb + "/1-2/product", "FT232R USB UART");
  File("sys/" + usb + "/1-2/serial", "A50285BI");
  Tty("ttyUSB0", usb + "/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", "../../../ttyUSB0");
  Folder("sys/bus/usb-serial/drivers/ftdi_sio");
  Link("sys/" + usb + "/1-2/1-2:1.0/ttyUSB0/driver",
       At("sys/bus/usb-serial/drivers/ftdi_sio"));
  // A CDC ACM device without a product text: tty -> interface 1-3:1.0.
  File("sys/" + usb + "/1-3/idVendor", "2341");
  File("sys/" + usb + "/1-3/idProduct", "0043");
  File("sys/" + usb + "/1-3/manufacturer", "Arduino (www.arduino.cc)");
  Tty("ttyACM0", usb + "/1-3/1-3:1.0/tty/ttyACM0", "../../../1-3:1.0");
  Folder("sys/bus/usb/drivers/cdc_acm");
  Link("sys/" + usb + "/1-3/1-3:1.0/driver", At("sys/bus/usb/drivers/cdc_acm"));
  // A UART: the serial core's port and controller stand between the tty
  // and the PNP device whose driver is the hardware's.
  const std::string pnp = "devices/pnp0/00:00";
  Tty("ttyS0", pnp + "/00:00:0/00:00:0.0/tty/ttyS0", "../../../00:00:0.0");
  File("sys/" + pnp + "/00:00:0/00:00:0.0/tty/ttyS0/type", "4");
  for (const char* driver :
       {"serial-base/drivers/port", "serial-base/drivers/ctrl",
        "pnp/drivers/serial"}) {
    Folder(std::string("sys/bus/") + driver);
  }
  Link("sys/" + pnp + "/00:00:0/00:00:0.0/driver",
       At("sys/bus/serial-base/drivers/port"));
  Link("sys/" + pnp + "/00:00:0/driver",
       At("sys/bus/serial-base/drivers/ctrl"));
  Link("sys/" + pnp + "/driver", At("sys/bus/pnp/drivers/serial"));
  // ttyS1 has no UART behind it.
  Tty("ttyS1", "devices/platform/serial8250/tty/ttyS1", "../../../serial8250");
  File("sys/devices/platform/serial8250/tty/ttyS1/type", "0");

  // /dev: each device a link to a distinct character device of the real
  // system, as a node would be.
  Link("dev/ttyS0", "/dev/null");
  Link("dev/ttyS1", "/dev/zero");
  Link("dev/ttyUSB0", "/dev/full");
  Link("dev/ttyACM0", "/dev/random");
  Link("dev/ttyUSB10", "/dev/urandom");    // nothing in sysfs about it
  Link("dev/ttyUSB2", At("dev/ttyUSB7"));  // dangling
  ASSERT_EQ(::mkfifo(At("dev/ttyUSB1").c_str(), 0600), 0);
  Link("dev/tty0", "/dev/tty");
  Link("dev/ttyS01", "/dev/null");
  Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
       "../../ttyUSB0");
  Link("dev/serial/by-id/usb-Arduino__www.arduino.cc__0043-if00",
       "../../ttyACM0");
  Link("dev/serial/by-id/usb-Gone_Adapter-if00-port0", "../../ttyUSB7");

  SerialDeviceSources sources;
  sources.devFolder = At("dev");
  sources.sysFolder = At("sys");
  const std::vector<SerialDevice> devices = ListSerialDevices(sources);

  std::vector<std::string> names(devices.size());
  std::transform(devices.begin(), devices.end(), names.begin(),
                 [](const SerialDevice& device) { return device.name; });
  ASSERT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyUSB0", "ttyUSB10",
                                             "ttyACM0"}));
  const SerialDevice& uart = devices[0];
  EXPECT_EQ(uart.path, At("dev/ttyS0"));
  EXPECT_EQ(uart.driver, "serial");
  EXPECT_FALSE(uart.usb);
  EXPECT_TRUE(uart.stableNames.empty());

  const SerialDevice& ftdi = devices[1];
  EXPECT_EQ(ftdi.driver, "ftdi_sio");
  EXPECT_EQ(
      ftdi.stableNames,
      std::vector<std::string>{
          At("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")});
  ASSERT_TRUE(ftdi.usb);
  EXPECT_EQ(ftdi.usb->vendorId, "0403");
  EXPECT_EQ(ftdi.usb->productId, "6001");
  EXPECT_EQ(ftdi.usb->manufacturer, "FTDI");
  EXPECT_EQ(ftdi.usb->product, "FT232R USB UART");
  EXPECT_EQ(ftdi.usb->serial, "A50285BI");

  const SerialDevice& unknown = devices[2];
  EXPECT_EQ(unknown.driver, "");
  EXPECT_FALSE(unknown.usb);

  const SerialDevice& acm = devices[3];
  EXPECT_EQ(acm.driver, "cdc_acm");
  ASSERT_TRUE(acm.usb);
  EXPECT_EQ(acm.usb->vendorId, "2341");
  EXPECT_EQ(acm.usb->manufacturer, "Arduino (www.arduino.cc)");
  EXPECT_EQ(acm.usb->product, "");
  EXPECT_EQ(acm.usb->serial, "");
  EXPECT_EQ(acm.stableNames.size(), 1U);
}

TEST_F(FakeSystem, NoFoldersListNothing) {
  SerialDeviceSources sources;
  sources.devFolder = At("no-dev");
  sources.sysFolder = At("no-sys");
  EXPECT_TRUE(ListSerialDevices(sources).empty());
}

// A link, a by-id name and the device itself are one device; two devices
// are not.
TEST_F(FakeSystem, EveryNameOfADeviceHasItsIdentity) {
  Link("dev/ttyUSB0", "/dev/full");
  Link("dev/serial/by-id/usb-x", "../../ttyUSB0");
  Link("ports/com3", At("dev/serial/by-id/usb-x"));
  const std::string identity = DeviceIdentity("/dev/full");
  EXPECT_FALSE(identity.empty());
  EXPECT_EQ(DeviceIdentity(At("dev/ttyUSB0")), identity);
  EXPECT_EQ(DeviceIdentity(At("ports/com3")), identity);
  EXPECT_NE(DeviceIdentity("/dev/null"), identity);
  EXPECT_EQ(DeviceIdentity(At("dev/ttyUSB9")), "");
}

}  // namespace
}  // namespace corvane::platform
