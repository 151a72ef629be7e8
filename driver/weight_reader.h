// The net weight alone, for tests and fuzzers that want no more than the
// number: the same road as Weigh (driver/weighing.h) in the default dialect
// and line, without the fault record. Calls block the calling thread and
// share no state, so any thread may call them.
#pragma once

#include <cstdint>

#include "driver/scale_line.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// Net weight from the scale on serial port `port` with the scale's
// time-outs.
double ReadWeight(double tare, std::int32_t port);

// The same with other read time-outs, so that tests of a silent scale need
// not wait minutes.
double ReadWeightWithTimeouts(double tare, std::int32_t port,
                              const platform::SerialTimeouts& timeouts);

// The default dialect's attempts and the tare over any line.
double ReadWeightFrom(ScaleLine& line, double tare);

}  // namespace corvane::driver
