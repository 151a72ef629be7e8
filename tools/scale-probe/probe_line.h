// The line scale-probe listens on and, with --poll, writes to: the serial
// port a port number or a device path names, or a TCP connection to a
// scale on the network, which has no line settings or control lines,
// opened as a weighing opens it (driver/scale_connection.h). Its reads end
// on the tool's stop signals (tools/common/stop_signals.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "driver/scale_connection.h"
#include "platform/control_lines.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

struct TargetOpening {
  std::string devicePath;  // the device the open opened or tried
  // The driver's own text for a failed open; empty when it opened.
  std::string failureText;
  bool noSuchDevice = false;  // the failure: nothing is there
  bool settingsRefused = false;
  corvane::platform::RefusedControls controlsRefused;
};

class ProbeLine {
 public:
  ProbeLine();

  // Opens `target` as a weighing does: a serial port with the exclusive
  // claim (for writing too when `access` says so), `line` and `controls`,
  // every byte taken as data; a TCP address by connecting within the
  // driver's connect limit. A line that was open is closed first. Returns
  // whether it opened; `opening` says what was opened or why not.
  bool Open(const ProbeTarget& target,
            const corvane::platform::LineSettings& line,
            const corvane::platform::ControlLines& controls,
            corvane::platform::PortAccess access, TargetOpening& opening);
  bool IsOpen() const { return line_.IsOpen(); }
  bool Network() const { return line_.Network(); }

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const corvane::platform::Deadline& until) {
    return line_.Read(buffer, size, until);
  }
  bool Write(const unsigned char* bytes, std::size_t size);
  // Drops what arrived and was not read: on a serial port, bytes decoded
  // at the settings before; a connection's are kept, as nothing decoded
  // them.
  void DiscardInput() { line_.DiscardInput(); }
  bool Gone() const { return line_.Gone(); }
  // The counted line errors; nullopt for a connection, or a port that
  // does not count them.
  std::optional<corvane::platform::LineErrorCounts> LineErrors() {
    return line_.LineErrors();
  }
  void Close();

 private:
  corvane::driver::ScaleConnection line_;
};

}  // namespace corvane::tools::scale_probe
