// The order of an identification's steps, told what each step heard: the
// listens, the second listens, the one with DTR raised, the polls, the
// settings given first, a connection, and where the plan stops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/identification_plan.h"

namespace corvane::driver {
namespace {

using platform::LineSettings;
using platform::Parity;

// "listen 9600 8N1 0.05", "listen 9600 8N1 DTR 0.5", "again 4800 8N1 2",
// "poll SICS 9600 8N1".
std::string StepName(const IdentifyStep& step) {
  std::string name = step.polled != nullptr
                         ? "poll " + std::string(step.polled->name) + " "
                     : step.replacing ? "again "
                                      : "listen ";
  name += ShortLineText(step.line);
  if (step.dtrOn) {
    name += " DTR";
  }
  if (step.polled == nullptr) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, " %g", step.firstSeconds);
    name += seconds;
  }
  return name;
}

// What a step hears, by the step.
using Hearing = std::function<SettingTried(const IdentifyStep&)>;

SettingTried Silence(const IdentifyStep& step) {
  SettingTried tried;
  tried.line = step.line;
  tried.polled = step.polled;
  tried.dtrOn = step.dtrOn;
  return tried;
}

SettingTried Bytes(const IdentifyStep& step) {
  SettingTried tried = Silence(step);
  tried.bytes = 5;
  tried.verdict.heard = SettingHeard::kRuledOut;
  return tried;
}

SettingTried Identifies(const IdentifyStep& step) {
  SettingTried tried = Bytes(step);
  tried.verdict.heard = SettingHeard::kIdentified;
  tried.verdict.matches.push_back({&DefaultDialect(), {}});
  return tried;
}

// The steps the plan takes when each hears what `hearing` says.
std::vector<std::string> Steps(const IdentifyOptions& options,
                               const Hearing& hearing) {
  IdentificationPlan plan(options);
  IdentificationRecord record;
  std::vector<std::string> steps;
  while (const std::optional<IdentifyStep> step = plan.Next(record)) {
    steps.push_back(StepName(*step));
    SettingTried tried = hearing(*step);
    if (step->replacing) {
      record.tried[*step->replacing] = tried;
    } else {
      record.tried.push_back(tried);
    }
    if (steps.size() > 200) {
      ADD_FAILURE() << "the plan does not end";
      break;
    }
  }
  return steps;
}

std::vector<std::string> Listens(bool dtr) {
  std::vector<std::string> steps;
  for (const LineSettings& line : IdentifySettings()) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, " %g", ListenSeconds(line));
    steps.push_back("listen " + ShortLineText(line) + (dtr ? " DTR" : "") +
                    seconds);
  }
  return steps;
}

std::vector<std::string> Polls() {
  std::vector<std::string> steps;
  for (const LineSettings& line : IdentifySettings()) {
    steps.push_back("poll Toledo 8217 " + ShortLineText(line));
    steps.push_back("poll SICS " + ShortLineText(line));
  }
  for (const char* usual : {"poll Massa-K 57600 8N1", "poll Massa-K 19200 8E1",
                            "poll CAS 9600 8N1", "poll Shtrih POS2 9600 8N1"}) {
    steps.emplace_back(usual);
  }
  return steps;
}

std::vector<std::string> Joined(
    const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

IdentifyOptions Polling(bool dtr) {
  IdentifyOptions options;
  options.poll = true;
  options.tryDtr = dtr;
  return options;
}

TEST(IdentificationPlan, ListensAtEverySettingThenRaisesDtrThenPolls) {
  EXPECT_EQ(Steps({}, Silence), Listens(false));
  EXPECT_EQ(Steps(Polling(false), Silence), Joined({Listens(false), Polls()}));
  EXPECT_EQ(Steps(Polling(true), Silence),
            Joined({Listens(false), {"listen 9600 8N1 DTR 0.5"}, Polls()}));
}

TEST(IdentificationPlan, StopsAtTheSettingThatIdentifies) {
  const Hearing at4800 = [](const IdentifyStep& step) {
    return step.line.baudRate == 4800 ? Identifies(step) : Bytes(step);
  };
  EXPECT_EQ(Steps(Polling(true), at4800),
            (std::vector<std::string>{"listen 9600 8N1 0.05",
                                      "listen 4800 8N1 0.1"}));
  const Hearing sicsAt19200 = [](const IdentifyStep& step) {
    return step.polled != nullptr && step.polled->name == "SICS" &&
                   step.line.baudRate == 19200
               ? Identifies(step)
               : Silence(step);
  };
  const std::vector<std::string> steps = Steps(Polling(true), sicsAt19200);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), "poll SICS 19200 8N1");
  EXPECT_EQ(steps.size(), 12U + 1U + 6U);
}

