// The modem control lines and the flow control a serial port is to have
// while the driver holds it: DTR and RTS on or off, and RTS/CTS or
// XON/XOFF handshaking. A plain value, the same on every platform;
// SerialPort::ConfigureLine puts it on a port with the line settings, and
// Close puts back what the port had. "Unchanged" leaves a setting exactly
// as the port has it, and asks the port nothing about it.
#pragma once

#include <optional>

namespace corvane::platform {

enum class LineControl { kUnchanged, kOn, kOff };
enum class FlowControl { kUnchanged, kNone, kRtsCts, kXonXoff };

struct ControlLines {
  LineControl dtr = LineControl::kUnchanged;
  LineControl rts = LineControl::kUnchanged;
  // With RTS/CTS handshaking the port drives RTS itself, so `rts` is then
  // not applied.
  FlowControl flow = FlowControl::kUnchanged;
  // Every byte the line carries is data (a binary protocol), so with the
  // flow control "Unchanged" a software flow control the port has is
  // turned off: it would take the DC1 and DC3 bytes of a frame for itself.
  // Hardware handshaking stays as the port has it.
  bool everyByteIsData = false;

  friend bool operator==(const ControlLines& a, const ControlLines& b) {
    return a.dtr == b.dtr && a.rts == b.rts && a.flow == b.flow &&
           a.everyByteIsData == b.everyByteIsData;
  }
  friend bool operator!=(const ControlLines& a, const ControlLines& b) {
    return !(a == b);
  }
};

// Which of the requested control settings the port did not take: a
// pseudo-terminal, and many USB adapters, have no modem lines at all.
struct RefusedControls {
  bool dtr = false;
  bool rts = false;
  bool flow = false;

  bool Any() const noexcept { return dtr || rts || flow; }
};

// What a port reports of its control lines now: each line on or off, or
// nullopt where the port cannot say (a pseudo-terminal has no modem lines);
// the flow control, or nullopt for a mix that is none of the three.
struct ReportedControls {
  std::optional<bool> dtr;
  std::optional<bool> rts;
  std::optional<FlowControl> flow;
};

}  // namespace corvane::platform
