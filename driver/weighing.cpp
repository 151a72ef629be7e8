#include "driver/weighing.h"

#include <algorithm>

namespace corvane::driver {
namespace {

constexpr std::uint32_t kQueueSize = 128;

class PortLine final : public WeightLine {
 public:
  explicit PortLine(platform::SerialPort& port) : port_(port) {}
  std::optional<std::size_t> Read(
      FrameBuffer& buffer, std::optional<std::uint32_t> withinMs) override {
    return port_.Read(buffer.data(), buffer.size(), withinMs);
  }
  void Pause(std::uint32_t milliseconds) override {
    platform::SleepMs(milliseconds);
  }

 private:
  platform::SerialPort& port_;
};

void Remember(WeighingEvidence& evidence, const FrameBuffer& buffer,
              std::size_t received) {
  const std::size_t count = std::min(received, buffer.size());
  if (evidence.firstBytes.size() < kQuotedBytes) {
    const std::size_t take =
        std::min(count, kQuotedBytes - evidence.firstBytes.size());
    evidence.firstBytes.append(reinterpret_cast<const char*>(buffer.data()),
                               take);
  }
  evidence.bytesReceived += count;
}

}  // namespace

std::string_view ValueField(const AttemptTrace& trace) {
  if (!trace.frame) {
    return {};
  }
  return {reinterpret_cast<const char*>(trace.buffer.data()) +
              trace.frame->tagAt + kFrameTagSize,
          kValueFieldSize};
}

double NetWeight(double reading, double tare) {
  const double net = reading - tare;
  return net < 0.0 ? 0.0 : net;
}

WeighingBound WeighingBound::In(std::uint32_t milliseconds) {
  WeighingBound bound;
  if (milliseconds != 0) {
    bound.deadline_ = platform::Deadline::In(milliseconds);
  }
  return bound;
}

bool WeighingBound::Passed() const { return deadline_.Passed(); }

std::optional<std::uint32_t> WeighingBound::LeftMs() const {
  const std::optional<std::uint64_t> left = deadline_.LeftMs();
  if (!left) {
    return std::nullopt;
  }
  // Never more than the milliseconds the bound was made with.
  return static_cast<std::uint32_t>(*left);
}

void ReadAttempts(WeightLine& line, const WeighingBound& bound,
                  const AttemptObserver& observer, WeighingEvidence& evidence) {
  AttemptTrace trace;
  for (int attempt = 1; attempt <= kWeightAttempts; ++attempt) {
    if (bound.Passed()) {
      evidence.timedOut = true;
      return;
    }
    ++evidence.attempts;
    trace.attempt = attempt;
    trace.buffer[0] = 0;
    trace.frame.reset();
    trace.paused = false;
    const std::optional<std::size_t> received =
        line.Read(trace.buffer, bound.LeftMs());
    trace.readFailed = !received;
    trace.received = received.value_or(0);
    if (received) {
      Remember(evidence, trace.buffer, *received);
      trace.frame = FindFrame(trace.buffer, *received);
    } else {
      ++evidence.failedReads;
    }
    if (received && !trace.frame) {
      const std::optional<std::uint32_t> left = bound.LeftMs();
      line.Pause(left ? std::min(kNoFramePauseMs, *left) : kNoFramePauseMs);
      trace.paused = true;
    }
    if (observer) {
      observer(trace);
    }
    if (trace.frame) {
      ++evidence.framesFound;
      if (trace.frame->weight != 0.0) {
        evidence.reading = trace.frame->weight;
        return;
      }
    }
  }
  // The last read may have been the one the bound cut short.
  evidence.timedOut = bound.Passed();
}

bool OpenScalePort(platform::SerialPort& serial, std::int32_t port,
                   const platform::SerialTimeouts& timeouts,
                   WeighingEvidence& evidence) {
  evidence.port = port;
  evidence.devicePath = platform::SerialPortPath(port);
  platform::OpenFailure failure;
  if (!serial.Open(port, &failure)) {
    evidence.openFailure = failure;
    return false;
  }
  static_cast<void>(serial.SetQueueSizes(kQueueSize, kQueueSize));
  const bool lineSet = serial.ConfigureLine();
  const bool timeoutsSet = serial.SetTimeouts(timeouts);
  evidence.settingsRefused = !lineSet || !timeoutsSet;
  return true;
}

WeighingOutcome Weigh(const WeighingRequest& request) {
  const WeighingBound bound = WeighingBound::In(request.boundMs);
  WeighingOutcome outcome;
  WeighingEvidence& evidence = outcome.evidence;
  evidence.boundMs = request.boundMs;

  // A port that does not open has nothing to read: the ten failing reads it
  // would make change nothing.
  platform::SerialPort serial;
  if (OpenScalePort(serial, request.port, request.timeouts, evidence)) {
    PortLine line(serial);
    ReadAttempts(line, bound, request.observer, evidence);
    evidence.deviceGone = serial.DeviceGone();
    evidence.lineErrors = serial.LineErrors();
    serial.Close();
  }

  WeighingVerdict verdict = ClassifyWeighing(evidence);
  outcome.fault = verdict.fault;
  outcome.text = std::move(verdict.text);
  outcome.netWeight = NetWeight(evidence.reading.value_or(0.0), request.tare);
  return outcome;
}

}  // namespace corvane::driver
