/*
 * Turns the command line into a checked Config, or into an error message, a help request or a
 * version request. The arguments are split at --then; ParseScale reads one scale's options in a
 * single pass, noting which kinds were given, and only afterwards checks how they combine and
 * fills in what follows from them. Two tables say which options take a value and which numbers are
 * allowed, and the branches that store the values rely on those checks. A config in the result
 * means that the checks passed.
 */
#include "tools/scale-sim/sim_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

#include "text/ascii.h"
#include "tools/scale-sim/lower_case.h"

namespace corvane::tools::scale_sim {
namespace {

// The value of a hex digit; -1 for any other character.
int HexValue(char c) {
  if (!corvane::text::IsAsciiHexDigit(c)) {
    return -1;
  }
  // Lowering the letter first lets one subtraction serve both cases: 'F' becomes 'f', which is 5
  // past 'a', so 15.
  return corvane::text::IsAsciiDigit(c)
             ? c - '0'
             : corvane::text::AsciiLower(c) - 'a' + 10;
}

// The decimal number that makes up the whole of `text`, or nullopt when it is empty, has anything
// but digits, or exceeds `max`. The lower bound is left to the caller.
std::optional<std::uint64_t> ParseCount(const std::string& text,
                                        std::uint64_t max) {
  // strtoull would skip leading spaces and accept a sign, even turning "-1" into the largest
  // number, so the first character has to be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') {
    return std::nullopt;
  }
  // strtoull reports overflow through errno and leaves it alone on success, so a value left from
  // an earlier call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // `end` stops at the first character that is no digit: "12ms" leaves it on the 'm' and is
  // refused rather than read as 12.
  if (errno != 0 || *end != '\0' || value > max) {
    return std::nullopt;
  }
  return value;
}

// The bounds for the options stored in 32-bit and 64-bit fields. Those held to kMax32 are cast
// down in ParseScale, and the bound is what keeps that cast from losing bits.
constexpr auto kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();

// The options that take a number of milliseconds, frames or bits, with the
// numbers each allows.
struct Count {
  std::string_view option;
  std::uint64_t max;
  // Tested in ParseScale after ParseCount has tested `max`: "--chunk 0" parses as a number and is
  // then refused, as its least is 1.
  std::uint64_t min;
};
// ParseScale looks an option up here before its own branch runs, so that branch may dereference
// `count` and narrow it without a further test. A row's `max` therefore has to fit the field the
// value ends in: 65535 for the 16-bit port, for instance. Taking a row out while its branch still
// reads `*count` would dereference an empty optional.
constexpr Count kCounts[] = {
    {"--seed", kMax64, 0},
    {"--chunk", kMax32, 1},
    {"--gap", kMax32, 0},
    {"--stop-after", kMax64, 0},
    {"--close-after", kMax64, 0},
    {"--close-delay", kMax32, 0},
    {"--delay", kMax32, 0},
    {"--unsettled-ms", kMax64, 0},
    {"--unsettled-frames", kMax64, 0},
    {"--busy", kMax64, 0},
    {"--reply-delay", kMax32, 0},
    {"--rate", 100000, 1},
    {"--bad-checksum", kMax64, 0},
    {"--division", 4, 0},
    {"--width", 64, 1},
    {"--speed", 4000000, 50},
    {"--data-bits", 8, 5},
    {"--stop-bits", 2, 1},
    {"--tcp", 65535, 0},
};

// The other options that take a value.
constexpr std::string_view kValueOptions[] = {"-f",
                                              "--frame",
                                              "-s",
                                              "--separator",
                                              "-l",
                                              "--link",
                                              "--format",
                                              "--reader-format",
                                              "--parity",
                                              "--protocol",
                                              "--weight",
                                              "--tare",
                                              "--unsettled-weight",
                                              "--unit",
                                              "--tag",
                                              "--stale",
                                              "--error",
                                              "--password",
                                              "--swapped-when",
                                              "--bind"};

// An option found in neither table is reported as unknown before ParseScale reaches the branches
// that store values. A new option with a value thus needs a row in kCounts if it is a number, or
// in kValueOptions otherwise, as well as its branch.
bool TakesValue(std::string_view option) {
  return std::any_of(std::begin(kCounts), std::end(kCounts),
                     [option](const Count& c) { return c.option == option; }) ||
         std::find(std::begin(kValueOptions), std::end(kValueOptions),
                   option) != std::end(kValueOptions);
}

// "bad value for --speed: \"10\"".
std::string BadValue(std::string message, const std::string& option,
                     const std::string& value) {
  message += " for ";
  message += option;
  message += ": \"";
  message += value;
  message += '"';
  return message;
}

// The password stays text rather than a number, since its leading zeros count: "0030" and "30" are
// different, and the second is refused.
bool IsPassword(const std::string& text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
           return corvane::text::IsAsciiDigit(c);
         });
}

