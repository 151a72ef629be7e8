// scale-probe's ways of looking at the scale. Each returns the exit
// status: 0 when a scale was found or read, 1 when none was.
#pragma once

#include "tools/scale-probe/output.h"
#include "tools/scale-probe/probe_options.h"

namespace corvane::tools::scale_probe {

int RunScan(const ProbeOptions& options, Output& out);
int RunWatch(const ProbeOptions& options, Output& out);
int RunWeigh(const ProbeOptions& options, Output& out);
// --identify PORT, and --scan --identify on each port of the range.
int RunIdentify(const ProbeOptions& options, Output& out);
int RunScanIdentify(const ProbeOptions& options, Output& out);

}  // namespace corvane::tools::scale_probe
