// The port numbers that reach the system's devices: a device that one
// opens is set by that Port, and scanned once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace corvane::tools::scale_probe
