// What a simulated scale sends, as its command line describes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/scale-sim/phase_schedule.h"
#include "tools/scale-sim/scale_frames.h"
#include "tools/scale-sim/uart_model.h"

namespace corvane::tools::scale_sim {

enum class Content {
  kFrames,    // the frames in turn, each followed by the separator
  kSilent,    // nothing: the line is open but the scale says nothing
  kGarbage,   // random bytes that never form a frame tag
  kReadings,  // a continuous dialect's frames of the reading, in turn
  kReplies,   // a polled dialect's replies to the requests it receives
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
  // Quiet from each open of the device to its stream's first byte, as from
  // a scale whose print key is pressed after the reader opened the port.
  std::uint32_t startDelayMs = 0;
  // Bytes already waiting in the device for each opener, as an adapter
  // keeps what arrived while nobody read it (at settings of long ago).
  std::string staleBytes;
  std::string linkPath;
  // Served on this TCP port (0: one the system picks) instead of a
  // pseudo-terminal, at `bindAddress`, streaming for the whole run.
  std::optional<std::uint16_t> tcpPort;
  std::string bindAddress{"127.0.0.1"};

  // The reading and how the dialect writes it (kReadings, kReplies).
  const Dialect* dialect = &DefaultDialect();
  Display display;  // the settled reading
  // What the scale shows before it settles; by default half the weight.
  std::optional<Decimal> unsettledWeight;
  // While unsettled, each frame's weight moves closer to the settled one,
  // as a display settling does, rather than staying at one value.
  bool settling = false;
  FrameStyle style;
  PhaseSchedule phases;
  ReplyRules rules;                // polled: how the scale answers
  std::uint32_t replyDelayMs = 0;  // polled: quiet before each reply
  // Frames a second, each starting on its beat; 0 sends them back to back.
  std::uint32_t framesPerSecond = 0;

  // The scale's line, which sets the pace and what a reader at other
  // settings decodes.
  LineSettings line;
  // The stream runs from the start of the program rather than from each
  // open; what falls while nobody has the device open is lost.
  bool keepStreaming = false;
  // The reader's data bits and parity where the device cannot show them
  // (a Linux pseudo-terminal never does; over TCP, the device server's
  // UART); by default the scale's own.
  std::optional<LineSettings> readerFormat;
  // Print each line setting a reader puts on the device to stderr.
  bool showLine = false;
  // While the file `swapFile` exists the line has `swapped` on it, the
  // scale that the options after --then describe: as if the scale had
  // been swapped for another.
  std::string swapFile;
  std::shared_ptr<const Config> swapped;

  LineSettings ReaderAssumed() const {
    LineSettings assumed = line;
    if (readerFormat) {
      assumed.dataBits = readerFormat->dataBits;
      assumed.parity = readerFormat->parity;
    }
    return assumed;
  }
};

struct ParsedArguments {
  std::optional<Config> config;  // absent after --help, --version or an error
  bool help = false;
  bool version = false;
  std::string error;
};

// Parses the arguments after the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

// "8N1", "7E1", "7O2": data bits, parity (N, E or O), stop bits.
std::optional<LineSettings> ParseCharacterFormat(std::string_view text);

// "9600 8N1", as --show-line prints a line.
std::string Describe(const LineSettings& line);

// Decodes \r, \n, \t, \\ and \xHH; nullopt for any other escape.
std::optional<std::string> Unescape(std::string_view text);

}  // namespace corvane::tools::scale_sim
