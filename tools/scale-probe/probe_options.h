// The scale-probe command line, parsed without I/O:
//   scale-probe --list [--json]
//   scale-probe --scan [FIRST-LAST] [--json]
//   scale-probe --watch PORT [--seconds S] [LINE]
//   scale-probe --weigh PORT [--timeout MS] [--password DIGITS] [LINE]
// where LINE is any of --protocol NAME, --speed BAUD, --data-bits 7|8,
// --parity None|Even|Odd, --stop-bits 1|2.
//   scale-probe --identify PORT [--poll] [--json]
//   scale-probe --scan [FIRST-LAST] --identify [--poll] [--json]
//   scale-probe --help
//   scale-probe --version
// PORT is a port number, or an address as the Address parameter takes it:
// a device path (/dev/ttyUSB0, /dev/serial/by-id/..., COM12) or HOST:PORT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/parameter_table.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

enum class Mode { kHelp, kVersion, kList, kScan, kWatch, kWeigh, kIdentify };

struct ProbeOptions {
  Mode mode = Mode::kHelp;
  // --scan: the port numbers to try, both included; without a range given,
  // also the system's other serial devices (--list).
  std::int32_t firstPort = 1;
  std::int32_t lastPort = 32;
  bool rangeGiven = false;
  // --list, --scan and --identify: one JSON object per line instead of
  // text.
  bool json = false;
  // --scan --identify: identify the scale on each port of the range.
  bool identify = false;
  // --identify: write the polled dialects' requests once listening found
  // nothing.
  bool poll = false;
  // --watch, --weigh and --identify: the port.
  ProbeTarget target;
  // --watch: how long to watch; nullopt: until interrupted.
  std::optional<double> seconds;
  // --watch and --weigh: the dialect and the line, and for --weigh the
  // timeout of the whole weighing and the protocol password, as the driver's
  // parameters of the same names set them (the port is the target's, and
  // the other settings keep their defaults).
  corvane::driver::DriverSettings settings;
};

struct ProbeCommandLine {
  ProbeOptions options;
  std::string error;  // empty when the command line is usable

  bool ok() const { return error.empty(); }
};

// The most ports one scan tries.
inline constexpr std::int32_t kMostScannedPorts = 256;

// `arguments` are the command-line words after the program name.
ProbeCommandLine ParseProbeCommandLine(
    const std::vector<std::string>& arguments);

// The text --help prints.
std::string ProbeUsageText();

}  // namespace corvane::tools::scale_probe
