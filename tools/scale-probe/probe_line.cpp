#include "tools/scale-probe/probe_line.h"

#include "driver/scale_connection.h"
#include "driver/weighing_outcome.h"
#include "platform/process_user.h"

namespace corvane::tools::scale_probe {

bool ProbeLine::Open(const ProbeTarget& target,
                     const corvane::platform::LineSettings& line,
                     const corvane::platform::ControlLines& controls,
                     corvane::platform::PortAccess access,
                     TargetOpening& opening) {
  Close();
  opening = TargetOpening{};
  corvane::driver::WeighingEvidence evidence;
  evidence.port = target.port;
  evidence.address = corvane::driver::AddressText(target.address);
  evidence.line = line;
  evidence.controls = controls;
  network_ = target.Tcp();
  bool opened = false;
  if (network_) {
    evidence.network = true;
    evidence.connectLimitMs = corvane::driver::kConnectLimitMs;
    corvane::platform::ConnectFailure failure;
    opened = tcp_.Connect(
        target.address.host, target.address.tcpPort,
        corvane::platform::Deadline::In(corvane::driver::kConnectLimitMs),
        &failure);
    if (!opened) {
      evidence.connectFailure = failure;
    }
  } else {
    corvane::platform::OpenFailure failure;
    if (target.ByNumber()) {
      evidence.devicePath = corvane::platform::SerialPortPath(target.port);
      opened = serial_.Open(target.port, &failure, access);
    } else {
      evidence.devicePath =
          corvane::platform::SerialDevicePath(target.address.path);
      opened = serial_.OpenPath(target.address.path, &failure, access);
    }
    if (!opened) {
      if (failure.kind ==
          corvane::platform::OpenFailureKind::kPermissionDenied) {
        evidence.userName = corvane::platform::ProcessUserName();
      }
      opening.noSuchDevice =
          failure.kind == corvane::platform::OpenFailureKind::kNoDevice;
      evidence.openFailure = failure;
    } else {
      // A probe reads every byte the line carries, binary replies included.
      corvane::platform::ControlLines asked = controls;
      asked.everyByteIsData = true;
      opening.settingsRefused = !serial_.ConfigureLine(line, asked);
      opening.controlsRefused = serial_.ControlsRefused();
    }
  }
  opening.devicePath = evidence.devicePath;
  if (!opened) {
    // The driver's own words for the failure, as its last error gives them.
    opening.failureText = corvane::driver::ClassifyWeighing(evidence).text;
  }
  return opened;
}

bool ProbeLine::IsOpen() const {
  return network_ ? tcp_.IsOpen() : serial_.IsOpen();
}

std::optional<std::size_t> ProbeLine::Read(
    unsigned char* buffer, std::size_t size,
    const corvane::platform::Deadline& until) {
  return network_ ? tcp_.Read(buffer, size, until)
                  : serial_.Read(buffer, size, until);
}

bool ProbeLine::Write(const unsigned char* bytes, std::size_t size) {
  return network_ ? tcp_.Write(bytes, size) : serial_.Write(bytes, size);
}

void ProbeLine::DiscardInput() {
  if (!network_) {
    serial_.DiscardInput();
  }
}

bool ProbeLine::Gone() const {
  return network_ ? tcp_.PeerClosed() : serial_.DeviceGone();
}

std::optional<corvane::platform::LineErrorCounts> ProbeLine::LineErrors() {
  return network_ ? std::nullopt : serial_.LineErrors();
}

void ProbeLine::Close() {
  tcp_.Close();
  serial_.Close();
  network_ = false;
}

}  // namespace corvane::tools::scale_probe
