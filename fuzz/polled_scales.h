// Polled scales as their protocols have them answer, for the fuzz targets'
// lines: told what the host wrote, a scale says what it sends back. Each
// reply that carries a reading is the next its ReplySource gives, the
// handshakes around it (CAS: ENQ, ACK, DC1, the frame; POS2: ENQ, NAK, the
// command, ACK and the reply, the host's ACK or NAK; Massa-K: the request
// of either command set) the scale's own. Its whims, where it has any,
// make it stray from the protocol now and then: miss what was written, or
// send stray bytes after an answer; a scale whose whims have run out keeps
// to the protocol.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/counter_frames.h"
#include "fuzz/frame_truth.h"

namespace corvane::fuzz {

// Where a scale takes each reading reply it sends, resends included.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  virtual std::string NextReply() = 0;
};

// What the protocol leaves to the scale.
struct ScaleSetting {
  // Massa-K: the scale knows only the newer command set, and answers the
  // classic weight request with error 07.
  bool newerCommandSet = false;
  std::string password = "0030";  // POS2: the protocol password it holds
};

class PolledScale {
 public:
  PolledScale(ReplySource& replies, Choices& whims)
      : replies_(replies), whims_(whims) {}
  virtual ~PolledScale() = default;
  PolledScale(const PolledScale&) = delete;
  PolledScale& operator=(const PolledScale&) = delete;

  // What the scale sends once `written` has arrived.
  virtual std::string Answer(std::string_view written) = 0;

  // Whether it has sent bytes that its protocol does not have it send.
  bool Strayed() const { return strayed_; }

 protected:
  std::string NextReply() { return replies_.NextReply(); }

  // `answer` as the scale's whims send it: as it is, not at all, or with
  // stray bytes after it.
  std::string AsSent(std::string answer) {
    switch (whims_.Pick(16)) {
      case 14:
        return {};
      case 15:
        strayed_ = true;
        for (unsigned stray = 1 + whims_.Pick(4); stray > 0; --stray) {
          answer += static_cast<char>(whims_.Byte());
        }
        return answer;
      default:
        return answer;
    }
  }

 private:
  ReplySource& replies_;
  Choices& whims_;
  bool strayed_ = false;
};

namespace polled_detail {

inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kDc1 = 0x11;
inline constexpr char kNak = 0x15;

// Toledo 8217 and SICS: a reply to each request.
class RequestReplyScale final : public PolledScale {
 public:
  RequestReplyScale(std::string request, ReplySource& replies, Choices& whims)
      : PolledScale(replies, whims), request_(std::move(request)) {}

  std::string Answer(std::string_view written) override {
    return written == request_ ? AsSent(NextReply()) : std::string();
  }

 private:
  std::string request_;
};

// The weight requests F8 55 CE 01 00 23 23 00 and, in the newer command
// set, F8 55 CE 01 00 A0 A0 00, each answered in the scale's own set and
// refused with error 07 in the other.
class MassaKScale final : public PolledScale {
 public:
  MassaKScale(bool newerCommandSet, ReplySource& replies, Choices& whims)
      : PolledScale(replies, whims), newer_(newerCommandSet) {}

  std::string Answer(std::string_view written) override {
    const bool classic = written == MassaKFrameOf(0x23, {});
    if (!classic && written != MassaKFrameOf(0xA0, {})) {
      return {};
    }
    if (classic == newer_) {
      return AsSent(MassaKFrameOf(0x28, "\x07"));
    }
    return AsSent(NextReply());
  }

 private:
  bool newer_;
};

// ENQ: ACK, or a reply that is the link's answer (NAK, not ready); DC1:
// the frame.
class CasScale final : public PolledScale {
 public:
  using PolledScale::PolledScale;

  std::string Answer(std::string_view written) override {
    std::string sent;
    for (const char byte : written) {
      if (byte == kEnq) {
        frame_ = NextReply();
        if (frame_.size() == 1) {
          sent += AsSent(frame_);
          frame_.clear();
        } else {
          sent += AsSent(std::string(1, kAck));
        }
      } else if (byte == kDc1) {
        sent += AsSent(frame_.empty() ? NextReply() : frame_);
        frame_.clear();
      }
    }
    return sent;
  }

 private:
  std::string frame_;  // the frame for the DC1 after the ACK
};

// ENQ: NAK when ready, ACK and the reply again while the host has not
// acknowledged it; the weight command: ACK and the reply (with the wrong
// password, error 122; another command, error 120); a frame whose LRC is
// wrong: NAK; the host's ACK: the reply taken; its NAK: the reply again.
class Pos2Scale final : public PolledScale {
 public:
  Pos2Scale(std::string password, ReplySource& replies, Choices& whims)
      : PolledScale(replies, whims), password_(std::move(password)) {}

  std::string Answer(std::string_view written) override {
    std::string sent;
    for (std::size_t at = 0; at < written.size();) {
      const char byte = written[at];
      if (byte == kStxByte && at + 1 < written.size()) {
        const std::size_t length =
            3 + static_cast<unsigned char>(written[at + 1]);
        sent += Command(written.substr(at, length));
        at += length;
        continue;
      }
      if (byte == kEnq) {
        sent +=
            AsSent(unacknowledged_ ? kAck + NextReply() : std::string(1, kNak));
      } else if (byte == kAck) {
        unacknowledged_ = false;
      } else if (byte == kNak && unacknowledged_) {
        sent += AsSent(NextReply());
      }
      ++at;
    }
    return sent;
  }

 private:
  static constexpr char kStxByte = 0x02;
  static constexpr unsigned char kWeightCommand = 0x3A;
  // Error codes of a reply.
  static constexpr char kUnknownCommand = 120;
  static constexpr char kWrongPassword = 122;

  std::string Command(std::string_view frame) {
    if (!IsWholePos2Frame(frame)) {
      return AsSent(std::string(1, kNak));
    }
    unacknowledged_ = true;
    const auto command = static_cast<unsigned char>(frame[2]);
    if (command != kWeightCommand) {
      return AsSent(kAck + Pos2FrameOf(command, {&kUnknownCommand, 1}));
    }
    if (frame.substr(3, frame.size() - 4) != password_) {
      return AsSent(kAck + Pos2FrameOf(command, {&kWrongPassword, 1}));
    }
    return AsSent(kAck + NextReply());
  }

  std::string password_;
  bool unacknowledged_ = false;  // a reply sent that the host has not taken
};

}  // namespace polled_detail

// The scale of the polled dialect of that name (driver/dialect.h), or
// null.
inline std::unique_ptr<PolledScale> MakePolledScale(std::string_view dialect,
                                                    const ScaleSetting& setting,
                                                    ReplySource& replies,
                                                    Choices& whims) {
  using namespace polled_detail;
  if (dialect == "Toledo 8217") {
    return std::make_unique<RequestReplyScale>("W", replies, whims);
  }
  if (dialect == "SICS") {
    return std::make_unique<RequestReplyScale>("SI\r\n", replies, whims);
  }
  if (dialect == "Massa-K") {
    return std::make_unique<MassaKScale>(setting.newerCommandSet, replies,
                                         whims);
  }
  if (dialect == "CAS") {
    return std::make_unique<CasScale>(replies, whims);
  }
  if (dialect == "Shtrih POS2") {
    return std::make_unique<Pos2Scale>(setting.password, replies, whims);
  }
  return nullptr;
}

}  // namespace corvane::fuzz