// An error code of one byte in `base`, as the scale's maker writes it.
std::optional<std::uint8_t> ParseCode(const std::string& text, int base) {
  // Three characters are enough for the largest code in decimal, "255". As in ParseCount, testing
  // the first character keeps out the spaces and signs that strtoul would accept.
  if (text.empty() || text.size() > 3 ||
      !corvane::text::IsAsciiHexDigit(text[0])) {
    return std::nullopt;
  }
  char* end = nullptr;
  // Three digits cannot overflow an unsigned long, so errno needs no look here. Too large a code
  // is caught by the test against 0xFF: "100" in hex is 256 and is refused, while in decimal it is
  // a valid 100. A letter in a decimal code stops the conversion early, so "0A" in base 10 fails
  // on the 'A'.
  const unsigned long value = std::strtoul(text.c_str(), &end, base);
  if (*end != '\0' || value > 0xFF) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// Replaces the escapes in `text` by the bytes they stand for and copies the rest as it is. Returns
// nullopt when the text ends in a lone backslash, when the letter after a backslash is not a known
// one, or when \x lacks its two hex digits. An empty text gives an empty string, not a failure.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash; reaching the end here means that the backslash
    // was the last character.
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
        // `i` stands on the 'x', so the digits are at i + 1 and i + 2 and both must exist. In \x4,
        // three characters long with `i` at 1, 1 + 2 reaches the size and the text is refused; in
        // \x41 it does not, and the result is the byte 0x41.
        if (i + 2 >= text.size()) {
          return std::nullopt;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
          return std::nullopt;
        }
        // The pair covers 0 to 255, so \x00 gives a null byte. It is kept, since a std::string
        // holds its length apart from its content.
        out += static_cast<char>(high * 16 + low);
        // Passes over the first digit and onto the second; the loop's own increment then leaves
        // the escape.
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Reads data bits, parity letter and stop bits, as in "7E1" or "8n2". Exactly three characters are
// taken: 5 to 8, then N, E or O in either case, then 1 or 2.
std::optional<LineSettings> ParseCharacterFormat(std::string_view text) {
  if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
      (text[2] != '1' && text[2] != '2')) {
    return std::nullopt;
  }
  // The text says nothing about speed, so `speed` keeps the value LineSettings starts with. A
  // caller that already has a speed must copy the other three fields instead of the whole struct.
  LineSettings line;
  line.dataBits = static_cast<std::uint32_t>(text[0] - '0');
  line.stopBits = static_cast<std::uint32_t>(text[2] - '0');
  switch (corvane::text::AsciiLower(text[1])) {
    case 'n':
      line.parity = Parity::kNone;
      break;
    case 'e':
      line.parity = Parity::kEven;
      break;
    case 'o':
      line.parity = Parity::kOdd;
      break;
    default:
      return std::nullopt;
  }
  return line;
}

// Gives the form "9600 8N1": the speed, a space, then the three parts in the order
// ParseCharacterFormat reads them.
std::string Describe(const LineSettings& line) {
  const char parity = line.parity == Parity::kNone   ? 'N'
                      : line.parity == Parity::kEven ? 'E'
                                                     : 'O';
  return std::to_string(line.speed) + " " + std::to_string(line.dataBits) +
         parity + std::to_string(line.stopBits);
}

