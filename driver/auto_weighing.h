// One weighing with the "Auto" protocol: the driver finds the scale's line
// settings and dialect itself, by the rules scale-probe --identify follows
// (driver/identification_plan.h), and weighs with what it found through
// the one road (driver/weighing.h), confirmed as every weighing is.
//
// The first weighing identifies: the line settings given with
// SetParameter first, then the listed ones; every continuous dialect
// heard at once; DTR raised for one listen when the line stays silent and
// DTR was left "Unchanged"; then the polled dialects asked in turn, which
// writes their requests to the line. The caller keeps what was found for
// its later weighings, which weigh with it as a weighing with those
// settings does; one that hears no frame of that dialect (the scale was
// swapped, or set up differently) identifies again, once, before it gives
// 0. A scale on the network has no line: only its dialect is found. The
// request's timeout covers all of it. Blocks the calling thread.
#pragma once

#include <optional>

#include "driver/auto_finding.h"
#include "driver/weighing.h"

namespace corvane::driver {

// Weighs as `request` says but for its dialect, which Auto finds; its line
// counts as given when `lineGiven`. `kept` is what an earlier weighing
// found, and is replaced by what this one finds (emptied when it found no
// scale). The outcome's text says what was found, after a weighing that
// read a weight too.
WeighingOutcome WeighAuto(const WeighingRequest& request, bool lineGiven,
                          std::optional<AutoFinding>& kept);

}  // namespace corvane::driver
