#include "driver/weighing.h"

#include "platform/deadline.h"
#include "platform/process_user.h"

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

 private:
  platform::SerialPort& port_;
};

}  // namespace

double NetWeight(double reading, double tare) {
  const double net = reading - tare;
  return net < 0.0 ? 0.0 : net;
}

bool OpenScalePort(platform::SerialPort& serial, std::int32_t port,
                   const platform::LineSettings& line,
                   platform::PortAccess access, WeighingEvidence& evidence) {
  evidence.port = port;
  evidence.line = line;
  evidence.devicePath = platform::SerialPortPath(port);
  platform::OpenFailure failure;
  if (!serial.Open(port, &failure, access)) {
    if (failure.kind == platform::OpenFailureKind::kPermissionDenied) {
      evidence.userName = platform::ProcessUserName();
    }
    evidence.openFailure = failure;
    return false;
  }
  evidence.settingsRefused = !serial.ConfigureLine(line);
  return true;
}

WeighingOutcome Weigh(const WeighingRequest& request) {
  const Dialect& dialect = *request.dialect;
  WeighingOutcome outcome;
  WeighingEvidence& evidence = outcome.evidence;
  evidence.boundMs = request.timeoutMs;
  if (dialect.namedInTexts) {
    evidence.dialect = std::string(dialect.name);
  }
  evidence.binaryDialect = dialect.binary;
  ReadPlan plan;
  plan.characterTime = CharacterTime(request.line);
  plan.readTimeoutMs = request.readTimeoutMs;
  plan.until = request.timeoutMs == 0
                   ? platform::Deadline::Never()
                   : platform::Deadline::In(request.timeoutMs);
  plan.observers = request.observers;
  plan.exchange.password = request.password;

  // A port that does not open has nothing to read. Only a polled dialect
  // writes, so only it opens the port for writing.
  platform::SerialPort serial;
  const platform::PortAccess access = dialect.Polled()
                                          ? platform::PortAccess::kReadWrite
                                          : platform::PortAccess::kReadOnly;
  if (OpenScalePort(serial, request.port, request.line, access, evidence)) {
    PortLine line(serial);
    ReadScale(line, dialect, plan, evidence);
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
