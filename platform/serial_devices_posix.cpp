#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

namespace corvane::platform {
namespace {

// Entry names of `folder`, without "." and ".."; none when it cannot be
// read.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()),
                                                &::closedir);
  if (!dir) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  return names;
}

// The path with every link resolved, or empty when it leads nowhere.
std::string Resolved(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> real(
      ::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// A sysfs attribute: the file's first line, or empty.
std::string Attribute(const std::string& folder, const char* name) {
  std::ifstream file(folder + "/" + name);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string()
                                                  : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsCharacterDevice(const std::string& path) {
  struct stat entry {};
  return ::stat(path.c_str(), &entry) == 0 && S_ISCHR(entry.st_mode);
}

// The USB device above a tty's device in sysfs: the first folder up the
// tree that has idVendor and idProduct. A usb-serial adapter's tty hangs
// off its port (ttyUSB0), that off the interface (1-2:1.0), that off the
// device (1-2); a CDC ACM tty off the interface.
std::optional<UsbIdentity> UsbAbove(const std::string& sysFolder,
                                    const std::string& ttyFolder) {
  const std::string devices = Resolved(sysFolder + "/devices");
  std::string folder = Resolved(ttyFolder + "/device");
  // A USB tree is a handful of levels deep; the bound keeps a looped fake
  // tree from walking for ever.
  for (int level = 0; level < 8 && !folder.empty() && !devices.empty() &&
                      folder.rfind(devices + "/", 0) == 0;
       ++level) {
    const std::string vendor = Attribute(folder, "idVendor");
    const std::string product = Attribute(folder, "idProduct");
    if (!vendor.empty() && !product.empty()) {
      return UsbIdentity{vendor, product, Attribute(folder, "manufacturer"),
                         Attribute(folder, "product"),
                         Attribute(folder, "serial")};
    }
    folder = Parent(folder);
  }
  return std::nullopt;
}

// The driver of the tty's device. Since Linux 6.5 the serial core puts a
// port and a controller device of its own (bus serial-base) between the
// tty and the hardware; the driver named is the hardware's, above them.
std::string DriverOf(const std::string& ttyFolder) {
  std::string folder = Resolved(ttyFolder + "/device");
  for (int level = 0; level < 4 && !folder.empty(); ++level) {
    const std::string driver = Resolved(folder + "/driver");
    if (!driver.empty() &&
        driver.find("/bus/serial-base/") == std::string::npos) {
      return BaseName(driver);
    }
    folder = Parent(folder);
  }
  return {};
}

// Whether sysfs says that no UART stands behind a ttyS name: the kernel
// makes ttyS0 to ttyS31 whether or not there is a port, with type 0
// ("unknown") for those it did not find.
bool NoUartBehind(const std::string& ttyFolder) {
  return Attribute(ttyFolder, "type") == "0";
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(
    const SerialDeviceSources& sources) {
  const std::string byIdFolder = sources.devFolder + "/serial/by-id";
  std::vector<std::pair<std::string, std::string>> byId;  // link, target
  for (const std::string& link : EntriesOf(byIdFolder)) {
    std::string path = byIdFolder;
    path += "/" + link;
    if (std::string target = Resolved(path); !target.empty()) {
      byId.emplace_back(path, std::move(target));
    }
  }

  std::vector<SerialDevice> devices;
  for (const std::string& name : EntriesOf(sources.devFolder)) {
    const std::string path = sources.devFolder + "/" + name;
    // A FIFO or a dangling link under a serial name is nothing to open.
    if (!IsSerialDeviceName(name) || !IsCharacterDevice(path)) {
      continue;
    }
    const std::string ttyFolder = sources.sysFolder + "/class/tty/" + name;
    if (name.rfind("ttyS", 0) == 0 && NoUartBehind(ttyFolder)) {
      continue;
    }
    SerialDevice device;
    device.name = name;
    device.path = path;
    const std::string target = Resolved(path);
    for (const auto& [link, linked] : byId) {
      if (linked == target) {
        device.stableNames.push_back(link);
      }
    }
    std::sort(device.stableNames.begin(), device.stableNames.end());
    device.driver = DriverOf(ttyFolder);
    device.usb = UsbAbove(sources.sysFolder, ttyFolder);
    devices.push_back(std::move(device));
  }
  std::sort(devices.begin(), devices.end(), SerialDeviceOrder);
  return devices;
}

std::string DeviceIdentity(const std::string& path) {
  struct stat entry {};
  if (::stat(path.c_str(), &entry) != 0) {
    return {};
  }
  if (S_ISCHR(entry.st_mode)) {
    return "device " +
           std::to_string(static_cast<unsigned long long>(entry.st_rdev));
  }
  return Resolved(path);
}

}  // namespace corvane::platform
