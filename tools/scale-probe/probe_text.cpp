/*
 * Turns bytes, numbers, readings and stop signals into text for output lines. ReadingText builds
 * on QuotedText and NumberText; the other functions stand alone. Numbers go through std::to_chars,
 * which ignores the locale, so the decimal separator is a point on every system.
 */
#include "tools/scale-probe/probe_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "driver/weighing_outcome.h"
#include "text/ascii.h"

namespace corvane::tools::scale_probe {
namespace {

// Indexed by a value from 0 to 15, so the order of the digits matters.
const char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string HexText(const unsigned char* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) {
      out.push_back(' ');
    }
    // High half first: 0x4B gives "4b". The bytes are unsigned, so the shift cannot yield a
    // negative index.
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string DottedText(const unsigned char* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(corvane::text::IsPrintableAscii(bytes[i])
                      ? static_cast<char>(bytes[i])
                      : '.');
  }
  return out;
}

std::string QuotedText(const unsigned char* bytes, std::size_t count) {
  return "\"" +
         corvane::driver::PrintableBytes(
             {reinterpret_cast<const char*>(bytes), count}) +
         "\"";
}

// Without a precision, to_chars picks the shortest form that reads back exactly, so 0.1 stays
// "0.1". It writes no terminating zero; written.ptr marks the end of the text.
std::string NumberText(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, written.ptr};
}

// Trailing zeros are kept: 12.5 with 2 decimals gives "12.50".
std::string FixedText(double value, int decimals) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::fixed, decimals);
  return {buffer, written.ptr};
}

// The quoted bytes come first whatever the outcome. A refusal, then a busy scale, ends the line
// early, so neither is followed by a value or a settled state.
std::string ReadingText(const corvane::driver::Reading& reading) {
  using corvane::driver::ScaleRange;
  std::string out =
      "reading " +
      QuotedText(reinterpret_cast<const unsigned char*>(reading.text.data()),
                 reading.text.size()) +
      ": ";
  if (reading.commandRefused) {
    return out + "the scale refused the request";
  }
  if (reading.busy) {
    return out + "the scale is busy with another task";
  }
  if (reading.hasValue) {
    out += NumberText(reading.value) + " " +
           corvane::driver::UnitSymbol(reading.unit);
    // A value already in kilograms is not written twice.
    if (reading.unit != corvane::driver::WeightUnit::kKilogram) {
      out += " = " +
             NumberText(
                 corvane::driver::InKilograms(reading.value, reading.unit)) +
             " kg";
    }
    out += reading.net ? ", net" : ", gross";
  } else {
    out += "a status without a weight";
  }
  // Stated for a status without a weight too, unlike net or gross, which need a value.
  out += reading.settled ? ", settled" : ", unsettled";
  if (reading.range == ScaleRange::kOverload) {
    out += ", overload";
  } else if (reading.range == ScaleRange::kUnderRange) {
    out += ", under the zero range";
  }
  // When the flag is unset the line says nothing about the checksum, not that it was wrong.
  if (reading.checked) {
    out += ", checksum right";
  }
  return out;
}

std::string StoppedText(int signal, const std::string& during) {
  // The numbers POSIX fixes, also on Windows, where the console's events
  // stand for them.
  std::string name;
  switch (signal) {
    case 1:
      name = "SIGHUP";
      break;
    case 2:
      name = "SIGINT";
      break;
    case 15:
      name = "SIGTERM";
      break;
    // Other signals keep their number, so 3 reads "signal 3".
    default:
      name = "signal " + std::to_string(signal);
      break;
  }
  return "Stopped by " + name + " during " + during +
         "; the port's line settings are as they were.";
}

}  // namespace corvane::tools::scale_probe
