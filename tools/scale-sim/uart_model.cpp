/*
 * Keeps the line as runs of alternating level on a whole-number tick scale, which sending extends
 * and decoding reads. SendAt() and Flush() append levels and then run Decode(), which delivers the
 * characters whose stop bit is already known and leaves a partial one for a later call. Wire
 * stands in front: it passes bytes through when the settings agree, else feeds a UartLine and
 * collects its output in order.
 */
#include "tools/scale-sim/uart_model.h"

#include <algorithm>
#include <numeric>

namespace corvane::tools::scale_sim {
namespace {

constexpr std::size_t kKeptRuns = 64;

}  // namespace

std::uint32_t BitsPerCharacter(const LineSettings& line) {
  return 1 + line.dataBits + (line.parity == Parity::kNone ? 0 : 1) +
         line.stopBits;
}

bool DecodesAsSent(const LineSettings& sender, const LineSettings& receiver) {
  return sender.speed == receiver.speed &&
         sender.dataBits == receiver.dataBits &&
         sender.parity == receiver.parity;
}

UartLine::UartLine(LineSettings sender, LineSettings receiver,
                   ErrorHandling errors)
    : receiver_(receiver), errors_(errors), sender_(sender) {
  // Both speeds must be nonzero. The factor 2 makes half a receiver bit whole: 9600 sending to
  // 4800 has gcd 4800, so a sender bit is 2 ticks, a receiver bit 4, and the middle of a bit lies
  // 2 ticks in.
  const std::uint64_t common = std::gcd(sender.speed, receiver.speed);
  senderBit_ = 2 * std::uint64_t{receiver.speed} / common;
  receiverBit_ = 2 * std::uint64_t{sender.speed} / common;
}

void UartLine::Append(int level, std::uint64_t ticks) {
  if (ticks == 0) {
    return;
  }
  // Equal neighbours merge, so levels strictly alternate; Decode() relies on this to take the run
  // after a 1 as a 0.
  if (levels_.empty() || levels_.back() != level) {
    starts_.push_back(end_);
    levels_.push_back(level);
  }
  end_ += ticks;
}

int UartLine::LevelAt(std::uint64_t tick) const {
  // upper_bound puts a tick that equals a run's start inside that run, so a sample on an edge
  // reads the new level. Past end_ the last level would be read, so Decode() compares with end_
  // first.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), tick);
  if (after == starts_.begin()) {
    return 1;  // before anything was sent the line was idle
  }
  return levels_[static_cast<std::size_t>(after - starts_.begin() - 1)];
}

void UartLine::SendAt(unsigned char byte, std::uint64_t position) {
  const std::uint64_t at = position * senderBit_;
  if (at > end_) {
    Append(1, at - end_);
  }
  Append(0, senderBit_);
  unsigned ones = 0;
  for (std::uint32_t bit = 0; bit < sender_.dataBits; ++bit) {
    const int level = (byte >> bit) & 1;
    ones += static_cast<unsigned>(level);
    Append(level, senderBit_);
  }
  if (sender_.parity != Parity::kNone) {
    const bool odd = ones % 2 == 1;
    // The parity bit brings the count of ones to even or odd: 0x41 has two ones, so even parity
    // sends 0 and odd sends 1.
    Append(sender_.parity == Parity::kEven ? odd : !odd, senderBit_);
  }
  Append(1, sender_.stopBits * senderBit_);
  Decode();
}

void UartLine::Flush() {
  // A start found before this idle time has its stop bit sampled within one character, so the
  // extra bit time leaves room to spare.
  Append(1, (BitsPerCharacter(receiver_) + 1) * receiverBit_);
  Decode();
}

std::uint64_t UartLine::Position() const {
  return (end_ + senderBit_ - 1) / senderBit_;
}

std::string UartLine::TakeReceived() {
  std::string taken;
  taken.swap(received_);
  return taken;
}

void UartLine::Decode() {
  const std::uint64_t half = receiverBit_ / 2;
  const bool hasParity = receiver_.parity != Parity::kNone;
  const std::uint64_t stopIndex = 1 + receiver_.dataBits + (hasParity ? 1 : 0);
  for (;;) {
    if (huntFrom_ >= end_) {
      return;
    }
    // The start: the line at 0 from where the hunt begins, or its next fall.
    const auto after =
        std::upper_bound(starts_.begin(), starts_.end(), huntFrom_);
    std::uint64_t start = huntFrom_;
    if (after == starts_.begin() ||
        levels_[static_cast<std::size_t>(after - starts_.begin() - 1)] != 0) {
      if (after == starts_.end()) {
        return;
      }
      start = *after;  // runs alternate, so the next one is at 0
    }
    const auto sample = [&](std::uint64_t index) {
      return start + half + index * receiverBit_;
    };
    if (sample(0) >= end_) {
      return;
    }
    if (LevelAt(sample(0)) != 0) {
      huntFrom_ = sample(0);  // a glitch, not a start bit
      continue;
    }
    // huntFrom_ has not moved, so the next call finds the same start again and decodes the
    // character from its beginning.
    if (sample(stopIndex) >= end_) {
      return;
    }
    unsigned value = 0;
    unsigned ones = 0;
    for (std::uint32_t bit = 0; bit < receiver_.dataBits; ++bit) {
      const int level = LevelAt(sample(1 + bit));
      value |= static_cast<unsigned>(level) << bit;
      ones += static_cast<unsigned>(level);
    }
    int parityLevel = 0;
    bool parityBad = false;
    if (hasParity) {
      parityLevel = LevelAt(sample(1 + receiver_.dataBits));
      ones += static_cast<unsigned>(parityLevel);
      parityBad =
          receiver_.parity == Parity::kEven ? ones % 2 == 1 : ones % 2 == 0;
    }
    const bool framingBad = LevelAt(sample(stopIndex)) == 0;
    huntFrom_ = sample(stopIndex);
    Deliver(value, parityBad || framingBad,
            framingBad && value == 0 && parityLevel == 0);

    const auto current =
        std::upper_bound(starts_.begin(), starts_.end(), huntFrom_);
    // Only runs well behind the hunt are dropped, in batches: at 129 behind, 65 go and 64 stay,
    // among them the one holding huntFrom_. Starts are absolute ticks, so the rest need no
    // adjusting, but both vectors must lose the same runs.
    const auto behind = static_cast<std::size_t>(current - starts_.begin());
    if (behind > 2 * kKeptRuns) {
      const auto drop = static_cast<std::ptrdiff_t>(behind - kKeptRuns);
      starts_.erase(starts_.begin(), starts_.begin() + drop);
      levels_.erase(levels_.begin(), levels_.begin() + drop);
    }
  }
}

void UartLine::Deliver(unsigned value, bool bad, bool isBreak) {
  if (isBreak) {
    if (!errors_.dropBreaks) {
      received_ += '\0';
    }
    return;
  }
  // With checkParity off, a bad character is delivered with the value that was sampled.
  if (bad && errors_.checkParity) {
    if (!errors_.ignoreBad) {
      received_ += '\0';
    }
    return;
  }
  received_ += static_cast<char>(value);
}

void Wire::Send(unsigned char byte, std::uint64_t position,
                const LineSettings& sender, const LineSettings& receiver,
                const ErrorHandling& errors) {
  const bool changed = !line_ || sender != sender_ || receiver != receiver_ ||
                       errors.checkParity != errors_.checkParity ||
                       errors.ignoreBad != errors_.ignoreBad ||
                       errors.dropBreaks != errors_.dropBreaks;
  // The old line is finished under its old settings and emptied first, so its bytes come before
  // any sent under the new ones.
  if (line_ && changed) {
    line_->Flush();
    received_ += line_->TakeReceived();
    line_.reset();
  }
  if (DecodesAsSent(sender, receiver)) {
    // With 7 data bits the mask is 0x7F, so 0xC1 arrives as 0x41.
    received_ += static_cast<char>(byte & ((1u << sender.dataBits) - 1));
    return;
  }
  if (!line_) {
    line_ = std::make_unique<UartLine>(sender, receiver, errors);
    sender_ = sender;
    receiver_ = receiver;
    errors_ = errors;
  }
  line_->SendAt(byte, position);
  received_ += line_->TakeReceived();
}

void Wire::Pause(const std::uint64_t* nextPosition) {
  if (!line_) {
    return;
  }
  // A character of the receiver's, in the sender's bit times, and a margin.
  const std::uint64_t character =
      (std::uint64_t{BitsPerCharacter(receiver_)} + 2) * sender_.speed /
          receiver_.speed +
      2;
  // Flush() moves the line's end forward, so the pause must outlast that or the next byte would
  // start late. For 9600 to 4800 at 8N1, character is 12 * 2 + 2 = 26: the pause must exceed 52
  // sender bits, while the flush adds 22.
  if (nextPosition == nullptr ||
      *nextPosition > line_->Position() + 2 * character) {
    line_->Flush();
    received_ += line_->TakeReceived();
  }
}

std::string Wire::TakeReceived() {
  std::string taken;
  taken.swap(received_);
  return taken;
}

}  // namespace corvane::tools::scale_sim