namespace {

// Reads one scale's options, without any --then, in a single pass. Where an option is repeated the
// last one wins, except that frames add up. What depends on more than one option is checked after
// the loop, so the order of the options does not matter: --error may stand before the --protocol
// that decides how its code is read.
ParsedArguments ParseScale(const std::vector<std::string>& arguments) {
  ParsedArguments result;
  Config config;
  // Needed because the config starts with a frame of its own, so its list of frames alone cannot
  // tell whether the user gave one. The first --frame uses this to throw the default away, and the
  // check against the reading's options uses it after the loop.
  bool framesGiven = false;
  // Tells a separator the user chose from the default one; only the default gives way to the
  // dialect's own.
  bool separatorGiven = false;
  bool readingGiven = false;  // an option that only a rendered reading takes
  bool bindGiven = false;
  // Read once the protocol is known, in the notation of its maker.
  std::optional<std::string> errorCode;

  // Stores the message, drops the config and hands back a copy of the result, so a failing check
  // is a single return statement. Callers recognize failure by the absent config.
  auto fail = [&result](std::string message) {
    result.config.reset();
    result.error = std::move(message);
    return result;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Help and version end the pass at once. An error in an earlier option is still reported
    // first, while later options are not looked at. The result carries no config, so callers have
    // to look at `help` and `version` before they take a missing config for an error.
    if (option == "-h" || option == "--help") {
      result.help = true;
      return result;
    }
    if (option == "--version") {
      result.version = true;
      return result;
    }
    // The options that only set a bool share the code below the chain: each points `flag` at its
    // field. `set` is true but for --no-comma, which names the absence of something and so writes
    // false.
    bool* flag = nullptr;
    bool set = true;
    if (option == "--silent") {
      // Silence and garbage each replace the content outright, the later one winning. They do not
      // count as a reading's option, and the step after the loop that picks readings or replies
      // changes only kFrames, so --silent together with --protocol stays silent.
      config.content = Content::kSilent;
      continue;
    }
    if (option == "--garbage") {
      config.content = Content::kGarbage;
      continue;
    }
    if (option == "--overload" || option == "--under-range") {
      config.display.range =
          option == "--overload" ? Range::kOverload : Range::kUnderRange;
      readingGiven = true;
      continue;
    }
    if (option == "--net") {
      flag = &config.display.net;
    } else if (option == "--unsettled") {
      flag = &config.phases.neverSettles;
    } else if (option == "--refuse") {
      flag = &config.rules.refuse;
    } else if (option == "--newer-set") {
      flag = &config.rules.newerSet;
    } else if (option == "--pending-reply") {
      flag = &config.rules.pendingReply;
    } else if (option == "--with-tare") {
      flag = &config.style.withTare;
    } else if (option == "--mertech") {
      flag = &config.style.mertech;
    } else if (option == "--measuring-error") {
      flag = &config.display.measuringError;
    } else if (option == "--decimal-comma") {
      flag = &config.style.decimalComma;
    } else if (option == "--zero-pad") {
      flag = &config.style.zeroPad;
    } else if (option == "--space-pad") {
      flag = &config.style.spacePad;
    } else if (option == "--checksum") {
      flag = &config.style.checksum;
    } else if (option == "--settling") {
      flag = &config.settling;
    } else if (option == "--no-comma") {
      flag = &config.style.commaAfterH2;
      set = false;
    }
    // Whatever goes through `flag` counts as a reading's option and so excludes --frame. A bool
    // that should go with raw frames must be handled apart, as --keep-streaming and --show-line
    // are.
    if (flag != nullptr) {
      *flag = set;
      readingGiven = true;
      continue;
    }
    if (option == "--keep-streaming" || option == "--show-line") {
      (option == "--show-line" ? config.showLine : config.keepStreaming) = true;
      continue;
    }
    // Comes before the look for a value, so a misspelt option at the very end is reported as
    // unknown and not as lacking a value.
    if (!TakesValue(option)) {
      return fail("unknown option " + option);
    }
    if (i + 1 == arguments.size()) {
      return fail(option + " needs a value");
    }
    // The next argument is taken as the value whatever it looks like. That is what lets "--weight
    // -1.50" work, and it also means that "--frame --silent" sends the text "--silent" and does
    // not silence the scale.
    const std::string& value = arguments[++i];
    // Filled only for options that have a row in kCounts, and stays empty for those whose value is
    // text. The branches below that use `*count` are the ones for options in that table.
    std::optional<std::uint64_t> count;
    for (const Count& c : kCounts) {
      if (option == c.option) {
        count = ParseCount(value, c.max);
        if (!count || *count < c.min) {
          return fail(BadValue("bad value", option, value));
        }
      }
    }
    if (option == "-f" || option == "--frame") {
      std::optional<std::string> frame = Unescape(value);
      if (!frame) {
        return fail("bad escape in frame \"" + value + "\"");
      }
      // The first frame given replaces the default one; those after it are added, to be sent in
      // turn.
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
      separatorGiven = true;
    } else if (option == "--stale") {
      std::optional<std::string> stale = Unescape(value);
      if (!stale) {
        return fail("bad escape in stale bytes \"" + value + "\"");
      }
      config.staleBytes = *stale;
    } else if (option == "--delay") {
      config.startDelayMs = static_cast<std::uint32_t>(*count);
    } else if (option == "-l" || option == "--link") {
      config.linkPath = value;
    } else if (option == "--swapped-when") {
      config.swapFile = value;
    } else if (option == "--tcp") {
      // The cast keeps the whole number, as the table stops at 65535.
      config.tcpPort = static_cast<std::uint16_t>(*count);
    } else if (option == "--bind") {
      config.bindAddress = value;
      bindGiven = true;
    } else if (option == "--seed") {
      config.seed = *count;
    } else if (option == "--chunk") {
      config.chunk = static_cast<std::uint32_t>(*count);
    } else if (option == "--gap") {
      config.gapMs = static_cast<std::uint32_t>(*count);
    } else if (option == "--stop-after") {
      config.stopAfter = *count;
    } else if (option == "--close-after") {
      config.closeAfter = *count;
    } else if (option == "--close-delay") {
      config.closeDelayMs = static_cast<std::uint32_t>(*count);
    } else if (option == "--rate") {
      config.framesPerSecond = static_cast<std::uint32_t>(*count);
    } else if (option == "--speed") {
      config.line.speed = static_cast<std::uint32_t>(*count);
    } else if (option == "--data-bits") {
      config.line.dataBits = static_cast<std::uint32_t>(*count);
    } else if (option == "--stop-bits") {
      config.line.stopBits = static_cast<std::uint32_t>(*count);
    } else if (option == "--format" || option == "--reader-format") {
      const std::optional<LineSettings> format = ParseCharacterFormat(value);
      if (!format) {
        return fail("bad character format \"" + value + "\" (e.g. 7E1)");
      }
      if (option == "--reader-format") {
        config.readerFormat = format;
      } else {
        // Copied field by field so that the speed stays as it is: "--speed 4800 --format 7E1"
        // means the same in either order. A --parity, --data-bits or --stop-bits that comes later
        // still overrides its part. The reader's format above is stored whole.
        config.line.dataBits = format->dataBits;
        config.line.parity = format->parity;
        config.line.stopBits = format->stopBits;
      }
    } else if (option == "--parity") {
      const std::string lower = LowerCase(value);
      if (lower == "none" || lower == "n") {
        config.line.parity = Parity::kNone;
      } else if (lower == "even" || lower == "e") {
        config.line.parity = Parity::kEven;
      } else if (lower == "odd" || lower == "o") {
        config.line.parity = Parity::kOdd;
      } else {
        return fail("bad parity \"" + value + "\" (none, even or odd)");
      }
    } else {
      // The options that reach this branch describe a reading or a polled scale's answers, so they
      // exclude --frame. Those handled above it, such as --rate, --speed or --stale, concern the
      // pace and the line, and go with raw frames too.
      readingGiven = true;
      if (option == "--protocol") {
        const Dialect* dialect = DialectNamed(value);
        if (dialect == nullptr) {
          return fail("unknown protocol \"" + value + "\"");
        }
        // Only remembered here. Whether the dialect can write the weight, unit and style is asked
        // after the loop, when the last option is known.
        config.dialect = dialect;
      } else if (option == "--weight" || option == "--tare" ||
                 option == "--unsettled-weight") {
        const std::optional<Decimal> number = ParseDecimal(value);
        if (!number) {
          return fail(BadValue("bad number", option, value));
        }
        if (option == "--weight") {
          config.display.weight = *number;
        } else if (option == "--tare") {
          config.display.tare = *number;
        } else {
          config.unsettledWeight = *number;
        }
      } else if (option == "--unit") {
        // "none" in any case becomes the empty string, which stands for no unit. Anything else
        // keeps the case it was typed in, so KG stays KG in the frame.
        config.style.unit = LowerCase(value) == "none" ? "" : value;
      } else if (option == "--tag") {
        if (value.size() != 2) {
          return fail("a tag is two characters, not \"" + value + "\"");
        }
        config.style.tag = value;
      } else if (option == "--unsettled-ms") {
        config.phases.unsettledMs = *count;
      } else if (option == "--unsettled-frames") {
        config.phases.unsettledFrames = *count;
      } else if (option == "--busy") {
        config.phases.busyReplies = *count;
      } else if (option == "--reply-delay") {
        config.replyDelayMs = static_cast<std::uint32_t>(*count);
      } else if (option == "--bad-checksum") {
        config.rules.badChecksums = *count;
      } else if (option == "--division") {
        config.style.division = static_cast<int>(*count);
      } else if (option == "--error") {
        errorCode = value;
      } else if (option == "--password") {
        if (!IsPassword(value)) {
          return fail("a password is four digits, not \"" + value + "\"");
        }
        config.rules.password = value;
      } else if (option == "--width") {
        config.style.width = static_cast<std::uint32_t>(*count);
      } else {
        // Reached only if an option has a row in one of the tables but no branch here, so a table
        // and the chain that drift apart give an error instead of a silently ignored option.
        return fail("unknown option " + option);
      }
    }
  }
  if (errorCode) {
    // Massa-K writes its codes in hex (0A), Shtrih-M in decimal (120).
    const int base = config.dialect->errorCodeBase;
    if (base == 0) {
      return fail(R"(--error is for "Massa-K" and "Shtrih POS2")");
    }
    // The same text means different codes by the base: "17" is 17 in decimal but 23 in hex. "0A"
    // is 10 in hex and refused in decimal, and "120" is a code in decimal but 288 in hex, too
    // large for a byte.
    config.rules.error = ParseCode(*errorCode, base);
    if (!config.rules.error) {
      return fail(BadValue(base == 16 ? "bad hex code" : "bad code", "--error",
                           *errorCode));
    }
  }
  // Both say what weight is shown while unsettled: --settling moves it step by step from half of
  // the settled one, the other holds it at a given value.
  if (config.settling && config.unsettledWeight) {
    return fail("give --settling or --unsettled-weight, not both");
  }
  // Raw frames go out as they were written, so a weight, unit or protocol would have nothing to
  // act on.
  if (readingGiven && framesGiven) {
    return fail("give --frame or the reading's options, not both");
  }
  if (config.tcpPort) {
    if (!config.linkPath.empty()) {
      return fail("give --tcp or --link, not both");
    }
    if (config.showLine) {
      return fail(
          "--show-line shows what a reader sets on the "
          "pseudo-terminal; a TCP connection has no line settings");
    }
    // Has to come before the line below sets `keepStreaming`. Otherwise the general check of that
    // setting against the delay would fail instead, with a message about --keep-streaming, an
    // option the user may not have given.
    if (config.startDelayMs != 0) {
      return fail(
          "give --tcp or --delay, not both: over TCP the scale "
          "streams for the whole run");
    }
    // A device server's scale sends whether or not a client listens.
    config.keepStreaming = true;
  } else if (bindGiven) {
    // `bindGiven` is needed here because the address has a default, so the address itself does not
    // tell whether the option was used.
    return fail("--bind is for --tcp");
  }
  // The delay counts from an opening of the line, while a kept stream starts with the program and
  // runs on whoever opens it.
  if (config.keepStreaming && config.startDelayMs != 0) {
    return fail("give --keep-streaming or --delay, not both");
  }
  // Zero stands for no rate, which the user cannot type since the table's least is 1. A chunk of 1
  // and a gap of 0 count as not given, so "--rate 10 --chunk 1" passes and "--rate 10 --chunk 5"
  // does not.
  if (config.framesPerSecond != 0 && (config.chunk != 1 || config.gapMs != 0)) {
    return fail("give --rate or --chunk and --gap, not both");
  }
  // Settles what the stream carries: replies for a polled dialect, rendered readings for another
  // dialect once any option of a reading was given. With none of them the content stays raw
  // frames, and the default frame is sent.
  if (config.content == Content::kFrames &&
      (readingGiven || config.dialect->Polled())) {
    config.content =
        config.dialect->Polled() ? Content::kReplies : Content::kReadings;
  }
  if (config.content == Content::kReadings ||
      config.content == Content::kReplies) {
    // Only now is the dialect final, so its separator can take the place of the default. One from
    // --separator stays, even if it is empty.
    if (!separatorGiven) {
      config.separator = config.dialect->separator;
    }
    // A stream can show two displays, the settled one and the one before it settles, and the
    // dialect has to be able to write both. The second is always in range, as --overload and
    // --under-range describe only the settled reading. Its weight is the one given, else half:
    // 12.345 is held as 12345 with 3 places, and half of that rounded toward zero is 6172, so
    // 6.172.
    Display unsettled = config.display;
    unsettled.range = Range::kInRange;
    unsettled.weight = config.unsettledWeight.value_or(Half(unsettled.weight));
    // The settled display is asked about first, so a reason that holds for both is reported once,
    // from that one. Checking here means that an impossible reading stops the program's start
    // rather than a frame in mid-stream.
    for (const Display& display : {config.display, unsettled}) {
      if (const std::optional<std::string> reason =
              CannotShow(*config.dialect, display, config.style)) {
        return fail(*reason);
      }
    }
  }
  if (config.content == Content::kFrames) {
    std::size_t total = 0;
    for (const std::string& frame : config.frames) {
      total += frame.size();
    }
    // Counts the bytes of one round through the frames, with a separator after each. A single byte
    // is enough: one empty frame with a one-byte separator gives 0 + 1 * 1 = 1 and is accepted.
    // Zero would leave a stream that has no byte to give.
    if (total + config.separator.size() * config.frames.size() == 0) {
      return fail("frames and separator are all empty");
    }
  }
  // The only place where the result gets a config, after the last check, so no half-checked one
  // can get out.
  result.config = std::move(config);
  return result;
}

}  // namespace

