// What the confirmed-weighing benchmarks share: the dialects as the
// simulated scale sends them (every frame's bytes, what completes a frame,
// how many frames a weighing needs, a polled dialect's exchange), the wire
// times a weighing is measured against, the points of the stream at which
// the calls open the port, and the report both programs print.
// bench-get-weight weighs through the loaded component, bench-raw-confirm
// with a minimal reader doing the same confirmation (termios on a POSIX
// serial port, a socket over TCP on every system); bench/confirm-time.sh
// runs them side by side.
//
// Each dialect is at the line its scales use, always 8N1: one character is
// 10 bits, 1.0417 ms on the wire at 9600 baud, 0.1736 ms at 57600.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/dialects/parser.h"

namespace corvane::bench {

// How a minimal reader cuts the stream into frames.
enum class Splitter {
  kLineEnd,   // a frame ends at CR or LF; empty lines are passed over
  kMark,      // a frame runs from one "=" to the next
  kStxCr,     // a frame runs from STX to CR
  kStxCrSum,  // from STX to CR and the checksum byte after it
  kMassaK,    // F8 55 CE, a 2-byte length (LE), as many bytes, a 2-byte CRC
  kCas,       // SOH STX, then 13 bytes: status to unit, BCC, ETX, EOT
  kPos2,      // STX, LEN, as many bytes, LRC
};

// How a weighing's reading counts.
enum class Confirmation {
  kTwoAlike,  // the next frame (or reply) is the same, byte for byte
  kChecksum,  // a frame whose checksum is right counts alone
};

// The answer of a polled exchange's last step: the reply frame.
inline constexpr char kReplyFrame = '\0';

// One step of a polled exchange: what the reader writes, then what it waits
// for: the control byte that answers it (ACK, NAK), or the reply frame.
struct PollStep {
  std::string_view write;  // "" for nothing: the answer is still coming
  char answer;
};

// A polled dialect's steps, in order; no steps for a continuous dialect.
struct Exchange {
  const PollStep* steps = nullptr;
  std::size_t count = 0;
};

template <std::size_t N>
constexpr Exchange ExchangeOf(const PollStep (&steps)[N]) {
  return Exchange{steps, N};
}

inline constexpr PollStep kToledo8217Steps[] = {{"W", kReplyFrame}};
inline constexpr PollStep kSicsSteps[] = {{"SI\r\n", kReplyFrame}};
// The classic weight request, F8 55 CE, length 1, command 23, its CRC.
inline constexpr PollStep kMassaKSteps[] = {
    {std::string_view("\xF8\x55\xCE\x01\x00\x23\x23\x00", 8), kReplyFrame}};
// ENQ, answered by ACK; DC1, answered by the frame.
inline constexpr PollStep kCasSteps[] = {{"\x05", '\x06'},
                                         {"\x11", kReplyFrame}};
// ENQ, answered by NAK (ready); the weight command 3A with the password
// "0030", answered by ACK and then the reply frame.
inline constexpr PollStep kPos2Steps[] = {
    {"\x05", '\x15'},
    {"\x02\x05\x3A\x30\x30\x33\x30\x3C", '\x06'},
    {"", kReplyFrame}};

struct BenchDialect {
  const char* name;      // as the bench programs take it (--dialect)
  const char* protocol;  // SetParameter("Protocol", ...)
  // The simulated scale, as tools/with-scales.sh takes a SCALE after the
  // port: the simulator's default reading (12.345 kg), streaming across
  // opens as a real scale does (a polled one keeping its state, as a
  // reply it still holds, across opens).
  const char* scenario;
  Splitter splitter;
  Confirmation confirmation;
  // A continuous dialect: the bytes from one frame's first byte to the
  // next one's (the frame with its separator). A polled one: the reply's.
  int frameBytes;
  // The byte that completes a frame, counted from the frame's last byte: 0
  // the last byte itself (LF, CR, the checksum, EOT), -1 the CR before a
  // closing LF, +1 the next frame's first byte (a "=" frame has no end of
  // its own: it is whole when the next mark comes).
  int completingByte;
  // A frame (a polled dialect: its exchange) as the simulator sends it,
  // for the report.
  const char* example;
  Exchange exchange = {};
  int speed = 9600;  // baud, 8N1
  // The simulated scale's quiet before each answer (scale-sim
  // --reply-delay).
  int replyDelayMs = 0;
  // What the reader writes after each reply frame it takes: POS2's ACK.
  std::string_view acknowledgement = {};
  // How long the line must stay quiet after a reply whose checksum is
  // right before it counts, as the driver waits (a byte inserted on the
  // line can make a reply's first bytes pass their check); 0 for none.
  int quietAfterMs = 0;
};

inline constexpr int kQuietAfterChecked =
    static_cast<int>(driver::dialects::kQuietAfterCheckedReplyMs);

// The dialects as scale-sim sends them with its default reading. What
// completes a frame is what any reader of these bytes must wait for; the
// driver waits a character longer in two dialects, by their rules: a
// "Toledo" frame without a checksum is known to have none at the next
// STX, and a "Print" line counts only when seen from its start. The binary
// and handshake replies of 12.345 kg hold no XON or XOFF byte (0x11,
// 0x13), which a port with software flow control on would swallow.
inline constexpr BenchDialect kDialects[] = {
    {"Corvane", "Corvane", "live", Splitter::kLineEnd, Confirmation::kTwoAlike,
     13, 0, "ww0012.345kg LF"},
    {"ST,GS", "ST,GS", "sim:--protocol:ST,GS:--keep-streaming",
     Splitter::kLineEnd, Confirmation::kTwoAlike, 18, -1,
     "ST,GS,+ 12.345kg CR LF"},
    {"Toledo", "Toledo", "sim:--protocol:Toledo:--keep-streaming",
     Splitter::kStxCr, Confirmation::kTwoAlike, 17, 0,
     "STX %0 012345000000 CR"},
    {"Toledo checksum", "Toledo",
     "sim:--protocol:Toledo:--checksum:--keep-streaming", Splitter::kStxCrSum,
     Confirmation::kChecksum, 18, 0, "STX %0 012345000000 CR sum"},
    {"XK3190 reversed", "XK3190 reversed",
     "sim:--protocol:XK3190-reversed:--keep-streaming", Splitter::kMark,
     Confirmation::kTwoAlike, 9, 1, "=543.2100"},
    {"XK3190", "XK3190", "sim:--protocol:XK3190:--keep-streaming",
     Splitter::kMark, Confirmation::kTwoAlike, 9, 1, "=0012.345"},
    {"Print", "Print", "sim:--protocol:Print:--keep-streaming",
     Splitter::kLineEnd, Confirmation::kTwoAlike, 16, -1,
     "+    12.345 kg CR LF"},
    {"Toledo 8217", "Toledo 8217",
     "sim:--protocol:Toledo-8217:--keep-streaming", Splitter::kStxCr,
     Confirmation::kTwoAlike, 9, 0, "W; STX 012.345 CR",
     ExchangeOf(kToledo8217Steps)},
    {"SICS", "SICS", "sim:--protocol:SICS:--keep-streaming", Splitter::kLineEnd,
     Confirmation::kTwoAlike, 19, -1, "SI CR LF; S S     12.345 kg CR LF",
     ExchangeOf(kSicsSteps)},
    {"Massa-K", "Massa-K",
     "sim:--protocol:Massa-K:--speed:57600:--keep-streaming", Splitter::kMassaK,
     Confirmation::kChecksum, 16, 0,
     "F8 55 CE 01 00 23 23 00; F8 55 CE 09 00 24 39 30 00 00 01 01 00 00 A0 "
     "E7",
     ExchangeOf(kMassaKSteps), 57600, 0, "", kQuietAfterChecked},
    {"CAS", "CAS", "sim:--protocol:CAS:--keep-streaming", Splitter::kCas,
     Confirmation::kChecksum, 15, 0,
     "ENQ; ACK; DC1; SOH STX S 12.345kg BCC ETX EOT", ExchangeOf(kCasSteps),
     9600, 0, "", kQuietAfterChecked},
    {"Shtrih POS2", "Shtrih POS2",
     "sim:--protocol:Shtrih-POS2:--keep-streaming", Splitter::kPos2,
     Confirmation::kChecksum, 13, 0,
     "ENQ; NAK; 02 05 3A 30 30 33 30 3C; ACK, 02 0A 3A 00 15 00 39 30 00 00 00 "
     "00 2C; ACK",
     ExchangeOf(kPos2Steps), 9600, 0, "\x06", kQuietAfterChecked},
};

// The dialect `name` names: its own name, or that name with "-" for each
// space (for lists of words, as make's).
inline const BenchDialect* FindDialect(const std::string& name) {
  std::string spaced = name;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  for (const BenchDialect& dialect : kDialects) {
    if (name == dialect.name) {
      return &dialect;
    }
  }
  for (const BenchDialect& dialect : kDialects) {
    if (spaced == dialect.name) {
      return &dialect;
    }
  }
  return nullptr;
}

// The simulated scale as tools/with-scales.sh takes it, the answer delay
// included.
inline std::string Scenario(const BenchDialect& dialect) {
  std::string scenario = dialect.scenario;
  if (dialect.replyDelayMs > 0) {
    scenario += ":--reply-delay:" + std::to_string(dialect.replyDelayMs);
  }
  return scenario;
}

inline bool Polled(const BenchDialect& dialect) {
  return dialect.exchange.count > 0;
}

inline int Frames(const BenchDialect& dialect) {
  return dialect.confirmation == Confirmation::kChecksum ? 1 : 2;
}

inline double CharacterMs(const BenchDialect& dialect) {
  return 10.0 * 1000.0 / dialect.speed;
}

inline double FrameMs(const BenchDialect& dialect) {
  return dialect.frameBytes * CharacterMs(dialect);
}

// A polled exchange's bytes: what the reader writes before the reply
// counts (an acknowledgement alone is not waited for)...
inline int WrittenBytes(const BenchDialect& dialect) {
  int bytes = 0;
  for (std::size_t i = 0; i < dialect.exchange.count; ++i) {
    bytes += static_cast<int>(dialect.exchange.steps[i].write.size());
  }
  return bytes;
}

// ...what the scale sends: the control bytes that answer a step, and the
// reply...
inline int ReadBytes(const BenchDialect& dialect) {
  int bytes = dialect.frameBytes;
  for (std::size_t i = 0; i < dialect.exchange.count; ++i) {
    bytes += dialect.exchange.steps[i].answer == kReplyFrame ? 0 : 1;
  }
  return bytes;
}

// ...and the writes the scale answers, each after its answer delay.
inline int Answers(const BenchDialect& dialect) {
  int answers = 0;
  for (std::size_t i = 0; i < dialect.exchange.count; ++i) {
    answers += dialect.exchange.steps[i].write.empty() ? 0 : 1;
  }
  return answers;
}

inline double AnswerDelaysMs(const BenchDialect& dialect) {
  return static_cast<double>(Answers(dialect) * dialect.replyDelayMs);
}

// One exchange on a real line: every byte both ways, one after the other,
// the scale's answer delays, and the quiet a checked reply counts after.
inline double ExchangeMs(const BenchDialect& dialect) {
  return (WrittenBytes(dialect) + ReadBytes(dialect)) * CharacterMs(dialect) +
         AnswerDelaysMs(dialect) + dialect.quietAfterMs;
}

// What a weighing is measured against: for a continuous dialect the wire
// time of two frames; for a polled one of its exchanges, two, or one whose
// reply carries a checksum.
inline double WireMs(const BenchDialect& dialect) {
  if (Polled(dialect)) {
    return Frames(dialect) * ExchangeMs(dialect);
  }
  return 2.0 * FrameMs(dialect);
}

inline std::string WireWords(const BenchDialect& dialect) {
  if (!Polled(dialect)) {
    return "two frames";
  }
  return Frames(dialect) == 1 ? "one exchange" : "two exchanges";
}

// The least a weighing can take, at the median of calls that open the port
// at evenly spread points of the stream.
//
// Continuous: the port opens inside a frame in progress, whose rest is
// lost; then come the frames that confirm (two, or one with a right
// checksum), to the byte that completes the last. The rest is half a frame
// at the median, less one character: a frame whose first byte has not yet
// arrived at the open is read whole. So (frames + 1/2) frames + (completing
// byte - 1) characters.
//
// Polled: the simulated line hands what the reader writes to the scale at
// once (a pseudo-terminal has no wire), so what the scale sends in the
// exchanges, after its answer delays, to the byte that completes the last
// reply: the next write goes out as soon as an answer is complete.
inline double FloorMs(const BenchDialect& dialect) {
  if (Polled(dialect)) {
    return Frames(dialect) * (ReadBytes(dialect) * CharacterMs(dialect) +
                              AnswerDelaysMs(dialect) + dialect.quietAfterMs) +
           dialect.completingByte * CharacterMs(dialect);
  }
  return (Frames(dialect) + 0.5) * FrameMs(dialect) +
         (dialect.completingByte - 1) * CharacterMs(dialect);
}

inline std::string FloorWords(const BenchDialect& dialect) {
  if (Polled(dialect)) {
    return std::string(Frames(dialect) == 1 ? "the scale's answers"
                                            : "two replies") +
           ", the writes handed over at once";
  }
  std::string words = "rest of the frame in progress + ";
  words += Frames(dialect) == 1 ? "one frame" : "two frames";
  if (dialect.completingByte > 0) {
    words += " + the next mark";
  } else if (dialect.completingByte < 0) {
    words += " to the CR";
  }
  return words;
}

// Call `call` (counted from 0 over all the runs of one benchmark) opens
// the port this far into a frame after the end of the call before: the
// fractional parts of multiples of the golden ratio, spread evenly over
// the frame whatever the number of calls. A polled scale sends nothing
// unasked, so there the calls follow each other at once.
inline std::chrono::microseconds PauseBefore(const BenchDialect& dialect,
                                             long call) {
  if (Polled(dialect)) {
    return std::chrono::microseconds(0);
  }
  const double golden = 0.6180339887498949;
  double whole = 0.0;
  const double fraction = std::modf(static_cast<double>(call) * golden, &whole);
  return std::chrono::microseconds(
      std::lround(fraction * FrameMs(dialect) * 1000.0));
}

inline void PauseBeforeCall(const BenchDialect& dialect, long call) {
  const std::chrono::microseconds pause = PauseBefore(dialect, call);
  if (pause.count() > 0) {
    std::this_thread::sleep_for(pause);
  }
}

inline double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Appends each call's milliseconds, one a line, to `path` (for
// bench/confirm-time.sh, which takes the median over several runs).
inline bool AppendTimes(const std::string& path,
                        const std::vector<double>& millis) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    return false;
  }
  for (const double ms : millis) {
    std::fprintf(file, "%.4f\n", ms);
  }
  return std::fclose(file) == 0;
}

