// The reads of one weighing over any line, free of the port: one road for
// every dialect. The bytes go to the dialect's parser as they arrive (for a
// polled dialect, through its exchange, which also says what to write and
// when), and the readings they complete decide the weighing:
//
// - A reading counts only when the next one agrees with it exactly
//   in a frame of the same bytes (Confirms), unless its frame carried a
//   right checksum, or, for a
//   scale that is only listened to, it stands alone on the line: it was the
//   first reading after the line had been quiet (kShortestQuiet at least),
//   and the line then stays quiet for three frames' time (at least
//   kShortestAloneQuiet). A scale
//   that sends one frame per press of its print key sends no second one; a
//   streaming scale whose last frame before it fell silent disagreed with
//   the one before gets no weight from it.
// - A settled, in-range, non-zero reading that counts ends the weighing
//   with its weight (a negative one as a negative reading); so does an
//   overload or a reading below the scale's zero range, once it counts.
// - Unsettled readings, a busy scale, and readings that keep changing (a
//   display still settling, in dialects without a motion flag) are waited
//   through for the plan's settleMs (kSettleMs) from the first of them.
// - Settled zeros are counted; kZeroReadings of them end the weighing.
// - A refused command, or the scale's own error, ends it at once.
// - It also ends after kBytesWithoutReading bytes that gave no reading,
//   after kEmptyReads waits of `readWaitMs` with no byte, when the
//   exchange gives up, after kFailedReadsInARow failed reads, or at
//   `timeoutAt`.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "driver/dialect.h"
#include "driver/readings/reading.h"
#include "driver/scale_line.h"
#include "driver/weighing_outcome.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"

namespace corvane::driver {

// How long a read waits for a byte before it counts as empty: as long as
// the scale's own time-outs let a 26-byte read wait (13 s plus 1 s a byte).
inline constexpr std::uint32_t kReadWaitMs = 13000 + 1000 * 26;
// Empty reads in a row, failed reads in a row, and settled zero readings,
// that end a weighing.
inline constexpr int kEmptyReads = 10;
inline constexpr int kFailedReadsInARow = 10;
inline constexpr int kZeroReadings = 10;
// Bytes without any reading after which a weighing gives up: as many as
// ten reads of 26 bytes bring.
inline constexpr std::size_t kBytesWithoutReading = 260;
// How long unsettled readings are waited through.
inline constexpr std::uint32_t kSettleMs = 3000;
// Quiet after which the line is taken to be between frames: two
// characters' time, but never less than kShortestQuiet, since an adapter
// on USB hands bytes over in packets some milliseconds apart.
inline constexpr std::chrono::milliseconds kShortestQuiet{50};
// Quiet after which a frame no second one followed counts alone: three of
// the dialect's longest frames, but never less than kShortestAloneQuiet,
// which no scale that keeps sending falls silent for.
inline constexpr std::chrono::milliseconds kShortestAloneQuiet{250};
// Bytes asked of the line per read; a read returns what has arrived.
inline constexpr std::size_t kReadSize = 256;

// Called for each reading as it arrives, and for each piece of bytes a
// read brings.
using ReadingObserver = std::function<void(const Reading&)>;
using BytesObserver =
    std::function<void(const unsigned char* bytes, std::size_t count)>;

struct WeighingObservers {
  ReadingObserver reading;  // may be empty
  BytesObserver bytes;      // may be empty
};

// The clock a weighing's reads go by: the time of the steady clock, or
// of a clock a test moves by hand.
using ReadClock = std::function<std::chrono::steady_clock::time_point()>;

// What a weighing's reads need besides the line and the dialect.
struct ReadPlan {
  // One character on the line, start, parity and stop bits included.
  std::chrono::microseconds characterTime{1042};  // 9600 8N1
  std::uint32_t readWaitMs = kReadWaitMs;
  std::uint32_t settleMs = kSettleMs;
  // The weighing's timeout; the loop measures what is left of it when it
  // starts, in whole milliseconds, and counts that on `clock`.
  platform::Deadline timeoutAt = platform::Deadline::Never();
  // What the timeout, the settle limit and every wait are counted on.
  ReadClock clock = [] { return std::chrono::steady_clock::now(); };
  WeighingObservers observers;
  // What a polled dialect's exchange is given (its password).
  ExchangeOptions exchange;
};

// One character's time at `line`.
std::chrono::microseconds CharacterTime(const platform::LineSettings& line);

// Reads the scale on `line` in `dialect` until a reading decides the
// weighing or a limit ends it; fills in `evidence`.
void ReadScale(ScaleLine& line, const Dialect& dialect, const ReadPlan& plan,
               WeighingEvidence& evidence);

}  // namespace corvane::driver