// Reads the whole command line: the options before --then are the first scale's, and those after
// it go through this same function again as the other scale's. The result holds the first scale's
// config, with the other one attached as `swapped`.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  // The options after --then describe the scale it is swapped for.
  const auto then = std::find(arguments.begin(), arguments.end(), "--then");
  // The search for --then comes before any option is read, so that word cannot serve as an
  // option's value. Without it `then` is the end, and the copy made here holds all the arguments.
  ParsedArguments result = ParseScale({arguments.begin(), then});
  if (!result.config) {
    return result;
  }
  const bool swaps = !result.config->swapFile.empty();
  if (then == arguments.end()) {
    // Without a second scale there would be nothing to put on the line when the file appears, so
    // `swapped` would stay null.
    if (swaps) {
      result.config.reset();
      result.error =
          "--swapped-when needs --then and the other scale's options";
    }
    return result;
  }
  ParsedArguments other = ParseArguments({then + 1, arguments.end()});
  // An error, a request for help or one for the version among the other scale's options becomes
  // the result for the whole command line.
  if (!other.config) {
    return other;
  }
  // The link is the device's, whichever scale is on it; it may come last.
  Config& swapped = *other.config;
  // Three mistakes share one message: --then without --swapped-when before it, a second scale that
  // has a --swapped-when of its own, and a link given on both sides. A second --then is caught
  // either way: if the middle scale lacks --swapped-when the inner call has already failed, and if
  // it has one, its `swapFile` is set and the test fails here.
  if (!swaps || !swapped.swapFile.empty() ||
      (!swapped.linkPath.empty() && !result.config->linkPath.empty())) {
    result.config.reset();
    result.error =
        "--then comes once, after the options of a scale with "
        "--swapped-when, before the other scale's options";
    return result;
  }
  // Moved to the first scale, so a link typed at the very end still works and just one of the two
  // configs carries it.
  if (!swapped.linkPath.empty()) {
    result.config->linkPath = std::move(swapped.linkPath);
    swapped.linkPath.clear();
  }
  // Shared and const, so copies of the first config refer to one and the same second config.
  // RunSession tells the scales apart by address, and that address has to stay put while the file
  // comes and goes. This comes after the link was moved out, so the copy holds none.
  result.config->swapped = std::make_shared<const Config>(*other.config);
  return result;
}

