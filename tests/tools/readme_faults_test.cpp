// The README's table of last-error codes against the driver's own
// classification: every code has its row, and each example text is the one
// the driver gives for that case.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "driver/weighing_outcome.h"

namespace {

using corvane::driver::WeighingEvidence;
using corvane::driver::WeighingFault;
using corvane::platform::OpenFailure;
using corvane::platform::OpenFailureKind;

struct Row {
  std::string meaning;
  std::string example;  // the first `...` of the text column; may be empty
};

// The rows "| code | meaning | text |" of the table under "## When the
// weight is 0", by code.
std::map<int, Row> ReadmeTable() {
  std::ifstream readme(CORVANE_README);
  EXPECT_TRUE(readme) << "cannot read " << CORVANE_README;
  std::map<int, Row> rows;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## When the weight is 0";
      continue;
    }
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
    std::getline(cells, text);
    Row row{meaning, {}};
    const std::size_t open = text.find('`');
    if (open != std::string::npos) {
      row.example = text.substr(open + 1, text.find('`', open + 1) - open - 1);
    }
    EXPECT_TRUE(rows.emplace(std::stoi(code), row).second)
        << "code " << code << " twice";
  }
  return rows;
}

WeighingEvidence Port3() {
  WeighingEvidence evidence;
  evidence.port = 3;
  evidence.devicePath = "/dev/ttyS2";
  evidence.attempts = 10;
  return evidence;
}

WeighingEvidence NotOpened(OpenFailureKind kind, const std::string& path,
                           const std::string& system) {
  WeighingEvidence evidence = Port3();
  evidence.devicePath = path;
  evidence.attempts = 0;
  evidence.openFailure = OpenFailure{kind, path, system, std::nullopt};
  return evidence;
}

// The case each README example stands for.
std::map<WeighingFault, WeighingEvidence> Examples() {
  std::map<WeighingFault, WeighingEvidence> cases;
  cases[WeighingFault::kNone] = Port3();
  cases[WeighingFault::kNone].reading = 12.345;
  cases[WeighingFault::kNoDevice] = NotOpened(
      OpenFailureKind::kNoDevice, "/dev/ttyS2", "No such file or directory");
  cases[WeighingFault::kNotSerialDevice] = NotOpened(
      OpenFailureKind::kNotATerminal, "/home/pos/ports/com3", "a regular file");
  cases[WeighingFault::kCannotOpen] =
      NotOpened(OpenFailureKind::kHeld, "/dev/ttyS2", "");
  cases[WeighingFault::kSettingsRefused] = Port3();
  cases[WeighingFault::kSettingsRefused].settingsRefused = true;
  cases[WeighingFault::kSilent] = Port3();
  cases[WeighingFault::kNoFrame] = Port3();
  cases[WeighingFault::kNoFrame].bytesReceived = 260;
  cases[WeighingFault::kNoFrame].firstBytes = "\x8c\xf0\x9e\xfc";
  cases[WeighingFault::kOnlyZeros] = Port3();
  cases[WeighingFault::kOnlyZeros].framesFound = 10;
  cases[WeighingFault::kVanished] = Port3();
  cases[WeighingFault::kVanished].deviceGone = true;
  cases[WeighingFault::kTimedOut] = Port3();
  cases[WeighingFault::kTimedOut].attempts = 1;
  cases[WeighingFault::kTimedOut].boundMs = 500;
  cases[WeighingFault::kTimedOut].timedOut = true;
  return cases;
}

TEST(ReadmeFaultsTest, EveryCodeHasItsRowWithTheDriversText) {
  const std::map<int, Row> rows = ReadmeTable();
  const std::map<WeighingFault, WeighingEvidence> examples = Examples();
  EXPECT_EQ(rows.size(), examples.size())
      << "the README's table and the driver's codes differ in number";
  for (const auto& [fault, evidence] : examples) {
    const int code = static_cast<int>(fault);
    const auto row = rows.find(code);
    ASSERT_NE(row, rows.end()) << "no README row for code " << code;
    const corvane::driver::WeighingVerdict verdict =
        corvane::driver::ClassifyWeighing(evidence);
    EXPECT_EQ(verdict.fault, fault) << "the example case for code " << code;
    EXPECT_EQ(row->second.example, verdict.text) << "code " << code;
  }
}

}  // namespace
