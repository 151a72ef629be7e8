/*
 * Turns the command line into one ProbeOptions or a single error text, and holds the help text. A
 * first pass settles --help and --version. A second walks the words, storing the mode, target and
 * line settings at once but keeping --seconds, --timeout and --password as raw text. The last part
 * checks which options fit the mode and only then converts those texts, so options may come in any
 * order. Values for the driver's settings are judged by the driver's own parameter rows.
 */
#include "tools/scale-probe/probe_options.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <variant>

#include "driver/driver_info.h"
#include "tools/common/option_words.h"

namespace corvane::tools::scale_probe {
namespace {

// Port 0 and below name no device, so they are refused here rather than
// probed.
std::optional<std::int32_t> ParsePort(std::string_view text) {
  const std::optional<std::int32_t> value =
      tools::ParseWhole<std::int32_t>(text);
  if (!value || *value < 1) {
    return std::nullopt;
  }
  return value;
}

// A watch of no time would show nothing.
std::optional<double> ParseWatchSeconds(std::string_view text) {
  const std::optional<double> value = tools::ParseSeconds(text);
  // Only an exact zero is turned away here; the other limits are those of ParseSeconds.
  if (!value || *value == 0.0) {
    return std::nullopt;
  }
  return value;
}

std::string PortError(std::string_view option, std::string_view text) {
  return std::string(option) +
         " needs a port number from 1 to 2147483647, a device path "
         "(/dev/ttyUSB0, COM12) or HOST:PORT, not '" +
         std::string(text) + "'";
}

// The target of --watch, --weigh or --identify; sets `error` when the text
// names none.
std::optional<ProbeTarget> TargetOf(std::string_view option,
                                    std::string_view text, std::string& error) {
  std::optional<ProbeTarget> target = ParseTarget(text);
  if (!target) {
    error = PortError(option, text);
  }
  return target;
}

// "FIRST-LAST" or a single "PORT"; sets `error` when the text is unusable.
void ParseRange(std::string_view text, ProbeOptions& options,
                std::string& error) {
  // Without a dash, substr(0, npos) is the whole text and lastText is the same text, so "5"
  // becomes the range 5 to 5; "1-32" splits into "1" and "32".
  const std::size_t dash = text.find('-');
  const std::string_view firstText = text.substr(0, dash);
  const std::string_view lastText =
      dash == std::string_view::npos ? text : text.substr(dash + 1);
  const std::optional<std::int32_t> first = ParsePort(firstText);
  const std::optional<std::int32_t> last = ParsePort(lastText);
  if (!first || !last) {
    error =
        "--scan needs FIRST-LAST with port numbers from 1 to 2147483647, "
        "not '" +
        std::string(text) + "'";
    return;
  }
  // Must come before the subtraction below: with 1 <= first <= last the difference lies between 0
  // and 2147483646 and cannot overflow.
  if (*first > *last) {
    error = "--scan range '" + std::string(text) + "' ends before it starts";
    return;
  }
  // The difference is one less than the number of ports, as both ends count: 1-32 gives 31 for 32
  // ports. Hence >= and not >, which would let one port too many through.
  if (*last - *first >= kMostScannedPorts) {
    error = "--scan range '" + std::string(text) + "' has more than " +
            std::to_string(kMostScannedPorts) + " ports";
    return;
  }
  // Written only after every check has passed, so a refused range leaves the default ports in
  // place. rangeGiven tells an explicit 1-32 from the same numbers left as the default, where a
  // scan takes in other devices too.
  options.firstPort = *first;
  options.lastPort = *last;
  options.rangeGiven = true;
}

// The options that set the dialect and the line, each as the driver's
// parameter of that name.
struct LineOption {
  // The two names differ in character type: the option is compared with words of the command line,
  // the parameter is the key FindParameter takes.
  std::string_view option;
  std::u16string_view parameter;
};
// This table both recognises an option and names its parameter, so a new row is enough for the
// parser to accept one; the array size and the help text have to be changed along with it. Each
// parameter must be one that FindParameter knows, as its result is used without a null check.
constexpr std::array<LineOption, 5> kLineOptions{{
    {"--protocol", u"Protocol"},
    {"--speed", u"Speed"},
    {"--data-bits", u"DataBits"},
    {"--parity", u"Parity"},
    {"--stop-bits", u"StopBits"},
}};

const LineOption* FindLineOption(std::string_view name) {
  for (const LineOption& option : kLineOptions) {
    if (option.option == name) {
      // Points into the constant table, so the pointer stays good for the life of the program.
      return &option;
    }
  }
  return nullptr;
}

bool IsLineOption(std::string_view name) {
  return FindLineOption(name) != nullptr;
}

// A word of the command line as the parameter takes it: a number in
// decimal digits, or the text itself.
corvane::driver::ParameterInput InputOf(
    const corvane::driver::ParameterRow& row, std::string_view word) {
  if (!corvane::driver::TakesNumber(row)) {
    return std::string(word);
  }
  const std::optional<std::uint32_t> number =
      tools::ParseWhole<std::uint32_t>(word);
  // Parsed unsigned but stored signed: 2147483648 fits the first type and not the second, so it is
  // caught before the cast. Such a number, like a word that is no number, becomes the empty
  // alternative, and the refusal is left to the code that checks the input against the row.
  if (!number || *number > std::numeric_limits<std::int32_t>::max()) {
    return std::monostate{};
  }
  return static_cast<std::int32_t>(*number);
}

// Sets `parameter` to the option's word; false, with `settings` as they
// were, when its row refuses it.
bool SetFromWord(std::u16string_view parameter, std::string_view word,
                 corvane::driver::DriverSettings& settings) {
  // The parameter must be a name the driver has, because the lookup is dereferenced at once; the
  // callers pass the fixed names Timeout and Password.
  const corvane::driver::ParameterRow& row =
      *corvane::driver::FindParameter(parameter);
  return corvane::driver::SetParameterValue(row, InputOf(row, word), settings);
}

// --watch and --weigh read the dialect they are given; finding it is
// --identify's work, so "Auto" is not offered.
std::vector<std::string> OfferedChoices(
    const corvane::driver::ParameterRow& row) {
  std::vector<std::string> offered;
  // The row's order is kept, so error messages list the choices as the driver does. The filter
  // runs for every row but drops something only where a choice bears the automatic protocol's
  // name.
  for (const std::string& choice : row.choices) {
    if (choice != corvane::driver::kAutoProtocolName) {
      offered.push_back(choice);
    }
  }
  return offered;
}

// "7 or 8", "None, Even or Odd"; a longer list as code 13 gives it, "one of
// 1200, 2400, ...".
std::string ChoicesInWords(const std::vector<std::string>& choices,
                           bool numbered) {
  constexpr std::size_t kMostListedInProse = 3;
  if (choices.size() > kMostListedInProse) {
    return "one of " + corvane::driver::ChoiceList(choices, numbered);
  }
  std::string text;
  // The separator goes in front of each choice, picked by position. With three choices, i = 0 gets
  // none, i = 1 a comma, and i = 2 " or ", since 2 + 1 equals the size; with two, the second gets
  // " or " straight away.
  for (std::size_t i = 0; i < choices.size(); ++i) {
    text += (i == 0                    ? ""
             : i + 1 == choices.size() ? " or "
                                       : ", ") +
            choices[i];
  }
  return text;
}

// Sets the dialect or line setting that `name` gives; an error text when
// `text` is not one of its values.
std::string ParseLineOption(std::string_view name, std::string_view text,
                            ProbeOptions& options) {
  // The name must be in kLineOptions; the caller makes sure of it with IsLineOption first.
  const LineOption& option = *FindLineOption(name);
  const corvane::driver::ParameterRow& row =
      *corvane::driver::FindParameter(option.parameter);
  const std::vector<std::string> offered = OfferedChoices(row);
  const corvane::driver::ParameterInput input = InputOf(row, text);
  // This index counts in row.choices, not in the shorter offered list, where leaving out a choice
  // shifts the ones after it. The check below therefore goes back to the choice's name and looks
  // that up in offered.
  const std::optional<std::size_t> choice =
      corvane::driver::ChoiceOf(row, input);
  if (choice && std::find(offered.begin(), offered.end(),
                          row.choices[*choice]) != offered.end()) {
    // The result is not looked at, as ChoiceOf has already matched this input to one of the row's
    // choices.
    corvane::driver::SetParameterValue(row, input, options.settings);
    return {};
  }
  return std::string(name) + " needs " + ChoicesInWords(offered, row.numbered) +
         ", not '" + std::string(text) + "'";
}

const char* ModeName(Mode mode) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a mode is added. kHelp leaves the switch to share the final return, which also gives
  // every path a value.
  switch (mode) {
    case Mode::kList:
      return "--list";
    case Mode::kScan:
      return "--scan";
    case Mode::kWatch:
      return "--watch";
    case Mode::kWeigh:
      return "--weigh";
    case Mode::kIdentify:
      return "--identify";
    case Mode::kVersion:
      return "--version";
    case Mode::kHelp:
      break;
  }
  return "--help";
}

}  // namespace

