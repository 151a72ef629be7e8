// ReadCorvaneFrame on any bytes after a tag, against the grammar written
// out a second time in fuzz/frame_reference.h. Input: one byte that picks
// the tag ("ww", "wn" or "wt"), then the bytes after it.
//
// Every prefix of the bytes is read, from the tag alone to the whole: each
// must give the reference's verdict (frame, no frame, garbled, incomplete),
// and a frame its value bit for bit (within the grammar's exactness; close
// beyond it), unit, value size and length. Once a prefix is decided, no
// byte after the deciding one may change the verdict: longer prefixes, and
// the whole with every byte after the deciding one replaced, read the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "driver/dialects/corvane_frame.h"
#include "fuzz/frame_reference.h"
#include "fuzz/fuzz_check.h"

namespace {

using corvane::driver::WeightUnit;
using corvane::driver::dialects::CorvaneFrame;
using corvane::driver::dialects::FrameVerdict;
using corvane::fuzz::Check;
using corvane::fuzz::ReferenceFrame;
using corvane::fuzz::ReferenceUnit;
using corvane::fuzz::ReferenceVerdict;

// Prefixes read one by one past the shortest; beyond them only the whole.
// The parser gives up on a frame 64 bytes long, so this covers every frame
// it can see, and keeps long inputs cheap.
constexpr std::size_t kPrefixesRead = 160;

// Runs longer than this may overflow a double in the driver's documented
// method (all digits as one whole number): their value is not checked.
constexpr std::size_t kLongestCheckedNumber = 300;

bool Same(FrameVerdict a, ReferenceVerdict b) {
  switch (b) {
    case ReferenceVerdict::kFrame:
      return a == FrameVerdict::kFrame;
    case ReferenceVerdict::kNoFrame:
      return a == FrameVerdict::kNoFrame;
    case ReferenceVerdict::kGarbled:
      return a == FrameVerdict::kGarbled;
    case ReferenceVerdict::kIncomplete:
      return a == FrameVerdict::kIncomplete;
  }
  return false;
}

bool Same(WeightUnit a, ReferenceUnit b) {
  switch (b) {
    case ReferenceUnit::kKilogram:
      return a == WeightUnit::kKilogram;
    case ReferenceUnit::kGram:
      return a == WeightUnit::kGram;
    case ReferenceUnit::kPound:
      return a == WeightUnit::kPound;
    case ReferenceUnit::kOunce:
      return a == WeightUnit::kOunce;
  }
  return false;
}

bool SameFrame(const CorvaneFrame& a, const CorvaneFrame& b) {
  return a.verdict == b.verdict && a.unit == b.unit &&
         a.valueSize == b.valueSize && a.length == b.length &&
         corvane::fuzz::SameBits(a.value, b.value);
}

CorvaneFrame Read(const std::vector<unsigned char>& bytes, std::size_t count) {
  return corvane::driver::dialects::ReadCorvaneFrame(bytes.data(), count);
}

// What the driver and the grammar made of the bytes, for the one who
// reproduces a failure.
void Report(const unsigned char* bytes, std::size_t count,
            const CorvaneFrame& frame, const ReferenceFrame& reference) {
  static constexpr const char* kVerdicts[] = {"frame", "no frame", "garbled",
                                              "incomplete"};
  std::fprintf(stderr, "bytes \"");
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      std::fputc(b, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", b);
    }
  }
  std::fprintf(stderr,
               "\"\n  driver:  %s, value %.17g, unit %d, value size %zu, "
               "length %zu\n  grammar: %s, value %.17g, unit %d, value size "
               "%zu, length %zu\n",
               kVerdicts[static_cast<int>(frame.verdict)], frame.value,
               static_cast<int>(frame.unit), frame.valueSize, frame.length,
               kVerdicts[static_cast<int>(reference.verdict)], reference.value,
               static_cast<int>(reference.unit), reference.valueSize,
               reference.length);
}

