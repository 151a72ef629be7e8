// What a listen on one port found, and the lines scale-probe writes about
// it: one per port in a scan, and the scan's conclusion. Pure. What the
// bytes are is judged by every dialect's parser at once, by the rules of
// --identify (driver/identification.h), at the one line setting listened
// at.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/identification.h"
#include "platform/serial_port.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

using corvane::driver::DialectMatch;
using corvane::driver::SettingEvidence;
using corvane::driver::SettingHeard;
using corvane::driver::SettingVerdict;

// How long a scan listens on each port: long enough for a dozen frames of a
// streaming scale. Every port is listened to at once, so this is about the
// whole scan's time too.
inline constexpr double kScanListenSeconds = 1.0;

struct PortListen {
  ProbeTarget target;
  std::string path;  // the device the driver opens for the port
  // The driver's own text for the failed open; absent when the port opened.
  std::optional<std::string> openFailure;
  bool settingsRefused = false;
  // What the bytes were, read in every dialect.
  std::shared_ptr<SettingEvidence> heard = std::make_shared<SettingEvidence>();
  double seconds = 0.0;  // how long the listen lasted
  bool gone = false;     // the device went away during the listen
  std::optional<corvane::platform::LineErrorCounts> lineErrors;
};

// The weight the driver would read from `readings`: the latest settled,
// in-range, non-zero reading, in kilograms, that agreed with the one
// before it (or carried a right checksum); nullopt when none did.
std::optional<double> DriverWeight(
    const std::vector<corvane::driver::Reading>& readings);

// "3 framing, 1 break": the non-zero counts, or empty when there are none.
std::string LineErrorsText(const corvane::platform::LineErrorCounts& errors);

// The verdict's kind as the JSON output names it: "nothing", "ruled-out",
// "text", "few-readings", "identified".
const char* HeardName(SettingHeard heard);

// The counts as a JSON object, or null where the device does not count.
std::string LineErrorsJson(
    const std::optional<corvane::platform::LineErrorCounts>& errors);

// "77 77 30 ..." of the first bytes heard.
std::string FirstBytesHex(const std::string& first);

// "port 3" or "ports 1-32".
std::string PortRangeText(std::int32_t firstPort, std::int32_t lastPort);

// One line about the port: why it did not open, or what it sent.
std::string PortListenText(const PortListen& listen);

// The same as one JSON object (README: "--json").
std::string PortJson(const PortListen& listen);

// The scale a scan recommends: the first port whose bytes read as a
// dialect with a weight, else the first whose read as one with zeros; with
// that dialect. Nullopt when none did.
struct ScaleFound {
  ProbeTarget target;
  const corvane::driver::Dialect* dialect = nullptr;
  std::size_t index = 0;  // of the port's listen in `ports`
};
std::optional<ScaleFound> ScalePort(const std::vector<PortListen>& ports);

// The scan's last line: the port (and dialect) to set, or plainly that
// there is none on `scanned` ("ports 1-32").
std::string ScanConclusion(const std::vector<PortListen>& ports,
                           const std::string& scanned);

}  // namespace corvane::tools::scale_probe
