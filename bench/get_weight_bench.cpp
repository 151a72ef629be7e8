// The confirmed weighing's wall time through the loaded component, as a host
// calls GetWeight, against a simulated scale that keeps streaming across
// opens, on a serial port or over TCP (the Address), e.g.
//   tools/with-scales.sh 3:sim:--protocol:ST,GS:--keep-streaming --
//       bench-get-weight --port 3 --dialect ST,GS
//   tools/with-scales.sh tcp1:sim:--protocol:SICS --
//       bench-get-weight --address @tcp1@ --dialect SICS
// A weighing ends at the reading the next frame agrees with (one frame
// with a right checksum counts alone; a polled scale is asked again and its
// next reply must agree, unless the reply carries a checksum). Each call
// opens the port at another point of the stream (bench/confirm_bench.h),
// so a call first loses the rest of the frame in progress: the median is
// printed against the wire time of two frames (a polled dialect: of its
// exchanges) and against the floor, and with the CPU time per call
// (POSIX).
// bench/confirm-time.sh sets it beside a raw reader (bench-raw-confirm).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/confirm_bench.h"
#include "bench/process_cpu.h"
#include "testhost/component.h"
#include "testhost/library.h"
#include "testhost/variant.h"

namespace {

using corvane::bench::BenchDialect;

int Usage() {
  std::fprintf(
      stderr,
      "usage: bench-get-weight [--port N | --address HOST:PORT] [--runs N]\n"
      "                        [--dialect NAME] [--first-call N] [--times "
      "FILE]\n"
      "       bench-get-weight --scenario NAME | --name NAME | --list\n"
      "Times GetWeight through the component library beside this program "
      "against a\nsimulated scale on port N (default 3), or at HOST:PORT "
      "over TCP, that keeps\nstreaming, N runs (default 100) in dialect "
      "NAME (default "
      "Corvane;\n\"-\" may stand for a space), and prints the median "
      "against the wire time of\ntwo frames (a polled dialect: of its "
      "exchanges) and against the floor, the\nleast a weighing can take "
      "on the\nsimulated line. --first-call numbers the first call of the "
      "spread of open\npoints (for runs that continue one another); "
      "--times appends each call's\nmilliseconds to FILE. --scenario "
      "prints the simulated scale for NAME as\ntools/with-scales.sh takes "
      "it after PORT:, --name the dialect's own name,\n--list the "
      "dialects.\n");
  return 2;
}

bool Call(corvane::testhost::Component& component, const char16_t* method,
          corvane::testhost::ParameterList& parameters) {
  tVariant result = corvane::testhost::EmptyVariant();
  return component->CallAsFunc(component->FindMethod(method), &result,
                               parameters.data(), parameters.count());
}

bool SetText(corvane::testhost::Component& component, const char16_t* name,
             const std::string& value) {
  corvane::testhost::ParameterList parameters;
  parameters.Text(name).Text(std::u16string(value.begin(), value.end()));
  return Call(component, u"SetParameter", parameters);
}

int Run(const corvane::bench::BenchArguments& arguments) {
  const BenchDialect& dialect = *arguments.dialect;
  const int runs = arguments.runs;
  std::string error;
  const auto library = corvane::testhost::Library::Load(
      corvane::testhost::ComponentLibraryPath(), &error);
  if (!library) {
    std::fprintf(stderr, "bench-get-weight: %s\n", error.c_str());
    return 2;
  }
  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;
  corvane::testhost::Component component(*library, memory, connection);
  corvane::testhost::ParameterList setPort;
  setPort.Text(u"Port").Int(arguments.port);
  if (!Call(component, u"SetParameter", setPort) ||
      (!arguments.address.empty() &&
       !SetText(component, u"Address", arguments.address))) {
    std::fprintf(stderr, "bench-get-weight: SetParameter refused\n");
    return 1;
  }
  if (!SetText(component, u"Protocol", dialect.protocol)) {
    std::fprintf(stderr, "bench-get-weight: no protocol %s\n",
                 dialect.protocol);
    return 1;
  }
  corvane::testhost::ParameterList setSpeed;
  setSpeed.Text(u"Speed").Int(dialect.speed);
  if (!Call(component, u"SetParameter", setSpeed)) {
    std::fprintf(stderr, "bench-get-weight: no speed %d\n", dialect.speed);
    return 1;
  }

  std::vector<double> millis;
  millis.reserve(static_cast<std::size_t>(runs));
  double weight = 0.0;
  int failed = 0;
  // One weighing first, neither timed nor counted: what a process does
  // only on its first call is no part of a weighing's cost.
  {
    corvane::testhost::ParameterList parameters;
    parameters.Empty().Empty();
    static_cast<void>(Call(component, u"GetWeight", parameters));
  }
  const double cpuBefore = corvane::bench::ProcessCpuMs();
  for (int run = 0; run < runs; ++run) {
    corvane::bench::PauseBeforeCall(dialect, arguments.firstCall + run);
    corvane::testhost::ParameterList parameters;
    parameters.Empty().Empty();
    const auto start = std::chrono::steady_clock::now();
    const bool done = Call(component, u"GetWeight", parameters);
    const auto stop = std::chrono::steady_clock::now();
    millis.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    weight = parameters[1].dblVal;
    if (!done || weight == 0.0) {
      ++failed;
    }
  }
  const double cpuAfter = corvane::bench::ProcessCpuMs();
  const double cpuPerCall =
      cpuBefore < 0.0 || cpuAfter < 0.0 ? -1.0 : (cpuAfter - cpuBefore) / runs;
  const std::string where = arguments.address.empty()
                                ? "port " + std::to_string(arguments.port)
                                : arguments.address;
  std::printf("GetWeight on %s, last reading %.17g\n", where.c_str(), weight);
  corvane::bench::PrintReport("Through the loaded component", dialect, millis,
                              failed, cpuPerCall);
  if (!arguments.timesPath.empty() &&
      !corvane::bench::AppendTimes(arguments.timesPath, millis)) {
    std::fprintf(stderr, "bench-get-weight: cannot write %s\n",
                 arguments.timesPath.c_str());
    return 2;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const BenchDialect& dialect : corvane::bench::kDialects) {
      std::printf("%s\n", dialect.name);
    }
    return 0;
  }
  const bool scenario = argc == 3 && std::strcmp(argv[1], "--scenario") == 0;
  if (scenario || (argc == 3 && std::strcmp(argv[1], "--name") == 0)) {
    const BenchDialect* dialect = corvane::bench::FindDialect(argv[2]);
    if (dialect == nullptr) {
      return Usage();
    }
    std::printf("%s\n", scenario ? corvane::bench::Scenario(*dialect).c_str()
                                 : dialect->name);
    return 0;
  }
  const std::optional<corvane::bench::BenchArguments> arguments =
      corvane::bench::ParseBenchArguments(argc, argv);
  if (!arguments) {
    return Usage();
  }
  try {
    return Run(*arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-get-weight: %s\n", e.what());
    return 2;
  }
}
