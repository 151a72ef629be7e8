#include "tools/scale-probe/probe_port.h"

#include "driver/weighing.h"
#include "driver/weighing_outcome.h"
#include "platform/serial_devices.h"

namespace corvane::tools::scale_probe {

std::optional<std::int32_t> PortNumberOpening(const std::string& devicePath) {
  const std::string identity = corvane::platform::DeviceIdentity(devicePath);
  if (identity.empty()) {
    return std::nullopt;
  }
  // The default number first: it is the one a technician expects.
  const std::size_t separator = devicePath.find_last_of("/\\");
  const std::string name = separator == std::string::npos
                               ? devicePath
                               : devicePath.substr(separator + 1);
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
    const std::optional<std::int32_t> port = PortNumberOpening(device.path);
    listed.push_back(ListedDevice{std::move(device), port});
  }
  return listed;
}

bool OpenTarget(corvane::platform::SerialPort& serial,
                const ProbeTarget& target,
                const corvane::platform::LineSettings& line,
                corvane::platform::PortAccess access, TargetOpening& opening) {
  opening = TargetOpening{};
  std::int32_t port = target.port;
  if (!target.ByNumber()) {
    const std::string& path = target.address.path;
    opening.devicePath = path;
    if (corvane::platform::DeviceIdentity(path).empty()) {
      opening.failureText = TargetName(target) + ": no such device";
      opening.noSuchDevice = true;
      return false;
    }
    const std::optional<std::int32_t> number = PortNumberOpening(path);
    if (!number) {
      opening.failureText =
          TargetName(target) +
          ": no port number reaches this device, and this driver opens "
          "ports by number: link it as comN in the ports folder "
          "(CORVANE_PORTS_DIR; README, \"Serial ports\")";
      return false;
    }
    port = *number;
  }
  opening.port = port;
  corvane::driver::WeighingEvidence evidence;
  const bool opened =
      corvane::driver::OpenScalePort(serial, port, line, access, evidence);
  if (target.ByNumber()) {
    opening.devicePath = evidence.devicePath;
  }
  opening.settingsRefused = evidence.settingsRefused;
  if (!opened) {
    opening.failureText = corvane::driver::ClassifyWeighing(evidence).text;
    opening.noSuchDevice = evidence.openFailure->kind ==
                           corvane::platform::OpenFailureKind::kNoDevice;
  }
  return opened;
}

}  // namespace corvane::tools::scale_probe
