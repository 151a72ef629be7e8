#include "bench/raw_weighing.h"

#include <chrono>

#include "bench/raw_frames.h"

namespace corvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A weighing that has confirmed nothing after this long has failed.
constexpr std::chrono::milliseconds kGiveUp{2000};

// One weighing's reads and writes, told each byte as it arrives: what to
// write next, and when a frame confirms. A continuous dialect writes
// nothing.
class RawWeighing {
 public:
  explicit RawWeighing(const BenchDialect& dialect)
      : dialect_(dialect), splitter_(dialect.splitter) {}

  // What to write once the port is open.
  std::string Start() { return Polled(dialect_) ? Ask() : std::string(); }
  // Takes one byte; returns what to write now.
  std::string Take(unsigned char byte);

  bool Ended() const { return confirmed_.has_value() || failed_; }
  const std::optional<std::string>& confirmed() const { return confirmed_; }
  // A checked reply waits for the quiet after it.
  bool Holding() const { return held_.has_value(); }
  // The line stayed quiet after the held reply: it counts.
  void Quiet() {
    confirmed_ = held_;
    held_.reset();
  }

 private:
  std::string Ask() {
    step_ = 0;
    return std::string(dialect_.exchange.steps[0].write);
  }
  std::string TakeAnswer(char byte);

  const BenchDialect& dialect_;
  FrameSplitter splitter_;
  std::size_t step_ = 0;     // of the exchange, while polled
  bool fromBefore_ = false;  // the frame coming is a reply from before
  bool failed_ = false;
  std::optional<std::string> previous_;
  std::optional<std::string> confirmed_;
  // A checked reply, until the line has stayed quiet after it.
  std::optional<std::string> held_;
};

std::string RawWeighing::Take(unsigned char byte) {
  if (held_) {
    failed_ = true;  // a byte in the quiet: the reply was not all
    return {};
  }
  if (Polled(dialect_) && !splitter_.InFrame() &&
      dialect_.exchange.steps[step_].answer != kReplyFrame) {
    return TakeAnswer(static_cast<char>(byte));
  }
  if (!splitter_.Take(byte)) {
    return {};
  }
  const std::string& frame = splitter_.frame();
  std::string acknowledgement(dialect_.acknowledgement);
  if (fromBefore_) {
    fromBefore_ = false;
    return acknowledgement + Ask();
  }
  if (dialect_.confirmation == Confirmation::kChecksum
          ? ChecksumRight(dialect_.splitter, frame)
          : previous_ == frame) {
    if (dialect_.quietAfterMs > 0) {
      held_ = frame;
      return acknowledgement;
    }
    confirmed_ = frame;
    return acknowledgement;
  }
  previous_ = frame;
  return Polled(dialect_) ? Ask() : std::string();
}

// The control byte that answers a step: the next step's write. POS2's
// scale answers the first step with the acknowledgement instead when it
// still holds a reply, which comes next: it is taken and acknowledged,
// and then the scale is asked.
std::string RawWeighing::TakeAnswer(char byte) {
  if (byte == dialect_.exchange.steps[step_].answer) {
    ++step_;
    return std::string(dialect_.exchange.steps[step_].write);
  }
  if (step_ == 0 && !dialect_.acknowledgement.empty() &&
      byte == dialect_.acknowledgement.front()) {
    fromBefore_ = true;
    step_ = dialect_.exchange.count - 1;  // the reply frame's
    return {};
  }
  failed_ = true;
  return {};
}

}  // namespace

std::optional<std::string> RawWeigh(RawLine& line,
                                    const BenchDialect& dialect) {
  const Clock::time_point giveUp = Clock::now() + kGiveUp;
  RawWeighing weighing(dialect);
  bool written = line.Write(weighing.Start());
  unsigned char buffer[256];
  while (written && !weighing.Ended()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    const bool holding = weighing.Holding();
    const std::optional<std::size_t> got = line.Read(
        buffer, sizeof buffer,
        holding ? dialect.quietAfterMs : static_cast<int>(left.count()));
    if (!got) {
      break;
    }
    if (holding && *got == 0) {
      weighing.Quiet();
      break;
    }
    for (std::size_t i = 0; i < *got && written && !weighing.Ended(); ++i) {
      written = line.Write(weighing.Take(buffer[i]));
    }
  }
  return weighing.confirmed();
}

}  // namespace corvane::bench
