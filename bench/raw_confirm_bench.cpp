// The same confirmed weighing as bench-get-weight, done by the least a
// program can do, to set the component's time and CPU beside: on a serial
// port (POSIX), open the port's device, set it raw at the dialect's line
// (8N1) with tcgetattr and tcsetattr, drop its input with tcflush; over
// TCP, connect a socket to the address. Then read with poll (select on
// Windows) and read whatever has arrived, confirm as bench/raw_weighing.h
// says, and close. No lock, no settings put back, no grammar, no name
// looked up: nothing a driver must do beyond that.
//   tools/with-scales.sh 3:sim:--protocol:ST,GS:--keep-streaming --
//       bench-raw-confirm --port 3 --dialect ST,GS
//   tools/with-scales.sh tcp1:sim:--protocol:SICS --
//       bench-raw-confirm --address @tcp1@ --dialect SICS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/confirm_bench.h"
#include "bench/process_cpu.h"
#include "bench/raw_lines.h"
#include "bench/raw_weighing.h"

namespace {

using corvane::bench::BenchArguments;
using corvane::bench::BenchDialect;
using Clock = std::chrono::steady_clock;

int Usage() {
  std::fprintf(
      stderr,
      "usage: bench-raw-confirm [--port N | --address HOST:PORT] [--runs N]\n"
      "                         [--dialect NAME] [--first-call N] [--times "
      "FILE]\n"
      "Weighs like bench-get-weight with a raw reader, on $CORVANE_PORTS_DIR/"
      "comN\n(default port 3) or over TCP at HOST:PORT, 100 runs (default), "
      "dialect Corvane\n(default), and prints the same report.\n");
  return 2;
}

// The frame as text, control bytes as \xHH.
std::string Shown(const std::string& frame) {
  std::string shown;
  for (const char c : frame) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

// Where the weighings are made, and how each opens its line.
struct RawTarget {
  std::string name;  // for the report
  const char* what;  // the reader, for the report
  std::unique_ptr<corvane::bench::RawLine> (*open)(const RawTarget&,
                                                   const BenchDialect&,
                                                   std::string*);
};

std::unique_ptr<corvane::bench::RawLine> OpenPort(const RawTarget& target,
                                                  const BenchDialect& dialect,
                                                  std::string* error) {
  return corvane::bench::OpenRawPort(target.name, dialect, error);
}

std::unique_ptr<corvane::bench::RawLine> OpenConnection(
    const RawTarget& target, const BenchDialect& /*dialect*/,
    std::string* error) {
  return corvane::bench::ConnectRaw(target.name, error);
}

std::optional<RawTarget> TargetOf(const BenchArguments& arguments) {
  if (!arguments.address.empty()) {
    return RawTarget{arguments.address, "Raw socket reader", OpenConnection};
  }
  const char* dir = std::getenv("CORVANE_PORTS_DIR");
  if (dir == nullptr || *dir == '\0') {
    std::fprintf(stderr, "bench-raw-confirm: CORVANE_PORTS_DIR is not set\n");
    return std::nullopt;
  }
  return RawTarget{std::string(dir) + "/com" + std::to_string(arguments.port),
                   "Raw termios reader", OpenPort};
}

// One weighing: the confirmed frame, or nullopt; *error says why a line
// did not open.
std::optional<std::string> Weigh(const RawTarget& target,
                                 const BenchDialect& dialect,
                                 std::string* error) {
  const std::unique_ptr<corvane::bench::RawLine> line =
      target.open(target, dialect, error);
  if (line == nullptr) {
    return std::nullopt;
  }
  return corvane::bench::RawWeigh(*line, dialect);
}

int Run(const BenchArguments& arguments) {
  const std::optional<RawTarget> target = TargetOf(arguments);
  if (!target) {
    return 2;
  }
  const BenchDialect& dialect = *arguments.dialect;
  const int runs = arguments.runs;
  std::vector<double> millis;
  millis.reserve(static_cast<std::size_t>(runs));
  int failed = 0;
  std::string last;
  std::string error;
  // One weighing first, neither timed nor counted, as bench-get-weight
  // does.
  static_cast<void>(Weigh(*target, dialect, &error));
  const double cpuBefore = corvane::bench::ProcessCpuMs();
  for (int run = 0; run < runs; ++run) {
    corvane::bench::PauseBeforeCall(dialect, arguments.firstCall + run);
    const auto start = Clock::now();
    const std::optional<std::string> frame = Weigh(*target, dialect, &error);
    const auto stop = Clock::now();
    millis.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    if (frame) {
      last = *frame;
    } else {
      ++failed;
    }
  }
  const double cpuAfter = corvane::bench::ProcessCpuMs();
  const double cpuPerCall =
      cpuBefore < 0.0 || cpuAfter < 0.0 ? -1.0 : (cpuAfter - cpuBefore) / runs;
  if (!error.empty()) {
    std::fprintf(stderr, "bench-raw-confirm: %s\n", error.c_str());
  }
  std::printf("%s, last frame \"%s\"\n", target->name.c_str(),
              Shown(last).c_str());
  corvane::bench::PrintReport(target->what, dialect, millis, failed,
                              cpuPerCall);
  if (!arguments.timesPath.empty() &&
      !corvane::bench::AppendTimes(arguments.timesPath, millis)) {
    std::fprintf(stderr, "bench-raw-confirm: cannot write %s\n",
                 arguments.timesPath.c_str());
    return 2;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<BenchArguments> arguments =
      corvane::bench::ParseBenchArguments(argc, argv);
  if (!arguments) {
    return Usage();
  }
  return Run(*arguments);
}
