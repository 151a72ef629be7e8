#include "tools/scale-sim/cas.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr std::uint32_t kWeightChars = 6;
constexpr std::uint32_t kUnitChars = 2;

}  // namespace

std::string CasFrame(const Display& display, const FrameStyle& style,
                     bool spoiled) {
  std::string fields(1, display.settled ? 'S' : 'U');
  fields += display.range == Range::kOverload ? 'F'
            : display.weight.units < 0        ? '-'
                                              : ' ';
  fields += PadLeft(Digits(display.weight, '.'), kWeightChars, ' ');
  fields += PadLeft(style.unit, kUnitChars, ' ');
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
  if (Digits(display.weight, '.').size() > kWeightChars) {
    return "\"CAS\" frames hold six characters of weight, point included";
  }
  return std::nullopt;
}

std::string CasScale::Answer(char request, const Reading& reading,
                             ChecksumFaults& faults) {
  const bool asked = asked_;
  asked_ = false;
  if (request == kEnq) {
    const bool busy = busy_ > 0;
    busy_ -= busy ? 1 : 0;
    asked_ = !refuse_ && !busy;
    return {asked_ ? kAck : kNak};
  }
  if (request == kDc1 && asked) {
    return CasFrame(reading(), style_, faults.NextIsWrong());
  }
  return "";
}

}  // namespace corvane::tools::scale_sim
