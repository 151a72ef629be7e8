// The README's table of last-error codes against the driver's own
// classification: every code has its row, and each example text is the one
// the driver gives for that case.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/auto_finding.h"
#include "driver/identification_plan.h"
#include "driver/parameter_table.h"
#include "driver/scale_connection.h"
#include "driver/weighing_outcome.h"

namespace {

using corvane::driver::Reading;
using corvane::driver::WeighingEvidence;
using corvane::driver::WeighingFault;
using corvane::platform::OpenFailure;
using corvane::platform::OpenFailureKind;

// One table row with its text cell split up: EveryCodeHasItsRowWithTheDriversText compares the
// first quoted piece, and TheOtherExamplesAreTheDriversTextsToo goes through the rest.
struct Row {
  std::string meaning;
  std::string example;  // the first `...` of the text column; may be empty
  std::vector<std::string> others;  // the other `...` of the text column
};

// The rows "| code | meaning | text |" of the table under "## When the
// weight is 0", by code.
std::map<int, Row> ReadmeTable() {
  std::ifstream readme(CORVANE_README);
  // EXPECT, not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns a
  // value. An unreadable file gives an empty map, which then also fails the row count.
  EXPECT_TRUE(readme) << "cannot read " << CORVANE_README;
  std::map<int, Row> rows;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    // Any second-level heading switches the flag, so the section ends at the next one. A "### "
    // heading does not match and stays inside it.
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## When the weight is 0";
      continue;
    }
    // Only rows whose first cell starts with a digit pass, which drops the table's header and its
    // dashes. On a line of just "| ", line[2] is the terminating null and is skipped as well.
    if (!inSection || line.rfind("| ", 0) != 0 || line[2] < '0' ||
        line[2] > '9') {
      continue;
    }
    std::istringstream cells(line.substr(2));
    std::string code;
    std::string meaning;
    std::string text;
    std::getline(cells, code, '|');
    std::getline(cells, meaning, '|');
    // No delimiter here: the text cell runs to the end of the line, so a "|" inside an example
    // does not cut it short.
    std::getline(cells, text);
    Row row{meaning, {}, {}};
    // Backticks are taken in pairs. In "`a` or `b`" the first pair is at 0 and 2 and gives the
    // example "a"; the search goes on from 3, finds 7 and 9, and "b" goes to the others.
    for (std::size_t open = text.find('`'); open != std::string::npos;) {
      const std::size_t close = text.find('`', open + 1);
      const std::string piece = text.substr(open + 1, close - open - 1);
      if (open == text.find('`')) {
        row.example = piece;
      } else {
        row.others.push_back(piece);
      }
      // With no closing backtick the piece is the rest of the cell, and the loop ends here instead
      // of searching from npos + 1, which would wrap to 0.
      open = close == std::string::npos ? close : text.find('`', close + 1);
    }
    // std::stoi stops at the blank after the number. For a repeated code, emplace keeps the first
    // row and reports false.
    EXPECT_TRUE(rows.emplace(std::stoi(code), row).second)
        << "code " << code << " twice";
  }
  return rows;
}

// The base of the other cases: a port that was opened and read ten times without a byte.
// Unchanged, it is the example of the silent code, so a new default here changes that text and
// those built on it.
WeighingEvidence Port3() {
  WeighingEvidence evidence;
  evidence.port = 3;
  evidence.userName = "pos";  // the README's user, whoever runs the test
  evidence.devicePath = "/dev/ttyS2";
  evidence.attempts = 10;
  return evidence;
}

// Attempts go back to 0 because a device that did not open was never read. Only the permission
// cases pass `access`.
WeighingEvidence NotOpened(
    OpenFailureKind kind, const std::string& path, const std::string& system,
    std::optional<corvane::platform::DeviceAccess> access = std::nullopt) {
  WeighingEvidence evidence = Port3();
  evidence.devicePath = path;
  evidence.attempts = 0;
  evidence.openFailure = OpenFailure{kind, path, system, std::move(access)};
  return evidence;
}

// A reply that carries no weight, only its text.
Reading Status(std::string text) {
  Reading reading;
  reading.hasValue = false;
  reading.text = std::move(text);
  return reading;
}

// A scale named by its Address, as the README's examples name it.
WeighingEvidence AtAddress(const std::string& address, bool network) {
  WeighingEvidence evidence = Port3();
  evidence.address = address;
  evidence.network = network;
  // A network address has no device path; for a local one the address is the path itself.
  evidence.devicePath = network ? std::string() : address;
  evidence.connectLimitMs = corvane::driver::kConnectLimitMs;
  return evidence;
}