// The text for --help. Its ranges and defaults are written out by hand, so a change to kCounts, to
// a default in Config or to a dialect's width has to be made here as well.
std::string HelpText() {
  // A raw string, so the backslashes of \r and \xHH show as typed; a closing parenthesis directly
  // before a double quote would end it early. The figures follow from one another: at 8N1 a byte
  // takes 10 bit times, so 9600 baud gives 960 bytes a second, and "ww0012.345kg" with its line
  // feed is 13 bytes. In the last example 1.000 kg goes out as 1000 g, which is 0x3E8, low byte
  // first: E8 03 00 00.
  return R"(Usage: scale-sim [OPTION]...
A simulated electronic scale on a pseudo-terminal (POSIX), or with --tcp on
a TCP port (every system; on Windows the only way). On a pseudo-terminal it
prints the device's path, then streams weight frames into it at the pace of
its line (9600 baud 8N1 by default: 960 bytes a second) for as long as it
runs. While no program has the device open it sends nothing, as a real line
would; each time a program opens it, a new stream starts from the first
frame (see --keep-streaming). SIGINT, SIGTERM or SIGHUP (Ctrl+C or
Ctrl+Break on Windows) end it and remove the link.

On the network:
      --tcp PORT         serve the scale on TCP port PORT (0: a free port
                         the system picks) instead of a pseudo-terminal, as
                         a serial device server in front of the scale's line
                         does; it prints HOST:PORT once it listens. The
                         scale streams for the whole run, as with
                         --keep-streaming: what falls due while no client is
                         connected is lost. Every dialect plays as on a
                         pseudo-terminal, at the pace of its line, the
                         polled ones answering the requests written to the
                         connection. One client is served at a time: one
                         that connects meanwhile is closed at once, as a
                         device server turns it away. --stale bytes go to
                         each client as it connects (a device server's port
                         buffering); --close-after N closes each client's
                         connection once N bytes have reached it and the
                         close delay has passed
      --bind ADDRESS     with --tcp, the address to listen on: 127.0.0.1
                         (the default: this machine only), 0.0.0.0 or ::
                         (every interface), or an interface's own address

Raw frames:
  -f, --frame TEXT       a frame to send (default "ww0012.345kg"); give it
                         several times for a sequence sent in turn
  -s, --separator TEXT   sent after every frame (default "\n"), so
                         the default frame takes 13 bytes and any 26 in a
                         row hold a whole one; with --protocol, the
                         dialect's own line end (CR LF for "ST,GS" and
                         "Print", none for the others)
      --silent           keep the line open but send nothing
      --garbage          send random bytes that never form a frame tag
      --seed N           seed of the random bytes (default 1)

