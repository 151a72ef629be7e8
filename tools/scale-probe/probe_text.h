// How scale-probe writes bytes, frames and readings: plain ASCII, one line
// per item, the same on a terminal and in a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/weighing.h"
#include "tools/scale-probe/read_misses.h"
#include "tools/scale-probe/stream_frames.h"

namespace corvane::tools::scale_probe {

// "77 77 30": each byte as two hex digits, separated by blanks.
std::string HexText(const unsigned char* bytes, std::size_t count);

// Each printable ASCII byte as itself, every other byte as ".", so that the
// text lines up with HexText byte for byte.
std::string DottedText(const unsigned char* bytes, std::size_t count);

// The bytes in double quotes, in the driver's printable form (as its
// last-error texts quote them).
std::string QuotedText(const unsigned char* bytes, std::size_t count);

// The shortest decimal text that reads back as `value`.
std::string NumberText(double value);

// `value` with `decimals` digits after the point.
std::string FixedText(double value, int decimals);

// One frame: tag, value field, the weight the driver reads from it, and
// the frame length and interval since the previous frame when known.
std::string FrameText(const StreamFrame& frame);

// The warning for frames longer than the driver can always catch, with
// what it costs a weighing.
std::string LongFrameWarning(std::uint64_t length, const ReadMisses& misses);

// One attempt of a weighing: the bytes the read brought, where the tag
// stood (or that there was none), the value field and weight, and the
// pause that followed.
std::string AttemptText(const corvane::driver::AttemptTrace& trace);

// One reading of a dialect other than the default: what the scale sent,
// the value and unit, its weight in kilograms, and whether it is settled,
// net, over or under the range, or a refused command.
std::string ReadingText(const corvane::driver::Reading& reading);

// The line a scan or weighing stopped by `signal` (a POSIX signal number)
// ends with: "Stopped by SIGINT during the scan of port 3." and so on.
std::string StoppedText(int signal, const std::string& during);

}  // namespace corvane::tools::scale_probe
