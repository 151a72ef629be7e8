// How scale-probe writes bytes, frames and readings: plain ASCII, one line
// per item, the same on a terminal and in a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/readings/reading.h"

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

// One reading: what the scale sent, the value and unit, its weight in
// kilograms, and whether it is settled, net, over or under the range, a
// busy scale or a refused command, and whether its checksum was right.
std::string ReadingText(const corvane::driver::Reading& reading);

// The line a scan or weighing stopped by `signal` (a POSIX signal number)
// ends with: "Stopped by SIGINT during the scan of port 3." and so on.
std::string StoppedText(int signal, const std::string& during);

}  // namespace corvane::tools::scale_probe