A reading in a dialect (instead of --frame):
      --protocol NAME    "Corvane" (default: ww0012.345kg frames), "ST,GS",
                         "Toledo", "XK3190 reversed", "XK3190", "Print", or
                         the polled "Toledo 8217" (answers W), "SICS"
                         (answers SI CR LF), "Massa-K" (binary: answers
                         the weight request F8 55 CE 01 00 23 23 00), "CAS"
                         (answers ENQ with ACK, then DC1) and "Shtrih POS2"
                         (binary: answers ENQ with NAK, then command 3A
                         with the password); names in any case, - or _
                         for a space (Toledo-8217, shtrih_pos2)
      --weight VALUE     the settled reading, e.g. 12.345 or -1.50; its
                         places are the display's (default 12.345)
      --unit UNIT        kg (default), g, lb, oz or none, written as given
                         (KG writes upper case); "Massa-K" and "Shtrih
                         POS2" send grams, from kg or g
      --net              a net reading (where the dialect says so)
      --tare VALUE       "Toledo": the tare digits (default 0); "Shtrih
                         POS2", and "Massa-K" with --with-tare: the tare
      --overload         the settled reading is an overload ("ST,GS",
                         "Toledo" and the polled dialects: "Massa-K"
                         answers error 08, "CAS" sends sign F)
      --under-range      the settled reading is under range ("Toledo" and
                         the polled dialects but "Massa-K" and "CAS")
      --unsettled-ms MS  unsettled for MS milliseconds from the start of
                         the stream, then settled
      --unsettled-frames N
                         unsettled for the first N frames (or replies); with
                         --unsettled-ms as well, both must pass
      --unsettled        never settles
      --unsettled-weight VALUE
                         the reading while unsettled (default half the
                         weight); "Corvane" and "XK3190" frames carry no
                         motion flag, so only this value shows it
      --settling         while unsettled, each frame's weight moves a step
                         closer to the settled one, from half of it, as a
                         display settling does (without a motion flag,
                         only the changing value shows it)
      --busy N           "SICS": the first N requests get "S I" (busy);
                         "CAS": the first N ENQ get NAK (ask again)
      --refuse           polled: every request gets the command error
                         ("ES", "Toledo 8217"'s bad-command status, "Shtrih
                         POS2"'s error 120) or the refusal ("Massa-K": F0,
                         and 14 to A0 with --newer-set; "CAS": NAK to
                         every ENQ)
      --reply-delay MS   polled: quiet before each reply (default 0)
      --bad-checksum N   "Massa-K", "CAS", "Shtrih POS2": the first N frames
                         the scale sends (error replies, resends and a
                         pending reply included) carry a wrong CRC, BCC or
                         LRC
      --error CODE       "Massa-K": every weight request gets error CODE,
                         in hex as its maker writes it (08 overload, 09 not
                         in weighing mode, 0A, 17, 18, 19); "Shtrih POS2":
                         the weight reply's error code, in decimal (17,
                         150, 151, 152; 0 none): a reply with an error is
                         3A and the code alone
      --rate N           N frames a second, each on its beat (default: back
                         to back at the line's pace)
  Frame style:
      --tag TT           "Corvane": the tag (default ww; wn, wt)
      --width N          characters of the value field: "Corvane" 8 (sign
                         included, so 9 gives ww00015.000kg), "ST,GS" 7 (8 with --zero-pad,
                         as ST,NT,-0001.234kg),
                         "XK3190" 8, "Print" 10, "Toledo 8217" 7, "SICS" 10
      --decimal-comma    "Corvane", "Print": 12,345
      --zero-pad         "ST,GS", "Print": pad with zeros, not spaces
      --space-pad        "Toledo": leading zeros as spaces
      --no-comma         "ST,GS": no comma after GS or NT
      --checksum         "Toledo": a checksum byte after CR
  "Massa-K":
      --newer-set        the newer command set: weighs on A0 (reply 10)
                         and answers 23 with error 07
      --with-tare        the classic reply carries the tare (13 bytes)
      --division CODE    the division the weight is sent in: 0 = 0.1 g,
                         1 = 1 g, 2 = 10 g, 3 = 100 g, 4 = 1 kg (default:
                         the weight's places, so 1 for 12.345 kg); the
                         weight must be a whole number of them
  "Shtrih POS2":
      --password DDDD    the scale's password (default 0030); command 3A
                         with another gets error 122
      --mertech          Mertech's reply: one more byte (0) after the tare
      --measuring-error  the status's measuring-error bit is set
      --pending-reply    a reply from before waits at the start: the first
                         ENQ gets ACK and that reply (of half the weight,
                         stable), for the host to take and acknowledge

The line:
      --speed N          the scale's baud rate (default 9600)
      --data-bits N      7 or 8 (5 to 8; default 8)
      --parity P         none, even or odd (default none)
      --stop-bits N      1 or 2 (default 1)
      --format DPS       all three at once, e.g. 7E1
      --reader-format DPS
                         the reader's data bits and parity where the device
                         cannot show them (default: the scale's own)
  A new device starts at the scale's line. The sim reads the settings the
  reader puts on the device before each write: at the scale's speed, data
  bits and parity, bytes pass unchanged; otherwise each byte goes out as
  the scale's UART sends it (start bit, data bits least significant first,
  parity, stop bits) and the reader gets what a UART at its settings
  decodes, sampling in the middle of each of its bit times. A character
  with a parity or framing error arrives as decoded, or as 0 under INPCK,
  or not at all under INPCK and IGNPAR; a break arrives as 0 unless IGNBRK
  or BRKINT. Requests to a polled scale cross the line the same way back.
  A Linux pseudo-terminal keeps the reader's speed, stop bits and odd
  parity but not its data bits or even parity: those are taken from
  --reader-format.

Pace and session:
      --chunk N          send in writes of N bytes...
      --gap MS           ...with MS milliseconds of quiet between writes
      --stop-after N     fall silent after N bytes of a stream
      --close-after N    after N bytes of a stream fall silent, and after
                         the close delay close the line: the device vanishes
                         under whoever has it open, and a new one takes its
                         place (and its link)
      --close-delay MS   quiet before the line closes (default 100)
      --delay MS         quiet from each open to the stream's first byte,
                         as from a scale whose print key is pressed once
                         the reader has the port open
      --stale TEXT       bytes waiting in the device for each opener, as an
                         adapter keeps what arrived while nobody read it
      --keep-streaming   stream from the start of the program, as a real
                         scale does, not from each open: what is sent while
                         nobody has the device open is lost, and an opener
                         may come in mid-frame
      --show-line        print to stderr each line setting a reader puts
                         on the device, as the sim takes it
  -l, --link PATH        make PATH a symbolic link to the device, e.g.
                         PORTS_DIR/com3 or WINEPREFIX/dosdevices/com3
      --swapped-when PATH --then OPTION...
                         while PATH exists the line has another scale on
                         it, the one the options after --then describe (its
                         protocol, reading and line), from the moment PATH
                         appears, as if the scale had been swapped
  -h, --help             show this text
      --version          show the version

TEXT may hold the escapes \r \n \t \\ and \xHH.

Examples:
  scale-sim --link /tmp/ports/com3
      a 12.345 kg load on port 3 of the driver's Linux build, run with
      CORVANE_PORTS_DIR=/tmp/ports
  scale-sim --link "$WINEPREFIX/dosdevices/com3" --frame wn00012345
      a reading of 12345 on COM3 of its Windows build under Wine
  scale-sim --tcp 4001 --protocol SICS
      a balance behind a device server, for SetParameter("Address",
      "127.0.0.1:4001")
  scale-sim --chunk 5 --gap 100 --stop-after 40
      frames in pieces of 5 bytes, then silence
  scale-sim --protocol ST,GS --weight -1.234 --unsettled-ms 500
      US,GS,-  0.617kg for half a second, then ST,GS,-  1.234kg
  scale-sim --protocol SICS --weight 250.0 --unit g --speed 4800 --format 7E1
      a balance that answers SI with S S      250.0 g, at 4800 7E1
  scale-sim --protocol Massa-K --weight 1.000 --speed 57600
      answers F8 55 CE 01 00 23 23 00 with
      F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 88 E4
)";
}

}  // namespace corvane::tools::scale_sim
