// What the code under test asks of the system, seen from inside the test
// program (POSIX): the program defines ioctl, tcsetattr, getaddrinfo_a and
// connect itself, and a definition in the executable comes before the C
// library's, for the driver linked into the test as for a libCorvane.so
// the test loads (the executable exports them). Each records the call
// while recording is on, then hands it to the C library - except that the
// modem-line requests can be answered here instead, as a port with modem
// lines would answer them, since a pseudo-terminal has none.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

namespace corvane::tests {

// One modem-line request: TIOCMGET, TIOCMBIS, TIOCMBIC or TIOCMSET, and the
// line bits given (for TIOCMGET, those answered).
struct ModemRequest {
  unsigned long request;
  int lines;

  friend bool operator==(const ModemRequest& a, const ModemRequest& b) {
    return a.request == b.request && a.lines == b.lines;
  }
  friend std::ostream& operator<<(std::ostream& out, const ModemRequest& r) {
    return out << "request 0x" << std::hex << r.request << " lines 0x"
               << r.lines << std::dec;
  }
};

// The flow-control flags of a terminal's settings as tcsetattr was given
// them.
struct FlowFlags {
  bool rtsCts;
  bool xon;
  bool xoff;

  friend bool operator==(const FlowFlags& a, const FlowFlags& b) {
    return a.rtsCts == b.rtsCts && a.xon == b.xon && a.xoff == b.xoff;
  }
  friend std::ostream& operator<<(std::ostream& out, const FlowFlags& f) {
    return out << (f.rtsCts ? "CRTSCTS " : "") << (f.xon ? "IXON " : "")
               << (f.xoff ? "IXOFF" : "");
  }
};

// Clears what was recorded and records from now on, on any thread.
void StartRecording();
void StopRecording();

std::vector<ModemRequest> ModemRequests();
std::vector<FlowFlags> FlowFlagsSet();
std::size_t NameLookups();  // getaddrinfo_a
std::size_t Connects();

// From now on the modem-line requests are answered here, on lines that
// start as `lines` (TIOCM_DTR, TIOCM_RTS, ...), instead of by the device.
void EmulateModemLines(int lines);
// Back to the device; returns the emulated lines as they ended.
int StopEmulatingModemLines();

}  // namespace corvane::tests