// What both programs are told: where the scale is - a port number
// (--port, default 3) or a TCP address (--address HOST:PORT, which takes
// the place of the port) - how many weighings (--runs, default 100), in
// which dialect (--dialect, default Corvane), the number of the first call
// of the spread of open points (--first-call) and the file the times are
// appended to (--times).
struct BenchArguments {
  int port = 3;
  std::string address;
  int runs = 100;
  long firstCall = 0;
  const BenchDialect* dialect = FindDialect("Corvane");
  std::string timesPath;
};

// The arguments after the program's name, each option with its value;
// nullopt for anything else.
inline std::optional<BenchArguments> ParseBenchArguments(int argc,
                                                         char** argv) {
  BenchArguments arguments;
  if (argc % 2 == 0) {
    return std::nullopt;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--port") {
      arguments.port = std::atoi(value);
    } else if (option == "--address") {
      arguments.address = value;
    } else if (option == "--runs") {
      arguments.runs = std::atoi(value);
    } else if (option == "--dialect") {
      arguments.dialect = FindDialect(value);
    } else if (option == "--first-call") {
      arguments.firstCall = std::atol(value);
    } else if (option == "--times") {
      arguments.timesPath = value;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.runs <= 0 || arguments.firstCall < 0 ||
      arguments.dialect == nullptr) {
    return std::nullopt;
  }
  return arguments;
}

