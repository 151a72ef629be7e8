// Where a scale is when its port number does not say it: the text of the
// "Address" parameter. Empty means the port number; otherwise a device path
// (a serial device by its name, as USB adapters are known) or a host and
// TCP port (a networked indicator, or a serial device server in front of a
// scale). Reading the text only sorts it: nothing is looked up or opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::driver {

enum class AddressKind {
  kPortNumber,  // the Port parameter says which port
  kDevicePath,  // a serial device by its path
  kTcp,         // a raw TCP connection to a host and port
};

struct ScaleAddress {
  AddressKind kind = AddressKind::kPortNumber;
  // kDevicePath: the path as given ("/dev/ttyUSB0", "COM12", "\\.\COM12").
  std::string path;
  // kTcp: the host name or address literal, without the brackets of IPv6.
  std::string host;
  std::uint16_t tcpPort = 0;

  friend bool operator==(const ScaleAddress& a, const ScaleAddress& b) {
    return a.kind == b.kind && a.path == b.path && a.host == b.host &&
           a.tcpPort == b.tcpPort;
  }
};

// Sorts an Address text (UTF-8). Accepted:
// - "" : the port number;
// - an absolute POSIX path ("/dev/ttyUSB0", "/dev/serial/by-id/usb-...");
// - a Windows port name, "COM12" or "\\.\COM12" (any case);
// - "host:port", where host is a name of letters, digits, '-', '_' and '.',
//   an IPv4 address in plain dotted decimal (a host whose last part is a
//   number must be one: "192.168.1.050", octal to a resolver, is refused),
//   or an IPv6 address in brackets ("[fe80::1]:4001"), and port is 1 to
//   65535.
// Anything else, and any text holding a control character, is refused
// (nullopt).
std::optional<ScaleAddress> ParseScaleAddress(std::string_view text);

// The address as texts name it: the path, or "host:port" with an IPv6
// host in brackets; empty for a port number.
std::string AddressText(const ScaleAddress& address);

}  // namespace corvane::driver
