/*
 * Builds the targets of a scan and the phrase that names them. Numbers come first, then the
 * devices the range does not reach, as DeviceTarget addresses them. A first port above the last
 * yields no numbers.
 */
#include "tools/scale-probe/scan_plan.h"

#include "tools/scale-probe/port_report.h"

namespace corvane::tools::scale_probe {

ScanPlan PlanScan(std::int32_t firstPort, std::int32_t lastPort,
                  bool withDevices, const std::vector<ListedDevice>& devices) {
  ScanPlan plan;
  // 64 bits, so a range ending at the largest port number ends.
  for (std::int64_t number = firstPort; number <= lastPort; ++number) {
    plan.targets.push_back(
        ProbeTarget::Port(static_cast<std::int32_t>(number)));
  }
  std::size_t others = 0;
  if (withDevices) {
    for (const ListedDevice& listed : devices) {
      // For ports 1-32, a device on port 5 is skipped; one on port 40 or without a number is
      // added.
      if (listed.port && *listed.port >= firstPort &&
          *listed.port <= lastPort) {
        continue;
      }
      plan.targets.push_back(DeviceTarget(listed));
      ++others;
    }
  }
  plan.scanned = PortRangeText(firstPort, lastPort);
  if (others > 0) {
    plan.scanned +=
        " and " + std::to_string(others) +
        (others == 1 ? " other serial device" : " other serial devices");
  }
  return plan;
}

}  // namespace corvane::tools::scale_probe
