// What the confirmed-weighing benchmarks share: the dialects as the
// simulated scale sends them (every frame's bytes, what completes a frame,
// how many frames a weighing needs), the wire times a weighing is measured
// against, the points of the stream at which the calls open the port, and
// the report both programs print. bench-get-weight weighs through the
// loaded component, bench-raw-confirm (Linux) with a minimal termios reader
// doing the same confirmation; bench/confirm-time.sh runs them side by side.
//
// All of it is at 9600 baud 8N1, the simulator's and the driver's default:
// one character is 10 bits, 1.0417 ms on the wire.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace corvane::bench {

inline constexpr double kCharacterMs = 10.0 * 1000.0 / 9600.0;

// How a minimal reader cuts the stream into frames.
enum class Splitter {
  kLineEnd,   // a frame ends at CR or LF; empty lines are passed over
  kMark,      // a frame runs from one "=" to the next
  kStxCr,     // a frame runs from STX to CR
  kStxCrSum,  // from STX to CR and the checksum byte after it
};

// How a weighing's reading counts.
enum class Confirmation {
  kTwoAlike,  // the next frame (or reply) is the same, byte for byte
  kChecksum,  // a frame whose checksum is right counts alone
};

struct BenchDialect {
  const char* name;      // as the bench programs take it (--dialect)
  const char* protocol;  // SetParameter("Protocol", ...)
  // The simulated scale, as tools/with-scales.sh takes a SCALE after the
  // port: the simulator's default reading (12.345 kg), streaming across
  // opens as a real scale does.
  const char* scenario;
  Splitter splitter;
  Confirmation confirmation;
  // A continuous dialect: the bytes from one frame's first byte to the
  // next one's (the frame with its separator). A polled one: the reply's.
  int frameBytes;
  // The byte that completes a frame, counted from the frame's last byte: 0
  // the last byte itself (LF, CR, the checksum), -1 the CR before a
  // closing LF, +1 the next frame's first byte (a "=" frame has no end of
  // its own: it is whole when the next mark comes).
  int completingByte;
  // A polled dialect's request (empty for a continuous one).
  const char* request;
  // A frame (a polled dialect: the request; the reply) as the simulator
  // sends it, for the report.
  const char* example;
};

// The dialects as scale-sim sends them with its default reading. What
// completes a frame is what any reader of these bytes must wait for; the
// driver waits a character longer in two dialects, by their rules: a
// "Toledo" frame without a checksum is known to have none at the next
// STX, and a "Print" line counts only when seen from its start.
inline constexpr BenchDialect kDialects[] = {
    {"Corvane", "Corvane", "live", Splitter::kLineEnd, Confirmation::kTwoAlike,
     13, 0, "", "ww0012.345kg LF"},
    {"ST,GS", "ST,GS", "sim:--protocol:ST,GS:--keep-streaming",
     Splitter::kLineEnd, Confirmation::kTwoAlike, 18, -1, "",
     "ST,GS,+ 12.345kg CR LF"},
    {"Toledo", "Toledo", "sim:--protocol:Toledo:--keep-streaming",
     Splitter::kStxCr, Confirmation::kTwoAlike, 17, 0, "",
     "STX %0 012345000000 CR"},
    {"Toledo checksum", "Toledo",
     "sim:--protocol:Toledo:--checksum:--keep-streaming", Splitter::kStxCrSum,
     Confirmation::kChecksum, 18, 0, "", "STX %0 012345000000 CR sum"},
    {"XK3190 reversed", "XK3190 reversed",
     "sim:--protocol:XK3190-reversed:--keep-streaming", Splitter::kMark,
     Confirmation::kTwoAlike, 9, 1, "", "=543.2100"},
    {"XK3190", "XK3190", "sim:--protocol:XK3190:--keep-streaming",
     Splitter::kMark, Confirmation::kTwoAlike, 9, 1, "", "=0012.345"},
    {"Print", "Print", "sim:--protocol:Print:--keep-streaming",
     Splitter::kLineEnd, Confirmation::kTwoAlike, 16, -1, "",
     "+    12.345 kg CR LF"},
    {"Toledo 8217", "Toledo 8217",
     "sim:--protocol:Toledo-8217:--keep-streaming", Splitter::kStxCr,
     Confirmation::kTwoAlike, 9, 0, "W", "W; STX 012.345 CR"},
    {"SICS", "SICS", "sim:--protocol:SICS:--keep-streaming", Splitter::kLineEnd,
     Confirmation::kTwoAlike, 19, -1, "SI\r\n",
     "SI CR LF; S S     12.345 kg CR LF"},
};

