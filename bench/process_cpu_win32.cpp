/*
 * Reports the CPU time as not measured, by a negative figure.
 */
#include "bench/process_cpu.h"

namespace corvane::bench {

double ProcessCpuMs() { return -1.0; }

}  // namespace corvane::bench