// Bytes at some settings and none at others: the silent ones are listened
// to again, longer, in place of their first listen; DTR is not raised, as
// the line is live.
TEST(IdentificationPlan, SilentSettingsOfALiveLineAreListenedToAgain) {
  const Hearing at9600Only = [](const IdentifyStep& step) {
    return step.line == IdentifySettings().front() && !step.replacing
               ? Bytes(step)
               : Silence(step);
  };
  std::vector<std::string> again;
  for (std::size_t i = 1; i < IdentifySettings().size(); ++i) {
    again.push_back("again " + ShortLineText(IdentifySettings()[i]) + " 2");
  }
  EXPECT_EQ(Steps(Polling(true), at9600Only),
            Joined({Listens(false), again, Polls()}));
}

// Bytes once DTR rose: every setting is listened to again with DTR on, and
// the polls that follow keep it on.
TEST(IdentificationPlan, ALineLiveOnlyWithDtrIsListenedToWithIt) {
  const Hearing withDtr = [](const IdentifyStep& step) {
    return step.dtrOn && step.polled == nullptr ? Bytes(step) : Silence(step);
  };
  const std::vector<std::string> steps = Steps(Polling(true), withDtr);
  const std::vector<std::string> start =
      Joined({Listens(false), {"listen 9600 8N1 DTR 0.5"}, Listens(true)});
  ASSERT_GT(steps.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(
                steps.begin(),
                steps.begin() + static_cast<std::ptrdiff_t>(start.size())),
            start);
  EXPECT_EQ(steps[start.size()], "poll Toledo 8217 9600 8N1 DTR");
  EXPECT_EQ(steps.back(), "poll Shtrih POS2 9600 8N1 DTR");
}

// Settings someone gave come first, and are the first line at which the
// dialects of a few usual lines are asked.
TEST(IdentificationPlan, GivenSettingsComeFirst) {
  const LineSettings given{2400, 7, Parity::kEven, 2};
  IdentifyOptions options = GivenFirst(given);
  options.poll = true;
  const std::vector<std::string> steps = Steps(options, Silence);
  ASSERT_EQ(options.settings.size(), IdentifySettings().size() + 1);
  EXPECT_EQ(steps.front(), "listen 2400 7E2 0.22");
  EXPECT_EQ(steps[1], "listen 9600 8N1 0.05");
  const auto massaK =
      std::find(steps.begin(), steps.end(), "poll Massa-K 2400 7E2");
  ASSERT_NE(massaK, steps.end());
  EXPECT_EQ(*(massaK + 1), "poll Massa-K 57600 8N1");
  // A given setting that is already listed is tried once, first.
  const IdentifyOptions listed = GivenFirst({4800, 8, Parity::kNone, 1});
  ASSERT_EQ(listed.settings.size(), IdentifySettings().size());
  EXPECT_EQ(ShortLineText(listed.settings[0]), "4800 8N1");
  EXPECT_EQ(ShortLineText(listed.settings[1]), "9600 8N1");
}

// A connection has no setting: one listen, as long as the slowest setting's
// first, then every polled dialect once, without DTR.
TEST(IdentificationPlan, AConnectionIsListenedToOnceAndEachPolledDialectAsked) {
  IdentifyOptions options = Polling(true);
  options.network = true;
  options.settings = {LineSettings{}};
  EXPECT_EQ(Steps(options, Silence),
            (std::vector<std::string>{
                "listen 9600 8N1 0.4", "poll Toledo 8217 9600 8N1",
                "poll SICS 9600 8N1", "poll Massa-K 9600 8N1",
                "poll CAS 9600 8N1", "poll Shtrih POS2 9600 8N1"}));
}

TEST(IdentificationPlan, EndsWhenTheDeviceGoesTheTimeoutPassesOrAStopComes) {
  for (const auto end :
       {&IdentificationRecord::gone, &IdentificationRecord::timedOut}) {
    IdentificationPlan plan(Polling(true));
    IdentificationRecord record;
    ASSERT_TRUE(plan.Next(record).has_value());
    record.tried.push_back({});
    record.*end = true;
    EXPECT_FALSE(plan.Next(record).has_value());
  }
  IdentificationPlan plan(Polling(true));
  IdentificationRecord record;
  record.stoppedBy = 2;
  EXPECT_FALSE(plan.Next(record).has_value());
}

}  // namespace
}  // namespace corvane::driver
