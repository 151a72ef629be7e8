#include "driver/weighing.h"

#include "platform/deadline.h"

namespace corvane::driver {
namespace {

class PortLine final : public ScaleLine {
 public:
  explicit PortLine(platform::SerialPort& port) : port_(port) {}
  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const platform::Deadline& until) override {
    return port_.Read(buffer, size, until);
  }
  bool Write(std::string_view bytes) override {
    return port_.Write(reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
  }
  void Pause(std::uint32_t milliseconds) override {
    platform::SleepMs(milliseconds);
  }

 private:
  platform::SerialPort& port_;
};

// Another dialect reads one byte at a time; each such read may wait as long
// as a 26-byte read of the default dialect, so a silent scale takes as long
// in every dialect.
platform::SerialTimeouts OneByteTimeouts(const platform::SerialTimeouts& t) {
  platform::SerialTimeouts longer = t;
  longer.readTotalConstantMs =
      t.readTotalConstantMs +
      t.readTotalMultiplierMs * static_cast<std::uint32_t>(kFrameReadSize);
  longer.readTotalMultiplierMs = 0;
  return longer;
}

}  // namespace

double NetWeight(double reading, double tare) {
  const double net = reading - tare;
  return net < 0.0 ? 0.0 : net;
}

const Dialect& DialectOf(const WeighingRequest& request) {
  if (request.dialect != nullptr) {
    return *request.dialect;
  }
  return *FindDialect(kDefaultDialect);
}

bool OpenScalePort(platform::SerialPort& serial, std::int32_t port,
                   const platform::LineSettings& line,
                   const platform::SerialTimeouts& timeouts,
                   platform::PortAccess access, WeighingEvidence& evidence) {
  evidence.port = port;
  evidence.line = line;
  evidence.devicePath = platform::SerialPortPath(port);
  platform::OpenFailure failure;
  if (!serial.Open(port, &failure, access)) {
    evidence.openFailure = failure;
    return false;
  }
  const bool lineSet = serial.ConfigureLine(line);
  const bool timeoutsSet = serial.SetTimeouts(timeouts);
  evidence.settingsRefused = !lineSet || !timeoutsSet;
  return true;
}

WeighingOutcome Weigh(const WeighingRequest& request) {
  const platform::Deadline until =
      request.timeoutMs == 0 ? platform::Deadline::Never()
                             : platform::Deadline::In(request.timeoutMs);
  const Dialect& dialect = DialectOf(request);
  const bool isDefault = IsDefaultDialect(dialect);
  WeighingOutcome outcome;
  WeighingEvidence& evidence = outcome.evidence;
  evidence.boundMs = request.timeoutMs;
  if (!isDefault) {
    evidence.dialect = std::string(dialect.name);
  }

  // A port that does not open has nothing to read: the ten failing reads it
  // would make change nothing. Only a polled dialect writes, so only it
  // opens the port for writing.
  platform::SerialPort serial;
  const platform::PortAccess access = dialect.request.empty()
                                          ? platform::PortAccess::kReadOnly
                                          : platform::PortAccess::kReadWrite;
  if (OpenScalePort(
          serial, request.port, request.line,
          isDefault ? request.timeouts : OneByteTimeouts(request.timeouts),
          access, evidence)) {
    PortLine line(serial);
    ReadScale(line, dialect, until, request.observers, evidence);
    evidence.deviceGone = serial.DeviceGone();
    evidence.lineErrors = serial.LineErrors();
    serial.Close();
  }

  WeighingVerdict verdict = ClassifyWeighing(evidence);
  outcome.fault = verdict.fault;
  outcome.text = std::move(verdict.text);
  // A negative reading weighs nothing, whatever the tare.
  outcome.netWeight =
      evidence.negative
          ? 0.0
          : NetWeight(evidence.reading.value_or(0.0), request.tare);
  return outcome;
}

}  // namespace corvane::driver
