// One weighing as the driver does it, with everything it saw: the road
// that the component's driver methods and scale-probe take. Weigh opens
// the port (or connects to the scale on the network), configures its line,
// reads in the chosen dialect until a reading ends the weighing
// (driver/weighing_loop.h), closes the port and returns the net weight
// (the reading minus the tare, never below zero) with the fault code and
// text of what went wrong (driver/weighing_outcome.h). Weigh blocks the
// calling thread and shares no state, so any thread may call it; the
// observers run on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "driver/dialect.h"
#include "driver/scale_address.h"
#include "driver/scale_connection.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "platform/cancel_token.h"
#include "platform/control_lines.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// The longest timeout of a weighing, in milliseconds: the largest whole
// number a host passes (32-bit signed), and what scale-probe accepts too.
inline constexpr std::uint32_t kLongestTimeoutMs = 2147483647;

struct WeighingRequest {
  std::int32_t port = 0;
  // Where the scale is when the port number does not say it: a device
  // path, or a TCP host and port, which has no line settings or control
  // lines to set.
  ScaleAddress address;
  double tare = 0.0;
  platform::LineSettings line;
  platform::ControlLines controls;
  // The dialect the scale speaks: a row of the dialect table.
  const Dialect* dialect = &DefaultDialect();
  // How long a read waits for a byte; the scale's unless a test or tool
  // shortens it.
  std::uint32_t readWaitMs = kReadWaitMs;
  // The timeout of the whole weighing in milliseconds, counted from the
  // call; 0 for none. Once it has passed no read starts, and a read in
  // progress ends at it.
  std::uint32_t timeoutMs = 0;
  // Where the timeout ends when it began before this weighing (the "Auto"
  // protocol's identification counts within it); by default it is
  // timeoutMs counted from the call.
  std::optional<platform::Deadline> timeoutAt;
  WeighingObservers observers;
  // Told once the line has opened, or failed to, before any read, with
  // where the scale is (the evidence's port, address and devicePath: the
  // device the open opened or tried); may be empty.
  std::function<void(const WeighingEvidence&)> opened;
  // Ends the reads once cancelled (a tool's stop signal); the component
  // gives none.
  const platform::CancelToken* cancel = nullptr;
  // The protocol password of a scale that asks for one (Shtrih POS2).
  std::string password = "0030";
};

struct WeighingOutcome {
  double netWeight = 0.0;
  WeighingFault fault = WeighingFault::kNone;
  std::string text;  // UTF-8, one line; empty for kNone
  WeighingEvidence evidence;
};

WeighingOutcome Weigh(const WeighingRequest& request);

// Where the timeout of `request` ends: its `timeoutAt`, else timeoutMs from
// now.
platform::Deadline TimeoutAt(const WeighingRequest& request);

// The net weight for a reading and a tare: never below zero.
double NetWeight(double reading, double tare);

}  // namespace corvane::driver