inline const BenchDialect* FindDialect(const std::string& name) {
  for (const BenchDialect& dialect : kDialects) {
    if (name == dialect.name) {
      return &dialect;
    }
  }
  return nullptr;
}

inline bool Polled(const BenchDialect& dialect) {
  return dialect.request[0] != '\0';
}

inline int Frames(const BenchDialect& dialect) {
  return dialect.confirmation == Confirmation::kChecksum ? 1 : 2;
}

inline double FrameMs(const BenchDialect& dialect) {
  return dialect.frameBytes * kCharacterMs;
}

// What a weighing is measured against: for a continuous dialect the wire
// time of two frames; for a polled one of two exchanges, each its request
// and its reply.
inline double TwoFramesMs(const BenchDialect& dialect) {
  if (Polled(dialect)) {
    return 2.0 *
           (static_cast<double>(std::strlen(dialect.request)) +
            dialect.frameBytes) *
           kCharacterMs;
  }
  return 2.0 * FrameMs(dialect);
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
// Polled: the simulated line hands a request to the scale at once (a
// pseudo-terminal has no wire), so two replies on the wire, to the byte
// that completes the second: the next request goes out as soon as a reply
// is complete.
inline double FloorMs(const BenchDialect& dialect) {
  if (Polled(dialect)) {
    return (2.0 * dialect.frameBytes + dialect.completingByte) * kCharacterMs;
  }
  return (Frames(dialect) + 0.5) * FrameMs(dialect) +
         (dialect.completingByte - 1) * kCharacterMs;
}

inline std::string FloorWords(const BenchDialect& dialect) {
  if (Polled(dialect)) {
    return "two replies, the requests handed over at once";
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

// The report both programs print: `what` weighed `runs` times, the median
// against the wire time of two frames and against the floor, and the CPU
// per call when `cpuMs` is not negative.
inline void PrintReport(const char* what, const BenchDialect& dialect,
                        const std::vector<double>& millis, int failed,
                        double cpuMs) {
  const double median = Median(millis);
  const auto [low, high] = std::minmax_element(millis.begin(), millis.end());
  std::printf("%s, dialect %s (%s): %zu weighings, %d failed\n", what,
              dialect.name, dialect.example, millis.size(), failed);
  std::printf("  median %.2f ms (min %.2f, max %.2f)", median, *low, *high);
  if (cpuMs >= 0.0) {
    std::printf("; CPU per weighing %.3f ms (user + system)", cpuMs);
  }
  std::printf("\n");
  if (Polled(dialect)) {
    std::printf(
        "  / two exchanges on the wire (2 x (%zu + %d) bytes, "
        "%.2f ms) = %.3f\n",
        std::strlen(dialect.request), dialect.frameBytes, TwoFramesMs(dialect),
        median / TwoFramesMs(dialect));
  } else {
    std::printf("  / two frames on the wire (2 x %d bytes, %.2f ms) = %.3f\n",
                dialect.frameBytes, TwoFramesMs(dialect),
                median / TwoFramesMs(dialect));
  }
  std::printf("  / floor, %s (%.2f ms) = %.3f\n", FloorWords(dialect).c_str(),
              FloorMs(dialect), median / FloorMs(dialect));
}

}  // namespace corvane::bench
