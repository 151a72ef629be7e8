#include "driver/auto_weighing.h"

#include <utility>

#include "driver/driver_info.h"
#include "driver/identification_loop.h"
#include "driver/scale_connection.h"

namespace corvane::driver {
namespace {

using platform::Deadline;
using platform::LineSettings;

// The line an identification runs on: the scale's port, opened again at
// each setting as a weighing opens it (for writing too, since requests may
// follow) with the request's control lines; or its connection on the
// network, which has no setting.
class AutoLine final : public IdentifyingLine {
 public:
  AutoLine(const WeighingRequest& request, const Deadline& timeoutAt)
      : request_(request),
        timeoutAt_(timeoutAt),
        network_(request.address.kind == AddressKind::kTcp) {}

  // The first open, whose failure `evidence` records as a weighing's.
  bool Open(const LineSettings& line, WeighingEvidence& evidence) {
    return OpenAt(line, false, evidence);
  }

  std::optional<platform::RefusedControls> Prepare(const LineSettings& line,
                                                   bool dtrOn) override {
    if (network_ || (at_ == line && dtrOn_ == dtrOn)) {
      return refused_;
    }
    WeighingEvidence evidence;
    connection_.Close(evidence);
    if (!OpenAt(line, dtrOn, evidence)) {
      return std::nullopt;
    }
    return refused_;
  }

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) override {
    return connection_.Read(buffer, size, until);
  }
  bool Write(std::string_view bytes) override {
    return connection_.Write(bytes);
  }
  void DiscardInput() override { connection_.DiscardInput(); }
  std::optional<platform::LineErrorCounts> LineErrors() override {
    return connection_.LineErrors();
  }
  bool Network() const override { return network_; }

 private:
  bool OpenAt(const LineSettings& line, bool dtrOn,
              WeighingEvidence& evidence) {
    at_.reset();
    platform::ControlLines controls = request_.controls;
    // Every byte is heard, the binary polled dialects' included.
    controls.everyByteIsData = true;
    if (dtrOn) {
      controls.dtr = platform::LineControl::kOn;
    }
    if (!connection_.Open(request_.address, request_.port, line, controls,
                          platform::PortAccess::kReadWrite, timeoutAt_,
                          evidence)) {
      return false;
    }
    at_ = line;
    dtrOn_ = dtrOn;
    refused_ = evidence.controlsRefused;
    return true;
  }

  const WeighingRequest& request_;
  const Deadline& timeoutAt_;
  const bool network_;
  ScaleConnection connection_;
  // The setting the port is open at, and how.
  std::optional<LineSettings> at_;
  bool dtrOn_ = false;
  platform::RefusedControls refused_;
};

// The request with what was found in place of its dialect and line.
WeighingRequest WithFinding(const WeighingRequest& request,
                            const AutoFinding& found,
                            const Deadline& timeoutAt) {
  WeighingRequest weighing = request;
  weighing.dialect = found.dialect;
  if (!found.network) {
    weighing.line = found.line;
  }
  if (found.dtrOn) {
    weighing.controls.dtr = platform::LineControl::kOn;
  }
  weighing.timeoutAt = timeoutAt;
  return weighing;
}

// Whether a weighing with what was found heard the scale in that dialect,
// or could not have: the port did not open, or it went away. One that had
// the line and heard no frame of the dialect meets another scale, or one
// set up differently.
bool StillTheScale(const WeighingEvidence& evidence) {
  return evidence.readings > 0 || evidence.openFailure ||
         evidence.connectFailure || evidence.deviceGone;
}

WeighingOutcome Found(WeighingOutcome outcome, const AutoFinding& found,
                      std::optional<double> identifiedSeconds) {
  AppendSentence(outcome.text, AutoFoundText(found, identifiedSeconds));
  return outcome;
}

}  // namespace

WeighingOutcome WeighAuto(const WeighingRequest& request, bool lineGiven,
                          std::optional<AutoFinding>& kept) {
  const Deadline timeoutAt = TimeoutAt(request);
  if (kept) {
    const AutoFinding found = *kept;
    WeighingOutcome outcome = Weigh(WithFinding(request, found, timeoutAt));
    if (StillTheScale(outcome.evidence)) {
      return Found(std::move(outcome), found, std::nullopt);
    }
    kept.reset();
    // No time is left to look again: the next weighing will.
    if (timeoutAt.Passed()) {
      return Found(std::move(outcome), found, std::nullopt);
    }
  }

  IdentifyOptions options =
      lineGiven ? GivenFirst(request.line) : IdentifyOptions{};
  options.poll = true;
  options.tryDtr = request.controls.dtr == platform::LineControl::kUnchanged;
  options.network = request.address.kind == AddressKind::kTcp;

  WeighingOutcome outcome;
  WeighingEvidence& where = outcome.evidence;
  where.dialect = std::string(kAutoProtocolName);
  where.timeoutMs = request.timeoutMs;
  IdentificationRecord record;
  {
    // Closed before the weighing opens the line afresh.
    AutoLine line(request, timeoutAt);
    if (!line.Open(options.settings.front(), where)) {
      WeighingVerdict verdict = ClassifyWeighing(where);
      outcome.fault = verdict.fault;
      outcome.text = std::move(verdict.text);
      return outcome;
    }
    record = Identify(line, options, timeoutAt);
  }
  const std::optional<AutoFinding> found = FindingOf(record, options.network);
  if (!found) {
    WeighingVerdict verdict = AutoFoundNoScale(where, record, options);
    outcome.fault = verdict.fault;
    outcome.text = std::move(verdict.text);
    return outcome;
  }
  outcome = Weigh(WithFinding(request, *found, timeoutAt));
  if (StillTheScale(outcome.evidence)) {
    kept = found;
  }
  return Found(std::move(outcome), *found, record.seconds);
}

}  // namespace corvane::driver
