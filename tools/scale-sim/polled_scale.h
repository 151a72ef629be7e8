// A polled scale's side of its protocol: the requests split off the bytes
// it receives, and its answer to each. Pure logic, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/scale-sim/cas.h"
#include "tools/scale-sim/checksum_faults.h"
#include "tools/scale-sim/pos2.h"
#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {

// The requests that a polled scale has received so far, split off the
// bytes as they arrive.
class RequestReader {
 public:
  explicit RequestReader(Dialect dialect) : dialect_(dialect) {}
  // Takes bytes that arrived `atMicros` from the start of the stream;
  // returns the requests they complete: "W" (and "?" for any other byte)
  // in "Toledo 8217", the command lines without CR LF in "SICS", each byte
  // in "CAS", each frame (or control byte) whole in the binary dialects. A
  // binary frame left incomplete for longer than a scale waits for its
  // next byte is dropped.
  std::vector<std::string> Take(std::string_view bytes, std::uint64_t atMicros);

 private:
  void TakeFrames(std::string_view bytes, std::uint64_t atMicros,
                  std::vector<std::string>* requests);

  Dialect dialect_;
  std::string pending_;  // a line or a frame not yet whole
  std::uint64_t lastByteMicros_ = 0;
};

// What the scale answers to each request, and what it keeps between them:
// the handshake's state, and how many frames are left to spoil.
class PolledScale {
 public:
  explicit PolledScale(const Config& config);

  // The answer to one request ("" for none); `reading` is called for each
  // answer that carries a reading.
  std::string Answer(std::string_view request, const Reading& reading);

 private:
  Dialect dialect_;
  FrameStyle style_;
  ReplyRules rules_;
  ChecksumFaults faults_;
  CasScale cas_;
  Pos2Scale pos2_;
};

}  // namespace corvane::tools::scale_sim