ProbeCommandLine ParseProbeCommandLine(
    const std::vector<std::string>& arguments) {
  ProbeCommandLine result;
  // Looks at every word before any is parsed, so that --version --list is told that --version goes
  // alone instead of having --list handled first. Both outcomes return from here, and the loop
  // below never meets these words.
  for (const std::string& word : arguments) {
    if (word == "--help" || word == "-h" || word == "--version") {
      if (arguments.size() != 1) {
        result.error = word + " goes alone";
      }
      // Only --version sets a mode; --help leaves the one a new ProbeCommandLine starts with.
      if (word == "--version") {
        result.options.mode = Mode::kVersion;
      }
      return result;
    }
  }
  ProbeOptions& options = result.options;
  // Kept as text because the mode that decides whether they are allowed may come later, as in
  // --seconds 5 --watch 3. They are views, which is sound because they are used up within this
  // call while the argument words stay alive.
  std::optional<std::string_view> secondsText;
  std::optional<std::string_view> timeoutText;
  std::optional<std::string_view> passwordText;
  std::optional<std::string_view> lineOption;
  std::optional<std::string_view> identifyPort;
  bool identify = false;
  bool haveMode = false;

  // An error ends the loop at the next test of ok(), so branches that set one may simply continue;
  // the first error is the one reported.
  for (std::size_t i = 0; i < arguments.size() && result.ok(); ++i) {
    const std::string& word = arguments[i];
    const tools::OptionWord option = tools::SplitOption(word);
    // The value of an option, from "--name=value" or the next word; a scan's
    // range is optional, so only a word that is no option counts for it.
    const bool hasNextValue =
        i + 1 < arguments.size() &&
        ((option.name != "--scan" && option.name != "--identify") ||
         arguments[i + 1].rfind('-', 0) != 0);
    std::optional<std::string_view> value = option.value;
    // Only options that take a value may use up the next word. After --list, --json or --poll it
    // stays in place and is parsed by itself, so --list 5 ends as an unexpected argument.
    if (!value && hasNextValue &&
        (option.name == "--scan" || option.name == "--watch" ||
         option.name == "--weigh" || option.name == "--seconds" ||
         option.name == "--timeout" || option.name == "--password" ||
         option.name == "--identify" || IsLineOption(option.name))) {
      // Moves the index too, or the value would be parsed again as a word of its own. A text after
      // "=" comes first and leaves the next word alone.
      value = arguments[++i];
    }

    // --identify is a mode of its own with a PORT, or goes with --scan.
    if (option.name == "--identify") {
      // Only noted here: whether it is a mode or a companion of --scan is known once all words are
      // read, as --scan may stand on either side of it.
      identify = true;
      identifyPort = value;
      continue;
    }
    if (option.name == "--poll") {
      options.poll = true;
      continue;
    }
    // With a value, as in --json=x, this does not match, and the word falls through to the unknown
    // option error.
    if (option.name == "--json" && !option.value) {
      options.json = true;
      continue;
    }

    if (option.name == "--list" || option.name == "--scan" ||
        option.name == "--watch" || option.name == "--weigh") {
      const Mode mode = option.name == "--list"    ? Mode::kList
                        : option.name == "--scan"  ? Mode::kScan
                        : option.name == "--watch" ? Mode::kWatch
                                                   : Mode::kWeigh;
      // One mode word is the limit, so a repeated --scan is refused like a mix of two. --identify
      // is not counted here, which is what lets it join --scan.
      if (haveMode) {
        result.error = std::string(
                           "give one of --list, --scan, --watch or --weigh, "
                           "not both ") +
                       ModeName(options.mode) + " and " + ModeName(mode);
        break;
      }
      haveMode = true;
      options.mode = mode;
      if (mode == Mode::kList) {
        if (option.value) {
          result.error = "--list takes no value";
        }
        continue;
      }
      if (mode == Mode::kScan) {
        // Without a range nothing is set, and the default ports and rangeGiven stand.
        if (value) {
          ParseRange(*value, options, result.error);
        }
        continue;
      }
      // Reached by --watch and --weigh only. The value is missing just when the option is the last
      // word, since for these two any next word is taken, even one that starts with a dash.
      if (!value) {
        result.error = std::string(option.name) + " needs a PORT";
        break;
      }
      const std::optional<ProbeTarget> target =
          TargetOf(option.name, *value, result.error);
      if (!target) {
        break;
      }
      options.target = *target;
    } else if (option.name == "--seconds") {
      if (!value) {
        result.error = "--seconds needs a number of seconds";
        break;
      }
      // A repeat is refused rather than letting the later text win, and likewise for --timeout and
      // --password below.
      if (secondsText) {
        result.error = "give --seconds once";
        break;
      }
      secondsText = value;
    } else if (option.name == "--timeout") {
      if (!value) {
        result.error = "--timeout needs a number of milliseconds";
        break;
      }
      if (timeoutText) {
        result.error = "give --timeout once";
        break;
      }
      timeoutText = value;
    } else if (option.name == "--password") {
      if (!value) {
        result.error = "--password needs the scale's four digits";
        break;
      }
      if (passwordText) {
        result.error = "give --password once";
        break;
      }
      passwordText = value;
    } else if (IsLineOption(option.name)) {
      if (!value) {
        result.error = std::string(option.name) + " needs a value";
        break;
      }
      // Remembers only the latest such option, which is enough for the mode checks after the loop
      // to name one in their message. The value itself goes into the settings right away, so a
      // repeated option ends with its last value.
      lineOption = option.name;
      result.error = ParseLineOption(option.name, *value, options);
    } else if (word.rfind('-', 0) == 0) {
      result.error = "unknown option '" + word + "'";
    } else {
      result.error = "unexpected argument '" + word + "'";
    }
  }
  // Returns before the checks between options, which could otherwise replace the message about the
  // faulty word with one about a missing mode.
  if (!result.ok()) {
    return result;
  }

  if (identify) {
    if (haveMode && options.mode != Mode::kScan) {
      result.error = std::string(
                         "--identify goes alone or with --scan, not "
                         "with ") +
                     ModeName(options.mode);
      return result;
    }
    // The range already says which ports to try, so --scan 1-4 --identify 3 is refused. The same
    // happens to --identify 3 --scan, where the 3 was taken as the PORT.
    if (haveMode && identifyPort) {
      result.error =
          "--scan --identify tries the ports of the range; give "
          "no PORT to --identify";
      return result;
    }
    if (!haveMode) {
      if (!identifyPort) {
        result.error = "--identify needs a PORT, or goes with --scan";
        return result;
      }
      const std::optional<ProbeTarget> target =
          TargetOf("--identify", *identifyPort, result.error);
      if (!target) {
        return result;
      }
      options.target = *target;
      // Alone, --identify becomes the mode, and haveMode is set so that the check for a missing
      // mode below passes. With --scan the mode stays kScan and only the identify flag tells the
      // two kinds of scan apart.
      options.mode = Mode::kIdentify;
      haveMode = true;
    }
    options.identify = true;
  }
  if (options.poll && !identify) {
    result.error = "--poll goes with --identify only";
    return result;
  }
  // Has to follow the --identify block, which may just have supplied the mode.
  if (!haveMode) {
    result.error =
        "give --list, --scan, --identify PORT, --watch PORT or --weigh PORT "
        "(see --help)";
    return result;
  }
  if (options.json &&
      (options.mode == Mode::kWatch || options.mode == Mode::kWeigh)) {
    result.error = std::string(
                       "--json goes with --list, --scan or "
                       "--identify, not with ") +
                   ModeName(options.mode);
    return result;
  }
  // Tested ahead of the plain scan check, because --scan --identify --speed 2400 meets both
  // conditions and this message gives the reason.
  if (lineOption && identify) {
    result.error = std::string(*lineOption) +
                   " goes with --watch or --weigh: --identify tries the "
                   "settings itself";
    return result;
  }
  if (lineOption &&
      (options.mode == Mode::kScan || options.mode == Mode::kList)) {
    result.error = std::string(*lineOption) + " goes with --watch or --weigh";
    return result;
  }
  if (secondsText) {
    // The mode is checked before the value, so --seconds with --weigh is told where the option
    // belongs even when its number is bad too.
    if (options.mode != Mode::kWatch) {
      result.error = "--seconds goes with --watch only";
      return result;
    }
    options.seconds = ParseWatchSeconds(*secondsText);
    if (!options.seconds) {
      result.error =
          "--seconds needs a number of seconds above 0 and up to 604800, "
          "not '" +
          std::string(*secondsText) + "'";
    }
  }
  // The ok() test keeps the message about a bad --seconds from being replaced by one about
  // --timeout.
  if (timeoutText && result.ok()) {
    if (options.mode != Mode::kWeigh) {
      result.error = "--timeout goes with --weigh only";
      return result;
    }
    if (!SetFromWord(u"Timeout", *timeoutText, options.settings)) {
      const corvane::driver::ParameterRow& row =
          *corvane::driver::FindParameter(u"Timeout");
      // The bounds are read from the parameter's row, so the message follows the driver's limits
      // when they change.
      result.error = "--timeout needs a whole number of milliseconds from " +
                     std::to_string(row.lowest) + " to " +
                     std::to_string(row.highest) + ", not '" +
                     std::string(*timeoutText) + "'";
      return result;
    }
  }
  if (passwordText) {
    if (options.mode != Mode::kWeigh) {
      result.error = "--password goes with --weigh only";
      return result;
    }
    if (!SetFromWord(u"Password", *passwordText, options.settings)) {
      result.error =
          "--password needs four digits, as the Password "
          "parameter takes them, not '" +
          std::string(*passwordText) + "'";
      return result;
    }
  }
  return result;
}

