/*
 * Turns a configuration into the bytes a simulated scale sends, each with a start position in bit
 * times and a due time in microseconds. Next applies the byte limits, then takes a queued reply or
 * asks NextOfStream for garbage or the next character of a frame. Receive fills that queue, so
 * replies come out of Next only after it has run. position_ and due_ describe the byte last
 * returned, while lineFree_ marks where the line falls idle, so scheduled frames and replies
 * cannot overlap.
 */
#include "tools/scale-sim/sim_stream.h"

#include <algorithm>

namespace corvane::tools::scale_sim {
namespace {

constexpr std::uint64_t kMicrosPerSecond = 1000000;

bool FormsTag(unsigned char previous, unsigned char next) {
  return previous == 'w' && (next == 'w' || next == 'n' || next == 't');
}

}  // namespace

// Only a polled dialect in reply mode gets a scale; otherwise scale_ is null and Receive ignores
// its input.
Session::Session(const Config& config)
    : config_(config),
      bitsPerByte_(BitsPerCharacter(config.line)),
      random_(config.seed),
      scale_(config.content == Content::kReplies && config.dialect->Polled()
                 ? config.dialect->makeScale(config)
                 : nullptr) {}

bool Session::ClosesNow() const {
  return config_.closeAfter && sent_ >= *config_.closeAfter;
}

// Rounds up so that no byte is due before its bits have passed: at 9600 bit/s, position 10 gives
// 1042.
std::uint64_t Session::MicrosAt(std::uint64_t position) const {
  return (position * kMicrosPerSecond + config_.line.speed - 1) /
         config_.line.speed;
}

std::uint64_t Session::PositionAt(std::uint64_t micros) const {
  return (micros * config_.line.speed + kMicrosPerSecond - 1) /
         kMicrosPerSecond;
}

std::optional<unsigned char> Session::Next() {
  if (config_.stopAfter && sent_ >= *config_.stopAfter) {
    return std::nullopt;
  }
  if (config_.closeAfter && sent_ >= *config_.closeAfter) {
    return std::nullopt;
  }
  std::optional<unsigned char> byte;
  if (config_.content == Content::kReplies) {
    if (queued_.empty()) {
      return std::nullopt;
    }
    byte = queued_.front().byte;
    position_ = queued_.front().position;
    queued_.pop_front();
    due_ = MicrosAt(position_ + bitsPerByte_);
  } else {
    byte = NextOfStream();
    if (!byte) {
      return std::nullopt;
    }
  }
  ++sent_;
  return byte;
}

std::optional<unsigned char> Session::NextOfStream() {
  if (config_.content == Content::kSilent) {
    return std::nullopt;
  }
  const bool paced = config_.framesPerSecond == 0;
  const bool startsPiece = pieceOffset_ == piece_.size();
  if (paced) {
    const std::uint64_t chunkIndex = sent_ / config_.chunk;
    // Multiplies before dividing, so fractions of a bit do not add up: three 5 ms gaps at 9600
    // bit/s make 144 bits.
    position_ = sent_ * bitsPerByte_ + chunkIndex *
                                           std::uint64_t{config_.gapMs} *
                                           config_.line.speed / 1000;
    due_ = DueMicros(sent_);
  }
  if (config_.content == Content::kGarbage) {
    if (!paced) {
      position_ = lineFree_;
      lineFree_ += bitsPerByte_;
      due_ = MicrosAt(lineFree_);
    }
    return NextGarbage();
  }
  if (startsPiece) {
    if (!paced) {
      // Worked out from the frame count, so rounding does not drift: at 9600 bit/s and 7 frames a
      // second, frames 1 and 2 start at bits 1372 and 2743. Must precede NextPiece, which advances
      // pieces_.
      const std::uint64_t beat =
          (pieces_ * config_.line.speed + config_.framesPerSecond - 1) /
          config_.framesPerSecond;
      lineFree_ = std::max(lineFree_, beat);
    }
    piece_ = NextPiece();
    pieceOffset_ = 0;
  }
  if (!paced) {
    position_ = lineFree_;
    lineFree_ += bitsPerByte_;
    due_ = MicrosAt(lineFree_);
  }
  return static_cast<unsigned char>(piece_[pieceOffset_++]);
}

// The next frame with its separator; never empty (the configuration
// guarantees that some raw frame or the separator is not).
std::string Session::NextPiece() {
  if (config_.content == Content::kReadings) {
    const std::uint64_t start =
        config_.framesPerSecond == 0 ? position_ : lineFree_;
    const Display display =
        DisplayOf(pieces_, start * 1000 / config_.line.speed);
    ++pieces_;
    return config_.dialect->renderFrame(display, config_.style) +
           config_.separator;
  }
  for (;;) {
    std::string piece = config_.frames[frame_] + config_.separator;
    frame_ = (frame_ + 1) % config_.frames.size();
    ++pieces_;
    if (!piece.empty()) {
      return piece;
    }
  }
}

Display Session::DisplayOf(std::uint64_t frame, std::uint64_t elapsedMs) const {
  Display display = config_.display;
  if (!config_.phases.Settled(elapsedMs, frame)) {
    display.settled = false;
    display.weight = config_.unsettledWeight.value_or(Half(display.weight));
    if (config_.settling) {
      // Half the gap to the settled weight at the first frame, a quarter
      // at the second, a sixth at the third...
      const std::int64_t full = config_.display.weight.units;
      // 1000 units show as 500, 750, then 834. The cast keeps the division signed, which a
      // negative weight needs.
      display.weight.units =
          full - (full / 2) / static_cast<std::int64_t>(frame + 1);
    }
    display.range = Range::kInRange;
  }
  return display;
}

void Session::Receive(std::string_view bytes, std::uint64_t atMicros) {
  if (scale_ == nullptr) {
    return;
  }
  // Advances replies_ only when the scale asks for a reading, so other requests do not move the
  // phases on.
  const Reading reading = [this, atMicros] {
    Display display = DisplayOf(replies_, atMicros / 1000);
    display.busy = config_.phases.Busy(replies_);
    ++replies_;
    return display;
  };
  for (const std::string& request : scale_->Take(bytes, atMicros)) {
    const std::string reply = scale_->Answer(request, reading);
    if (reply.empty()) {
      continue;
    }
    // Waits for both the delay and earlier replies: a request at 10000 microseconds with a 20 ms
    // delay starts at bit 288 at 9600 bit/s, or later if the line is busy.
    std::uint64_t position = std::max(
        lineFree_,
        PositionAt(atMicros + std::uint64_t{config_.replyDelayMs} * 1000));
    for (char byte : reply) {
      queued_.push_back({static_cast<unsigned char>(byte), position});
      position += bitsPerByte_;
    }
    lineFree_ = position;
  }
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
    // previous_ changes only with an accepted byte, so the check also holds across calls.
    if (!FormsTag(previous_, byte)) {
      previous_ = byte;
      return byte;
    }
  }
}

// The bytes of a chunk share one due time, when its last bit has passed: with chunks of 4, 10 bits
// a byte, 9600 bit/s and a 5 ms gap, bytes 0 to 3 are due at 4167 and 4 to 7 at 13334.
std::uint64_t Session::DueMicros(std::uint64_t index) const {
  const std::uint64_t chunk = config_.chunk == 0 ? 1 : config_.chunk;
  const std::uint64_t chunkIndex = index / chunk;
  const std::uint64_t lastOfChunk = (chunkIndex + 1) * chunk;
  const std::uint64_t lineMicros =
      (lastOfChunk * bitsPerByte_ * kMicrosPerSecond + config_.line.speed - 1) /
      config_.line.speed;
  return lineMicros + chunkIndex * std::uint64_t{config_.gapMs} * 1000;
}

}  // namespace corvane::tools::scale_sim
