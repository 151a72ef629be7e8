// The reading's header, driver/readings/reading.h, under the path that
// weighing_loop.h and weighing_outcome.h include it by.
#pragma once

#include "driver/readings/reading.h"
