// The net weight alone, for tests and fuzzers that want no more than the
// number: the same road as Weigh (driver/weighing.h) in the default dialect
// and line, without the fault record. Calls block the calling thread and
// share no state, so any thread may call them.
#pragma once

#include <cstdint>

#include "driver/scale_line.h"
#include "driver/weighing_loop.h"

namespace corvane::driver {

// Net weight from the scale on serial port `port`, each read waiting
// `readWaitMs` for a byte: the scale's own time-out unless a test of a
// silent scale shortens it, so as not to wait minutes.
double ReadWeight(double tare, std::int32_t port,
                  std::uint32_t readWaitMs = kReadWaitMs);

// The default dialect's reads and the tare over any line.
double ReadWeightFrom(ScaleLine& line, double tare,
                      std::uint32_t readWaitMs = kReadWaitMs);

}  // namespace corvane::driver
