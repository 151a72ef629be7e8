#include "tools/addin-host/command_line.h"

#include <string_view>

#include "tools/common/option_words.h"

namespace corvane::tools::addin_host {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  bool optionsEnded = false;
  bool haveLibrary = false;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
    if (!isOption) {
      if (!haveLibrary) {
        options.library = word;
        haveLibrary = true;
      } else {
        options.calls.push_back(word);
      }
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const tools::OptionWord option = tools::SplitOption(word);
    if (option.name == "--help" || option.name == "-h") {
      options.help = true;
      return result;
    }
    const bool takesValue =
        option.name == "--wait" || option.name == "--capabilities" ||
        option.name == "--confirm" || option.name == "--app-version";
    if (!takesValue) {
      result.error = "unknown option '" + word + "'";
      return result;
    }
    std::string_view value;
    if (option.value) {
      value = *option.value;
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      result.error = "option " + std::string(option.name) + " needs a value";
      return result;
    }

    if (option.name == "--wait") {
      options.waitSeconds = tools::ParseSeconds(value);
      if (!options.waitSeconds) {
        result.error =
            "--wait needs a number of seconds from 0 to 604800, not '" +
            std::string(value) + "'";
        return result;
      }
    } else if (option.name == "--capabilities") {
      if (value == "none") {
        options.capabilities = std::nullopt;
      } else {
        options.capabilities = tools::ParseWhole<std::int32_t>(value);
        if (!options.capabilities) {
          result.error =
              "--capabilities needs a whole number or 'none', not '" +
              std::string(value) + "'";
          return result;
        }
      }
    } else if (option.name == "--confirm") {
      if (value == "yes") {
        options.confirm = ConfirmAnswer::Yes;
      } else if (value == "no") {
        options.confirm = ConfirmAnswer::No;
      } else if (value == "fail") {
        options.confirm = ConfirmAnswer::Fail;
      } else {
        result.error =
            "--confirm needs yes, no or fail, not '" + std::string(value) + "'";
        return result;
      }
    } else {
      options.appVersion = std::string(value);
    }
  }

  if (!haveLibrary) {
    result.error = "no LIBRARY given (see --help)";
  }
  return result;
}

std::string UsageText() {
  return R"(Usage: addin-host [OPTIONS] LIBRARY [CALL...]

Loads a native add-in component library the way the host platform does.
Without calls, lists the class name and every property and method with both
names, access, parameter counts and whether it returns a value. With calls,
creates one object and runs the calls in order, printing each outcome, the
result of a function, every parameter the call changed, and every error
report, status-line text, external event and message-box call.

Calls:
  Name               read a property, or call a method without arguments
  Name = VALUE       write a property
  Name(ARG, ...)     call a method with exactly these arguments
Arguments:
  42                 integer (I4)
  1.5  2e3           real number (R8)
  "text"             text (PWSTR); \" and \\ stand for " and \
  true  false        BOOL
  ?                  an empty slot for an output (EMPTY)
  @path  @"path"     the bytes of a file (BLOB)

Options:
  --wait SECONDS        keep the object alive after the calls and print what
                        arrives meanwhile (timer events, for one)
  --capabilities N      level for SetPlatformCapabilities (default 1);
                        'none' skips the call
  --confirm yes|no|fail how the message box answers Confirm (default yes)
  --app-version TEXT    the version the platform information reports
  --help                print this text

Exit status: 0 when every call succeeded, 1 when some call was refused,
2 for bad input (usage, syntax, unknown member, a library that does not
load, an unreadable file).

Example:
  addin-host Corvane.dll 'SetParameter("Port", 3)' 'GetWeight(0, ?)'
)";
}

}  // namespace corvane::tools::addin_host
