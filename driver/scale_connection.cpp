/*
 * Opens one line to a scale, serial or TCP, and sends later reads, writes and queries to whichever
 * of the two Open chose, as network_ records. Open closes both transports, then either configures
 * the serial port or hands over to Connect, and what was found goes into the evidence. Close
 * belongs after the last read, since it notes the state of the line before shutting it.
 */
#include "driver/scale_connection.h"

#include "platform/process_user.h"

namespace corvane::driver {
namespace {

// Notes what the serial open found, and puts the line on an open port.
bool Configure(platform::SerialPort& serial, bool opened,
               const platform::OpenFailure& failure,
               const platform::LineSettings& line,
               const platform::ControlLines& controls,
               WeighingEvidence& evidence) {
  evidence.line = line;
  evidence.controls = controls;
  if (!opened) {
    // The user's name is looked up only when permission was denied.
    if (failure.kind == platform::OpenFailureKind::kPermissionDenied) {
      evidence.userName = platform::ProcessUserName();
    }
    evidence.openFailure = failure;
    return false;
  }
  // Refused settings or control lines do not fail the open: they are noted in the evidence and the
  // result stays true.
  evidence.settingsRefused = !serial.ConfigureLine(line, controls);
  evidence.controlsRefused = serial.ControlsRefused();
  return true;
}

}  // namespace

bool ScaleConnection::Open(const ScaleAddress& address, std::int32_t port,
                           const platform::LineSettings& line,
                           const platform::ControlLines& controls,
                           platform::PortAccess access,
                           const platform::Deadline& timeoutAt,
                           WeighingEvidence& evidence) {
  tcp_.Close();
  serial_.Close();
  // Only Connect sets this, so without the reset a serial open that follows a TCP one would read
  // from the closed connection.
  network_ = false;
  evidence.port = port;
  evidence.address = AddressText(address);
  platform::OpenFailure failure;
  bool opened = false;
  switch (address.kind) {
    case AddressKind::kPortNumber:
      opened = serial_.Open(port, &failure, access);
      break;
    case AddressKind::kDevicePath:
      opened = serial_.OpenPath(address.path, &failure, access);
      break;
    case AddressKind::kTcp:
      return Connect(address, timeoutAt, evidence);
  }
  // Taken before the result is looked at, so a failed open also notes its device.
  evidence.devicePath = serial_.DevicePath();
  return Configure(serial_, opened, failure, line, controls, evidence);
}

bool ScaleConnection::Connect(const ScaleAddress& address,
                              const platform::Deadline& timeoutAt,
                              WeighingEvidence& evidence) {
  network_ = true;
  evidence.network = true;
  // A timeout of 0 means none and must not win as the shorter one: 0 gives 3000, 2000 gives 2000,
  // 5000 gives 3000.
  evidence.connectLimitMs =
      evidence.timeoutMs != 0 && evidence.timeoutMs < kConnectLimitMs
          ? evidence.timeoutMs
          : kConnectLimitMs;
  // The weighing's timeout may have begun before this call and so end sooner than the limit
  // counted from now; the earlier of the two holds.
  const platform::Deadline connectBy = platform::Deadline::Earlier(
      timeoutAt, platform::Deadline::In(evidence.connectLimitMs));
  platform::ConnectFailure failure;
  if (!tcp_.Connect(address.host, address.tcpPort, connectBy, &failure)) {
    evidence.connectFailure = failure;
    return false;
  }
  return true;
}

std::optional<std::size_t> ScaleConnection::Read(
    unsigned char* buffer, std::size_t size, const platform::Deadline& until) {
  return network_ ? tcp_.Read(buffer, size, until)
                  : serial_.Read(buffer, size, until);
}

bool ScaleConnection::Write(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  return network_ ? tcp_.Write(data, bytes.size())
                  : serial_.Write(data, bytes.size());
}

bool ScaleConnection::IsOpen() const {
  return network_ ? tcp_.IsOpen() : serial_.IsOpen();
}

bool ScaleConnection::Gone() const {
  return network_ ? tcp_.PeerClosed() : serial_.DeviceGone();
}

void ScaleConnection::DiscardInput() {
  if (!network_) {
    serial_.DiscardInput();
  }
}

std::optional<platform::LineErrorCounts> ScaleConnection::LineErrors() {
  return network_ ? std::nullopt : serial_.LineErrors();
}

void ScaleConnection::Close(WeighingEvidence& evidence) {
  // Both notes are taken while the line is still open, before the transports are closed.
  evidence.deviceGone = Gone();
  evidence.lineErrors = LineErrors();
  tcp_.Close();
  serial_.Close();
}

}  // namespace corvane::driver
