// Where scale-probe looks for the scale: a port number, as
// SetParameter("Port", N) chooses it, or an address, as
// SetParameter("Address", ...) does: a device by its path (a USB adapter,
// /dev/serial/by-id/..., COM12) or a host and TCP port. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/scale_address.h"

namespace corvane::tools::scale_probe {

class JsonObject;

struct ProbeTarget {
  // The port number; 0 when the address says where the scale is.
  std::int32_t port = 0;
  corvane::driver::ScaleAddress address;

  static ProbeTarget Port(std::int32_t number);
  static ProbeTarget DeviceAt(std::string path);
  bool ByNumber() const { return port != 0; }
  bool Tcp() const {
    return address.kind == corvane::driver::AddressKind::kTcp;
  }

  friend bool operator==(const ProbeTarget& a, const ProbeTarget& b) {
    return a.port == b.port && a.address == b.address;
  }
};

// A port number from 1, else a device path or HOST:PORT as the Address
// parameter takes them; nullopt for anything else.
std::optional<ProbeTarget> ParseTarget(std::string_view text);

// "port 3", "/dev/ttyUSB0" or "192.168.1.50:4001", printable, for a
// sentence.
std::string TargetName(const ProbeTarget& target);

// The start of a line about the target, with the device the driver opens
// for it where that is another name: "Port 3 (/dev/ttyS2)",
// "/dev/serial/by-id/usb-... (/dev/ttyUSB0)", "192.168.1.50:4001".
std::string TargetHeading(const ProbeTarget& target,
                          const std::string& devicePath);

// The same for the middle of a sentence: "port 3 (/dev/ttyS2)".
std::string TargetInSentence(const ProbeTarget& target,
                             const std::string& devicePath);

// The parameter that chooses the target, as the Set: lines name it:
// `Port 3`, `Address "/dev/ttyUSB0"`.
std::string TargetParameter(const ProbeTarget& target);

// `SetParameter("Port", 3)`, `SetParameter("Address", "/dev/ttyUSB0")`.
std::string TargetSetCall(const ProbeTarget& target);

// The target as a word of a scale-probe command line, quoted for a shell
// when it holds anything but letters, digits and -_./:[]
std::string TargetArgument(const ProbeTarget& target);

// Adds the fields that say where a JSON object's port is: "port" (the
// number, or null), "address" (the path or HOST:PORT, or null) and
// "device" (the device opened for it, or null where none is known).
void AddTargetFields(JsonObject& object, const ProbeTarget& target,
                     const std::string& devicePath);

}  // namespace corvane::tools::scale_probe
