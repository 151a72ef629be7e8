// What --list says about each serial device the system has: its USB
// identity, the names that stay, and the Port or Address to give the
// driver for it. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_devices.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

struct ListedDevice {
  corvane::platform::SerialDevice device;
  // The lowest port number that opens this device (its default number, or
  // a link in the ports folder that leads to it); nullopt when none does.
  std::optional<std::int32_t> port;
};

// What to give the driver for the device: the Port where a number opens
// it, else the Address, its stable name preferred since that survives
// replugging.
ProbeTarget DeviceTarget(const ListedDevice& listed);

// One line about the device.
std::string DeviceLine(const ListedDevice& listed);

// The device as one JSON object (README: "--json").
std::string DeviceJson(const ListedDevice& listed);

// Everything --list prints: a heading, a line per device, and a closing
// line when there is none.
std::vector<std::string> ListLines(const std::vector<ListedDevice>& devices);

}  // namespace corvane::tools::scale_probe
