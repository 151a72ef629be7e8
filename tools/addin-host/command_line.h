// The addin-host command line, parsed without I/O:
//   addin-host [OPTIONS] LIBRARY [CALL...]
// Options may stand anywhere before "--"; everything after LIBRARY that is
// not an option is a call, in order. The scale options (--port, --protocol
// and the line's) become SetParameter calls made before those.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::tools::addin_host {

enum class ConfirmAnswer { Yes, No, Fail };

struct Options {
  bool help = false;
  bool version = false;
  // How long to keep the object alive after the calls; nullopt: not at all.
  std::optional<double> waitSeconds;
  // Level for SetPlatformCapabilities; nullopt skips the call.
  std::optional<std::int32_t> capabilities = 1;
  ConfirmAnswer confirm = ConfirmAnswer::Yes;
  std::optional<std::string> appVersion;
  std::string library;
  // The SetParameter calls of the scale options, then the calls given.
  std::vector<std::string> calls;
};

struct CommandLine {
  Options options;
  std::string error;  // empty when the command line is usable

  bool ok() const { return error.empty(); }
};

// `arguments` are the command-line words after the program name, UTF-8.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints.
std::string UsageText();

}  // namespace corvane::tools::addin_host
