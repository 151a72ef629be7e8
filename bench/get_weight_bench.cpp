// Wall time of GetWeight through the loaded component, against a scale that
// streams its reading, e.g.
//   tools/with-scales.sh 3:stream -- bench-get-weight --port 3
// One 26-byte read at 9600 baud 8N1 takes 26 / 960 s = 27.08 ms; a weighing
// that finds its frame in the first read can do no better. In another
// dialect (--protocol) a weighing ends with the first whole frame: calls
// made back to back each open just after the frame that ended the one
// before, so each waits one frame on the wire (--frame-bytes), its floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "testhost/component.h"
#include "testhost/library.h"
#include "testhost/variant.h"

namespace {

constexpr double kOneReadMs = 26.0 * 1000.0 / 960.0;

int Usage() {
  std::fprintf(stderr,
               "usage: bench-get-weight [--port N] [--runs N] [--protocol "
               "NAME --frame-bytes N]\n"
               "Times GetWeight through the component library beside this "
               "program against a\nstreaming scale on port N (default 3, "
               "100 runs) and prints the median and its\nratio to one 26-byte "
               "read (27.08 ms), or with --protocol to the wire time of\none "
               "frame of that many bytes.\n");
  return 2;
}

bool Call(corvane::testhost::Component& component, const char16_t* method,
          corvane::testhost::ParameterList& parameters) {
  tVariant result = corvane::testhost::EmptyVariant();
  return component->CallAsFunc(component->FindMethod(method), &result,
                               parameters.data(), parameters.count());
}

int Run(int port, int runs, const std::string& protocol, int frameBytes) {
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
  setPort.Text(u"Port").Int(port);
  if (!Call(component, u"SetParameter", setPort)) {
    std::fprintf(stderr, "bench-get-weight: SetParameter refused\n");
    return 1;
  }
  if (!protocol.empty()) {
    corvane::testhost::ParameterList setProtocol;
    setProtocol.Text(u"Protocol").Text(
        std::u16string(protocol.begin(), protocol.end()));
    if (!Call(component, u"SetParameter", setProtocol)) {
      std::fprintf(stderr, "bench-get-weight: no protocol %s\n",
                   protocol.c_str());
      return 1;
    }
  }

  std::vector<double> millis;
  millis.reserve(static_cast<std::size_t>(runs));
  double weight = 0.0;
  int zeros = 0;
  for (int run = 0; run < runs; ++run) {
    corvane::testhost::ParameterList parameters;
    parameters.Empty().Empty();
    const auto start = std::chrono::steady_clock::now();
    const bool done = Call(component, u"GetWeight", parameters);
    const auto stop = std::chrono::steady_clock::now();
    millis.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    weight = parameters[1].dblVal;
    if (!done || weight == 0.0) {
      ++zeros;
    }
  }
  std::sort(millis.begin(), millis.end());
  const std::size_t n = millis.size();
  const double median =
      n % 2 == 1 ? millis[n / 2] : (millis[n / 2 - 1] + millis[n / 2]) / 2.0;
  const double wireMs =
      protocol.empty() ? kOneReadMs : frameBytes * 1000.0 / 960.0;
  std::printf("GetWeight on port %d%s%s: %d calls, last reading %.17g, %d "
              "zero\n",
              port, protocol.empty() ? "" : ", protocol ", protocol.c_str(),
              runs, weight, zeros);
  std::printf("min %.2f ms  median %.2f ms  max %.2f ms\n", millis.front(),
              median, millis.back());
  if (protocol.empty()) {
    std::printf("median / wire time of 26 bytes (%.2f ms) = %.3f\n", wireMs,
                median / wireMs);
  } else {
    std::printf("median / wire time of one frame of %d bytes (%.2f ms) = "
                "%.3f\n",
                frameBytes, wireMs, median / wireMs);
  }
  return zeros == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 3;
  int runs = 100;
  std::string protocol;
  int frameBytes = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--port") == 0) {
      port = std::atoi(value);
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::atoi(value);
    } else if (std::strcmp(argv[i], "--protocol") == 0) {
      protocol = value;
    } else if (std::strcmp(argv[i], "--frame-bytes") == 0) {
      frameBytes = std::atoi(value);
    } else {
      return Usage();
    }
  }
  if (argc % 2 == 0 || runs <= 0 || (!protocol.empty() && frameBytes <= 0)) {
    return Usage();
  }
  try {
    return Run(port, runs, protocol, frameBytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-get-weight: %s\n", e.what());
    return 2;
  }
}