// What in `frame` differs from the grammar's reading; null for nothing.
const char* Difference(const CorvaneFrame& frame,
                       const ReferenceFrame& reference) {
  if (!Same(frame.verdict, reference.verdict)) {
    return "the verdict differs from the grammar";
  }
  if (reference.verdict != ReferenceVerdict::kFrame) {
    return nullptr;
  }
  if (!Same(frame.unit, reference.unit)) {
    return "the unit differs from the grammar";
  }
  if (frame.valueSize != reference.valueSize) {
    return "the value size differs from the grammar";
  }
  if (frame.length != reference.length) {
    return "the frame length differs from the grammar";
  }
  if (reference.exact) {
    return corvane::fuzz::SameBits(frame.value, reference.value)
               ? nullptr
               : "the value differs from the grammar's, bit for bit";
  }
  if (reference.number.size() > kLongestCheckedNumber) {
    return nullptr;
  }
  if (!std::isfinite(frame.value)) {
    return "the value is not finite";
  }
  if (std::signbit(frame.value) != std::signbit(reference.value)) {
    return "the value's sign differs from the grammar";
  }
  // Beyond 15 digits the documented method rounds as it goes: close, not
  // exact.
  if (std::fabs(frame.value - reference.value) >
      1e-12 * std::fabs(reference.value)) {
    return "the value is far from the number written";
  }
  return nullptr;
}

void CheckAgainstReference(const std::vector<unsigned char>& bytes,
                           std::size_t count, const CorvaneFrame& frame,
                           const ReferenceFrame& reference) {
  if (const char* difference = Difference(frame, reference)) {
    Report(bytes.data(), count, frame, reference);
    corvane::fuzz::Fail(difference);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  static constexpr unsigned char kTagLetters[] = {'w', 'n', 't'};
  std::vector<unsigned char> bytes = {'w', kTagLetters[data[0] % 3]};
  bytes.insert(bytes.end(), data + 1, data + size);

  const ReferenceFrame whole =
      corvane::fuzz::ReferenceReadFrame(bytes.data(), bytes.size());
  const std::size_t decidedAfter = whole.decidedAfter;
  const CorvaneFrame wholeFrame = Read(bytes, bytes.size());
  CheckAgainstReference(bytes, bytes.size(), wholeFrame, whole);

  // Every prefix: undecided until the deciding byte, decided after it, as
  // the grammar says, and the same from the deciding byte on.
  std::optional<CorvaneFrame> decided;
  const std::size_t lastPrefix =
      bytes.size() < kPrefixesRead ? bytes.size() : kPrefixesRead;
  for (std::size_t count = 2; count <= lastPrefix; ++count) {
    const CorvaneFrame frame = Read(bytes, count);
    if (decidedAfter == 0 || count < decidedAfter) {
      CheckAgainstReference(
          bytes, count, frame,
          corvane::fuzz::ReferenceReadFrame(bytes.data(), count));
      continue;
    }
    CheckAgainstReference(bytes, count, frame, whole);
    if (!decided) {
      decided = frame;
    }
    Check(SameFrame(frame, *decided), "more bytes changed a decided verdict");
  }
  if (decided) {
    Check(SameFrame(wholeFrame, *decided),
          "more bytes changed a decided verdict");
  }

  // Whatever follows the deciding byte counts for nothing.
  if (decidedAfter != 0 && decidedAfter < bytes.size()) {
    std::vector<unsigned char> other = bytes;
    for (std::size_t i = decidedAfter; i < other.size(); ++i) {
      other[i] = static_cast<unsigned char>(~other[i] + i);
    }
    Check(SameFrame(Read(other, other.size()), wholeFrame),
          "bytes after the deciding one changed the frame");
    Check(SameFrame(Read(bytes, decidedAfter), wholeFrame),
          "the frame differs read up to its deciding byte");
  }
  return 0;
}
