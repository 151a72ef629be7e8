// The reads and writes of an identification, free of the port: the steps
// of the plan (driver/identification_plan.h) on any line that can be put
// at a line setting. A listen hands what arrives to a SettingEvidence until
// its verdict is in; a poll writes a polled dialect's requests through its
// exchange and reads the replies. scale-probe --identify and the "Auto"
// protocol both identify through it, each on its own kind of line.
#pragma once

#include <optional>

#include "driver/identification_plan.h"
#include "driver/scale_line.h"
#include "platform/cancel_token.h"
#include "platform/control_lines.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// The line an identification listens on and writes to. Used on one thread.
class IdentifyingLine : public ScaleLine {
 public:
  // Readies the line for a step at `line`, DTR raised when `dtrOn`: a
  // serial port is opened at that setting as a weighing opens it (closing
  // it first, so that nothing of one setting lingers into the next),
  // unless it is open so already; a connection to a scale on the network
  // has no setting and stays as it is. Returns the control settings the
  // port did not take, or nullopt when it could not be opened again (the
  // device went away, or another program took it).
  virtual std::optional<platform::RefusedControls> Prepare(
      const platform::LineSettings& line, bool dtrOn) = 0;
  // Drops what arrived before: bytes decoded at another setting.
  virtual void DiscardInput() = 0;
  // The line errors counted since the port was opened, where it counts
  // them.
  virtual std::optional<platform::LineErrorCounts> LineErrors() = 0;
  // The token the line's reads end on (a tool's stop signals), whose
  // reason ends the identification too; none by default.
  virtual const platform::CancelToken* StopToken() const { return nullptr; }
  // Told as each step begins (a tool shows it).
  virtual void Begins(const IdentifyStep& /*step*/) {}
  // Whether the line has no settings (a connection): no receiver to let
  // find its footing after a change.
  virtual bool Network() const { return false; }
};

// Runs the plan of `options` on `line` until a step identifies the scale,
// the plan ends, the device goes away, a stop is asked for or `timeoutAt`
// passes (which cuts the step in progress short); the line is left as the
// last step had it.
IdentificationRecord Identify(IdentifyingLine& line,
                              const IdentifyOptions& options,
                              const platform::Deadline& timeoutAt);

}  // namespace corvane::driver
