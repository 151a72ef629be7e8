// What frames longer than 13 bytes cost the driver. It reads 26 bytes at a
// time and takes a tag only at positions 0 to 12 of a read, so on a line
// whose frames repeat every L > 13 bytes some reads hold no whole frame
// there; each such read costs the driver's pause and a further read.
#pragma once

#include <optional>
#include <vector>

#include "tools/scale-probe/line_summary.h"

namespace corvane::tools::scale_probe {

struct ReadMisses {
  // Share of 26-byte reads that find no frame, over every point of the
  // stream where a read may start.
  double missShare = 0.0;
  // Share of weighings whose every attempt finds no frame, so that the
  // weighing returns 0.
  double failShare = 0.0;
  // Mean time a weighing spends on reads that found no frame and on the
  // pauses after them, in milliseconds.
  double extraMs = 0.0;
};

// Time one read that found nothing costs: the driver's pause plus the wire
// time of a further 26-byte read.
double MissCostMs();

// `period` is one repetition of the line: the bytes from a frame's tag up to
// the next frame's tag, sent over and over. A weighing's first read starts
// anywhere in it, and each later read where the one before ended, as bytes
// queue while the driver pauses. Each read is judged by the driver's own
// frame rules.
ReadMisses EstimateReadMisses(const std::vector<unsigned char>& period);

// What the frames `heard` cost the driver when they are longer than it
// always catches, else nullopt (frames short enough, or none yet).
std::optional<ReadMisses> LongFrameMisses(const LineSummary& heard);

}  // namespace corvane::tools::scale_probe
