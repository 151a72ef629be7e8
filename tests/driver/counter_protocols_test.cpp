// The three protocols of counter scales - Massa-K's binary Protocol 100,
// CAS's ENQ/ACK, Shtrih POS2 - on tables of bytes: the makers' vectors,
// every reply and error, checksums that are wrong; and each exchange told
// what arrived and what time it is, saying what it writes and when.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "driver/dialects/massa_k.h"
#include "driver/dialects/polling.h"
#include "driver/dialects/shtrih_pos2.h"
#include "tests/driver/reading_words.h"

namespace corvane::driver {
namespace {

using dialects::ExchangeStep;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

const unsigned char* Raw(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::vector<Reading> Parse(std::string_view dialect, const std::string& bytes) {
  const std::unique_ptr<DialectParser> parser =
      FindDialect(dialect)->makeParser();
  std::vector<Reading> readings;
  parser->Feed(Raw(bytes), bytes.size(), readings);
  return readings;
}

std::size_t GarbledIn(std::string_view dialect, const std::string& bytes) {
  const std::unique_ptr<DialectParser> parser =
      FindDialect(dialect)->makeParser();
  std::vector<Reading> readings;
  parser->Feed(Raw(bytes), bytes.size(), readings);
  return parser->GarbledFrames();
}

// A Massa-K classic reply: weight in divisions, division code, stable,
// net, zero.
std::string MassaKReply(std::int32_t divisions, int code, int stable,
                        int net = 0) {
  const auto bits = static_cast<std::uint32_t>(divisions);
  return dialects::MassaKFrame(
      dialects::kMassaKWeightReply,
      Bytes({static_cast<int>(bits & 0xFFU),
             static_cast<int>((bits >> 8) & 0xFFU),
             static_cast<int>((bits >> 16) & 0xFFU),
             static_cast<int>(bits >> 24), code, stable, net, 0}));
}

std::string MassaKError(int code) {
  return dialects::MassaKFrame(dialects::kMassaKError, Bytes({code}));
}

TEST(MassaK, TheMakersVectors) {
  const std::string request =
      Bytes({0xF8, 0x55, 0xCE, 0x01, 0x00, 0x23, 0x23, 0x00});
  EXPECT_EQ(dialects::MassaKFrame(dialects::kMassaKWeightRequest), request);
  const std::string oneKilogram =
      Bytes({0xF8, 0x55, 0xCE, 0x09, 0x00, 0x24, 0xE8, 0x03, 0x00, 0x00, 0x01,
             0x01, 0x00, 0x00, 0x88, 0xE4});
  EXPECT_EQ(MassaKReply(1000, 1, 1), oneKilogram);
  const std::string newerZero =
      Bytes({0xF8, 0x55, 0xCE, 0x07, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01,
             0x01, 0x5B, 0x05});
  EXPECT_EQ(Described(Parse("Massa-K", oneKilogram)),
            Described({Checked(Weight(1.0, kKg, "1.000"))}));
  EXPECT_EQ(Described(Parse("Massa-K", newerZero)),
            Described({Checked(Weight(0.0, kKg, "0.000"))}));
  // A one-byte body's CRC is the byte itself.
  const unsigned char body = 0x5A;
  EXPECT_EQ(dialects::MassaKCrc(&body, 1), 0x5A);
}

TEST(MassaK, RepliesAndErrors) {
  std::string withTare = MassaKReply(12345, 1, 1);
  {
    // The 13-byte form carries the tare after zero.
    const std::string data =
        Bytes({0x39, 0x30, 0x00, 0x00, 1, 1, 1, 0, 0x10, 0x27, 0x00, 0x00});
    withTare = dialects::MassaKFrame(dialects::kMassaKWeightReply, data);
  }
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Reading> readings;
  } cases[] = {
      {"0.1 g divisions",
       MassaKReply(123456, 0, 1),
       {Checked(Weight(12.3456, kKg, "12.3456"))}},
      {"10 g divisions, unsettled",
       MassaKReply(1234, 2, 0),
       {Checked(Unsettled(Weight(12.34, kKg, "12.34")))}},
      {"100 g divisions, net",
       MassaKReply(123, 3, 1, 1),
       {Checked(Net(Weight(12.3, kKg, "12.3")))}},
      {"1 kg divisions",
       MassaKReply(12, 4, 1),
       {Checked(Weight(12.0, kKg, "12"))}},
      {"negative",
       MassaKReply(-1500, 1, 1),
       {Checked(Weight(-1.5, kKg, "-1.500"))}},
      {"with the tare",
       withTare,
       {Checked(Net(Weight(12.345, kKg, "12.345")))}},
      {"a division code out of range", MassaKReply(12, 5, 1), {}},
      {"error 08 is an overload",
       MassaKError(0x08),
       {Checked(InRange(Status("error 08"), ScaleRange::kOverload))}},
      {"two frames in one piece",
       MassaKReply(1000, 1, 1) + MassaKReply(2000, 1, 1),
       {Checked(Weight(1.0, kKg, "1.000")),
        Checked(Weight(2.0, kKg, "2.000"))}},
      {"after noise",
       "\xF8\x55garbage\xF8" + MassaKReply(1000, 1, 1),
       {Checked(Weight(1.0, kKg, "1.000"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Described(Parse("Massa-K", c.bytes)), Described(c.readings));
    // Split anywhere, the same.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      const std::unique_ptr<DialectParser> parser =
          FindDialect("Massa-K")->makeParser();
      std::vector<Reading> readings;
      parser->Feed(Raw(c.bytes), split, readings);
      parser->Feed(Raw(c.bytes) + split, c.bytes.size() - split, readings);
      EXPECT_EQ(Described(readings), Described(c.readings)) << split;
    }
  }
  // The scale's own errors end a weighing with its words.
  for (const auto& [code, words] : std::vector<std::pair<int, std::string>>{
           {0x09,
            "the scale is not in weighing mode (error 09): switch it "
            "to weighing"},
           {0x18,
            "the scale had a load on its platform when it was switched "
            "on (error 18): take the load off and switch it on again"},
           {0x19, "the scale reports a fault (error 19): it needs service"},
           {0x42, "the scale reports error 42"}}) {
    const std::vector<Reading> readings = Parse("Massa-K", MassaKError(code));
    ASSERT_EQ(readings.size(), 1U);
    EXPECT_EQ(readings[0].scaleError, words);
  }
}

TEST(MassaK, AWrongCrcIsNoReading) {
  std::string frame = MassaKReply(1000, 1, 1);
  frame[frame.size() - 1] ^= 0x01;
  EXPECT_TRUE(Parse("Massa-K", frame).empty());
  EXPECT_EQ(GarbledIn("Massa-K", frame), 1U);
  std::string digit = MassaKReply(1000, 1, 1);
  digit[6] ^= 0x10;  // the weight's low byte, the CRC as it was
  EXPECT_TRUE(Parse("Massa-K", digit).empty());
}

// An exchange driven by a table of events: each arrival or tick at its time,
// with the bytes it must write and the readings it must give.
struct Event {
  std::uint64_t atMs;
  std::optional<std::string> arrived;  // nullopt: the wake came (Tick)
  std::string writes;
  std::optional<std::uint64_t> wakesAt;
  std::size_t readings = 0;
  bool gaveUp = false;
};

void RunExchange(std::string_view dialect, const std::string& firstWrite,
                 const std::vector<Event>& events,
                 std::vector<Reading>* readingsOut = nullptr,
                 const ExchangeOptions& options = {}) {
  const std::unique_ptr<Exchange> exchange =
      FindDialect(dialect)->makeExchange(options);
  const ExchangeStep start = exchange->Start(0);
  EXPECT_EQ(start.write, firstWrite);
  EXPECT_EQ(start.wakeAtMs, dialects::kReplyWaitMs);
  std::vector<Reading> readings;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    SCOPED_TRACE("event " + std::to_string(i));
    std::vector<Reading> found;
    const ExchangeStep step =
        e.arrived ? exchange->Arrived(Raw(*e.arrived), e.arrived->size(),
                                      e.atMs, found)
                  : exchange->Tick(e.atMs, found);
    EXPECT_EQ(step.write, e.writes) << ::testing::PrintToString(step.write);
    EXPECT_EQ(step.wakeAtMs, e.wakesAt);
    EXPECT_EQ(found.size(), e.readings);
    EXPECT_EQ(step.gaveUp, e.gaveUp);
    readings.insert(readings.end(), found.begin(), found.end());
  }
  if (readingsOut != nullptr) {
    *readingsOut = readings;
  }
}

// One reply per request: a frame that came in the same bytes after the
// reply, before the next request went out, or in the pause after an
// unsettled reply, answers nothing.
TEST(RequestReply, OneReplyPerRequest) {
  const std::string si = "SI\r\n";
  const std::string settled = "S S     12.345 kg\r\n";
  const std::string moving = "S D     12.300 kg\r\n";
  RunExchange("SICS", si,
              {
                  {10, settled + settled, si, 1010, 1},
                  {20, moving, "", 120, 1},
                  {50, settled, "", 120, 0},
                  {120, std::nullopt, si, 1120},
                  {130, settled, si, 1130, 1},
              });
}

TEST(MassaK, TheExchangeFallsBackToTheNewerSet) {
  const std::string classic = dialects::MassaKFrame(0x23);
  const std::string newer = dialects::MassaKFrame(0xA0);
  const std::string newerReply =
      dialects::MassaKFrame(0x10, Bytes({0x39, 0x30, 0x00, 0x00, 1, 1}));
  std::vector<Reading> readings;
  RunExchange("Massa-K", classic,
              {
                  // Error 07 to the classic request: the newer set, at once.
                  {50, MassaKError(0x07), newer, 1050},
                  // Its reply, in two pieces; its reading once the line has
                  // stayed quiet after it, then the next request at once.
                  {80, newerReply.substr(0, 5), "", 1050},
                  {90, newerReply.substr(5), "", 110},
                  {110, std::nullopt, newer, 1110, 1},
                  // A byte in the quiet after a reply, or after it in the
                  // same piece: the frame was not all the scale sent (a
                  // byte inserted on the line can pass the CRC), so its
                  // reading is dropped.
                  {120, newerReply, "", 140},
                  {125, std::string(1, '\0'), "", 140},
                  {140, std::nullopt, newer, 1140},
                  {150, newerReply + std::string(1, '\0'), "", 170},
                  {170, std::nullopt, newer, 1170},
                  // No reply: ask again, in the newer set.
                  {1170, std::nullopt, newer, 2170},
              },
              &readings);
  ASSERT_EQ(readings.size(), 1U);
  EXPECT_EQ(Describe(readings[0]),
            Describe(Checked(Weight(12.345, kKg, "12.345"))));
}

TEST(MassaK, TheExchangePausesAfterAnUnsettledReplyAndGivesUp) {
  const std::string classic = dialects::MassaKFrame(0x23);
  std::vector<Event> events = {
      // The quiet after the reply, then what is left of the pause.
      {40, MassaKReply(500, 1, 0), "", 60},
      {60, std::nullopt, "", 140, 1},
      {140, std::nullopt, classic, 1140},
      // A reply with a wrong CRC is no reply.
      {160, MassaKReply(500, 1, 1).substr(0, 15) + "\x00", "", 1140},
  };
  std::uint64_t at = 1140;
  for (int unanswered = 1; unanswered < dialects::kUnansweredRequests;
       ++unanswered) {
    events.push_back({at, std::nullopt, classic, at + 1000});
    at += 1000;
  }
  events.push_back({at, std::nullopt, "", std::nullopt, 0, true});
  RunExchange("Massa-K", classic, events);
}

std::string CasFrame(char status, char sign, const std::string& weight,
                     const std::string& unit) {
  const std::string covered = std::string(1, status) + sign + weight + unit;
  char bcc = 0;
  for (const char c : covered) {
    bcc = static_cast<char>(bcc ^ c);
  }
  return "\x01\x02" + covered + bcc + "\x03\x04";
}

TEST(Cas, FramesAndTheirBcc) {
  std::string wrongBcc = CasFrame('S', ' ', "12.345", "kg");
  wrongBcc[12] ^= 0x01;
  const struct {
    std::string bytes;
    std::vector<Reading> readings;
    std::size_t garbled = 0;
  } cases[] = {
      {CasFrame('S', ' ', "12.345", "kg"),
       {Checked(Weight(12.345, kKg, "12.345"))}},
      {CasFrame('U', ' ', " 1.234", "kg"),
       {Checked(Unsettled(Weight(1.234, kKg, "1.234")))}},
      {CasFrame('S', '-', " 0.500", "KG"),
       {Checked(Weight(-0.5, kKg, "-0.500"))}},
      {CasFrame('S', ' ', "1234.5", " g"),
       {Checked(Weight(1234.5, kG, "1234.5"))}},
      {CasFrame('S', ' ', " 2.500", "LB"),
       {Checked(Weight(2.5, kLb, "2.500"))}},
      {CasFrame('S', 'F', "------", "kg"),
       {Checked(InRange(Status("F------"), ScaleRange::kOverload))}},
      {wrongBcc, {}, 1},
      // What breaks the grammar: a blank after the digits, another status,
      // a unit no scale sends, no EOT.
      {CasFrame('S', ' ', "12.34 ", "kg") + CasFrame('X', ' ', "12.345", "kg") +
           CasFrame('S', ' ', "12.345", "pc"),
       {}},
      {"\x06\x06" + CasFrame('S', ' ', "12.345", "kg"),
       {Checked(Weight(12.345, kKg, "12.345"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(Described(Parse("CAS", c.bytes)), Described(c.readings));
    EXPECT_EQ(GarbledIn("CAS", c.bytes), c.garbled);
  }
}

TEST(Cas, TheExchangeAsksWithEnqThenDc1) {
  const std::string enq = "\x05";
  const std::string dc1 = "\x11";
  const std::string frame = CasFrame('S', ' ', "12.345", "kg");
  const std::string unsettled = CasFrame('U', ' ', "12.300", "kg");
  RunExchange("CAS", enq,
              {
                  {10, std::string("\x06"), dc1, 1010},
                  // Its reading once the line has stayed quiet after it.
                  {40, unsettled, "", 60},
                  {60, std::nullopt, "", 140, 1},
                  {140, std::nullopt, enq, 1140},
                  // NAK: not now, a busy reply; ask again after the pause.
                  {150, std::string("\x15"), "", 250, 1},
                  {250, std::nullopt, enq, 1250},
                  {260, std::string("\x06"), dc1, 1260},
                  // The frame in two pieces.
                  {270, frame.substr(0, 7), "", 1260},
                  {280, frame.substr(7), "", 300},
                  {300, std::nullopt, enq, 1300, 1},
              });
}

std::string Pos2Reply(int error, unsigned status, std::int32_t grams,
                      bool mertech = false) {
  const auto bits = static_cast<std::uint32_t>(grams);
  std::string data = Bytes(
      {error, static_cast<int>(status & 0xFFU), static_cast<int>(status >> 8),
       static_cast<int>(bits & 0xFFU), static_cast<int>((bits >> 8) & 0xFFU),
       static_cast<int>((bits >> 16) & 0xFFU), static_cast<int>(bits >> 24), 0,
       0});
  if (mertech) {
    data.push_back('\0');
  }
  return dialects::Pos2Frame(0x3A, data);
}

TEST(ShtrihPos2, TheWeightCommandAndItsReplies) {
  EXPECT_EQ(dialects::Pos2Frame(0x3A, "0030"),
            Bytes({0x02, 0x05, 0x3A, 0x30, 0x30, 0x33, 0x30, 0x3C}));
  constexpr unsigned kStable = 1U << 4;
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Reading> readings;
  } cases[] = {
      {"settled",
       Pos2Reply(0, kStable, 12345),
       {Checked(Weight(12345.0, kG, "12345 g"))}},
      {"Mertech's one byte more",
       Pos2Reply(0, kStable, 12345, true),
       {Checked(Weight(12345.0, kG, "12345 g"))}},
      {"unsettled",
       Pos2Reply(0, 0, 12300),
       {Checked(Unsettled(Weight(12300.0, kG, "12300 g")))}},
      {"negative",
       Pos2Reply(0, kStable, -250),
       {Checked(Weight(-250.0, kG, "-250 g"))}},
      {"overload",
       Pos2Reply(0, kStable | (1U << 6), 99999),
       {Checked(
           InRange(Weight(99999.0, kG, "99999 g"), ScaleRange::kOverload))}},
      {"underload",
       Pos2Reply(0, kStable | (1U << 8), -5),
       {Checked(InRange(Weight(-5.0, kG, "-5 g"), ScaleRange::kUnderRange))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Described(Parse("Shtrih POS2", c.bytes)), Described(c.readings));
  }
  for (const auto& [reply, words] :
       std::vector<std::pair<std::string, std::string>>{
           {Pos2Reply(122, 0, 0),
            "the scale refused the protocol password (error 122): set the "
            "parameter Password to the scale's own"},
           {dialects::Pos2Frame(0x3A, Bytes({120})),
            "the scale does not know the weight command (error 120): is it "
            "set to this dialect?"},
           {Pos2Reply(0, 1U << 7, 0),
            "the scale reports a measuring error (status bit 7): it needs "
            "service"},
           {Pos2Reply(0, 1U << 9, 0),
            "the scale's weighing unit does not answer (status bit 9): it "
            "needs service"}}) {
    const std::vector<Reading> readings = Parse("Shtrih POS2", reply);
    ASSERT_EQ(readings.size(), 1U);
    EXPECT_EQ(readings[0].scaleError, words);
  }
  std::string wrongLrc = Pos2Reply(0, kStable, 12345);
  wrongLrc.back() ^= 0x01;
  EXPECT_TRUE(Parse("Shtrih POS2", wrongLrc).empty());
  EXPECT_EQ(GarbledIn("Shtrih POS2", wrongLrc), 1U);
}

TEST(ShtrihPos2, TheLinkAcknowledgesAndRetries) {
  const std::string enq = "\x05";
  const std::string ack = "\x06";
  const std::string nak = "\x15";
  const std::string command = dialects::Pos2Frame(0x3A, "1234");
  const std::string reply = Pos2Reply(0, 1U << 4, 12345);
  std::string bad = reply;
  bad.back() ^= 0x01;
  ExchangeOptions options;
  options.password = "1234";
  RunExchange("Shtrih POS2", enq,
              {
                  // Ready: the command, with the password.
                  {5, nak, command, 1005},
                  // NAK for the command: sent again.
                  {10, nak, command, 1010},
                  {15, ack, "", 1010},
                  // A reply whose LRC is wrong: NAK, and it comes again.
                  {20, bad, nak, 1020},
                  // The reply: ACK, and its reading once the line has
                  // stayed quiet after it.
                  {30, reply, ack, 50},
                  {50, std::nullopt, enq, 1050, 1},
                  // A reply already waiting (the scale did not take an
                  // ACK): taken, acknowledged, then asked afresh.
                  {55, ack + reply, ack + enq, 1055},
                  {60, nak, command, 1060},
                  {65, ack, "", 1060},
                  // A byte after the reply, unasked: the reading is dropped.
                  {70, reply + std::string(1, '\0'), ack, 90},
                  {90, std::nullopt, enq, 1090},
                  {95, nak, command, 1095},
                  {100, ack, "", 1095},
                  // A byte in the quiet after it, a piece of its own (as a
                  // byte inserted into the reply that made its first bytes
                  // pass the LRC): dropped as well.
                  {105, reply, ack, 125},
                  {110, nak, "", 125},
                  {125, std::nullopt, enq, 1125},
              },
              nullptr, options);
}

// The scale's error ends the weighing, but only once it was acknowledged:
// a reply the scale was not told it delivered would wait for the next
// weighing.
TEST(ShtrihPos2, AnErrorReplyIsAcknowledgedBeforeItCounts) {
  const std::string enq = "\x05";
  const std::string ack = "\x06";
  const std::string nak = "\x15";
  const std::string command = dialects::Pos2Frame(0x3A, "0030");
  const std::string wrongPassword =
      dialects::Pos2Frame(0x3A, std::string(1, static_cast<char>(122)));
  std::vector<Reading> readings;
  RunExchange("Shtrih POS2", enq,
              {
                  {5, nak, command, 1005},
                  {10, ack, "", 1005},
                  {20, wrongPassword, ack, 40},
                  {40, std::nullopt, "", 120, 1},
                  {120, std::nullopt, enq, 1120},
              },
              &readings);
  ASSERT_EQ(readings.size(), 1U);
  EXPECT_NE(readings[0].scaleError.find("error 122"), std::string::npos);
}

TEST(ShtrihPos2, ACommandRefusedThreeTimesIsAskedAgainLater) {
  const std::string enq = "\x05";
  const std::string nak = "\x15";
  const std::string command = dialects::Pos2Frame(0x3A, "0030");
  RunExchange("Shtrih POS2", enq,
              {
                  {5, nak, command, 1005},
                  {10, nak, command, 1010},
                  {15, nak, command, 1015},
                  {20, nak, "", 120},
                  {120, std::nullopt, enq, 1120},
              });
}

}  // namespace
}  // namespace corvane::driver
