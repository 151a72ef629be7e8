// The reads of one weighing over any line, free of the port: how many, how
// long, when it pauses and when it stops, and what each reading means. The
// default dialect keeps its rule of ten 26-byte reads with the tag at
// positions 0 to 12; every other dialect reads what arrives through its
// parser. Both end on the same rules for a reading (TakeReading).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "driver/dialect.h"
#include "driver/frame_parser.h"
#include "driver/reading.h"
#include "driver/scale_line.h"
#include "driver/weighing_outcome.h"
#include "platform/deadline.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// The scale's time-outs: a 26-byte read waits up to 13 s between two bytes
// and 39 s in all.
inline constexpr platform::SerialTimeouts kScaleTimeouts{13000, 1000, 13000, 10,
                                                         50};
// Reads of the default dialect; also how many zero readings, and how many
// reads in a row without a byte, end a weighing in the others.
inline constexpr int kWeightAttempts = 10;
// Pause after a read that held no frame.
inline constexpr std::uint32_t kNoFramePauseMs = 10;
// Bytes without any reading after which a weighing gives up: as many as the
// default dialect's ten reads take.
inline constexpr std::size_t kBytesWithoutReading =
    kWeightAttempts * kFrameReadSize;
// How long unsettled readings are waited through.
inline constexpr std::uint32_t kSettleMs = 3000;
// A polled dialect: the wait for each reply, the pause after a status or
// unsettled reply, and the requests without a reply in a row that end it.
inline constexpr std::uint32_t kReplyWaitMs = 1000;
inline constexpr std::uint32_t kPollPauseMs = 100;
inline constexpr int kUnansweredRequests = 10;

// What one attempt of the default dialect saw, for those who trace it.
struct AttemptTrace {
  int attempt = 0;  // 1 to kWeightAttempts
  bool readFailed = false;
  std::size_t received = 0;  // bytes the read delivered
  // The buffer after the read: only the first `received` bytes are new.
  FrameBuffer buffer{};
  // The frame found, nullopt when there was none.
  std::optional<FoundFrame> frame;
  bool paused = false;  // whether the no-frame pause followed
};

// The eight bytes of the value field of the attempt's frame, empty when it
// found none.
std::string_view ValueField(const AttemptTrace& trace);

// Called once per attempt, after the attempt (and its pause) is done.
using AttemptObserver = std::function<void(const AttemptTrace&)>;
// Called for each reading of another dialect, as it arrives.
using ReadingObserver = std::function<void(const Reading&)>;

struct WeighingObservers {
  AttemptObserver attempt;  // may be empty
  ReadingObserver reading;  // may be empty
};

// What a reading does to a weighing: notes it in `evidence` and says
// whether the weighing ends with it. A settled, in-range, non-zero reading
// ends it (a negative one as kNegative); an overload or a reading below the
// zero range ends it; an unsettled one or a status without a value is
// passed over; a settled zero is counted. `kilograms` is the reading's
// value in kilograms.
bool TakeReading(const Reading& reading, double kilograms,
                 WeighingEvidence& evidence);

// The default dialect's attempt loop: at most ten reads of 26 bytes until
// one holds a frame with a non-zero reading, pausing after a read without
// a frame; nothing starts once `until` has passed, and a read in progress
// ends at it.
void ReadFrameAttempts(ScaleLine& line, const platform::Deadline& until,
                       const AttemptObserver& observer,
                       WeighingEvidence& evidence);

// Any other dialect: reads what arrives (writing the request first and
// waiting for each reply when it is polled), feeds the parser, and ends on
// the first reading that ends a weighing, after kSettleMs of unsettled
// readings, after kBytesWithoutReading bytes without a reading, after
// kWeightAttempts reads in a row without a byte or kUnansweredRequests
// requests without a reply, or at `until`. Each read asks for one byte, so
// a reading is acted on as soon as its last byte is in.
void ReadDialect(ScaleLine& line, const Dialect& dialect,
                 const platform::Deadline& until,
                 const ReadingObserver& observer, WeighingEvidence& evidence);

// The one road: the default dialect's attempts, or the dialect's reads.
void ReadScale(ScaleLine& line, const Dialect& dialect,
               const platform::Deadline& until,
               const WeighingObservers& observers, WeighingEvidence& evidence);

// Whether `dialect` is the default one, with its own rule of reads.
bool IsDefaultDialect(const Dialect& dialect) noexcept;

}  // namespace corvane::driver
