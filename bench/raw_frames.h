// How bench-raw-confirm cuts a scale's bytes into frames, by their framing
// alone (a line end, the "=" mark, STX to CR, a header and a length), and
// checks a frame's checksum: what any reader of these bytes must do, and
// none of the dialects' grammars. Written from the protocols' own
// descriptions, apart from the driver's code, so that the two readers
// share no fault.
#pragma once

#include <cstddef>
#include <string>

#include "bench/confirm_bench.h"

namespace corvane::bench {

class FrameSplitter {
 public:
  explicit FrameSplitter(Splitter kind);

  // Whether `byte` completed a frame, which frame() then holds.
  bool Take(unsigned char byte);
  // Whether a binary frame has begun and is not whole yet: the bytes that
  // come belong to it, not to the handshake.
  bool InFrame() const { return counted_ && !piece_.empty(); }
  const std::string& frame() const { return frame_; }

 private:
  bool TakeText(unsigned char byte);
  bool TakeCounted(unsigned char byte);
  bool Complete();

  Splitter kind_;
  bool counted_;  // framed by a header and a length, not by its bytes' values
  bool collecting_ = false;
  bool sumDue_ = false;
  std::string piece_;
  std::string frame_;
};

// Whether a whole frame's checksum is right: the 7-bit sum of a "Toledo"
// frame, Massa-K's CRC, CAS's BCC (with ETX EOT after it), POS2's LRC.
// False for a framing that carries none.
bool ChecksumRight(Splitter kind, const std::string& frame);

}  // namespace corvane::bench
