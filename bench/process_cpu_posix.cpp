/*
 * Sums the user and system time that getrusage reports for the whole process, all its threads
 * included; a failed call gives -1.
 */
#include <sys/resource.h>

#include "bench/process_cpu.h"

namespace corvane::bench {

double ProcessCpuMs() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    return -1.0;
  }
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 +
           static_cast<double>(time.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace corvane::bench
