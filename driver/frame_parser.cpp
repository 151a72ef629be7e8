#include "driver/frame_parser.h"

#include <string_view>

#include "driver/decimal_value.h"

namespace corvane::driver {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

unsigned char Lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c;
}

double Digit(unsigned char c) {
  return IsDigit(c) ? static_cast<double>(c - '0') : 0.0;
}

// The additions run in exactly this order, each rounded on its own, and the
// fractional digits are divided rather than multiplied by tenths: readings
// such as 1.7009999999999998 for "0001.701" depend on it.
double FieldSum(const unsigned char* c, bool decimalForm) {
  if (decimalForm) {
    double weight = 100.0 * Digit(c[1]) + 1000.0 * Digit(c[0]);
    weight += 10.0 * Digit(c[2]);
    weight += Digit(c[3]);
    weight += Digit(c[5]) / 10.0;
    weight += Digit(c[6]) / 100.0;
    weight += Digit(c[7]) / 1000.0;
    return weight;
  }
  double weight = 1000000.0 * Digit(c[1]) + 10000000.0 * Digit(c[0]);
  weight += 100000.0 * Digit(c[2]);
  weight += 10000.0 * Digit(c[3]);
  weight += 1000.0 * Digit(c[4]);
  weight += 100.0 * Digit(c[5]);
  weight += 10.0 * Digit(c[6]);
  weight += Digit(c[7]);
  return weight;
}

double Signed(double magnitude, bool negative) {
  // A field without digits stays +0.0 even after a "-".
  return negative && magnitude != 0.0 ? -magnitude : magnitude;
}

// The plain eight-byte field with its sign and decimal comma.
double PlainValue(const unsigned char* field) {
  bool negative = false;
  for (std::size_t i = 0; i < kValueFieldSize && !IsDigit(field[i]); ++i) {
    negative = negative || field[i] == '-';
  }
  const bool decimalForm = field[4] == '.' || field[4] == ',';
  return Signed(FieldSum(field, decimalForm), negative);
}

struct Run {
  std::size_t end = 0;  // position after the run, from the tag
  double value = 0.0;
};

// The whole run after the tag: spaces, one sign, spaces, then digits with
// at most one separator.
Run WholeRun(const unsigned char* bytes, std::size_t count) {
  std::size_t at = kFrameTagSize;
  while (at < count && bytes[at] == ' ') {
    ++at;
  }
  bool negative = false;
  if (at < count && (bytes[at] == '-' || bytes[at] == '+')) {
    negative = bytes[at] == '-';
    ++at;
    while (at < count && bytes[at] == ' ') {
      ++at;
    }
  }
  const std::size_t digitsFrom = at;
  bool separatorSeen = false;
  while (at < count) {
    if (IsDigit(bytes[at])) {
      ++at;
    } else if ((bytes[at] == '.' || bytes[at] == ',') && !separatorSeen) {
      separatorSeen = true;
      ++at;
    } else {
      break;
    }
  }
  const std::string_view digits(
      reinterpret_cast<const char*>(bytes) + digitsFrom, at - digitsFrom);
  return Run{at, Signed(DecimalMagnitude(digits), negative)};
}

struct Unit {
  FrameScanResult result = FrameScanResult::kFrame;
  WeightUnit unit = WeightUnit::kKilogram;
  std::size_t end = 0;  // position after the unit, or after the value
};

// The unit after the value that ends at `valueEnd`.
Unit UnitAfter(const unsigned char* bytes, std::size_t count,
               std::size_t valueEnd, FrameEnd end) {
  const Unit kilograms{FrameScanResult::kFrame, WeightUnit::kKilogram,
                       valueEnd};
  const Unit cutOff{FrameScanResult::kCutOff, WeightUnit::kKilogram, 0};
  const Unit garbled{FrameScanResult::kGarbled, WeightUnit::kKilogram, 0};
  if (valueEnd == count) {
    return end == FrameEnd::kEndOfBytes ? kilograms : cutOff;
  }
  std::size_t at = valueEnd;
  while (at < count && bytes[at] == ' ') {
    ++at;
  }
  if (at == count) {
    return cutOff;  // spaces up to the end: a unit may follow them
  }
  if (bytes[at] > 0x7E) {
    return garbled;
  }
  const unsigned char first = Lower(bytes[at]);
  if (first == 'g') {
    return Unit{FrameScanResult::kFrame, WeightUnit::kGram, at + 1};
  }
  struct TwoLetters {
    unsigned char first;
    unsigned char second;
    WeightUnit unit;
  };
  constexpr TwoLetters kUnits[] = {{'k', 'g', WeightUnit::kKilogram},
                                   {'l', 'b', WeightUnit::kPound},
                                   {'o', 'z', WeightUnit::kOunce}};
  for (const TwoLetters& u : kUnits) {
    if (first != u.first) {
      continue;
    }
    if (at + 1 == count) {
      return cutOff;
    }
    if (Lower(bytes[at + 1]) == u.second) {
      return Unit{FrameScanResult::kFrame, u.unit, at + 2};
    }
    return bytes[at + 1] > 0x7E ? garbled : kilograms;
  }
  return kilograms;
}

}  // namespace

