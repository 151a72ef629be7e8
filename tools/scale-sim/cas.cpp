/*
 * Plays the scale's side of an ENQ/ACK handshake. Take splits the received bytes into one-byte
 * requests, and Answer handles them in order, with asked_ carrying an accepted ENQ over to the
 * next byte. CasFrame does not check that a display fits the frame; that is the work of
 * CasCannotShow, which has to come first.
 */
#include "tools/scale-sim/cas.h"

#include <cstdint>
#include <utility>

#include "tools/scale-sim/checksum_faults.h"
#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr std::uint32_t kWeightChars = 6;
constexpr std::uint32_t kUnitChars = 2;

}  // namespace

std::string CasFrame(const Display& display, const FrameStyle& style,
                     bool spoiled) {
  std::string fields(1, display.settled ? 'S' : 'U');
  // Overload and sign share one character, so an overloaded negative weight shows F and no minus.
  fields += display.range == Range::kOverload ? 'F'
            : display.weight.units < 0        ? '-'
                                              : ' ';
  fields += PadLeft(Digits(display.weight, '.'), kWeightChars, ' ');
  fields += PadLeft(style.unit, kUnitChars, ' ');
  // The BCC is the XOR of the characters from status to unit. Starting from FF instead of 0 flips
  // every bit of it, so a spoiled one is wrong for any fields: 5A becomes A5.
  char bcc = spoiled ? '\xFF' : '\0';
  for (char c : fields) {
    bcc = static_cast<char>(bcc ^ c);
  }
  return std::string{kSoh, kStx} + fields + bcc + kEtx + kEot;
}

std::optional<std::string> CasCannotShow(const Display& display,
                                         const FrameStyle& style) {
  if (style.unit.empty()) {
    return "\"CAS\" frames need a unit";
  }
  if (display.range == Range::kUnderRange) {
    return "\"CAS\" frames cannot say under range";
  }
  // 12.345 just fits, while 123.456 takes seven characters.
  if (Digits(display.weight, '.').size() > kWeightChars) {
    return "\"CAS\" frames hold six characters of weight, point included";
  }
  return std::nullopt;
}

namespace {

class CasScale final : public PolledScale {
 public:
  CasScale(FrameStyle style, bool refuse, std::uint64_t busy,
           std::uint64_t badChecksums)
      : style_(std::move(style)),
        refuse_(refuse),
        busy_(busy),
        faults_(badChecksums) {}

  // Every byte is a request of its own.
  std::vector<std::string> Take(std::string_view bytes,
                                std::uint64_t /*atMicros*/) override {
    std::vector<std::string> requests;
    for (char byte : bytes) {
      requests.emplace_back(1, byte);
    }
    return requests;
  }

  std::string Answer(std::string_view request,
                     const Reading& reading) override {
    const bool asked = asked_;
    // Cleared before the byte is examined, so any byte after the ACK uses up the permission: a
    // second DC1 gets no answer without a new ENQ.
    asked_ = false;
    if (request.front() == kEnq) {
      const bool busy = busy_ > 0;
      // Subtracting only while busy keeps the unsigned count from wrapping below 0. With 2 at the
      // start, the ENQs get NAK, NAK, ACK.
      busy_ -= busy ? 1 : 0;
      asked_ = !refuse_ && !busy;
      return {asked_ ? kAck : kNak};
    }
    if (request.front() == kDc1 && asked) {
      // Only weight frames draw on the faults; ACK and NAK have no checksum to spoil.
      return CasFrame(reading(), style_, faults_.NextIsWrong());
    }
    return "";
  }

 private:
  FrameStyle style_;
  bool refuse_;
  std::uint64_t busy_;
  ChecksumFaults faults_;
  bool asked_ = false;  // the last byte was an ENQ that got ACK
};

}  // namespace

std::unique_ptr<PolledScale> MakeCasScale(const Config& config) {
  return std::make_unique<CasScale>(config.style, config.rules.refuse,
                                    config.phases.busyReplies,
                                    config.rules.badChecksums);
}

}  // namespace corvane::tools::scale_sim
