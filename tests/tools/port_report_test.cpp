// The line a scan prints for each port, from what every dialect's parser
// made of its bytes, and the scan's conclusion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scale-probe/port_report.h"

namespace {

using corvane::tools::scale_probe::PortListen;
using corvane::tools::scale_probe::ProbeTarget;

// A port that sent `line` during one second.
PortListen Heard(std::int32_t port, const std::string& line) {
  PortListen listen;
  listen.target = ProbeTarget::Port(port);
  // Port numbers start at 1 and ttyS names at 0, so port 5 is /dev/ttyS4.
  listen.path = "/dev/ttyS" + std::to_string(port - 1);
  // With one second of listening, the frame rate in the expected lines equals the frame count.
  listen.seconds = 1.0;
  listen.heard->Add(reinterpret_cast<const unsigned char*>(line.data()),
                    line.size());
  return listen;
}

// Only the target and the failure are filled in; the failure text is then the whole line for that
// port.
PortListen NotOpened(std::int32_t port) {
  PortListen listen;
  listen.target = ProbeTarget::Port(port);
  listen.openFailure = "Port " + std::to_string(port) + ": held";
  return listen;
}

std::string Times(const std::string& frame, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    line += frame;
  }
  return line;
}

TEST(PortReportTest, OneLinePerPort) {
  // Port 3 delivered good frames before it vanished. The scale is still reported, with the line
  // errors and the loss of the device added at the end.
  PortListen gone = Heard(3, Times("ww0012.345kg\n", 4));
  gone.gone = true;
  // Framing, parity, overrun and break in that order; the zero for parity must not show in the
  // text.
  gone.lineErrors = corvane::platform::LineErrorCounts{2, 0, 1, 1};
  // The cases cover the ways a port can end: not opened, silent, readable text, bytes above 0x7E,
  // frames at zero, a usable weight and two dialects at once. Four zero frames name the dialect
  // but give no weight the driver would take. Five copies of "=0012.345" count as four frames,
  // because a frame is closed by the "=" of the next and the fifth has none after it.
  const std::pair<PortListen, std::string> cases[] = {
      {NotOpened(2), "Port 2: held"},
      {Heard(4, ""),
       "Port 4 (/dev/ttyS3): opens, but nothing arrived in 1.0 s"},
      {Heard(5, "hello, world\r\n"),
       R"(Port 5 (/dev/ttyS4): bytes but no weight frame: 14 bytes in 1.0 s, )"
       R"(first "hello, world\r\n": readable, but no dialect the driver )"
       "speaks; scale-probe --identify 5 tries every line setting and "
       "dialect"},
      {Heard(6, std::string("\x81\xf2\x93\x04", 4)),
       R"(Port 6 (/dev/ttyS5): bytes but no weight frame: 4 bytes in 1.0 s, )"
       R"(first "\x81\xf2\x93\x04", byte 0x81 above 0x7E: another line )"
       "setting than 9600 8N1? scale-probe --identify 6 tries them"},
      {Heard(7, Times("ww0000.000\n", 4)),
       "Port 7 (/dev/ttyS6): a scale speaking \"Corvane\", no weight the "
       "driver would take (0 kg settled (gross)); 4 frames in 1.0 s (4.0 "
       "frames/s)"},
      {Heard(8, Times("ST,GS,+  1.234kg\r\n", 4)),
       "Port 8 (/dev/ttyS7): a scale speaking \"ST,GS\", weight 1.234; 4 "
       "frames in 1.0 s (4.0 frames/s)"},
      {Heard(9, Times("=0012.345", 5)),
       "Port 9 (/dev/ttyS8): a scale speaking \"XK3190 reversed\" or "
       "\"XK3190\", which read the same bytes alike: weight 543.21 as "
       "\"XK3190 reversed\", 12.345 as \"XK3190\"; set the one the scale's "
       "manual names; 4 frames in 1.0 s (4.0 frames/s)"},
      {gone,
       "Port 3 (/dev/ttyS2): a scale speaking \"Corvane\", weight 12.345; 4 "
       "frames in 1.0 s (4.0 frames/s); line errors: 2 framing, 1 overrun, 1 "
       "break; then the device went away"},
  };
  for (const auto& [listen, line] : cases) {
    EXPECT_EQ(corvane::tools::scale_probe::PortListenText(listen), line);
  }
}

