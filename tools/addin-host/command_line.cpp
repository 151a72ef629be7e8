/*
 * Turns the command-line words into Options, or into an error text. One loop reads the words from
 * left to right: plain words become the library and the calls, options fill fields, and the scale
 * options are looked up in a table and written out as call texts. Those texts use the syntax that
 * the call parser reads later, so they take the same path as calls typed by the user. The first
 * problem ends the loop, and the caller has to check ok() before using the options.
 */
#include "tools/addin-host/command_line.h"

#include <string_view>

#include "tools/common/option_words.h"

namespace corvane::tools::addin_host {
namespace {

// The scale options and the driver parameters they set; the component
// itself judges the values.
struct ScaleOption {
  std::string_view option;
  std::string_view parameter;
  bool text;  // the value goes as a text, else as a whole number
};

// A row here is enough for an option to be recognised and to take a value, because
// ParseCommandLine accepts whatever FindScaleOption finds. UsageText lists the options separately
// and has to be kept in step.
constexpr ScaleOption kScaleOptions[] = {
    {"--port", "Port", false},       {"--protocol", "Protocol", true},
    {"--speed", "Speed", false},     {"--data-bits", "DataBits", false},
    {"--parity", "Parity", true},    {"--stop-bits", "StopBits", false},
    {"--timeout", "Timeout", false},
};

const ScaleOption* FindScaleOption(std::string_view name) {
  for (const ScaleOption& option : kScaleOptions) {
    if (option.option == name) {
      return &option;
    }
  }
  return nullptr;
}

// "\"text\"" in the call syntax: \" and \\ escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // ParseText in the call parser undoes this: a"b goes out as "a\"b". Without the backslash the
    // inner quote would end the text early.
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + "\"";
}

// The SetParameter call for a scale option, or an error text.
bool ScaleCall(const ScaleOption& option, std::string_view value,
               std::string& call, std::string& error) {
  std::string argument;
  if (option.text) {
    argument = Quoted(value);
  } else {
    // The 32-bit range is left to the call parser: a larger whole number can pass here and is
    // refused when the call text is parsed.
    const std::optional<std::int64_t> number =
        tools::ParseWhole<std::int64_t>(value);
    if (!number) {
      error = std::string(option.option) + " needs a whole number, not '" +
              std::string(value) + "'";
      return false;
    }
    argument = std::to_string(*number);
  }
  call = "SetParameter(\"" + std::string(option.parameter) + "\", " + argument +
         ")";
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  bool optionsEnded = false;
  // Kept apart from options.library because an empty word can also be given as the library.
  bool haveLibrary = false;
  std::vector<std::string> scaleCalls;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // A lone '-' is a plain word, as is everything after "--".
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
    // Returns before the check for a library, so --help works alone. Words after it are not read,
    // while an error before it wins.
    if (option.name == "--help" || option.name == "-h") {
      options.help = true;
      return result;
    }
    if (option.name == "--version") {
      options.version = true;
      return result;
    }
    const ScaleOption* scale = FindScaleOption(option.name);
    // Settled before a value is fetched, so an unknown option is reported without consuming the
    // next word.
    const bool takesValue = option.name == "--wait" ||
                            option.name == "--capabilities" ||
                            option.name == "--confirm" ||
                            option.name == "--app-version" || scale != nullptr;
    if (!takesValue) {
      result.error = "unknown option '" + word + "'";
      return result;
    }
    std::string_view value;
    if (option.value) {
      value = *option.value;
    } else if (i + 1 < arguments.size()) {
      // The next word is taken whatever it looks like, so in --timeout -1 the -1 is the value and
      // not an option. The ++i keeps the loop from reading it again.
      value = arguments[++i];
    } else {
      result.error = "option " + std::string(option.name) + " needs a value";
      return result;
    }

    if (scale != nullptr) {
      std::string call;
      if (!ScaleCall(*scale, value, call, result.error)) {
        return result;
      }
      // A repeated scale option adds another call, whereas a repeated option of the other kinds
      // overwrites its field.
      scaleCalls.push_back(std::move(call));
    } else if (option.name == "--wait") {
      options.waitSeconds = tools::ParseSeconds(value);
      if (!options.waitSeconds) {
        result.error =
            "--wait needs a number of seconds from 0 to 604800, not '" +
            std::string(value) + "'";
        return result;
      }
    } else if (option.name == "--capabilities") {
      // 'none' has to be handled before parsing, since nullopt stands for a skipped call here and
      // for a failed parse below.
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
      // What is left is --app-version. A new option added to takesValue needs a branch of its own
      // above, or its value ends up here.
      options.appVersion = std::string(value);
    }
  }

  if (!haveLibrary) {
    result.error = "no LIBRARY given (see --help)";
  }
  // Put in front so the scale parameters are set before the first call typed by the user. With
  // scale options alone the list is not empty, so Run makes these calls instead of listing the
  // members.
  options.calls.insert(options.calls.begin(), scaleCalls.begin(),
                       scaleCalls.end());
  return result;
}

// A raw string, so quotes and backslashes print as typed; a ')' directly followed by '"' in the
// text would end it.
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
  --version             print the version
Scale options, each a SetParameter call made before the calls given:
  --port N              SetParameter("Port", N)
  --protocol NAME       SetParameter("Protocol", "NAME"): the scale's
                        dialect, e.g. "ST,GS" (default "Corvane")
  --speed BAUD          SetParameter("Speed", BAUD), e.g. 4800
  --data-bits N         SetParameter("DataBits", N): 7 or 8
  --parity NAME         SetParameter("Parity", "NAME"): None, Even or Odd
  --stop-bits N         SetParameter("StopBits", N): 1 or 2
  --timeout MS          SetParameter("Timeout", MS)

Exit status: 0 when every call succeeded, 1 when some call was refused,
2 for bad input (usage, syntax, unknown member, a library that does not
load, an unreadable file).

Examples:
  addin-host Corvane.dll 'SetParameter("Port", 3)' 'GetWeight(0, ?)'
  addin-host --port 3 --protocol ST,GS --speed 4800 Corvane.dll \
      'GetWeight(0, ?)' 'GetLastError(?)'
)";
}

}  // namespace corvane::tools::addin_host
