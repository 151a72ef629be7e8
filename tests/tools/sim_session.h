// The simulated scale's configuration and byte stream, as its tests read
// them without a port.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/scale-sim/sim_config.h"
#include "tools/scale-sim/sim_stream.h"

namespace corvane::tools::scale_sim {

// The configuration `arguments` give; a failure when they are refused.
inline Config Parse(const std::vector<std::string>& arguments) {
  const ParsedArguments parsed = ParseArguments(arguments);
  EXPECT_TRUE(parsed.config.has_value()) << parsed.error;
  return parsed.config.value_or(Config{});
}

// The next `count` bytes of `session`, or fewer where it ends.
inline std::string Take(Session& session, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::optional<unsigned char> next = session.Next();
    if (!next) {
      break;
    }
    bytes += static_cast<char>(*next);
  }
  return bytes;
}

}  // namespace corvane::tools::scale_sim