// The report both programs print: `what` weighed `runs` times, the median
// against the wire time of two frames and against the floor, and the CPU
// per call when `cpuMs` is not negative.
inline void PrintReport(const char* what, const BenchDialect& dialect,
                        const std::vector<double>& millis, int failed,
                        double cpuMs) {
  const double median = Median(millis);
  const auto [low, high] = std::minmax_element(millis.begin(), millis.end());
  std::printf("%s, dialect %s (%s) at %d 8N1: %zu weighings, %d failed\n", what,
              dialect.name, dialect.example, dialect.speed, millis.size(),
              failed);
  std::printf("  median %.2f ms (min %.2f, max %.2f)", median, *low, *high);
  if (cpuMs >= 0.0) {
    std::printf("; CPU per weighing %.3f ms (user + system)", cpuMs);
  }
  std::printf("\n");
  std::string bytes;
  if (Polled(dialect)) {
    bytes = std::to_string(Frames(dialect)) + " x (" +
            std::to_string(WrittenBytes(dialect)) + " written + " +
            std::to_string(ReadBytes(dialect)) + " read) bytes";
    if (dialect.replyDelayMs > 0) {
      bytes += " + " + std::to_string(Frames(dialect) * Answers(dialect)) +
               " answers x " + std::to_string(dialect.replyDelayMs) + " ms";
    }
  } else {
    bytes = "2 x " + std::to_string(dialect.frameBytes) + " bytes";
  }
  std::printf("  / %s on the wire (%s, %.2f ms) = %.3f\n",
              WireWords(dialect).c_str(), bytes.c_str(), WireMs(dialect),
              median / WireMs(dialect));
  std::printf("  / floor, %s (%.2f ms) = %.3f\n", FloorWords(dialect).c_str(),
              FloorMs(dialect), median / FloorMs(dialect));
}

}  // namespace corvane::bench