bool IsFrameTag(unsigned char first, unsigned char second) noexcept {
  return first == 'w' && (second == 'w' || second == 'n' || second == 't');
}

double ValueFieldWeight(const unsigned char* field) noexcept {
  return FieldSum(field, field[4] == '.');
}

ScannedFrame ScanFrameAt(const unsigned char* bytes, std::size_t count,
                         FrameEnd end) noexcept {
  ScannedFrame frame;
  if (count < kFrameSize) {
    return frame;
  }
  for (std::size_t i = kFrameTagSize; i < kFrameSize; ++i) {
    if (!IsPrintable(bytes[i])) {
      frame.result = FrameScanResult::kGarbled;
      return frame;
    }
  }
  std::size_t valueEnd = kFrameSize;
  frame.value = PlainValue(bytes + kFrameTagSize);
  if (count > kFrameSize && IsDigit(bytes[kFrameSize])) {
    const Run run = WholeRun(bytes, count);
    if (run.end > kFrameSize) {
      if (run.end == count) {
        return frame;  // more digits may follow
      }
      valueEnd = run.end;
      frame.value = run.value;
    }
  }
  const Unit unit = UnitAfter(bytes, count, valueEnd, end);
  frame.result = unit.result;
  frame.unit = unit.unit;
  frame.valueSize = valueEnd - kFrameTagSize;
  frame.length = unit.end;
  return frame;
}

namespace {

struct TaggedFrame {
  std::size_t tagAt;
  ScannedFrame scan;
};

// The first whole, ungarbled frame with its tag at 0 to kLastTagPosition.
std::optional<TaggedFrame> FirstFrame(const FrameBuffer& buffer,
                                      std::size_t received) noexcept {
  const std::size_t valid = received < buffer.size() ? received : buffer.size();
  // Stopping at the last position whose frame could be whole is the same as
  // finding the first tag and then checking it: a frame cut off by the end
  // of the read runs to that end, so no later tag could be whole.
  for (std::size_t at = 0; at <= kLastTagPosition && at + kFrameSize <= valid;
       ++at) {
    if (!IsFrameTag(buffer[at], buffer[at + 1])) {
      continue;
    }
    const ScannedFrame scan =
        ScanFrameAt(&buffer[at], valid - at, FrameEnd::kEndOfBytes);
    if (scan.result == FrameScanResult::kCutOff) {
      return std::nullopt;
    }
    if (scan.result == FrameScanResult::kFrame) {
      return TaggedFrame{at, scan};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FoundFrame> FindFrame(const FrameBuffer& buffer,
                                    std::size_t received) {
  const std::optional<TaggedFrame> first = FirstFrame(buffer, received);
  if (!first) {
    return std::nullopt;
  }
  const ScannedFrame& scan = first->scan;
  FoundFrame found;
  found.tagAt = first->tagAt;
  found.weight = InKilograms(scan.value, scan.unit);
  found.reading.value = scan.value;
  found.reading.unit = scan.unit;
  found.reading.text.assign(
      reinterpret_cast<const char*>(&buffer[first->tagAt + kFrameTagSize]),
      scan.valueSize);
  found.length = scan.length;
  return found;
}

std::optional<double> ParseFrame(const FrameBuffer& buffer,
                                 std::size_t received) noexcept {
  const std::optional<TaggedFrame> first = FirstFrame(buffer, received);
  if (!first) {
    return std::nullopt;
  }
  return InKilograms(first->scan.value, first->scan.unit);
}

bool HasGarbledFrame(const FrameBuffer& buffer, std::size_t received) noexcept {
  const std::size_t valid = received < buffer.size() ? received : buffer.size();
  for (std::size_t at = 0; at <= kLastTagPosition && at + kFrameSize <= valid;
       ++at) {
    if (IsFrameTag(buffer[at], buffer[at + 1]) &&
        ScanFrameAt(&buffer[at], valid - at, FrameEnd::kEndOfBytes).result ==
            FrameScanResult::kGarbled) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::driver
