// Listening on a port as the driver opens it: the driver's port numbers,
// its exclusive open and its line settings, with each piece shown as it
// arrives and every dialect's parser reading the bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/serial_port.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_line.h"
#include "tools/scale-probe/probe_target.h"

namespace corvane::tools::scale_probe {

// What one short read brought.
struct LinePiece {
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;
  double seconds = 0.0;  // since the listen began
  // The line errors counted since the open, where the system counts them.
  std::optional<corvane::platform::LineErrorCounts> lineErrors;
  const SettingEvidence* heard = nullptr;  // everything so far, this piece too
};

// Called after each short read, also one that brought nothing; returning
// false ends the listen.
using PieceObserver = std::function<bool(const LinePiece&)>;

class LineListener {
 public:
  // Opens `target` as the driver does. On failure returns false with the
  // driver's own text and whether the target names no existing device.
  bool Open(const ProbeTarget& target,
            const corvane::platform::LineSettings& line =
                corvane::platform::LineSettings{});
  const std::string& FailureText() const { return failureText_; }
  bool NoSuchDevice() const { return noSuchDevice_; }
  // The device opened (or tried) for the target.
  const std::string& DevicePath() const { return path_; }

  // Listens until `seconds` have passed (nullopt: until `observer` says
  // stop) or the device goes away; fills in what was heard.
  PortListen Listen(std::optional<double> seconds,
                    const PieceObserver& observer);

  // Listening in steps, for a scan that listens on many ports from one
  // thread: Start, then Take as often as wanted, then Finish, which fills
  // in what was heard and closes the port. Take takes what has arrived
  // without waiting: how many bytes, or nullopt once the device went away.
  void Start();
  std::optional<std::size_t> Take();
  PortListen Finish();

 private:
  ProbeLine port_;
  ProbeTarget target_;
  std::string path_;
  std::string failureText_;
  bool noSuchDevice_ = false;
  bool settingsRefused_ = false;
  // The listen in progress.
  PortListen listen_;
  std::chrono::steady_clock::time_point start_;

  double Elapsed() const;
};

}  // namespace corvane::tools::scale_probe
