// What a simulated scale sends, as its command line describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools::scale_sim {

enum class Content {
  kFrames,   // the frames in turn, each followed by the separator
  kSilent,   // nothing: the line is open but the scale says nothing
  kGarbage,  // random bytes that never form a frame tag
};

struct Config {
  Content content = Content::kFrames;
  std::vector<std::string> frames{"ww0012.345kg"};
  std::string separator{"\n"};
  std::uint64_t seed = 1;
  // Bytes go out in writes of `chunk` bytes with `gapMs` of quiet between
  // two writes, on top of the pace of the line.
  std::uint32_t chunk = 1;
  std::uint32_t gapMs = 0;
  // Limits per session (from an open of the device to its last close).
  std::optional<std::uint64_t> stopAfter;
  std::optional<std::uint64_t> closeAfter;
  std::uint32_t closeDelayMs = 100;
  std::string linkPath;
};

struct ParsedArguments {
  std::optional<Config> config;  // absent after --help or an error
  bool help = false;
  std::string error;
};

// Parses the arguments after the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

// Decodes \r, \n, \t, \\ and \xHH; nullopt for any other escape.
std::optional<std::string> Unescape(std::string_view text);

}  // namespace corvane::tools::scale_sim
