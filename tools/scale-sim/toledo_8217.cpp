/*
 * Turns the bytes a reader sends into one-letter requests and answers each with a frame from STX
 * to CR. Take() keeps nothing between calls, so it makes no difference how the bytes are grouped.
 * Reply() goes to the base class with the style and the refusal flag, and chooses between weight,
 * status and bad command.
 */
#include "tools/scale-sim/toledo_8217.h"

#include <utility>

#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr char kCr = '\r';

std::string Reply(std::string_view request, const Display& display,
                  const FrameStyle& style, bool refuse) {
  constexpr char kBadCommand = 0x40;
  if (refuse || request != "W") {
    return std::string{kStx, '?', kBadCommand, kCr};
  }
  const bool negative = display.weight.units < 0;
  if (display.settled && display.range == Range::kInRange && !negative) {
    return kStx + PadLeft(Digits(display.weight, '.'), style.WidthOr(7), '0') +
           kCr;
  }
  // Conditions are OR-ed, so several can show at once: an unsettled net zero in range gives 0x01 |
  // 0x10 | 0x20 = 0x31. None sets 0x40, which keeps a status distinct from the bad-command reply.
  const char status = static_cast<char>(
      (display.settled ? 0 : 0x01) |
      (display.range == Range::kOverload ? 0x02 : 0) |
      (display.range == Range::kUnderRange || negative ? 0x04 : 0) |
      (display.weight.units == 0 ? 0x10 : 0) | (display.net ? 0x20 : 0));
  return std::string{kStx, '?', status, kCr};
}

class Toledo8217Scale final : public StyledReplyScale {
 public:
  Toledo8217Scale(FrameStyle style, bool refuse)
      : StyledReplyScale(&Reply, std::move(style), refuse) {}

  std::vector<std::string> Take(std::string_view bytes,
                                std::uint64_t /*atMicros*/) override {
    std::vector<std::string> requests;
    for (char byte : bytes) {
      // "W\r\n" makes one request; unless skipped, its line end would add two bad commands.
      if (byte == 'W') {
        requests.emplace_back("W");
      } else if (byte != '\r' && byte != '\n') {
        requests.emplace_back("?");
      }
    }
    return requests;
  }
};

}  // namespace

std::optional<std::string> Toledo8217CannotShow(const Display& /*display*/,
                                                const FrameStyle& style) {
  if (UnitKind(style) != "kg") {
    return "\"Toledo 8217\" replies carry no unit: they are kilograms";
  }
  return std::nullopt;
}

std::unique_ptr<PolledScale> MakeToledo8217Scale(const Config& config) {
  return std::make_unique<Toledo8217Scale>(config.style, config.rules.refuse);
}

}  // namespace corvane::tools::scale_sim
