// The CPU time this process has used, for the benchmarks' cost per
// weighing.
#pragma once

namespace corvane::bench {

// User and system time so far, in milliseconds; negative where it is not
// measured (Windows: under Wine much of a port's or a socket's work is
// done in the Wine server, which the process's times do not show).
double ProcessCpuMs();

}  // namespace corvane::bench
