#include "driver/identification_plan.h"

#include <algorithm>
#include <utility>

namespace corvane::driver {
namespace {

using platform::LineSettings;

// A connection has no speed of its own to listen at: its first listen is
// as long as the longest first listen at a listed setting, two frames at
// the slowest speed.
double NetworkListenSeconds() {
  double longest = 0.0;
  for (const LineSettings& line : IdentifySettings()) {
    longest = std::max(longest, ListenSeconds(line));
  }
  return longest;
}

}  // namespace

SettingTried TriedSetting(const LineSettings& line, const Dialect* polled,
                          const SettingEvidence& evidence, double seconds) {
  SettingTried tried;
  tried.line = line;
  tried.polled = polled;
  tried.verdict = evidence.Verdict();
  tried.bytes = evidence.Bytes();
  tried.firstBytes = evidence.FirstBytes();
  tried.seconds = seconds;
  if (tried.verdict.heard == SettingHeard::kIdentified) {
    tried.sameBytes = SameBytesSettings(line, evidence);
  }
  return tried;
}

const SettingTried* IdentifiedSetting(const IdentificationRecord& record) {
  for (const SettingTried& tried : record.tried) {
    if (tried.verdict.heard == SettingHeard::kIdentified) {
      return &tried;
    }
  }
  return nullptr;
}

bool HeardAnything(const IdentificationRecord& record) {
  return std::any_of(record.tried.begin(), record.tried.end(),
                     [](const SettingTried& tried) { return tried.bytes > 0; });
}

const SettingTried* DtrTry(const IdentificationRecord& record) {
  for (const SettingTried& tried : record.tried) {
    if (tried.dtrOn) {
      return &tried;
    }
  }
  return nullptr;
}

IdentifyOptions GivenFirst(const LineSettings& given) {
  IdentifyOptions options;
  options.given = given;
  options.settings = {given};
  for (const LineSettings& line : IdentifySettings()) {
    if (line != given) {
      options.settings.push_back(line);
    }
  }
  return options;
}

IdentificationPlan::IdentificationPlan(IdentifyOptions options)
    : options_(std::move(options)) {}

IdentifyStep IdentificationPlan::Listen(const LineSettings& line) const {
  IdentifyStep step;
  step.line = line;
  step.dtrOn = dtrOn_;
  step.firstSeconds =
      options_.network ? NetworkListenSeconds() : ListenSeconds(line);
  step.lastSeconds = kLongestListenSeconds;
  return step;
}

IdentifyStep IdentificationPlan::Poll(const LineSettings& line,
                                      const Dialect& dialect) const {
  IdentifyStep step;
  step.line = line;
  step.polled = &dialect;
  step.dtrOn = dtrOn_;
  return step;
}

std::vector<LineSettings> IdentificationPlan::UsualLines(
    const Dialect& dialect) const {
  std::vector<LineSettings> lines;
  if (options_.given && !dialect.usualLines.empty() &&
      std::find(dialect.usualLines.begin(), dialect.usualLines.end(),
                *options_.given) == dialect.usualLines.end()) {
    lines.push_back(*options_.given);
  }
  lines.insert(lines.end(), dialect.usualLines.begin(),
               dialect.usualLines.end());
  return lines;
}

// First the dialects whose scales take any setting, at each setting in
// turn; then those whose scales keep to a few, at those. A connection has
// one setting, at which every polled dialect is asked once.
std::vector<IdentifyStep> IdentificationPlan::PollSteps() const {
  std::vector<IdentifyStep> steps;
  for (const LineSettings& line : options_.settings) {
    for (const Dialect& dialect : Dialects()) {
      if (dialect.Polled() &&
          (options_.network || dialect.usualLines.empty())) {
        steps.push_back(Poll(line, dialect));
      }
    }
  }
  if (options_.network) {
    return steps;
  }
  for (const Dialect& dialect : Dialects()) {
    if (dialect.Polled()) {
      for (const LineSettings& line : UsualLines(dialect)) {
        steps.push_back(Poll(line, dialect));
      }
    }
  }
  return steps;
}

std::optional<IdentifyStep> IdentificationPlan::Next(
    const IdentificationRecord& record) {
  if (IdentifiedSetting(record) != nullptr || record.gone || record.timedOut ||
      record.stoppedBy != 0) {
    phase_ = Phase::kDone;
  }
  for (;;) {
    switch (phase_) {
      case Phase::kListen:
        if (next_ < options_.settings.size()) {
          return Listen(options_.settings[next_++]);
        }
        phase_ = Phase::kListenAgain;
        next_ = passStart_;
        break;
      case Phase::kListenAgain: {
        // Bytes at some settings and none at others: the line is live, but
        // the scale may send only a few frames a second and have been
        // quiet while those were listened to.
        const auto first =
            record.tried.begin() + static_cast<std::ptrdiff_t>(passStart_);
        const bool someHeard =
            std::any_of(first, record.tried.end(),
                        [](const SettingTried& t) { return t.bytes > 0; });
        while (someHeard && !options_.network && next_ < record.tried.size()) {
          const std::size_t entry = next_++;
          if (record.tried[entry].bytes == 0) {
            IdentifyStep step = Listen(record.tried[entry].line);
            step.firstSeconds = kSlowListenSeconds;
            step.lastSeconds = kSlowListenSeconds;
            step.replacing = entry;
            return step;
          }
        }
        phase_ = Phase::kDtr;
        break;
      }
      case Phase::kDtr:
        phase_ = Phase::kPoll;
        // A line silent at every setting may be waiting for DTR.
        if (options_.tryDtr && !dtrOn_ && !options_.network &&
            !HeardAnything(record)) {
          IdentifyStep step = Listen(options_.settings.front());
          step.dtrOn = true;
          step.firstSeconds = kDtrListenSeconds;
          phase_ = Phase::kDtrHeard;
          return step;
        }
        break;
      case Phase::kDtrHeard:
        phase_ = Phase::kPoll;
        // Bytes once DTR rose: every setting is listened to again with it.
        if (!record.tried.empty() && record.tried.back().bytes > 0) {
          dtrOn_ = true;
          passStart_ = record.tried.size();
          next_ = 0;
          phase_ = Phase::kListen;
        }
        break;
      case Phase::kPoll:
        // Only now, with nothing heard that a listen could name, are
        // requests written.
        polls_ = options_.poll ? PollSteps() : std::vector<IdentifyStep>();
        next_ = 0;
        phase_ = Phase::kPolling;
        break;
      case Phase::kPolling:
        if (next_ < polls_.size()) {
          return polls_[next_++];
        }
        phase_ = Phase::kDone;
        break;
      case Phase::kDone:
        return std::nullopt;
    }
  }
}

}  // namespace corvane::driver
