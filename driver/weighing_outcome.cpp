#include "driver/weighing_outcome.h"

#include <cstdio>

namespace corvane::driver {
namespace {

using platform::OpenFailureKind;

std::string PortName(const WeighingEvidence& evidence) {
  return "Port " + std::to_string(evidence.port);
}

// "/dev/ttyS2", or the port number's own words when it names no device.
std::string Device(const WeighingEvidence& evidence) {
  return evidence.devicePath.empty() ? "the port" : evidence.devicePath;
}

std::string OpenReason(const platform::OpenFailure& failure) {
  const std::string& system = failure.systemText;
  switch (failure.kind) {
    case OpenFailureKind::kHeld:
      return "another program holds it" +
             (system.empty() ? std::string() : " (" + system + ")");
    case OpenFailureKind::kBusy:
      return "the device is busy, perhaps held by another program";
    case OpenFailureKind::kPermissionDenied:
      return "permission denied" +
             (system.empty() ? std::string() : "; " + system);
    case OpenFailureKind::kNoDevice:
    case OpenFailureKind::kNotATerminal:
    case OpenFailureKind::kOther:
      break;
  }
  return system.empty() ? std::string("the system gave no reason") : system;
}

std::string OpenFailureText(const WeighingEvidence& evidence,
                            const platform::OpenFailure& failure) {
  const std::string port = PortName(evidence);
  switch (failure.kind) {
    case OpenFailureKind::kNoDevice:
      if (failure.path.empty()) {
        return port + ": no such device (port numbers start at 1)";
      }
      return port + ": no such device (tried " + failure.path + ")";
    case OpenFailureKind::kNotATerminal:
      return port + ": " + failure.path + " is not a serial device (" +
             failure.systemText + ")";
    case OpenFailureKind::kHeld:
    case OpenFailureKind::kBusy:
    case OpenFailureKind::kPermissionDenied:
    case OpenFailureKind::kOther:
      break;
  }
  return port + ": " + failure.path +
         " exists but could not be opened: " + OpenReason(failure);
}

WeighingFault OpenFault(const platform::OpenFailure& failure) {
  switch (failure.kind) {
    case OpenFailureKind::kNoDevice:
      return WeighingFault::kNoDevice;
    case OpenFailureKind::kNotATerminal:
      return WeighingFault::kNotSerialDevice;
    case OpenFailureKind::kHeld:
    case OpenFailureKind::kBusy:
    case OpenFailureKind::kPermissionDenied:
    case OpenFailureKind::kOther:
      break;
  }
  return WeighingFault::kCannotOpen;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What bytes without a frame suggest about the scale's set-up.
std::string NoFrameHint(const WeighingEvidence& evidence) {
  if (evidence.lineErrors) {
    const std::uint32_t errors =
        evidence.lineErrors->framing + evidence.lineErrors->parity;
    if (errors != 0) {
      return "; the system reported " +
             Plural(errors, "framing or parity error",
                    "framing or parity errors") +
             ": the scale probably sends at another baud rate than 9600";
    }
  }
  if (LooksLikeAnotherBaudRate(evidence.firstBytes)) {
    return "; mostly unprintable: the scale may send at another baud rate "
           "than 9600";
  }
  return "; the scale may send another frame format";
}

// What the reads saw, for a weighing that found no non-zero reading.
std::string WhatArrived(const WeighingEvidence& evidence) {
  if (evidence.framesFound > 0) {
    return "only zero readings (" +
           Plural(static_cast<std::size_t>(evidence.framesFound), "frame",
                  "frames") +
           ")";
  }
  if (evidence.bytesReceived > 0) {
    return Plural(evidence.bytesReceived, "byte", "bytes") +
           " arrived but no weight frame; first bytes \"" +
           PrintableBytes(evidence.firstBytes) + "\"" + NoFrameHint(evidence);
  }
  return "no bytes arrived";
}

}  // namespace

WeighingVerdict ClassifyWeighing(const WeighingEvidence& evidence) {
  if (evidence.reading) {
    return {};
  }
  const std::string port = PortName(evidence);
  if (evidence.openFailure) {
    return {OpenFault(*evidence.openFailure),
            OpenFailureText(evidence, *evidence.openFailure)};
  }
  if (evidence.deviceGone) {
    return {WeighingFault::kVanished,
            port +
                ": the device vanished during the weighing (unplugged, "
                "or the line closed)"};
  }
  if (evidence.timedOut) {
    return {WeighingFault::kTimedOut, port + ": timed out after " +
                                          std::to_string(evidence.boundMs) +
                                          " ms; " + WhatArrived(evidence)};
  }
  if (evidence.settingsRefused) {
    return {WeighingFault::kSettingsRefused,
            port + ": " + Device(evidence) + " refused the line settings (" +
                platform::kLineSettingsText + ")"};
  }
  if (evidence.framesFound > 0) {
    return {WeighingFault::kOnlyZeros,
            port + ": the scale sent only zero readings (" +
                Plural(static_cast<std::size_t>(evidence.framesFound), "frame",
                       "frames") +
                "): is the load on the scale?"};
  }
  if (evidence.bytesReceived > 0) {
    return {WeighingFault::kNoFrame, port + ": " + WhatArrived(evidence)};
  }
  return {WeighingFault::kSilent,
          port +
              ": no bytes arrived within the time-outs: is the scale "
              "switched on and its cable connected?"};
}

std::string PrintableBytes(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        shown += "\\r";
        continue;
      case '\n':
        shown += "\\n";
        continue;
      case '\t':
        shown += "\\t";
        continue;
      case '"':
      case '\\':
        shown += '\\';
        shown += c;
        continue;
      default:
        break;
    }
    if (IsPrintableAscii(byte)) {
      shown += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
      shown += hex;
    }
  }
  return shown;
}

bool LooksLikeAnotherBaudRate(std::string_view bytes) {
  std::size_t unprintable = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool printable =
        IsPrintableAscii(byte) || byte == '\r' || byte == '\n' || byte == '\t';
    if (!printable) {
      ++unprintable;
    }
  }
  return !bytes.empty() && unprintable * 2 > bytes.size();
}

}  // namespace corvane::driver
