// The bytes of one stream of a simulated scale, when each is due and where
// it falls on the line. Pure logic, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/scale-sim/polled_scale.h"
#include "tools/scale-sim/scale_frames.h"
#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {

// A stream runs from an open of the device to its last close, or for the
// whole run with --keep-streaming. Times count from its start.
class Session {
 public:
  explicit Session(const Config& config);

  // The next byte to send, or nullopt while there is none: silent, past
  // the stop or close limit, or a polled scale with no reply to give.
  std::optional<unsigned char> Next();
  std::uint64_t Sent() const { return sent_; }
  // Whether the line closes now: the close limit has been reached.
  bool ClosesNow() const;

  // When the byte last returned by Next() has gone over the line and may
  // be written, in microseconds from the start...
  std::uint64_t DueMicros() const { return due_; }
  // ...and where its start bit falls, in bit times from the start.
  std::uint64_t Position() const { return position_; }

  // Without --rate: when byte `index` (from 0) of a continuous stream is
  // due. Its write carries every byte of its chunk, after the gaps of the
  // chunks before it.
  std::uint64_t DueMicros(std::uint64_t index) const;

  // A polled scale takes the bytes a reader sent it, `atMicros` from the
  // start, and queues its replies.
  void Receive(std::string_view bytes, std::uint64_t atMicros);

 private:
  std::optional<unsigned char> NextOfStream();
  unsigned char NextGarbage();
  std::string NextPiece();
  Display DisplayOf(std::uint64_t frame, std::uint64_t elapsedMs) const;
  std::uint64_t MicrosAt(std::uint64_t position) const;
  std::uint64_t PositionAt(std::uint64_t micros) const;

  Config config_;
  std::uint64_t bitsPerByte_;
  std::uint64_t sent_ = 0;
  std::uint64_t due_ = 0;
  std::uint64_t position_ = 0;

  // Raw frames and garbage.
  std::size_t frame_ = 0;
  std::uint64_t random_;
  unsigned char previous_ = 0;

  // Rendered frames and replies: the piece being sent, and where the line
  // is free again.
  std::string piece_;
  std::size_t pieceOffset_ = 0;
  std::uint64_t pieces_ = 0;
  std::uint64_t lineFree_ = 0;
  std::unique_ptr<PolledScale> scale_;  // a polled dialect's, else null
  std::uint64_t replies_ = 0;           // readings the replies have carried
  struct Queued {
    unsigned char byte;
    std::uint64_t position;
  };
  std::deque<Queued> queued_;
};

}  // namespace corvane::tools::scale_sim
