// What a scan covers: the port numbers of its range and, when no range was
// given, every other serial device the system lists, each once. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scale-probe/device_report.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

struct ScanPlan {
  // The port numbers in order, then the listed devices that none of them
  // reaches, in the list's order.
  std::vector<ProbeTarget> targets;
  // "ports 1-32", "ports 1-32 and 2 other serial devices".
  std::string scanned;
};

// `devices` matter only when `withDevices`. A device that a number of the
// range reaches is covered by that number; one that a number outside the
// range reaches is scanned by that number, any other by its address.
ScanPlan PlanScan(std::int32_t firstPort, std::int32_t lastPort,
                  bool withDevices, const std::vector<ListedDevice>& devices);

}  // namespace corvane::tools::scale_probe
