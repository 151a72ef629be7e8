// The simulated scale's command line, byte stream and pace.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/sim_session.h"

namespace corvane::tools::scale_sim {
namespace {

// Checks which command lines are accepted, how the others are refused, which bytes a session
// yields and when each is due. Refused lines go straight to ParseArguments, so that the error can
// be read; accepted ones mostly go through Parse, which records a failure on a refusal and carries
// on with a default configuration. A Session is built from the configuration, and Take draws its
// bytes one at a time until it has enough or the stream ends. The pace is tested by asking for due
// times, not by waiting.
TEST(ScaleSimArguments, Rejected) {
  // The doubled backslashes are C++ escapes: the parser gets ww\q, ww\x4 and a lone backslash. An
  // empty frame and an empty separator are each accepted alone, but together they would give a
  // stream without a single byte.
  const std::vector<std::vector<std::string>> cases = {
      {"--frame"},
      {"--bogus"},
      {"--frame", "ww\\q"},
      {"--frame", "ww\\x4"},
      {"--separator", "\\"},
      {"--chunk", "0"},
      {"--gap", "-5"},
      {"--stop-after", "12x"},
      {"--seed", ""},
      {"--frame", "", "--separator", ""},
      // A swap needs its file, --then and the other scale, once.
      {"--swapped-when", "/tmp/x"},
      {"--frame", "ww1", "--then", "--frame", "ww2"},
      {"--swapped-when", "/tmp/x", "--then", "--bogus"},
      {"--swapped-when", "/tmp/x", "--then", "--swapped-when", "/tmp/y",
       "--then", "--silent"},
      {"--link", "/tmp/com2", "--swapped-when", "/tmp/x", "--then", "--link",
       "/tmp/com3"},
  };
  for (const auto& arguments : cases) {
    const ParsedArguments parsed = ParseArguments(arguments);
    // front() needs at least one word, so an empty command line cannot be a case here; it is a
    // valid one and gives the defaults.
    EXPECT_FALSE(parsed.config.has_value()) << arguments.front();
    EXPECT_FALSE(parsed.error.empty());
  }
}

// An option's name is judged before its value is looked for: an unknown
// one is named as unknown, wherever it stands, and takes no word with it.
TEST(ScaleSimArguments, AnUnknownOptionIsNamedAsUnknown) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--frame", "ww0001.000", "--bogus"}, "unknown option --bogus"},
      {{"--bogus", "3"}, "unknown option --bogus"},
      {{"--silent", "-x"}, "unknown option -x"},
      {{"--frame"}, "--frame needs a value"},
      {{"--silent", "--chunk"}, "--chunk needs a value"},
  };
  for (const auto& [arguments, error] : cases) {
    const ParsedArguments parsed = ParseArguments(arguments);
    EXPECT_FALSE(parsed.config.has_value()) << arguments.back();
    // The whole message is compared, so rewording it in the parser means changing it here too.
    EXPECT_EQ(parsed.error, error);
  }
}