// As in NotOpened, no connection means no reads, so the attempts are 0.
WeighingEvidence NotConnected(corvane::platform::ConnectFailureKind kind,
                              const std::string& address) {
  WeighingEvidence evidence = AtAddress(address, true);
  evidence.attempts = 0;
  evidence.connectFailure = corvane::platform::ConnectFailure{kind, {}};
  return evidence;
}

WeighingEvidence Sics() {
  WeighingEvidence evidence = Port3();
  evidence.dialect = "SICS";
  return evidence;
}

// Where "Auto" looked for the scale, as the README's examples of code 14
// name it.
WeighingEvidence AutoOnPort(std::int32_t port) {
  // Only the port number and the dialect differ from Port3; the user name, path and attempts stay
  // the same for every port.
  WeighingEvidence where = Port3();
  where.port = port;
  where.dialect = "Auto";
  return where;
}

corvane::driver::IdentifyOptions Polling() {
  corvane::driver::IdentifyOptions options;
  options.poll = true;
  return options;
}

// A silent port: every setting listened to, DTR raised once (and taken),
// every polled dialect asked.
std::string AutoSilentExample() {
  corvane::driver::IdentificationRecord record;
  for (const auto& line : corvane::driver::IdentifySettings()) {
    record.tried.push_back({});
    record.tried.back().line = line;
  }
  // Both extra entries copy the first setting. The second copy is taken from the front again, not
  // from the back, so that it does not inherit dtrOn. Pushing an element of the same vector is
  // allowed even when it reallocates.
  record.tried.push_back(record.tried.front());
  record.tried.back().dtrOn = true;
  record.tried.push_back(record.tried.front());
  record.tried.back().polled = corvane::driver::FindDialect("SICS");
  // A fixed time, so that the text is the same on every run.
  record.seconds = 7.4;
  return corvane::driver::AutoFoundNoScale(AutoOnPort(4), record, Polling())
      .text;
}

// A scale whose frames both XK3190 forms read.
std::string AutoXk3190Example() {
  corvane::driver::SettingEvidence evidence;
  // Four frames of 9 bytes, back to back. Read forwards each is 0012.345, read backwards 543.2100:
  // both are well-formed numbers, so the frames alone do not settle which form it is.
  const std::string frames = "=0012.345=0012.345=0012.345=0012.345";
  evidence.Add(reinterpret_cast<const unsigned char*>(frames.data()),
               frames.size());
  corvane::driver::IdentificationRecord record;
  record.tried.push_back(corvane::driver::TriedSetting(
      corvane::driver::IdentifySettings().front(), nullptr, evidence, 0.05));
  return corvane::driver::AutoFoundNoScale(AutoOnPort(3), record, Polling())
      .text;
}

