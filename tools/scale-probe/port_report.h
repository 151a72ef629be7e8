// What a listen on one port found, and the lines scale-probe writes about
// it: one per port in a scan, and the scan's conclusion. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "tools/scale-probe/line_summary.h"

namespace corvane::tools::scale_probe {

struct PortListen {
  std::int32_t port = 0;
  std::string path;  // the device the driver opens for the port
  // The driver's own text for the failed open; absent when the port opened.
  std::optional<std::string> openFailure;
  bool settingsRefused = false;
  LineSummary summary;
  double seconds = 0.0;  // how long the listen lasted
  bool gone = false;     // the device went away during the listen
  std::optional<corvane::platform::LineErrorCounts> lineErrors;
};

// "3 framing, 1 break": the non-zero counts, or empty when there are none.
std::string LineErrorsText(const corvane::platform::LineErrorCounts& errors);

// "port 3" or "ports 1-32".
std::string PortRangeText(std::int32_t firstPort, std::int32_t lastPort);

// One line about the port: why it did not open, or what it sent.
std::string PortLine(const PortListen& listen);

// The port a scan recommends: the first that sent non-zero readings, else
// the first that sent frames at all; nullopt when none did.
std::optional<std::int32_t> ScalePort(const std::vector<PortListen>& ports);

// The scan's last line: the port to set, or plainly that there is none.
std::string ScanConclusion(const std::vector<PortListen>& ports,
                           std::int32_t firstPort, std::int32_t lastPort);

}  // namespace corvane::tools::scale_probe
