// Every dialect parser on any byte stream. Input: one byte that picks the
// dialect, one that seeds the sizes of the pieces the stream is fed in,
// then the stream. Fed whole, in those pieces, or byte by byte, a parser
// must give the same readings and garbled-frame count; every reading's
// text is printable and its value finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/dialect.h"
#include "fuzz/fuzz_check.h"

namespace {

using corvane::driver::Reading;

struct Outcome {
  std::vector<Reading> readings;
  std::size_t garbled = 0;
};

template <typename Pieces>
Outcome FedIn(const corvane::driver::Dialect& dialect,
              const std::uint8_t* bytes, std::size_t size, Pieces next) {
  const auto parser = dialect.makeParser();
  Outcome outcome;
  std::size_t at = 0;
  while (at < size) {
    std::size_t piece = next();
    piece = piece < size - at ? piece : size - at;
    parser->Feed(bytes + at, piece, outcome.readings);
    at += piece;
  }
  outcome.garbled = parser->GarbledFrames();
  return outcome;
}

bool Same(const Reading& a, const Reading& b) {
  return corvane::fuzz::SameBits(a.value, b.value) && a.unit == b.unit &&
         a.hasValue == b.hasValue && a.settled == b.settled &&
         a.range == b.range && a.net == b.net &&
         a.commandRefused == b.commandRefused && a.text == b.text;
}

void CheckSame(const Outcome& a, const Outcome& b, const char* what) {
  corvane::fuzz::Check(
      a.garbled == b.garbled && a.readings.size() == b.readings.size(), what);
  for (std::size_t i = 0; i < a.readings.size(); ++i) {
    corvane::fuzz::Check(Same(a.readings[i], b.readings[i]), what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const auto& dialects = corvane::driver::Dialects();
  const corvane::driver::Dialect& dialect = dialects[data[0] % dialects.size()];
  std::uint32_t seed = data[1];
  data += 2;
  size -= 2;

  const Outcome whole =
      FedIn(dialect, data, size, [size] { return size == 0 ? 1 : size; });
  const Outcome pieces = FedIn(dialect, data, size, [&seed] {
    seed = seed * 1103515245U + 12345U;
    return static_cast<std::size_t>((seed >> 16) % 24U);
  });
  const Outcome bytes = FedIn(dialect, data, size, [] { return 1; });
  CheckSame(whole, pieces, "readings differ when the stream is split");
  CheckSame(whole, bytes, "readings differ when fed byte by byte");

  for (const Reading& reading : whole.readings) {
    corvane::fuzz::Check(std::isfinite(reading.value), "a value is not finite");
    for (const char c : reading.text) {
      const auto byte = static_cast<unsigned char>(c);
      corvane::fuzz::Check(byte >= 0x20 && byte <= 0x7E,
                           "a reading's text is not printable");
    }
    corvane::fuzz::Check(reading.hasValue || reading.value == 0.0,
                         "a status reading carries a value");
  }
  return 0;
}
