/*
 * Ties a device path to the port number that opens it by comparing device identities instead of
 * path strings, so two names of one device count as equal. ListDevices asks PortNumberOpening
 * about each device the system lists. Neither keeps anything between calls.
 */
#include "tools/scale-probe/probe_port.h"

#include "platform/serial_devices.h"
#include "platform/serial_port.h"

namespace corvane::tools::scale_probe {

std::optional<std::int32_t> PortNumberOpening(const std::string& devicePath) {
  const std::string identity = corvane::platform::DeviceIdentity(devicePath);
  // Two empty identities would compare equal below, so a path without one must leave here or it
  // could match an unrelated number.
  if (identity.empty()) {
    return std::nullopt;
  }
  // The default number first: it is the one a technician expects.
  const std::size_t separator = devicePath.find_last_of("/\\");
  const std::string name = separator == std::string::npos
                               ? devicePath
                               : devicePath.substr(separator + 1);
  // The number suggested by the name counts only if the path it opens has the same identity.
  if (const std::optional<std::int32_t> number =
          corvane::platform::DefaultPortNumber(name);
      number && corvane::platform::DeviceIdentity(
                    corvane::platform::SerialPortPath(*number)) == identity) {
    return number;
  }
  for (std::int32_t number = 1; number <= kMostPortNumbers; ++number) {
    if (corvane::platform::DeviceIdentity(
            corvane::platform::SerialPortPath(number)) == identity) {
      return number;
    }
  }
  return std::nullopt;
}

std::vector<ListedDevice> ListDevices() {
  std::vector<ListedDevice> listed;
  for (corvane::platform::SerialDevice& device :
       corvane::platform::ListSerialDevices()) {
    // Looked up before the move below, which may empty device.path.
    const std::optional<std::int32_t> port = PortNumberOpening(device.path);
    listed.push_back(ListedDevice{std::move(device), port});
  }
  return listed;
}

}  // namespace corvane::tools::scale_probe
