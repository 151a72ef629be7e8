// Shtrih-M and Mertech scales in their POS2 mode. The link: the host sends
// ENQ and the scale answers NAK (ready for a command) or ACK (it has a reply
// waiting, which the host takes and acknowledges before it sends ENQ
// again). Frames both ways are STX, LEN (1 + the data's length), CMD, DATA,
// LRC (the XOR of LEN, CMD and the data); the receiver of a frame answers
// ACK when its LRC is right and NAK when not, and the sender tries a frame
// up to three times. The weight command is 3A with the four-digit protocol
// password; its reply is 3A, an error code, the status (16 bits), the
// weight (signed 32 bits, grams) and the tare (16 bits, grams), and in
// Mertech's reply one more byte, which is passed over.
//
// The LRC does not see a stray byte: one that comes inside a reply and
// equals its LRC makes a frame whose LRC is right, the reply's own LRC
// following it. After its reply the scale sends nothing until it is asked
// again, so a reply's reading counts only once the line has stayed quiet
// after it, as every checked reply's (driver/dialects/polling.h).
#include <optional>
#include <string>
#include <vector>

#include "driver/dialects/binary_replies.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"
#include "driver/dialects/shtrih_pos2.h"
#include "driver/dialects/text_fields.h"

namespace corvane::driver::dialects {
namespace {

constexpr unsigned char kWeightCommand = 0x3A;
constexpr int kFrameTries = 3;

// Status bits of the weight reply.
constexpr unsigned kStable = 1U << 4;
constexpr unsigned kOverload = 1U << 6;
constexpr unsigned kMeasuringError = 1U << 7;
constexpr unsigned kUnderload = 1U << 8;
constexpr unsigned kNoWeighingUnit = 1U << 9;

Reading ErrorReply(unsigned code) {
  const std::string error = "(error " + std::to_string(code) + ")";
  switch (code) {
    case 122:
      return ScaleErrorReading(
          "the scale refused the protocol password " + error +
          ": set the parameter Password to the scale's own");
    case 17:
      return ScaleErrorReading("the scale reports a wrong tare value " + error);
    case 120:
      return ScaleErrorReading("the scale does not know the weight command " +
                               error + ": is it set to this dialect?");
    case 121:
      return ScaleErrorReading("the scale reports a wrong data length " +
                               error);
    case 150:
      return ScaleErrorReading("the scale could not zero " + error);
    case 151:
      return ScaleErrorReading("the scale could not take the tare " + error);
    case 152:
      return ScaleErrorReading(
          "the scale reports that the weight is not fixed " + error +
          ": keep the load still");
    default:
      return ScaleErrorReading("the scale reports error " + error);
  }
}

}  // namespace

std::string Pos2Frame(unsigned char command, std::string_view data) {
  std::string frame(1, static_cast<char>(kStx));
  const auto length = static_cast<unsigned char>(data.size() + 1);
  frame += static_cast<char>(length);
  frame += static_cast<char>(command);
  frame += data;
  unsigned char lrc = length ^ command;
  for (const char byte : data) {
    lrc ^= static_cast<unsigned char>(byte);
  }
  frame += static_cast<char>(lrc);
  return frame;
}

void Pos2Frames::Feed(const unsigned char* bytes, std::size_t count,
                      std::vector<CommandFrame>& messages) {
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  for (;;) {
    const std::size_t start = pending_.find(static_cast<char>(kStx));
    if (start == std::string::npos) {
      pending_.clear();
      return;
    }
    pending_.erase(0, start);
    if (pending_.size() < 2) {
      return;
    }
    const std::size_t length = ByteAt(pending_, 1);
    if (length == 0) {
      ++bad_;
      pending_.erase(0, 1);
      continue;
    }
    const std::size_t whole = 2 + length + 1;
    if (pending_.size() < whole) {
      return;
    }
    unsigned lrc = 0;
    for (std::size_t i = 1; i < whole - 1; ++i) {
      lrc ^= ByteAt(pending_, i);
    }
    if (lrc != ByteAt(pending_, whole - 1)) {
      ++bad_;
      pending_.erase(0, 1);
      continue;
    }
    messages.push_back(CommandFrame{static_cast<unsigned char>(pending_[2]),
                                    pending_.substr(3, length - 1)});
    pending_.erase(0, whole);
  }
}

std::optional<Reading> ReadPos2Reply(const CommandFrame& message) {
  const std::string& data = message.data;
  if (message.command != kWeightCommand || data.empty()) {
    return std::nullopt;
  }
  const unsigned error = ByteAt(data, 0);
  if (error != 0) {
    return ErrorReply(error);
  }
  // Error, status, weight, tare; Mertech's one byte more.
  if (data.size() != 9 && data.size() != 10) {
    return std::nullopt;
  }
  const unsigned status = ByteAt(data, 1) | (ByteAt(data, 2) << 8U);
  if ((status & kMeasuringError) != 0) {
    return ScaleErrorReading(
        "the scale reports a measuring error (status bit 7): "
        "it needs service");
  }
  if ((status & kNoWeighingUnit) != 0) {
    return ScaleErrorReading(
        "the scale's weighing unit does not answer (status "
        "bit 9): it needs service");
  }
  const std::int32_t grams = Int32At(data, 3);
  Reading reading;
  reading.value = static_cast<double>(grams);
  reading.unit = WeightUnit::kGram;
  reading.text = std::to_string(grams) + " g";
  reading.settled = (status & kStable) != 0;
  if ((status & kOverload) != 0) {
    reading.range = ScaleRange::kOverload;
  } else if ((status & kUnderload) != 0) {
    reading.range = ScaleRange::kUnderRange;
  }
  reading.checked = true;
  return reading;
}

namespace {

class Pos2Exchange final : public BytewiseExchange {
 public:
  explicit Pos2Exchange(const ExchangeOptions& options)
      : BytewiseExchange(options.times),
        command_(Pos2Frame(kWeightCommand, options.password)) {}

