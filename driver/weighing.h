// One weighing as the driver does it, with everything it saw: the road
// that ReadWeight, the component's driver methods and scale-probe all take.
// Weigh opens the port, configures it, makes at most ten reads of 26 bytes
// until one holds a frame with a non-zero reading, closes the port and
// returns the net weight (the reading minus the tare, never below zero)
// with the fault code and text of what went wrong (driver/weighing_outcome.h).
// Weigh blocks the calling thread and shares no state, so any thread may
// call it; the observer runs on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/frame_parser.h"
#include "driver/weighing_outcome.h"
#include "driver/weight_reader.h"
#include "platform/deadline.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// What one attempt saw, for those who trace a weighing.
struct AttemptTrace {
  int attempt = 0;  // 1 to kWeightAttempts
  bool readFailed = false;
  std::size_t received = 0;  // bytes the read delivered
  // The buffer after the read: only the first `received` bytes are new.
  FrameBuffer buffer{};
  // The frame found (tag position and weight), nullopt when there was none.
  std::optional<FoundFrame> frame;
  bool paused = false;  // whether the no-frame pause followed
};

// The eight bytes of the value field of the attempt's frame, empty when it
// found none.
std::string_view ValueField(const AttemptTrace& trace);

// Called once per attempt, after the attempt (and its pause) is done.
using AttemptObserver = std::function<void(const AttemptTrace&)>;

// The longest bound on a weighing, in milliseconds: the largest whole
// number a host passes (32-bit signed), and what scale-probe accepts too.
inline constexpr std::uint32_t kLongestBoundMs = 2147483647;

struct WeighingRequest {
  std::int32_t port = 0;
  double tare = 0.0;
  // The reads' own time-outs; the scale's unless a test or tool shortens
  // them.
  platform::SerialTimeouts timeouts = kScaleTimeouts;
  // A bound on the whole weighing in milliseconds, counted from the call;
  // 0 for none. Once it has passed no read starts, and a read in progress
  // ends at it.
  std::uint32_t boundMs = 0;
  AttemptObserver observer;  // may be empty
};

struct WeighingOutcome {
  double netWeight = 0.0;
  WeighingFault fault = WeighingFault::kNone;
  std::string text;  // UTF-8, one line; empty for kNone
  WeighingEvidence evidence;
};

WeighingOutcome Weigh(const WeighingRequest& request);

// Opens port `port` into `serial` as a weighing does: the driver's port
// numbers, its exclusive open, its queue sizes and line settings, and
// `timeouts`. Notes in `evidence` the port, its device path, and the open's
// failure or the settings refused (a port that refuses them stays open and
// is read all the same). Returns whether the port is open.
bool OpenScalePort(platform::SerialPort& serial, std::int32_t port,
                   const platform::SerialTimeouts& timeouts,
                   WeighingEvidence& evidence);

// The net weight for a reading and a tare: never below zero.
double NetWeight(double reading, double tare);

// A point on the monotonic clock by which a weighing must end, or none.
class WeighingBound {
 public:
  // No bound for 0.
  static WeighingBound In(std::uint32_t milliseconds);
  bool Passed() const;
  // Milliseconds left, rounded up; nullopt when there is no bound.
  std::optional<std::uint32_t> LeftMs() const;

 private:
  platform::Deadline deadline_ = platform::Deadline::Never();
};

// The attempt loop of a weighing over any line: fills in what the reads saw
// (attempts, bytes, frames, the reading, the bound running out).
void ReadAttempts(WeightLine& line, const WeighingBound& bound,
                  const AttemptObserver& observer, WeighingEvidence& evidence);

}  // namespace corvane::driver
