// The bit-level line model: what a receiver decodes from characters sent
// at the same or at other line settings.
#include <string>

#include <gtest/gtest.h>

#include "tools/scale-sim/sim_config.h"
#include "tools/scale-sim/uart_model.h"

namespace corvane::tools::scale_sim {
namespace {

LineSettings Line(std::uint32_t speed, const char* format) {
  LineSettings line = ParseCharacterFormat(format).value();
  line.speed = speed;
  return line;
}

std::string Over(const LineSettings& sender, const LineSettings& receiver,
                 const std::string& bytes, ErrorHandling errors = {}) {
  UartLine line(sender, receiver, errors);
  for (char byte : bytes) {
    line.Send(static_cast<unsigned char>(byte));
  }
  line.Flush();
  return line.TakeReceived();
}

TEST(UartModel, RightSettingsGiveEveryByteBack) {
  for (std::uint32_t speed : {1200u, 4800u, 9600u, 19200u, 115200u}) {
    for (const char* format : {"8N1", "8E1", "8O2", "7E1", "7O1", "7N2"}) {
      const LineSettings line = Line(speed, format);
      std::string bytes;
      for (unsigned value = 0; value < (1u << line.dataBits); ++value) {
        bytes += static_cast<char>(value);
      }
      EXPECT_EQ(Over(line, line, bytes), bytes) << speed << " " << format;
      EXPECT_TRUE(DecodesAsSent(line, line));
    }
  }
  // The receiver checks only the first stop bit.
  const std::string text = "ww0012.345kg\n";
  EXPECT_EQ(Over(Line(9600, "8N2"), Line(9600, "8N1"), text), text);
  EXPECT_EQ(Over(Line(9600, "8N1"), Line(9600, "8N2"), text), text);
}

// Sent at 19200, a bit lasts half a bit time of a 9600 receiver, whose
// samples fall on every second bit (scale bits 1, 3, 5, ... from the start
// edge): 0x00 reads bit 1 (0) as its start, bits 3, 5, 7 (0) and 9 (the
// stop bit, 1) and the idle line as data: 0xF8. 'w' (bits 1110 1110) has
// a 1 in bit 1, so each start is a false one and nothing arrives.
// Sent at 4800, a bit lasts two of a 9600 receiver's: 0x00's zeros fill
// its whole character, stop bit included (a break, delivered as 0), and
// the next start it finds at once reads the rest: 0x80.
TEST(UartModel, WrongSpeedGivesWhatTheBitsSay) {
  struct Case {
    std::uint32_t sent;
    std::uint32_t read;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {19200, 9600, std::string(1, '\0'), "\xf8"},
      {19200, 9600, "\xf0", "\xfe"},
      {19200, 9600, "w", ""},
      {19200, 9600, std::string(2, '\0'), "\x08"},
      {4800, 9600, std::string(1, '\0'), std::string("\0\x80", 2)},
      {4800, 9600, "\xff", "\xfe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Over(Line(c.sent, "8N1"), Line(c.read, "8N1"), c.bytes),
              c.expected)
        << c.sent << " read at " << c.read;
    EXPECT_FALSE(DecodesAsSent(Line(c.sent, "8N1"), Line(c.read, "8N1")));
  }
  ErrorHandling dropBreaks;
  dropBreaks.dropBreaks = true;
  EXPECT_EQ(Over(Line(4800, "8N1"), Line(9600, "8N1"), std::string(1, '\0'),
                 dropBreaks),
            "\x80");
}

TEST(UartModel, SevenEvenReadAsEightNone) {
  // The parity bit lands in bit 7 wherever the seven bits hold an odd
  // number of ones.
  EXPECT_EQ(Over(Line(9600, "7E1"), Line(9600, "8N1"), "ww0012.345"),
            "ww00\xb1\xb2.3\xb4"
            "5");
}

TEST(UartModel, ParityErrorsFollowTheReadersFlags) {
  // Read as 7E1, an 8N1 character's bit 7 (0) is the parity bit: 'A' has
  // two ones and passes, '1' has three and fails.
  const LineSettings sent = Line(9600, "8N1");
  const LineSettings read = Line(9600, "7E1");
  EXPECT_EQ(Over(sent, read, "A1"), "A1");
  ErrorHandling check;
  check.checkParity = true;
  EXPECT_EQ(Over(sent, read, "A1", check), std::string("A\0", 2));
  check.ignoreBad = true;
  EXPECT_EQ(Over(sent, read, "A1", check), "A");
}

TEST(UartModel, WireSkipsTheModelWhenSettingsAgree) {
  Wire wire;
  const LineSettings scale = Line(9600, "7E1");
  wire.Send(0xB1, 0, scale, scale, {});  // a 7-bit UART sends 7 bits
  EXPECT_EQ(wire.TakeReceived(), "1");
  // A reader that switches to another speed gets the model's bytes, and
  // the model starts afresh when it switches back.
  const LineSettings slow = Line(4800, "7E1");
  wire.Send(0, 10, scale, scale, {});
  const std::string before = wire.TakeReceived();
  wire.Send('w', 20, scale, slow, {});
  wire.Pause(nullptr);
  const std::string garbled = wire.TakeReceived();
  EXPECT_EQ(before, std::string(1, '\0'));
  EXPECT_NE(garbled, "w");
  wire.Send('w', 40, scale, scale, {});
  EXPECT_EQ(wire.TakeReceived(), "w");
}

}  // namespace
}  // namespace corvane::tools::scale_sim
