/*
 * Answers a balance's command lines. SicsScale gathers received bytes into whole lines across
 * calls, and Reply turns one line and the current display into the answer.
 */
#include "tools/scale-sim/sics.h"

#include <utility>

#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {
namespace {

// Bytes beyond this are dropped until the LF, so an overlong line arrives cut and gets "ES".
constexpr std::size_t kLongestLine = 256;

std::string Reply(std::string_view request, const Display& display,
                  const FrameStyle& style, bool refuse) {
  if (refuse || request != "SI") {
    return "ES\r\n";
  }
  // Busy goes before the range, and the range before the weight: only the first that applies is
  // answered.
  if (display.busy) {
    return "S I\r\n";
  }
  if (display.range == Range::kOverload) {
    return "S +\r\n";
  }
  if (display.range == Range::kUnderRange) {
    return "S -\r\n";
  }
  std::string value = Digits(display.weight, '.');
  // Digits leaves the sign out; put in before padding, it counts toward the width: "-1.5" gets six
  // spaces to fill 10.
  if (display.weight.units < 0) {
    value.insert(0, 1, '-');
  }
  return std::string("S ") + (display.settled ? "S " : "D ") +
         PadLeft(value, style.WidthOr(10), ' ') + " " + style.unit + "\r\n";
}

class SicsScale final : public StyledReplyScale {
 public:
  SicsScale(FrameStyle style, bool refuse)
      : StyledReplyScale(&Reply, std::move(style), refuse) {}

  std::vector<std::string> Take(std::string_view bytes,
                                std::uint64_t /*atMicros*/) override {
    std::vector<std::string> requests;
    for (char byte : bytes) {
      if (byte == '\n') {
        if (!pending_.empty() && pending_.back() == '\r') {
          pending_.pop_back();
        }
        // An empty line gets no answer.
        if (!pending_.empty()) {
          requests.push_back(pending_);
        }
        pending_.clear();
      } else if (pending_.size() < kLongestLine) {
        pending_ += byte;
      }
    }
    return requests;
  }

 private:
  std::string pending_;  // a line not yet whole
};

}  // namespace

std::unique_ptr<PolledScale> MakeSicsScale(const Config& config) {
  return std::make_unique<SicsScale>(config.style, config.rules.refuse);
}

}  // namespace corvane::tools::scale_sim
