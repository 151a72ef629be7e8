#include "tools/scale-sim/sim_config.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace corvane::tools::scale_sim {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::optional<std::uint64_t> ParseCount(const std::string& text,
                                        std::uint64_t max) {
  if (text.empty() || text[0] < '0' || text[0] > '9') {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) {
      return std::nullopt;
    }
    switch (text[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        if (i + 2 >= text.size()) {
          return std::nullopt;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
          return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  ParsedArguments result;
  Config config;
  bool framesGiven = false;
  constexpr auto kMax32 = std::numeric_limits<std::uint32_t>::max();
  constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();

  auto fail = [&result](std::string message) {
    result.config.reset();
    result.error = std::move(message);
    return result;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "-h" || option == "--help") {
      result.help = true;
      return result;
    }
    if (option == "--silent") {
      config.content = Content::kSilent;
      continue;
    }
    if (option == "--garbage") {
      config.content = Content::kGarbage;
      continue;
    }
    if (i + 1 == arguments.size()) {
      return fail(option + " needs a value");
    }
    const std::string& value = arguments[++i];
    if (option == "-f" || option == "--frame") {
      std::optional<std::string> frame = Unescape(value);
      if (!frame) {
        return fail("bad escape in frame \"" + value + "\"");
      }
      if (!framesGiven) {
        config.frames.clear();
      }
      framesGiven = true;
      config.frames.push_back(*frame);
    } else if (option == "-s" || option == "--separator") {
      std::optional<std::string> separator = Unescape(value);
      if (!separator) {
        return fail("bad escape in separator \"" + value + "\"");
      }
      config.separator = *separator;
    } else if (option == "-l" || option == "--link") {
      config.linkPath = value;
    } else if (option == "--seed") {
      const auto seed = ParseCount(value, kMax64);
      if (!seed) {
        return fail("bad seed \"" + value + "\"");
      }
      config.seed = *seed;
    } else if (option == "--chunk") {
      const auto chunk = ParseCount(value, kMax32);
      if (!chunk || *chunk == 0) {
        return fail("bad chunk size \"" + value + "\"");
      }
      config.chunk = static_cast<std::uint32_t>(*chunk);
    } else if (option == "--gap") {
      const auto gap = ParseCount(value, kMax32);
      if (!gap) {
        return fail("bad gap \"" + value + "\"");
      }
      config.gapMs = static_cast<std::uint32_t>(*gap);
    } else if (option == "--stop-after") {
      const auto count = ParseCount(value, kMax64);
      if (!count) {
        return fail("bad byte count \"" + value + "\"");
      }
      config.stopAfter = *count;
    } else if (option == "--close-after") {
      const auto count = ParseCount(value, kMax64);
      if (!count) {
        return fail("bad byte count \"" + value + "\"");
      }
      config.closeAfter = *count;
    } else if (option == "--close-delay") {
      const auto delay = ParseCount(value, kMax32);
      if (!delay) {
        return fail("bad delay \"" + value + "\"");
      }
      config.closeDelayMs = static_cast<std::uint32_t>(*delay);
    } else {
      return fail("unknown option " + option);
    }
  }
  if (config.content == Content::kFrames) {
    std::size_t total = 0;
    for (const std::string& frame : config.frames) {
      total += frame.size();
    }
    if (total + config.separator.size() * config.frames.size() == 0) {
      return fail("frames and separator are all empty");
    }
  }
  result.config = std::move(config);
  return result;
}

std::string HelpText() {
  return R"(Usage: scale-sim [OPTION]...
A simulated electronic scale on a pseudo-terminal. It prints the device's
path, then streams weight frames into it at the pace of a 9600 baud 8N1 line
(960 bytes a second) for as long as it runs. While no program has the device
open it sends nothing, as a real line would; each time a program opens it, a
new session starts from the first frame. SIGINT, SIGTERM or SIGHUP end it and
remove the link.

  -f, --frame TEXT       a frame to send (default "ww0012.345kg"); give it
                         several times for a sequence sent in turn
  -s, --separator TEXT   sent after every frame (default "\n"), so
                         the default frame takes 13 bytes and any 26 in a
                         row hold a whole one
      --silent           keep the line open but send nothing
      --garbage          send random bytes that never form a frame tag
      --seed N           seed of the random bytes (default 1)
      --chunk N          send in writes of N bytes...
      --gap MS           ...with MS milliseconds of quiet between writes
      --stop-after N     fall silent after N bytes of a session
      --close-after N    after N bytes of a session fall silent, and after
                         the close delay close the line: the device vanishes
                         under whoever has it open, and a new one takes its
                         place (and its link)
      --close-delay MS   quiet before the line closes (default 100)
  -l, --link PATH        make PATH a symbolic link to the device, e.g.
                         PORTS_DIR/com3 or WINEPREFIX/dosdevices/com3
  -h, --help             show this text

TEXT may hold the escapes \r \n \t \\ and \xHH.

Examples:
  scale-sim --link /tmp/ports/com3
      a 12.345 kg load on port 3 of the driver's Linux build, run with
      CORVANE_PORTS_DIR=/tmp/ports
  scale-sim --link "$WINEPREFIX/dosdevices/com3" --frame wn00012345
      a reading of 12345 on COM3 of its Windows build under Wine
  scale-sim --chunk 5 --gap 100 --stop-after 40
      frames in pieces of 5 bytes, then silence
)";
}

}  // namespace corvane::tools::scale_sim
