// --list: the system's serial devices and what to set for each.
#include <string>
#include <vector>

#include "tools/scale-probe/device_report.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/probe_port.h"

namespace corvane::tools::scale_probe {

int RunList(const ProbeOptions& options, Output& out) {
  const std::vector<ListedDevice> devices = ListDevices();
  if (options.json) {
    for (const ListedDevice& listed : devices) {
      out.Line(DeviceJson(listed));
    }
  } else {
    for (const std::string& line : ListLines(devices)) {
      out.Line(line);
    }
  }
  return devices.empty() ? 1 : 0;
}

}  // namespace corvane::tools::scale_probe
