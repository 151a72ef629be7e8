#include "tools/scale-sim/sim_stream.h"

namespace corvane::tools::scale_sim {
namespace {

bool FormsTag(unsigned char previous, unsigned char next) {
  return previous == 'w' && (next == 'w' || next == 'n' || next == 't');
}

}  // namespace

Session::Session(const Config& config)
    : config_(config), random_(config.seed) {}

bool Session::ClosesNow() const {
  return config_.closeAfter && sent_ >= *config_.closeAfter;
}

std::optional<unsigned char> Session::Next() {
  if (config_.stopAfter && sent_ >= *config_.stopAfter) {
    return std::nullopt;
  }
  if (config_.closeAfter && sent_ >= *config_.closeAfter) {
    return std::nullopt;
  }
  unsigned char byte = 0;
  switch (config_.content) {
    case Content::kSilent:
      return std::nullopt;
    case Content::kGarbage:
      byte = NextGarbage();
      break;
    case Content::kFrames: {
      // Frame and separator are sent as one piece; an empty piece is skipped
      // (the configuration guarantees some piece is not empty).
      for (;;) {
        const std::string& frame = config_.frames[frame_];
        const std::size_t length = frame.size() + config_.separator.size();
        if (offset_ < length) {
          byte = static_cast<unsigned char>(
              offset_ < frame.size()
                  ? frame[offset_]
                  : config_.separator[offset_ - frame.size()]);
          if (++offset_ == length) {
            offset_ = 0;
            frame_ = (frame_ + 1) % config_.frames.size();
          }
          break;
        }
        offset_ = 0;
        frame_ = (frame_ + 1) % config_.frames.size();
      }
      break;
    }
  }
  ++sent_;
  return byte;
}

unsigned char Session::NextGarbage() {
  for (;;) {
    // splitmix64
    random_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = random_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    const auto byte = static_cast<unsigned char>(z & 0xFF);
    if (!FormsTag(previous_, byte)) {
      previous_ = byte;
      return byte;
    }
  }
}

std::uint64_t Session::DueMicros(std::uint64_t index) const {
  const std::uint64_t chunk = config_.chunk == 0 ? 1 : config_.chunk;
  const std::uint64_t chunkIndex = index / chunk;
  const std::uint64_t lastOfChunk = (chunkIndex + 1) * chunk;
  const std::uint64_t lineMicros =
      (lastOfChunk * 1000000 + kBytesPerSecond - 1) / kBytesPerSecond;
  return lineMicros + chunkIndex * std::uint64_t{config_.gapMs} * 1000;
}

}  // namespace corvane::tools::scale_sim