// The further texts a row's other examples stand for.
std::map<WeighingFault, std::vector<std::string>> MoreExamples() {
  // Evidence is collected by code first and turned into texts in one loop below. Codes 13 and 14
  // do not come from ClassifyWeighing, so their texts are added after it.
  std::map<WeighingFault, std::vector<WeighingEvidence>> cases;
  using corvane::platform::ConnectFailureKind;
  const std::string server = "192.168.1.50:4001";
  WeighingEvidence missingPath = AtAddress("/dev/ttyUSB0", false);
  missingPath.openFailure = OpenFailure{
      OpenFailureKind::kNoDevice, "/dev/ttyUSB0", "No such file", {}};
  cases[WeighingFault::kNoDevice] = {
      missingPath,
      NotConnected(ConnectFailureKind::kNameNotFound, "scale-3.invalid:4001")};
  WeighingEvidence closedAtOnce = AtAddress(server, true);
  closedAtOnce.deviceGone = true;
  // The two permission cases differ in the device's group and mode: 0660 lets the group "dialout"
  // read and write, 0600 only the owner.
  cases[WeighingFault::kCannotOpen] = {
      NotOpened(OpenFailureKind::kPermissionDenied, "/dev/ttyS2",
                "Permission denied", {{0, "root", 20, "dialout", 0660}}),
      NotOpened(OpenFailureKind::kPermissionDenied, "/dev/ttyS2",
                "Permission denied", {{0, "root", 0, "root", 0600}}),
      NotOpened(OpenFailureKind::kLookupFailed, "/srv/ports/com3",
                "Permission denied"),
      NotConnected(ConnectFailureKind::kRefused, server),
      closedAtOnce,
  };
  // The same closed connection, but with 6 bytes already received: that moves it from the code for
  // a failed open to the one for a vanished device.
  WeighingEvidence closedMidFrame = closedAtOnce;
  closedMidFrame.bytesReceived = 6;
  cases[WeighingFault::kVanished] = {closedMidFrame};
  cases[WeighingFault::kTimedOut] = {
      NotConnected(ConnectFailureKind::kTimedOut, server)};
  // The time limit ran out here too, but one reading had arrived, so this is an example of the
  // no-frame code and not of the timed-out one.
  WeighingEvidence unconfirmed = Port3();
  unconfirmed.bytesReceived = 14;
  unconfirmed.readings = 1;
  unconfirmed.unconfirmed = Reading{};
  unconfirmed.unconfirmed->value = 12.345;
  unconfirmed.timeoutMs = 500;
  unconfirmed.timedOut = true;
  WeighingEvidence refused = Sics();
  refused.readings = 1;
  refused.requestRefused = true;
  WeighingEvidence echoed = Sics();
  // The 12 bytes are the 4-byte request "SI\r\n" coming back three times.
  echoed.bytesReceived = 12;
  echoed.echoedRequests = 3;
  echoed.lastRequest = "SI\r\n";
  WeighingEvidence scaleError = Port3();
  scaleError.dialect = "Massa-K";
  scaleError.readings = 1;
  scaleError.scaleError =
      "the scale is not in weighing mode (error 09): switch it to weighing";
  cases[WeighingFault::kNoFrame] = {unconfirmed, refused, echoed, scaleError};
  WeighingEvidence busy = Sics();
  busy.busyReplies = 30;
  busy.busy = Status("S I");
  busy.settleMs = 3000;
  busy.settleTimeRanOut = true;
  cases[WeighingFault::kNotSettled] = {busy};
  std::map<WeighingFault, std::vector<std::string>> texts;
  for (const auto& [fault, evidences] : cases) {
    for (const WeighingEvidence& evidence : evidences) {
      texts[fault].push_back(corvane::driver::ClassifyWeighing(evidence).text);
    }
  }
  texts[WeighingFault::kAutoFoundNoScale] = {AutoXk3190Example()};
  texts[WeighingFault::kParameterRefused] = {
      corvane::driver::ParameterRefusedText(
          *corvane::driver::FindParameter(u"Speed"), "9601"),
      corvane::driver::NoSuchParameterText("\"port\"")};
  return texts;
}

// The case each README example stands for.
std::map<WeighingFault, WeighingEvidence> Examples() {
  // One case for each code a weighing can give. The key is the code expected, which the test
  // checks against the driver's verdict.
  std::map<WeighingFault, WeighingEvidence> cases;
  cases[WeighingFault::kNone] = Port3();
  cases[WeighingFault::kNone].weightKg = 12.345;
  cases[WeighingFault::kNoDevice] = NotOpened(
      OpenFailureKind::kNoDevice, "/dev/ttyS2", "No such file or directory");
  cases[WeighingFault::kNotSerialDevice] =
      NotOpened(OpenFailureKind::kNotSerialDevice, "/home/pos/ports/com3",
                "a regular file");
  cases[WeighingFault::kCannotOpen] =
      NotOpened(OpenFailureKind::kHeld, "/dev/ttyS2", "");
  cases[WeighingFault::kSettingsRefused] = Port3();
  cases[WeighingFault::kSettingsRefused].settingsRefused = true;
  cases[WeighingFault::kSilent] = Port3();
  cases[WeighingFault::kNoFrame] = Port3();
  // Ten reads of 26 bytes each, all full, without a frame in them.
  cases[WeighingFault::kNoFrame].bytesReceived = 260;
  cases[WeighingFault::kNoFrame].firstBytes = "\x8c\xf0\x9e\xfc";
  cases[WeighingFault::kOnlyZeros] = Port3();
  // As many settled readings as attempts, and no weight set: each read gave a zero.
  cases[WeighingFault::kOnlyZeros].settledReadings = 10;
  cases[WeighingFault::kVanished] = Port3();
  cases[WeighingFault::kVanished].deviceGone = true;
  cases[WeighingFault::kTimedOut] = Port3();
  cases[WeighingFault::kTimedOut].attempts = 1;
  cases[WeighingFault::kTimedOut].timeoutMs = 500;
  cases[WeighingFault::kTimedOut].timedOut = true;
  // References into a std::map stay valid when further entries are inserted, so this one and the
  // two below may be held while the map grows.
  WeighingEvidence& negative = cases[WeighingFault::kNegative] = Port3();
  negative.settledReadings = 1;
  negative.negative = Reading{};
  negative.negative->value = -12.5;
  WeighingEvidence& unsettled = cases[WeighingFault::kNotSettled] = Port3();
  unsettled.dialect = "ST,GS";
  unsettled.unsettledReadings = 40;
  unsettled.unsettled = Reading{};
  unsettled.unsettled->value = 1.234;
  unsettled.unsettled->settled = false;
  unsettled.settleMs = 3000;
  unsettled.settleTimeRanOut = true;
  WeighingEvidence& overload = cases[WeighingFault::kOverload] = Port3();
  overload.dialect = "ST,GS";
  overload.overload = Reading{};
  overload.overload->hasValue = false;
  overload.overload->range = corvane::driver::ScaleRange::kOverload;
  overload.overload->text = "OL,GS,+ 99.999kg";
  return cases;
}

