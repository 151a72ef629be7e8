// The order of an identification's steps and the record they leave: a
// listen at each line setting in turn (every continuous dialect heard at
// once), a second, longer listen at the settings that heard nothing when
// others heard bytes, one listen with DTR raised when nothing was heard at
// all, and then, where polling is allowed, the polled dialects asked in
// turn. It stops at the first setting that identifies the scale. Pure: the
// plan is told what each step heard (driver/identification_loop.h does the
// listening), and scale-probe --identify and the "Auto" protocol follow the
// same plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/identification.h"
#include "platform/line_settings.h"

namespace corvane::driver {

// How long the line is listened to with DTR raised, once nothing was heard
// at any setting: a scale that sends only while DTR is on starts within a
// few frames' time of it rising.
inline constexpr double kDtrListenSeconds = 0.5;

// One step: a listen at one line setting, or a poll in one dialect there.
struct IdentifyStep {
  platform::LineSettings line;
  // The polled dialect whose requests are written; null for a listen.
  const Dialect* polled = nullptr;
  bool dtrOn = false;  // DTR is raised for the step
  // A listen lasts firstSeconds, or up to lastSeconds while what arrives
  // may be a scale.
  double firstSeconds = 0.0;
  double lastSeconds = 0.0;
  // The entry of what was tried that a second listen takes the place of.
  std::optional<std::size_t> replacing;
};

// What one step came to.
struct SettingTried {
  platform::LineSettings line;
  const Dialect* polled = nullptr;  // null for a listen
  bool dtrOn = false;
  bool dtrRefused = false;  // DTR On was asked and the port did not take it
  SettingVerdict verdict;
  std::uint64_t bytes = 0;
  std::string firstBytes;  // the first bytes heard, raw
  double seconds = 0.0;    // how long the step took
  // Other settings that would have delivered the same bytes (see
  // SameBytesSettings); only for the setting that identified the scale.
  std::vector<platform::LineSettings> sameBytes;
};

// What the step at `line` (polling `polled`, or a listen when null) that
// took `seconds` came to, from the evidence gathered there.
SettingTried TriedSetting(const platform::LineSettings& line,
                          const Dialect* polled,
                          const SettingEvidence& evidence, double seconds);

struct IdentificationRecord {
  // In order; at most one identified. A setting listened to again holds
  // the second listen.
  std::vector<SettingTried> tried;
  double seconds = 0.0;  // from the first step to the verdict
  bool gone = false;     // the device went away
  // The timeout passed before a verdict.
  bool timedOut = false;
  // The signal that stopped the identification before its verdict, or 0
  // (scale-probe's Ctrl+C).
  int stoppedBy = 0;
};

// The step that identified the scale, or null.
const SettingTried* IdentifiedSetting(const IdentificationRecord& record);

// Whether any step heard a byte.
bool HeardAnything(const IdentificationRecord& record);

// The first listen with DTR raised, or null.
const SettingTried* DtrTry(const IdentificationRecord& record);

struct IdentifyOptions {
  // The line settings in the order they are tried.
  std::vector<platform::LineSettings> settings = IdentifySettings();
  // Line settings someone gave, tried first: then also the first line at
  // which the dialects whose scales keep to a few lines are asked.
  std::optional<platform::LineSettings> given;
  // Whether the polled dialects are asked once listening found nothing.
  bool poll = false;
  // Whether DTR is raised for one listen once nothing was heard at all.
  bool tryDtr = false;
  // A connection to a scale on the network has no line settings: one
  // listen, and each polled dialect asked once.
  bool network = false;
};

// The options that try `given` first, then the listed settings without it.
IdentifyOptions GivenFirst(const platform::LineSettings& given);

class IdentificationPlan {
 public:
  explicit IdentificationPlan(IdentifyOptions options);

  // The step after those in `record`, or nullopt once the identification
  // is over: the scale identified, the device gone, a stop asked for, the
  // timeout passed, or nothing left to try.
  std::optional<IdentifyStep> Next(const IdentificationRecord& record);

  const IdentifyOptions& options() const { return options_; }

 private:
  enum class Phase {
    kListen,
    kListenAgain,
    kDtr,
    kDtrHeard,
    kPoll,
    kPolling,
    kDone,
  };

  IdentifyStep Listen(const platform::LineSettings& line) const;
  IdentifyStep Poll(const platform::LineSettings& line,
                    const Dialect& dialect) const;
  // The lines at which `dialect` is asked in the last phase.
  std::vector<platform::LineSettings> UsualLines(const Dialect& dialect) const;
  std::vector<IdentifyStep> PollSteps() const;

  IdentifyOptions options_;
  Phase phase_ = Phase::kListen;
  std::size_t next_ = 0;  // within the phase
  // Where the current pass of listens began in the record.
  std::size_t passStart_ = 0;
  bool dtrOn_ = false;
  std::vector<IdentifyStep> polls_;
};

}  // namespace corvane::driver
