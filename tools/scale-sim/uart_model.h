// A serial line between two UARTs, bit by bit: what a receiver at one line
// setting decodes from characters sent at another. Pure logic, no I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::tools::scale_sim {

enum class Parity { kNone, kEven, kOdd };

struct LineSettings {
  std::uint32_t speed = 9600;  // bits a second
  std::uint32_t dataBits = 8;  // 5 to 8
  Parity parity = Parity::kNone;
  std::uint32_t stopBits = 1;  // 1 or 2

  bool operator==(const LineSettings& other) const {
    return speed == other.speed && dataBits == other.dataBits &&
           parity == other.parity && stopBits == other.stopBits;
  }
  bool operator!=(const LineSettings& other) const { return !(*this == other); }
};

// Start bit, data bits, parity bit and stop bits of one character.
std::uint32_t BitsPerCharacter(const LineSettings& line);

// Whether a receiver at `receiver` decodes every character sent at
// `sender` exactly as sent. A receiver checks only the first stop bit, so
// the stop bits do not matter.
bool DecodesAsSent(const LineSettings& sender, const LineSettings& receiver);

// What the receiving end makes of a character with a parity or framing
// error, or of a break, as a Linux serial port does under these termios
// input flags.
struct ErrorHandling {
  bool checkParity = false;  // INPCK: such a character arrives as 0...
  bool ignoreBad = false;    // ...or, with IGNPAR too, is dropped
  bool dropBreaks = false;   // IGNBRK or BRKINT: a break delivers nothing
};

// One direction of a line. The sender's UART puts each character on the
// line as start bit (0), data bits least significant first, parity bit and
// stop bits (1); between characters the line idles at 1. The receiver
// waits for the line to go to 0, checks the start bit in the middle of its
// first bit time, and samples each later bit in the middle of its own bit
// time; a sample that falls exactly on an edge reads the new bit, as a
// receiver that finds the start edge a little late does. It hunts for the
// next start from the middle of the stop bit, so after a framing error a
// line still at 0 starts the next character at once. A character is a
// break when all its bits, stop bit included, read 0.
class UartLine {
 public:
  UartLine(LineSettings sender, LineSettings receiver, ErrorHandling errors);

  // Sends `byte` (its low data bits) once the line has reached `position`,
  // counted in the sender's bit times from the start; a position already
  // passed sends it straight after what went before.
  void SendAt(unsigned char byte, std::uint64_t position);
  void Send(unsigned char byte) { SendAt(byte, 0); }
  // Leaves the line idle long enough for the receiver to finish any
  // character in progress.
  void Flush();
  // Where the line is: the end of what has been sent, in sender bit times
  // (rounded up).
  std::uint64_t Position() const;

  // The bytes decoded since the last call.
  std::string TakeReceived();

 private:
  void Append(int level, std::uint64_t ticks);
  int LevelAt(std::uint64_t tick) const;
  void Decode();
  void Deliver(unsigned value, bool bad, bool isBreak);

  LineSettings receiver_;
  ErrorHandling errors_;
  LineSettings sender_;
  // Time runs in ticks: a sender bit is senderBit_ ticks, a receiver bit
  // receiverBit_, both whole, and half a receiver bit is whole as well.
  std::uint64_t senderBit_;
  std::uint64_t receiverBit_;
  // The line as runs of one level: the run i starts at starts_[i].
  std::vector<std::uint64_t> starts_;
  std::vector<int> levels_;
  std::uint64_t end_ = 0;       // the line is known up to here
  std::uint64_t huntFrom_ = 0;  // the receiver looks for a start from here
  std::string received_;
};

// One direction of the line while its ends may change their settings:
// bytes pass straight through while the receiver decodes them as sent
// (keeping only the data bits the sender sends), else go bit by bit
// through a UartLine, which starts afresh whenever a setting changes.
class Wire {
 public:
  // Sends `byte` with its start bit at `position` (sender bit times).
  void Send(unsigned char byte, std::uint64_t position,
            const LineSettings& sender, const LineSettings& receiver,
            const ErrorHandling& errors);
  // The line idles until `nextPosition` (or for good, when absent): a
  // character in progress is finished if the pause is long enough.
  void Pause(const std::uint64_t* nextPosition);
  // The receiver starts afresh, as a new opener's does.
  void Reset() { line_.reset(); }
  std::string TakeReceived();

 private:
  std::unique_ptr<UartLine> line_;
  LineSettings sender_;
  LineSettings receiver_;
  ErrorHandling errors_;
  std::string received_;
};

}  // namespace corvane::tools::scale_sim
