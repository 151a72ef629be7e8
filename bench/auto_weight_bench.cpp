// What Protocol "Auto" costs through the loaded component, as a host calls
// GetWeight, against a simulated scale on port N, e.g.
//   tools/with-scales.sh 3:sim:--protocol:ST,GS:--speed:4800:--keep-streaming
//       -- bench-auto-weight --port 3 --protocol ST,GS --speed 4800
// The first weighing with "Auto" identifies the scale (each run sets
// "Auto" again, which starts afresh): its median, and the median of the
// identification's own time as GetLastError gives it. Later weighings
// weigh with what was found: their median against that of weighings with
// the same settings given, run by run in turn on the same scale, each pair
// opening the port at the same point of a frame (the points spread over it
// as bench-get-weight spreads them, bench/confirm_bench.h).
// bench/auto-time.sh sets the first against scale-probe --identify.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/confirm_bench.h"
#include "testhost/component.h"
#include "testhost/library.h"
#include "testhost/variant.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: bench-auto-weight [--port N] [--runs N] --protocol "
               "NAME --speed BAUD\n"
               "Times GetWeight with Protocol \"Auto\" through the component "
               "library beside\nthis program on a simulated scale on port N "
               "(default 3) speaking NAME at BAUD\n8N1 (\"-\" may stand for a "
               "space), N runs each (default 20): the first\nweighing, which "
               "identifies, and later ones, which weigh with what was "
               "found,\nagainst weighings with the settings given.\n");
  return 2;
}

class Bench {
 public:
  explicit Bench(const corvane::testhost::Library& library)
      : component_(library, memory_, connection_) {}

  bool Set(const char16_t* name, const std::string& text) {
    corvane::testhost::ParameterList parameters;
    parameters.Text(name).Text(std::u16string(text.begin(), text.end()));
    return Call(u"SetParameter", parameters);
  }
  bool Set(const char16_t* name, int number) {
    corvane::testhost::ParameterList parameters;
    parameters.Text(name).Int(number);
    return Call(u"SetParameter", parameters);
  }

  // One GetWeight: its milliseconds, or a negative number when it read no
  // weight.
  double TimedWeighing() {
    corvane::testhost::ParameterList parameters;
    parameters.Empty().Empty();
    const auto start = std::chrono::steady_clock::now();
    const bool done = Call(u"GetWeight", parameters);
    const auto stop = std::chrono::steady_clock::now();
    if (!done || parameters[1].dblVal == 0.0) {
      return -1.0;
    }
    return std::chrono::duration<double, std::milli>(stop - start).count();
  }

  // The seconds of "(identified in 0.16 s)" in GetLastError's text, or a
  // negative number.
  double IdentifiedSeconds() {
    corvane::testhost::ParameterList parameters;
    parameters.Empty();
    static_cast<void>(Call(u"GetLastError", parameters));
    const std::u16string text = corvane::testhost::TextOf(parameters[0]);
    const std::string narrow(text.begin(), text.end());
    const std::size_t at = narrow.find("identified in ");
    return at == std::string::npos
               ? -1.0
               : std::atof(narrow.c_str() + at + std::strlen("identified in "));
  }

 private:
  bool Call(const char16_t* method,
            corvane::testhost::ParameterList& parameters) {
    tVariant result = corvane::testhost::EmptyVariant();
    return component_->CallAsFunc(component_->FindMethod(method), &result,
                                  parameters.data(), parameters.count());
  }

  corvane::testhost::MemoryManager memory_;
  corvane::testhost::Connection connection_;
  corvane::testhost::Component component_;
};

// Sleeps so that call `call` opens the port at its point of a frame at
// `speed`, as bench-get-weight does at the dialect's own speed.
void PauseBeforeCall(const corvane::bench::BenchDialect* dialect, int speed,
                     int call) {
  if (dialect != nullptr) {
    std::this_thread::sleep_for(corvane::bench::PauseBefore(*dialect, call) *
                                dialect->speed / speed);
  }
}

int Run(int port, int runs, const std::string& protocol, int speed) {
  std::string error;
  const auto library = corvane::testhost::Library::Load(
      corvane::testhost::ComponentLibraryPath(), &error);
  if (!library) {
    std::fprintf(stderr, "bench-auto-weight: %s\n", error.c_str());
    return 2;
  }
  Bench bench(*library);
  if (!bench.Set(u"Port", port)) {
    std::fprintf(stderr, "bench-auto-weight: SetParameter refused\n");
    return 2;
  }
  int failed = 0;
  const auto take = [&failed](std::vector<double>& into, double ms) {
    if (ms < 0.0) {
      ++failed;
    } else {
      into.push_back(ms);
    }
  };

  std::vector<double> first;
  std::vector<double> identified;
  for (int run = 0; run < runs; ++run) {
    bench.Set(u"Protocol", "Auto");
    take(first, bench.TimedWeighing());
    identified.push_back(bench.IdentifiedSeconds() * 1000.0);
  }

  // The later weighings with "Auto" and those with the settings given, one
  // of each in turn, so that both meet the machine alike.
  bench.Set(u"Protocol", "Auto");
  bench.TimedWeighing();
  const corvane::bench::BenchDialect* frames =
      corvane::bench::FindDialect(protocol);
  std::vector<double> later;
  std::vector<double> given;
  for (int run = 0; run < runs; ++run) {
    PauseBeforeCall(frames, speed, run);
    take(later, bench.TimedWeighing());
    bench.Set(u"Protocol", protocol);
    bench.Set(u"Speed", speed);
    PauseBeforeCall(frames, speed, run);
    take(given, bench.TimedWeighing());
    // Setting it again starts afresh, so the identifying weighing is made
    // outside the runs.
    bench.Set(u"Speed", 9600);
    bench.Set(u"Protocol", "Auto");
    bench.TimedWeighing();
  }
  const double firstMs = corvane::bench::Median(first);
  const double laterMs = corvane::bench::Median(later);
  const double givenMs = corvane::bench::Median(given);
  std::printf(
      "\"Auto\" on a %s scale at %d 8N1, port %d, %d runs each:\n"
      "  first weighing %.2f ms, its identification %.2f ms\n"
      "  later weighing %.2f ms, with the settings given %.2f ms: %.3f\n",
      protocol.c_str(), speed, port, runs, firstMs,
      corvane::bench::Median(identified), laterMs, givenMs, laterMs / givenMs);
  if (failed != 0) {
    std::printf("  %d weighings read no weight\n", failed);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 3;
  int runs = 20;
  std::string protocol;
  int speed = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--port") == 0) {
      port = std::atoi(value);
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::atoi(value);
    } else if (std::strcmp(argv[i], "--protocol") == 0) {
      protocol = value;
    } else if (std::strcmp(argv[i], "--speed") == 0) {
      speed = std::atoi(value);
    } else {
      return Usage();
    }
  }
  for (char& c : protocol) {
    c = c == '-' ? ' ' : c;
  }
  if (argc % 2 == 0 || runs <= 0 || protocol.empty() || speed <= 0) {
    return Usage();
  }
  try {
    return Run(port, runs, protocol, speed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-auto-weight: %s\n", e.what());
    return 2;
  }
}
