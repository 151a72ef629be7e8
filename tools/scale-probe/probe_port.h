// Opening what a ProbeTarget names as the driver opens it, and the port
// numbers that reach the system's devices. The driver opens ports by
// number; a device given by its path opens through the port number that
// reaches it (its default number, or a link in the ports folder), the one
// place to change once the driver opens paths itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/line_settings.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/device_report.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

// The port numbers looked through for one that reaches a device.
inline constexpr std::int32_t kMostPortNumbers = 256;

// The lowest port number whose device is the one at `devicePath`, or
// nullopt.
std::optional<std::int32_t> PortNumberOpening(const std::string& devicePath);

// The system's serial devices, each with the port number that opens it.
std::vector<ListedDevice> ListDevices();

struct TargetOpening {
  std::string devicePath;  // the device the driver opens for the target
  // The driver's own text for a failed open; empty when it opened.
  std::string failureText;
  bool noSuchDevice = false;  // the failure: nothing is there
  bool settingsRefused = false;
  // The port number the target opens as.
  std::int32_t port = 0;
};

// Opens `target` into `serial` at `line` as a weighing does (the
// exclusive open, for writing too when `access` says so). Returns whether
// it opened; `opening` says what was opened or why not.
bool OpenTarget(corvane::platform::SerialPort& serial,
                const ProbeTarget& target,
                const corvane::platform::LineSettings& line,
                corvane::platform::PortAccess access, TargetOpening& opening);

}  // namespace corvane::tools::scale_probe
