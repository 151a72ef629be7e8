// The simulated scales that with-scales.sh put on serial ports and TCP
// ports for this test run, found by their scenario.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace corvane::tests {

inline constexpr char kNoScales[] =
    "no simulated scales: run this test through tools/with-scales.sh";

// The port whose scenario is exactly `scenario` (e.g. "stream:ww0012.345kg"),
// or 0 when there is none. Outside with-scales.sh there never is; inside it,
// a missing scenario is a fault of the test set-up and fails the test.
inline std::int32_t ScalePort(const std::string& scenario) {
  const char* ports = std::getenv("CORVANE_SCALE_PORTS");
  if (ports == nullptr) {
    return 0;
  }
  std::istringstream list(ports);
  std::string port;
  while (list >> port) {
    const char* given = std::getenv(("CORVANE_SCALE_" + port).c_str());
    if (given != nullptr && scenario == given) {
      return std::stoi(port);
    }
  }
  ADD_FAILURE() << "with-scales.sh gave no port the scenario " << scenario;
  return 0;
}

// The address ("127.0.0.1:40123") of the TCP scale whose scenario is
// exactly `scenario`, or "" when there is none, as ScalePort.
inline std::string ScaleAddress(const std::string& scenario) {
  const char* scales = std::getenv("CORVANE_TCP_SCALES");
  if (scales == nullptr) {
    return {};
  }
  std::istringstream list(scales);
  std::string name;
  while (list >> name) {
    const char* given = std::getenv(("CORVANE_SCALE_" + name).c_str());
    const char* address =
        std::getenv(("CORVANE_SCALE_ADDRESS_" + name).c_str());
    if (given != nullptr && address != nullptr && scenario == given) {
      return address;
    }
  }
  ADD_FAILURE() << "with-scales.sh gave no TCP scale the scenario " << scenario;
  return {};
}

}  // namespace corvane::tests