std::string ProbeUsageText() {
  // A raw string: the backslashes of the Windows port name stand as typed, and the text ends at
  // the first closing parenthesis directly followed by a double quote, so that pair must not occur
  // inside it. Unlike the error messages, which take choices and limits from the driver's rows,
  // the defaults and value lists here are typed by hand and need editing when those change.
  return R"(Usage: scale-probe --list [--json]
       scale-probe --scan [FIRST-LAST] [--json]
       scale-probe --watch PORT [--seconds S] [LINE]
       scale-probe --weigh PORT [--timeout MS] [--password DIGITS] [LINE]
       scale-probe --identify PORT [--poll] [--json]
       scale-probe --scan [FIRST-LAST] --identify [--poll] [--json]

Finds the scale and checks its line, with the Corvane driver's own port
numbers, line settings (by default 9600 baud, 8 data bits, no parity, one
stop bit) and frame rules.

  --list               name every serial device the system has (serial
                       ports, USB adapters with their maker, product and
                       serial number) and the Port or Address to set for it
  --scan [FIRST-LAST]  listen about a second on each port number from FIRST
                       to LAST (default 1-32) and, without a range, on every
                       other serial device --list names, all at once; one
                       line per port that exists, then the Port or Address
                       to give to SetParameter
  --watch PORT         show the line as it arrives: bytes in printable form
                       and in hex, each weight frame with its tag, value field
                       and weight, the frame length, the interval between
                       frames, bytes per second and line errors
  --seconds S          stop watching after S seconds (default: until Ctrl+C)
  --weigh PORT         one weighing exactly as the driver makes it, each
                       attempt traced and a line each second while the scale
                       is silent, ending with the net weight and the
                       last-error text the component would record
  --timeout MS         end the weighing after MS milliseconds, as
                       SetParameter("Timeout", MS) makes the driver do
                       (default 0: no bound; a silent scale then takes ten
                       reads of 39 s)
  --password DIGITS    the protocol password a Shtrih POS2 scale asks for,
                       as SetParameter("Password", ...) sets it (default
                       0030)
  --identify PORT      work out the scale's line settings and dialect by
                       listening at the common settings in turn (9600 8N1,
                       4800 8N1, 19200 8N1, 2400 8N1, 9600 7E1, 4800 7E1,
                       2400 7E1, 9600 7O1, 1200 8N1, 38400 8N1, 57600 8N1,
                       115200 8N1) until one dialect reads consistently,
                       and once with DTR On when all were silent; prints
                       the settings, the dialect, a reading and the
                       SetParameter values to use; writes nothing
  --scan [FIRST-LAST] --identify
                       the same on each port of the range that opens
  --poll               with --identify: once listening found nothing, write
                       the polled dialects' requests ("W", "SI" CR LF) at
                       each setting; writing to an unknown device can
                       disturb it
  --json               with --list, --scan or --identify: one JSON object
                       per device or port, one per line, for scripts
  --help               print this text
  --version            print the version

PORT is a port number, a device path (/dev/ttyUSB0, /dev/serial/by-id/...,
COM12) or HOST:PORT of a scale on the network (192.168.1.50:4001), which
has no line settings: --identify then names only the dialect.

LINE, for --watch and --weigh, as the driver's parameters of the same names
set it:
  --protocol NAME      the scale's dialect (default "Corvane"), e.g. "ST,GS"
  --speed BAUD         1200, 2400, 4800, 9600 (default), 19200, 38400,
                       57600 or 115200
  --data-bits N        7 or 8 (default)
  --parity NAME        None (default), Even or Odd
  --stop-bits N        1 (default) or 2

Port N is \\.\ComN on Windows; on Linux it is $CORVANE_PORTS_DIR/comN when
that entry exists, else /dev/ttyS<N-1>.

Exit status: 0 when a scale was found, read or identified (for --list: a
device was found), 1 when none was, 2 for bad input. Ctrl+C, SIGTERM or
SIGHUP ends a watch with its summary; they stop a scan or a weighing with
130, 143 or 129 (128 and the signal's number). Each mode closes its port
first, which puts back the line settings it found.
)";
}

}  // namespace corvane::tools::scale_probe
