// The line scale-probe listens on and, with --poll, writes to: the serial
// port a port number or a device path names, opened as the driver opens
// it, or a TCP connection to a scale on the network, which has no line
// settings or control lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/control_lines.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"
#include "platform/tcp_connection.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

struct TargetOpening {
  std::string devicePath;  // the device the driver opens for the target
  // The driver's own text for a failed open; empty when it opened.
  std::string failureText;
  bool noSuchDevice = false;  // the failure: nothing is there
  bool settingsRefused = false;
  corvane::platform::RefusedControls controlsRefused;
};

class ProbeLine {
 public:
  // Opens `target` as a weighing does: a serial port with the exclusive
  // claim (for writing too when `access` says so), `line` and `controls`;
  // a TCP address by connecting within the driver's connect limit. A line
  // that was open is closed first. Returns whether it opened; `opening`
  // says what was opened or why not.
  bool Open(const ProbeTarget& target,
            const corvane::platform::LineSettings& line,
            const corvane::platform::ControlLines& controls,
            corvane::platform::PortAccess access, TargetOpening& opening);
  bool IsOpen() const;
  bool Network() const { return network_; }

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const corvane::platform::Deadline& until);
  bool Write(const unsigned char* bytes, std::size_t size);
  // Drops what arrived and was not read: on a serial port, bytes decoded
  // at the settings before; a connection's are kept, as nothing decoded
  // them.
  void DiscardInput();
  bool Gone() const;
  // The counted line errors; nullopt for a connection, or a port that
  // does not count them.
  std::optional<corvane::platform::LineErrorCounts> LineErrors();
  void Close();

 private:
  bool network_ = false;
  corvane::platform::SerialPort serial_;
  corvane::platform::TcpConnection tcp_;
};

}  // namespace corvane::tools::scale_probe
