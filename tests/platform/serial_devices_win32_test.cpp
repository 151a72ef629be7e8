// Listing COM ports from a registry key laid out as the system's
// HARDWARE\DEVICEMAP\SERIALCOMM is: one value per port, the system's device
// name holding the COM name. The test makes its own key, so it means the
// same under Wine, whose SERIALCOMM holds what its mount manager found.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace corvane::platform {
namespace {

// Gives each registry test a key under HKEY_LOCAL_MACHINE, which Text fills with values and
// ListSerialDevices finds by the path put in SerialDeviceSources. SetUp makes the key and TearDown
// closes and deletes it, sharing key_ and handle_. Where the key cannot be made, the tests are
// skipped rather than failed. The last test uses no key and compares what DeviceIdentity returns
// for several spellings.
class SerialCommKey : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's keys.
    key_ = "Software\\CorvaneTest\\SERIALCOMM-" +
           std::to_string(::GetCurrentProcessId());
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &handle_,
                          nullptr) != ERROR_SUCCESS) {
      GTEST_SKIP() << "HKEY_LOCAL_MACHINE\\" << key_
                   << " cannot be made by this user";
    }
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped the test; a null handle then means there is no key to
    // remove.
    if (handle_ != nullptr) {
      ::RegCloseKey(handle_);
      ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
    }
  }

  void Text(const char* name, const char* text) {
    // The size of a REG_SZ value counts the closing null, so "COM1" is stored as 5 bytes.
    ASSERT_EQ(::RegSetValueExA(handle_, name, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(strlen(text) + 1)),
              ERROR_SUCCESS);
  }

  std::string key_;
  HKEY handle_ = nullptr;
};

TEST_F(SerialCommKey, EachComPortWithItsDeviceNameInOrder) {
  Text("\\Device\\VCP0", "COM12");
  Text("\\Device\\Serial0", "COM1");
  Text("\\Device\\USBSER000", "COM3");
  // Neither an empty text nor a number names a port, so this value and the next must give no row.
  Text("\\Device\\Nothing", "");
  const DWORD number = 7;
  ASSERT_EQ(
      ::RegSetValueExA(handle_, "\\Device\\NotText", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&number), sizeof number),
      ERROR_SUCCESS);
  SerialDeviceSources sources;
  sources.registryKey = key_;
  const std::vector<SerialDevice> devices = ListSerialDevices(sources);
  std::vector<std::string> rows;
  for (const SerialDevice& device : devices) {
    rows.push_back(device.name + " " + device.path + " " + device.driver);
    EXPECT_TRUE(device.stableNames.empty());
    EXPECT_FALSE(device.usb);
  }
  // COM12 was written first but comes last: the order is by number, where text order would put it
  // before COM3.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"COM1 \\\\.\\COM1 \\Device\\Serial0",
                                      "COM3 \\\\.\\COM3 \\Device\\USBSER000",
                                      "COM12 \\\\.\\COM12 \\Device\\VCP0"}));
}

TEST_F(SerialCommKey, AKeyThatIsNotThereListsNothing) {
  SerialDeviceSources sources;
  // SetUp makes key_ but nothing below it, so this path leads to no key.
  sources.registryKey = key_ + "\\none";
  EXPECT_TRUE(ListSerialDevices(sources).empty());
}

TEST(SerialDeviceIdentity, EverySpellingOfAComPortIsOnePort) {
  EXPECT_EQ(DeviceIdentity("\\\\.\\COM3"), "COM3");
  EXPECT_EQ(DeviceIdentity("com3"), "COM3");
  EXPECT_NE(DeviceIdentity("COM3"), DeviceIdentity("COM13"));
}

}  // namespace
}  // namespace corvane::platform
