// The bytes of one session of a simulated scale and when each is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {

// 9600 baud with 8N1 framing: ten bit times per byte.
inline constexpr std::uint64_t kBytesPerSecond = 960;

class Session {
 public:
  explicit Session(const Config& config);

  // The next byte to send, or nullopt once the session sends nothing more
  // (silent, or past its stop or close limit).
  std::optional<unsigned char> Next();
  std::uint64_t Sent() const { return sent_; }
  // Whether the line closes now: the close limit has been reached.
  bool ClosesNow() const;

  // Microseconds from the start of the session until byte `index` (from 0)
  // has gone over the line and may be written: its write carries every byte
  // of its chunk, after the gaps of the chunks before it.
  std::uint64_t DueMicros(std::uint64_t index) const;

 private:
  unsigned char NextGarbage();

  Config config_;
  std::uint64_t sent_ = 0;
  std::size_t frame_ = 0;
  std::size_t offset_ = 0;
  std::uint64_t random_;
  unsigned char previous_ = 0;
};

}  // namespace corvane::tools::scale_sim