// Over TCP the scale streams for the whole run, and the options of a
// pseudo-terminal alone are refused with it.
TEST(ScaleSimArguments, ServedOverTcp) {
  const Config served = Parse({"--tcp", "4001"});
  EXPECT_EQ(served.tcpPort, std::optional<std::uint16_t>(4001));
  EXPECT_EQ(served.bindAddress, "127.0.0.1");
  // --keep-streaming was not among the words: --tcp alone turns it on. Giving both is allowed as
  // well, as the 65535 case below shows.
  EXPECT_TRUE(served.keepStreaming);
  // --bind stands before --tcp here, so whether it has its --tcp can be judged only once all the
  // words are read.
  const Config anyPort = Parse({"--bind", "::", "--tcp", "0"});
  EXPECT_EQ(anyPort.tcpPort, std::optional<std::uint16_t>(0));
  EXPECT_EQ(anyPort.bindAddress, "::");
  // Port 0 is a value of its own, so "no TCP" has to be an empty optional and not a zero.
  EXPECT_FALSE(Parse({}).tcpPort.has_value());
  EXPECT_EQ(Parse({"--tcp", "65535", "--keep-streaming"}).tcpPort,
            std::optional<std::uint16_t>(65535));

  // 65536 is one more than 16 bits hold. Cut down to the port's type it would become 0, which is
  // an accepted port, so the range has to be checked before the conversion.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--tcp", "65536"}, "bad value for --tcp: \"65536\""},
      {{"--tcp", "-1"}, "bad value for --tcp: \"-1\""},
      {{"--bind", "0.0.0.0"}, "--bind is for --tcp"},
      {{"--tcp", "4001", "--link", "/tmp/com3"},
       "give --tcp or --link, not both"},
      {{"--show-line", "--tcp", "4001"},
       "--show-line shows what a reader sets on the pseudo-terminal; a TCP "
       "connection has no line settings"},
      {{"--tcp", "4001", "--delay", "300"},
       "give --tcp or --delay, not both: over TCP the scale streams for the "
       "whole run"},
  };
  for (const auto& [arguments, error] : refused) {
    const ParsedArguments parsed = ParseArguments(arguments);
    EXPECT_FALSE(parsed.config.has_value()) << error;
    EXPECT_EQ(parsed.error, error);
  }
}

TEST(ScaleSimArguments, VersionStandsAlone) {
  const ParsedArguments parsed = ParseArguments({"--version"});
  EXPECT_TRUE(parsed.version);
  EXPECT_FALSE(parsed.help);
  // A missing configuration does not by itself mean a refusal: --version and --help leave it empty
  // too, so a caller has to look at those flags as well.
  EXPECT_FALSE(parsed.config.has_value());
  EXPECT_NE(HelpText().find("--version"), std::string::npos);
}

