// The figures scale-probe's timings are held to, from the probe's own
// tables, for bench/probe-time.sh:
//   bench-probe-targets --identify SPEED PROTOCOL
//     the most --identify should take to name a scale at SPEED 8N1 in
//     PROTOCOL: twice the wire time of two of its longest frames, plus the
//     first listening window of each setting tried before (each of which a
//     wrong setting's bytes may end sooner), as "TARGET FRAMES EARLIER
//     COUNT" in seconds and the number of earlier settings;
//   bench-probe-targets --scan-window
//     how long a scan listens on each port.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/dialect.h"
#include "driver/identification.h"
#include "platform/line_settings.h"
#include "tools/scale-probe/port_report.h"

namespace {

namespace probe = corvane::tools::scale_probe;

int Identify(const char* speed, const char* protocol) {
  const corvane::driver::Dialect* dialect =
      corvane::driver::FindDialect(protocol);
  corvane::platform::LineSettings line;
  line.baudRate = static_cast<std::uint32_t>(std::strtoul(speed, nullptr, 10));
  if (dialect == nullptr || !corvane::platform::IsSupported(line)) {
    std::fprintf(stderr,
                 "bench-probe-targets: no setting %s 8N1 or dialect %s\n",
                 speed, protocol);
    return 2;
  }
  const double frames = 2.0 * 2.0 * static_cast<double>(dialect->longestFrame) /
                        corvane::platform::BytesPerSecond(line);
  double earlier = 0.0;
  int count = 0;
  for (const corvane::platform::LineSettings& tried :
       corvane::driver::IdentifySettings()) {
    if (tried == line) {
      std::printf("%.3f %.3f %.3f %d\n", frames + earlier, frames, earlier,
                  count);
      return 0;
    }
    earlier += corvane::driver::ListenSeconds(tried);
    ++count;
  }
  std::fprintf(stderr, "bench-probe-targets: %s 8N1 is not tried\n", speed);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--identify" && argc == 4) {
    return Identify(argv[2], argv[3]);
  }
  if (mode == "--scan-window" && argc == 2) {
    std::printf("%.3f\n", probe::kScanListenSeconds);
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench-probe-targets --identify SPEED PROTOCOL | "
               "--scan-window\n");
  return 2;
}