  std::optional<ExchangeStep> TakeByte(
      unsigned char byte, bool more, std::uint64_t nowMs,
      std::vector<Reading>& readings) override {
    switch (state_) {
      case State::kLink:
        if (byte == kNak) {
          state_ = State::kCommandSent;
          tries_ = 1;
          return Continue(nowMs, command_);
        }
        if (byte == kAck) {
          state_ = State::kStaleReply;
          tries_ = 0;
        }
        break;
      case State::kCommandSent:
        if (byte == kAck) {
          state_ = State::kReply;
          tries_ = 0;
        } else if (byte == kNak) {
          if (tries_ < kFrameTries) {
            ++tries_;
            return Continue(nowMs, command_);
          }
          return PauseThenAsk(nowMs);
        }
        break;
      case State::kReply:
      case State::kStaleReply:
        return TakeReplyByte(byte, more, nowMs, readings);
    }
    return std::nullopt;
  }

  std::size_t GarbledFrames() const noexcept override {
    return frames_.BadFrames();
  }

 private:
  enum class State {
    kLink,         // ENQ sent: NAK means ready, ACK a reply waiting
    kCommandSent,  // the weight command sent, its ACK awaited
    kReply,        // the command's reply frame awaited
    kStaleReply,   // a reply from before, to take and acknowledge
  };

  std::string Request() override {
    state_ = State::kLink;
    // Not the braced list clang-tidy offers: {1, kEnq} would be two bytes.
    return std::string(1, static_cast<char>(kEnq));  // NOLINT
  }

  // A byte of a reply frame, with `more` bytes after it: what to do once
  // the frame is whole, or nothing yet.
  std::optional<ExchangeStep> TakeReplyByte(unsigned char byte, bool more,
                                            std::uint64_t nowMs,
                                            std::vector<Reading>& readings) {
    const std::size_t bad = frames_.BadFrames();
    std::vector<CommandFrame> messages;
    frames_.Feed(&byte, 1, messages);
    const std::string ack(1, static_cast<char>(kAck));
    if (frames_.BadFrames() != bad) {
      // Ask for it again, up to the tries a frame has.
      if (++tries_ < kFrameTries) {
        return Continue(nowMs, std::string(1, static_cast<char>(kNak)));
      }
      return PauseThenAsk(nowMs, std::string(1, static_cast<char>(kNak)));
    }
    if (messages.empty()) {
      return std::nullopt;
    }
    if (state_ == State::kStaleReply) {
      // Taken and acknowledged; now the request of this weighing.
      return Ask(nowMs, ack);
    }
    std::optional<Reading> reading = ReadPos2Reply(messages.front());
    if (!reading) {
      return Ask(nowMs, ack);
    }
    // An error reply's ACK goes out before it ends the weighing: a reply
    // the scale was not told it delivered waits for the next weighing.
    return Answered(nowMs, readings, std::move(*reading), more, ack);
  }

  std::string command_;
  Pos2Frames frames_;
  State state_ = State::kLink;
  int tries_ = 0;
};

}  // namespace

std::unique_ptr<DialectParser> MakeShtrihPos2Parser() {
  return std::make_unique<ReplyListener<Pos2Frames, &ReadPos2Reply>>();
}

std::unique_ptr<Exchange> MakeShtrihPos2Exchange(
    const ExchangeOptions& options) {
  return std::make_unique<Pos2Exchange>(options);
}

}  // namespace corvane::driver::dialects
