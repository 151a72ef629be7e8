// scale-probe's ways of looking at the scale. Each returns the exit
// status: 0 when a scale was found or read, 1 when none was. A request to
// stop (tools/common/stop_signals.h) ends a watch with its summary, and stops a
// scan, an identification or a weighing with StoppedStatus; each closes
// its port first, which puts back the line settings it found.
#pragma once

#include "tools/scale-probe/output.h"
#include "tools/scale-probe/probe_options.h"

namespace corvane::tools::scale_probe {

// The exit status of a scan, identification or weighing stopped by `signal`:
// 128 and the signal's number, as a shell reports a program the signal ended.
constexpr int StoppedStatus(int signal) { return 128 + signal; }

int RunList(const ProbeOptions& options, Output& out);
int RunScan(const ProbeOptions& options, Output& out);
int RunWatch(const ProbeOptions& options, Output& out);
int RunWeigh(const ProbeOptions& options, Output& out);
// --identify PORT, and --scan --identify on each port of the range.
int RunIdentify(const ProbeOptions& options, Output& out);
int RunScanIdentify(const ProbeOptions& options, Output& out);

}  // namespace corvane::tools::scale_probe
