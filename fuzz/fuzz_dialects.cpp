// Every dialect parser on any byte stream, the binary ones' (Massa-K, CAS,
// Shtrih POS2) as a listener hears their replies. Input: one byte that
// picks the dialect, one that seeds the sizes of the pieces the stream is
// fed in (its top bit: the line was quiet before the first byte too), then
// the stream.
//
// Fed whole, in those pieces, or byte by byte, and told of the quiet at the
// end (and at the start when asked), a parser must give the same readings,
// every field, text and frame alike, and the same garbled-frame count. Every
// reading's value is finite, a status reading (no value) carries 0, and no
// reading's text is empty. Texts may hold any byte (a Toledo 8217 status
// byte is any seven-bit value).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/dialect.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/same_reading.h"

namespace {

using corvane::driver::Reading;
using corvane::fuzz::Check;

struct Outcome {
  std::vector<Reading> readings;
  std::size_t garbled = 0;
};

template <typename Pieces>
Outcome FedIn(const corvane::driver::Dialect& dialect, bool quietFirst,
              const std::uint8_t* bytes, std::size_t size, Pieces next) {
  const auto parser = dialect.makeParser();
  Outcome outcome;
  if (quietFirst) {
    parser->Quiet(outcome.readings);
  }
  std::size_t at = 0;
  while (at < size) {
    std::size_t piece = next();
    piece = piece < size - at ? piece : size - at;
    parser->Feed(bytes + at, piece, outcome.readings);
    at += piece;
  }
  parser->Quiet(outcome.readings);
  outcome.garbled = parser->GarbledFrames();
  return outcome;
}

void CheckSame(const Outcome& a, const Outcome& b, const char* what) {
  Check(a.garbled == b.garbled &&
            corvane::fuzz::SameInEveryField(a.readings, b.readings),
        what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const auto& dialects = corvane::driver::Dialects();
  const corvane::driver::Dialect& dialect = dialects[data[0] % dialects.size()];
  const bool quietFirst = (data[1] & 0x80U) != 0;
  std::uint32_t seed = data[1] & 0x7FU;
  data += 2;
  size -= 2;

  const Outcome whole = FedIn(dialect, quietFirst, data, size,
                              [size] { return size == 0 ? 1 : size; });
  const Outcome pieces = FedIn(dialect, quietFirst, data, size, [&seed] {
    seed = seed * 1103515245U + 12345U;
    return static_cast<std::size_t>((seed >> 16) % 24U);
  });
  const Outcome bytes =
      FedIn(dialect, quietFirst, data, size, [] { return 1; });
  CheckSame(whole, pieces, "readings differ when the stream is split");
  CheckSame(whole, bytes, "readings differ when fed byte by byte");

  for (const Reading& reading : whole.readings) {
    Check(std::isfinite(reading.value), "a value is not finite");
    Check(reading.hasValue || corvane::fuzz::SameBits(reading.value, 0.0),
          "a status reading carries a value");
    Check(!reading.text.empty(), "a reading's text is empty");
  }
  return 0;
}
