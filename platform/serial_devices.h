// The serial devices the system has, as a technician looks for a scale's
// adapter: every serial port and USB serial adapter, with the names that
// stay across replugging and the adapter's USB identity. Listing reads the
// system's own records only; it opens no device.
//   POSIX (Linux): /dev/ttyS*, ttyUSB* and ttyACM*, their
//   /dev/serial/by-id links, and the USB device above each in sysfs
//   (idVendor, idProduct, manufacturer, product, serial).
//   Windows: the COM ports of the registry's HARDWARE\DEVICEMAP\SERIALCOMM,
//   each with the device name the system gives it (\Device\Serial0,
//   \Device\VCP0, ...).
// The folders and the registry key are parameters, so a test can list a
// tree of its own; the rules that name and order the devices are pure and
// live in serial_devices.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// The USB device a serial adapter is, as its descriptors name it. Empty
// texts where the device gives none.
struct UsbIdentity {
  std::string vendorId;   // "0403", four hex digits
  std::string productId;  // "6001"
  std::string manufacturer;
  std::string product;
  std::string serial;
};

struct SerialDevice {
  // "ttyUSB0", "ttyS0" (POSIX); "COM3" (Windows).
  std::string name;
  // What opens it: "/dev/ttyUSB0"; "\\.\COM3".
  std::string path;
  // Names that stay with the adapter when it is plugged in elsewhere or
  // others come and go: its /dev/serial/by-id links, sorted. Empty on
  // Windows, where the COM name itself stays.
  std::vector<std::string> stableNames;
  // The kernel driver ("ftdi_sio", "cdc_acm", "serial8250"), or the
  // system's device name on Windows ("\Device\VCP0"); empty when unknown.
  std::string driver;
  std::optional<UsbIdentity> usb;
};

// Where the listing looks. Each system reads its own fields.
struct SerialDeviceSources {
  // POSIX: the device folder and the sysfs root.
  std::string devFolder = "/dev";
  std::string sysFolder = "/sys";
  // Windows: the key under HKEY_LOCAL_MACHINE whose values map device
  // names to COM names.
  std::string registryKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
};

// The devices, sorted by SerialDeviceOrder. Names that no hardware stands
// behind are left out: a /dev/ttyS* whose sysfs entry says no UART was
// found there (the kernel makes ttyS0-31 whether or not a port exists).
std::vector<SerialDevice> ListSerialDevices(
    const SerialDeviceSources& sources = {});

// What stays the same whichever name reaches a device (a link, a by-id
// name, the device's own path): two paths name one device when their
// identities are equal. POSIX: empty when the path names nothing that
// exists. Windows: the COM name in capitals, without the \\.\ prefix.
std::string DeviceIdentity(const std::string& path);

// The pure rules, the same on every system.

// Whether a /dev entry named `name` is one of the serial devices listed:
// ttyS, ttyUSB or ttyACM and a number.
bool IsSerialDeviceName(std::string_view name);

// The port number that opens the device named `name` when nothing else
// says otherwise: ttyS<N> is port N+1 (POSIX), COM<N> port N (Windows);
// nullopt for any other name.
std::optional<std::int32_t> DefaultPortNumber(std::string_view name);

// Order: serial ports, then USB adapters (ttyUSB, then ttyACM), each by
// its number; COM ports by number. Names that are not numbered sort by
// their text after the numbered ones.
bool SerialDeviceOrder(const SerialDevice& a, const SerialDevice& b);

// The name to give the driver for a device opened by path: its first
// stable name where it has one (it survives replugging), else its path.
std::string PreferredDevicePath(const SerialDevice& device);

}  // namespace corvane::platform
