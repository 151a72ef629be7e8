#include "tools/scale-probe/probe_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "driver/frame_parser.h"
#include "driver/weighing_outcome.h"
#include "driver/weighing_loop.h"

namespace corvane::tools::scale_probe {
namespace {

const char kHexDigits[] = "0123456789abcdef";

std::string Percent(double share) { return FixedText(share * 100.0, 0) + "%"; }

}  // namespace

std::string HexText(const unsigned char* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) {
      out.push_back(' ');
    }
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string DottedText(const unsigned char* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(corvane::driver::IsPrintableAscii(bytes[i])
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

std::string NumberText(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, written.ptr};
}

std::string FixedText(double value, int decimals) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::fixed, decimals);
  return {buffer, written.ptr};
}

std::string FrameText(const StreamFrame& frame) {
  const unsigned char* field = &frame.bytes[corvane::driver::kFrameTagSize];
  std::string out =
      "frame tag " +
      QuotedText(frame.bytes.data(), corvane::driver::kFrameTagSize) +
      " value " + QuotedText(field, corvane::driver::kValueFieldSize) +
      " weight " + NumberText(frame.weight);
  if (frame.length) {
    out += ", " + std::to_string(*frame.length) + " bytes";
    if (frame.interval) {
      out += " and " + FixedText(*frame.interval * 1000.0, 1) + " ms";
    }
    out += " after the previous frame";
  }
  return out;
}

std::string LongFrameWarning(std::uint64_t length, const ReadMisses& misses) {
  std::string out =
      "warning: frames are " + std::to_string(length) +
      " bytes long, more than " +
      std::to_string(corvane::driver::kLongestFrameAlwaysCaught) +
      ": the driver takes a tag only at positions 0-" +
      std::to_string(corvane::driver::kLastTagPosition) + " of a " +
      std::to_string(corvane::driver::kFrameReadSize) + "-byte read, so " +
      Percent(misses.missShare) +
      " of its reads hold no whole frame there; each such read costs a " +
      std::to_string(corvane::driver::kNoFramePauseMs) +
      " ms pause and a further " +
      FixedText(MissCostMs() - corvane::driver::kNoFramePauseMs, 0) +
      " ms read, on average " + FixedText(misses.extraMs, 0) +
      " ms more per weighing";
  if (misses.failShare > 0.0) {
    out += ", and " + Percent(misses.failShare) +
           " of weighings find no frame in " +
           std::to_string(corvane::driver::kWeightAttempts) +
           " reads and return 0";
  }
  return out;
}

std::string AttemptText(const corvane::driver::AttemptTrace& trace) {
  std::string out = "attempt " + std::to_string(trace.attempt) + ": ";
  if (trace.readFailed) {
    return out + "the read failed";
  }
  const std::size_t shown = std::min(trace.received, trace.buffer.size());
  out += std::to_string(trace.received) +
         (trace.received == 1 ? " byte " : " bytes ") +
         QuotedText(trace.buffer.data(), shown) + "; ";
  if (trace.frame) {
    const std::string_view field = corvane::driver::ValueField(trace);
    out += "tag at " + std::to_string(trace.frame->tagAt) + ", value " +
           QuotedText(reinterpret_cast<const unsigned char*>(field.data()),
                      field.size()) +
           ", weight " + NumberText(trace.frame->weight);
    if (trace.frame->weight == 0.0) {
      out += ", so the driver reads again at once";
    }
  } else {
    out += "no tag at positions 0-" +
           std::to_string(corvane::driver::kLastTagPosition);
  }
  if (trace.paused) {
    out += "; pause of " + std::to_string(corvane::driver::kNoFramePauseMs) +
           " ms";
  }
  return out;
}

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
  if (reading.hasValue) {
    out += NumberText(reading.value) + " " +
           corvane::driver::UnitSymbol(reading.unit);
    if (reading.unit != corvane::driver::WeightUnit::kKilogram) {
      out += " = " +
             NumberText(corvane::driver::InKilograms(reading.value,
                                                     reading.unit)) +
             " kg";
    }
    out += reading.net ? ", net" : ", gross";
  } else {
    out += "a status without a weight";
  }
  out += reading.settled ? ", settled" : ", unsettled";
  if (reading.range == ScaleRange::kOverload) {
    out += ", overload";
  } else if (reading.range == ScaleRange::kUnderRange) {
    out += ", under the zero range";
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
    default:
      name = "signal " + std::to_string(signal);
      break;
  }
  return "Stopped by " + name + " during " + during +
         "; the port's line settings are as they were.";
}

}  // namespace corvane::tools::scale_probe