// The example of code 13, which no weighing gives: a refused SetParameter;
// and those of code 14, which only "Auto" gives, above.
std::string RefusedParameterExample() {
  // The quotes belong to the value passed: a text value is shown in quotes, while the number 9601
  // above goes without.
  return corvane::driver::ParameterRefusedText(
      *corvane::driver::FindParameter(u"Parity"), "\"even\"");
}

TEST(ReadmeFaultsTest, EveryCodeHasItsRowWithTheDriversText) {
  const std::map<int, Row> rows = ReadmeTable();
  const std::map<WeighingFault, WeighingEvidence> examples = Examples();
  // The 2 are codes 13 and 14, checked on their own below. The loop only goes from the driver's
  // cases to the rows, so this count is what catches a row for a code the driver does not have.
  EXPECT_EQ(rows.size(), examples.size() + 2)
      << "the README's table and the driver's codes differ in number";
  const auto refused =
      rows.find(static_cast<int>(WeighingFault::kParameterRefused));
  // ASSERT, because the next line dereferences the iterator.
  ASSERT_NE(refused, rows.end()) << "no README row for code 13";
  EXPECT_EQ(refused->second.example, RefusedParameterExample());
  const auto noScale =
      rows.find(static_cast<int>(WeighingFault::kAutoFoundNoScale));
  ASSERT_NE(noScale, rows.end()) << "no README row for code 14";
  EXPECT_EQ(noScale->second.example, AutoSilentExample());
  for (const auto& [fault, evidence] : examples) {
    const int code = static_cast<int>(fault);
    const auto row = rows.find(code);
    ASSERT_NE(row, rows.end()) << "no README row for code " << code;
    const corvane::driver::WeighingVerdict verdict =
        corvane::driver::ClassifyWeighing(evidence);
    // Checked before the text, so that a case the driver now classifies differently shows up as
    // such and not just as a changed wording.
    EXPECT_EQ(verdict.fault, fault) << "the example case for code " << code;
    EXPECT_EQ(row->second.example, verdict.text) << "code " << code;
  }
}

// The row's other examples: a whole text ("Port ...") is the text of one of
// the code's cases; a permission hint is part of one.
TEST(ReadmeFaultsTest, TheOtherExamplesAreTheDriversTextsToo) {
  // This goes from the README to the driver: a case in MoreExamples that no row quotes does not
  // fail.
  const std::map<int, Row> rows = ReadmeTable();
  const std::map<WeighingFault, std::vector<std::string>> more = MoreExamples();
  for (const auto& [code, row] : rows) {
    // Stays empty for a code without further cases, so a driver text quoted in such a row fails.
    std::vector<std::string> texts;
    const auto cases = more.find(static_cast<WeighingFault>(code));
    if (cases != more.end()) {
      texts = cases->second;
    }
    for (const std::string& piece : row.others) {
      // The texts of code 13 begin with neither "Port " nor "Address ", so all its further
      // examples are compared whole.
      const bool whole =
          piece.rfind("Port ", 0) == 0 || piece.rfind("Address ", 0) == 0 ||
          code == static_cast<int>(WeighingFault::kParameterRefused);
      // Other quoted pieces, which are neither whole texts nor permission hints, are not checked.
      if (!whole && piece.rfind("permission denied", 0) != 0) {
        continue;
      }
      bool found = false;
      for (const std::string& text : texts) {
        found = found ||
                (whole ? text == piece : text.find(piece) != std::string::npos);
      }
      EXPECT_TRUE(found) << "code " << code << ": no case gives `" << piece
                         << "`";
    }
  }
}

}  // namespace