TEST(ScaleSimArguments, HelpDescribesEveryOption) {
  const ParsedArguments parsed = ParseArguments({"--silent", "--help"});
  EXPECT_TRUE(parsed.help);
  EXPECT_FALSE(parsed.config.has_value());
  const std::string help = HelpText();
  // This list is kept by hand: a new option is checked against the help only once it is added
  // here.
  for (const char* option : {"--frame",
                             "--separator",
                             "--silent",
                             "--garbage",
                             "--seed",
                             "--chunk",
                             "--gap",
                             "--stop-after",
                             "--close-after",
                             "--close-delay",
                             "--link",
                             "--tcp",
                             "--bind",
                             "--protocol",
                             "--weight",
                             "--unit",
                             "--net",
                             "--tare",
                             "--overload",
                             "--under-range",
                             "--unsettled-ms",
                             "--unsettled-frames",
                             "--unsettled",
                             "--unsettled-weight",
                             "--busy",
                             "--refuse",
                             "--reply-delay",
                             "--rate",
                             "--tag",
                             "--width",
                             "--decimal-comma",
                             "--zero-pad",
                             "--space-pad",
                             "--no-comma",
                             "--checksum",
                             "--speed",
                             "--data-bits",
                             "--parity",
                             "--stop-bits",
                             "--format",
                             "--reader-format",
                             "--keep-streaming",
                             "--show-line",
                             "--bad-checksum",
                             "--error",
                             "--newer-set",
                             "--with-tare",
                             "--division",
                             "--password",
                             "--mertech",
                             "--measuring-error",
                             "--pending-reply",
                             "--swapped-when",
                             "--then"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(ScaleSimStream, Table) {
  struct Case {
    std::vector<std::string> arguments;
    std::size_t take;
    std::string expected;
  };
  // A result shorter than `take` shows that the stream ended by itself, as with --stop-after 6,
  // where 100 bytes are asked for and 6 come. Otherwise the frames repeat in turn, each followed
  // by the separator: the second case is 11 bytes of the first frame with its separator, 4 of the
  // second, then 7 of the first again, 22 in all.
  const Case cases[] = {
      {{}, 30, "ww0012.345kg\nww0012.345kg\nww00"},
      {{"-f", "ww0001.000", "-f", "wx9", "-s", "|"},
       22,
       "ww0001.000|wx9|ww0001."},
      {{"--frame", R"(wn\x30\x31\t\\)", "--separator", ""},
       12,
       "wn01\t\\wn01\t\\"},
      {{"--frame", "", "--separator", "\\r\\n"}, 4, "\r\n\r\n"},
      {{"--stop-after", "6"}, 100, "ww0012"},
      {{"--close-after", "3", "--frame", "abc", "-s", ""}, 100, "abc"},
      {{"--silent"}, 100, ""},
  };
  for (const Case& c : cases) {
    const Config config = Parse(c.arguments);
    Session session(config);
    EXPECT_EQ(Take(session, c.take), c.expected);
  }
}

TEST(ScaleSimStream, CloseLimit) {
  const Config config = Parse({"--close-after", "4"});
  Session session(config);
  Take(session, 3);
  EXPECT_FALSE(session.ClosesNow());
  Take(session, 1);
  // The limit counts as reached once the fourth byte is handed out; no further call to Next is
  // needed to find it.
  EXPECT_TRUE(session.ClosesNow());
  EXPECT_EQ(session.Sent(), 4u);
}

TEST(ScaleSimStream, GarbageNeverFormsATagAndRepeatsPerSeed) {
  const Config config = Parse({"--garbage", "--seed", "7"});
  Session first(config);
  Session again(config);
  const std::string bytes = Take(first, 100000);
  // Two sessions of one configuration each start the sequence from its beginning; drawing from the
  // first must not move the second on.
  EXPECT_EQ(Take(again, 100000), bytes);
  std::set<unsigned char> seen(bytes.begin(), bytes.end());
  // Tags have to be avoided without giving up any byte value, 'w' included. 100000 bytes are about
  // 390 for each of the 256 values.
  EXPECT_EQ(seen.size(), 256u);
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge number if the stream
  // came back empty.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const bool tag =
        bytes[i] == 'w' &&
        (bytes[i + 1] == 'w' || bytes[i + 1] == 'n' || bytes[i + 1] == 't');
    ASSERT_FALSE(tag) << "at " << i;
  }
  Session other(Parse({"--garbage", "--seed", "8"}));
  EXPECT_NE(Take(other, 100), bytes.substr(0, 100));
}

TEST(ScaleSimStream, PaceOfA9600BaudLine) {
  const Config line = Parse({});
  // No byte is taken from this session: a due time depends on the index asked for, not on how far
  // the stream has been read.
  const Session session(line);
  // Indexes start at 0, so 959 is the 960th byte; at ten bits a character its last bit has crossed
  // after 9600 bits, one second.
  EXPECT_EQ(session.DueMicros(959), 1000000u);  // 960 bytes a second
  EXPECT_LT(session.DueMicros(0), session.DueMicros(1));

  const Config chunked = Parse({"--chunk", "10", "--gap", "300"});
  const Session split(chunked);
  // A chunk goes out in one write, once its last byte has crossed the line.
  EXPECT_EQ(split.DueMicros(0), split.DueMicros(9));
  // No gap comes before the first chunk.
  EXPECT_EQ(split.DueMicros(9), session.DueMicros(9));
  // Byte 10 opens the second chunk, so it waits for that chunk's last byte, 19, and for one gap:
  // 20 characters take about 20833 microseconds, and 300 ms more make about 320833.
  EXPECT_EQ(split.DueMicros(10), session.DueMicros(19) + 300000);
  // Gaps add up on top of the line time: the third chunk has two before it.
  EXPECT_EQ(split.DueMicros(29), session.DueMicros(29) + 600000);
}

}  // namespace
}  // namespace corvane::tools::scale_sim