// The driver's weight is a reading the next one agreed with.
TEST(PortReportTest, TheWeightIsOneTheNextAgreedWith) {
  // No two neighbouring readings are equal (12.1, 12.2, 12.3, 12.345), so there is no weight, and
  // the last reading is shown in brackets instead.
  EXPECT_EQ(corvane::tools::scale_probe::PortListenText(
                Heard(3, "ww0012.100\nww0012.200\nww0012.300\nww0012.345\n")),
            "Port 3 (/dev/ttyS2): a scale speaking \"Corvane\", no weight the "
            "driver would take (12.345 kg settled (gross)); 4 frames in 1.0 "
            "s (4.0 frames/s)");
  // The first two readings agree at 12.1, and that stays the weight although later ones differ.
  // The last reading, 12.345, had no successor to confirm it.
  EXPECT_EQ(corvane::tools::scale_probe::PortListenText(
                Heard(3, "ww0012.100\nww0012.100\nww0012.300\nww0012.345\n")),
            "Port 3 (/dev/ttyS2): a scale speaking \"Corvane\", weight 12.1; "
            "4 frames in 1.0 s (4.0 frames/s)");
}

TEST(PortReportTest, ConclusionNamesThePortAndDialectToSet) {
  // Zero frames prove a dialect but give no weight, so this port is named as the scale only when
  // no other port has a weight.
  const PortListen zeros = Heard(4, Times("ww0000.000\n", 4));
  const PortListen scale = Heard(9, Times("ww0001.000\n", 4));
  const PortListen other = Heard(11, Times("ST,GS,+  1.234kg\r\n", 4));
  const PortListen silent = Heard(5, "");
  const PortListen both = Heard(12, Times("=0012.345", 5));
  using Ports = std::vector<PortListen>;
  // The second argument is wording for the ports scanned and is repeated as given, even when the
  // list of results is empty.
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion({}, "ports 1-32"),
            "No scale found on ports 1-32.");
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(
                Ports{silent, NotOpened(6)}, "port 5"),
            "No scale found on port 5.");
  EXPECT_EQ(
      corvane::tools::scale_probe::ScanConclusion(Ports{zeros}, "ports 1-8"),
      "Scale on port 4: use SetParameter(\"Port\", 4) and "
      "SetParameter(\"Protocol\", \"Corvane\").");
  // Port 9 wins over port 4, which comes first but has only zeros. Port 4 is still mentioned
  // because it sent frames; the silent port 5 is not.
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(
                Ports{zeros, silent, scale}, "ports 1-9"),
            "Scale on port 9 (frames also on port 4): use "
            "SetParameter(\"Port\", 9) and SetParameter(\"Protocol\", "
            "\"Corvane\").");
  // Ports 11 and 9 both have a weight, and 11 is chosen because it comes first in the list, not by
  // its number. The others follow in list order.
  EXPECT_EQ(corvane::tools::scale_probe::ScanConclusion(
                Ports{zeros, other, scale}, "ports 1-32"),
            "Scale on port 11 (frames also on ports 4, 9): use "
            "SetParameter(\"Port\", 11) and SetParameter(\"Protocol\", "
            "\"ST,GS\").");
  // Both dialects fit the bytes, so the advice offers the two names and leaves the choice to the
  // manual.
  EXPECT_EQ(
      corvane::tools::scale_probe::ScanConclusion(Ports{both}, "ports 1-32"),
      "Scale on port 12: use SetParameter(\"Port\", 12) and "
      "SetParameter(\"Protocol\", \"XK3190 reversed\" or "
      "\"XK3190\", as the scale's manual says).");
  // A device by its path is set by its address, and named as it is.
  PortListen usb = Heard(1, Times("ww0002.000\n", 4));
  // Replaces the port target that Heard set. The advice then uses Address in place of Port, and
  // the device stands without the word "port" before it.
  usb.target = ProbeTarget::DeviceAt("/dev/serial/by-id/usb-FTDI-if00-port0");
  EXPECT_EQ(
      corvane::tools::scale_probe::ScanConclusion(
          Ports{zeros, usb, other}, "ports 1-32 and 1 other serial device"),
      "Scale on /dev/serial/by-id/usb-FTDI-if00-port0 (frames also on "
      "ports 4, 11): use SetParameter(\"Address\", "
      "\"/dev/serial/by-id/usb-FTDI-if00-port0\") and "
      "SetParameter(\"Protocol\", \"Corvane\").");
}

// Zero counts are skipped, and without errors the text is empty, so a caller can tell that there
// is nothing to add. Only "break" takes a plural: 4 gives "4 breaks", while 2 parity errors stay
// "2 parity".
TEST(PortReportTest, LineErrorsNameOnlyWhatWasCounted) {
  EXPECT_EQ(corvane::tools::scale_probe::LineErrorsText({0, 0, 0, 0}), "");
  EXPECT_EQ(corvane::tools::scale_probe::LineErrorsText({0, 3, 0, 0}),
            "3 parity");
  EXPECT_EQ(corvane::tools::scale_probe::LineErrorsText({1, 2, 3, 4}),
            "1 framing, 2 parity, 3 overrun, 4 breaks");
}

}  // namespace
