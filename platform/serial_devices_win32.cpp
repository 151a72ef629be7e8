#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/serial_devices.h"
#include "platform/windows_wide_text.h"
#include "text/utf.h"

namespace corvane::platform {
namespace {

std::string Narrow(const wchar_t* text, std::size_t length) {
  return text::Utf16ToUtf8(
      std::u16string(reinterpret_cast<const char16_t*>(text), length));
}

// The device namespace prefix that opens a COM port of any number.
constexpr char kDevicePrefix[] = "\\\\.\\";

}  // namespace

std::vector<SerialDevice> ListSerialDevices(
    const SerialDeviceSources& sources) {
  std::vector<SerialDevice> devices;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      WindowsWideText(sources.registryKey).c_str(), 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return devices;
  }
  // Each value: the system's device name, and the COM name as its text.
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = sizeof name / sizeof name[0];
    wchar_t data[256];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const LONG status =
        ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                        reinterpret_cast<BYTE*>(data), &dataBytes);
    if (status == ERROR_NO_MORE_ITEMS) {
      break;
    }
    if (status != ERROR_SUCCESS || type != REG_SZ) {
      continue;
    }
    // The text need not end in a terminator.
    std::size_t length = dataBytes / sizeof(wchar_t);
    while (length > 0 && data[length - 1] == L'\0') {
      --length;
    }
    SerialDevice device;
    device.name = Narrow(data, length);
    if (device.name.empty()) {
      continue;
    }
    device.path = kDevicePrefix + device.name;
    device.driver = Narrow(name, nameLength);
    devices.push_back(std::move(device));
  }
  ::RegCloseKey(key);
  std::sort(devices.begin(), devices.end(), SerialDeviceOrder);
  return devices;
}

// COM3, com3 and \\.\COM3 are one port.
std::string DeviceIdentity(const std::string& path) {
  std::string name = path.rfind(kDevicePrefix, 0) == 0
                         ? path.substr(sizeof kDevicePrefix - 1)
                         : path;
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return name;
}

}  // namespace corvane::platform
