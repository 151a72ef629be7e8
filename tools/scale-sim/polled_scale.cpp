#include "tools/scale-sim/polled_scale.h"

#include "tools/scale-sim/massa_k.h"

namespace corvane::tools::scale_sim {
namespace {

// A scale drops a frame whose next byte is this late: the sender has
// given up on it, and the next byte begins something new.
constexpr std::uint64_t kFrameGapMicros = 100000;
constexpr std::size_t kLongestLine = 256;

// A reply waiting from before the stream began: an earlier reading, of
// half the load, so that a reader that takes it for the answer is seen to.
std::string StaleReply(const Config& config) {
  if (!config.rules.pendingReply) {
    return "";
  }
  Display earlier = config.display;
  earlier.weight = Half(earlier.weight);
  earlier.range = Range::kInRange;
  return Pos2Weight(earlier, config.style);
}

}  // namespace

std::vector<std::string> RequestReader::Take(std::string_view bytes,
                                             std::uint64_t atMicros) {
  std::vector<std::string> requests;
  if (dialect_ == Dialect::kMassaK || dialect_ == Dialect::kShtrihPos2) {
    TakeFrames(bytes, atMicros, &requests);
    return requests;
  }
  for (char byte : bytes) {
    if (dialect_ == Dialect::kCas) {
      requests.emplace_back(1, byte);
    } else if (dialect_ == Dialect::kToledo8217) {
      if (byte == 'W') {
        requests.emplace_back("W");
      } else if (byte != '\r' && byte != '\n') {
        requests.emplace_back("?");
      }
    } else if (byte == '\n') {
      if (!pending_.empty() && pending_.back() == '\r') {
        pending_.pop_back();
      }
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

void RequestReader::TakeFrames(std::string_view bytes, std::uint64_t atMicros,
                               std::vector<std::string>* requests) {
  if (atMicros > lastByteMicros_ + kFrameGapMicros) {
    pending_.clear();
  }
  lastByteMicros_ = atMicros;
  pending_ += bytes;
  for (;;) {
    const RequestSpan span = dialect_ == Dialect::kMassaK
                                 ? FindMassaKRequest(pending_)
                                 : FindPos2Request(pending_);
    pending_.erase(0, span.start);
    if (span.length == 0) {
      return;
    }
    requests->push_back(pending_.substr(0, span.length));
    pending_.erase(0, span.length);
  }
}

PolledScale::PolledScale(const Config& config)
    : dialect_(config.dialect),
      style_(config.style),
      rules_(config.rules),
      faults_(config.rules.badChecksums),
      cas_(config.style, config.rules.refuse, config.phases.busyReplies),
      pos2_(config.style, config.rules, StaleReply(config)) {}

std::string PolledScale::Answer(std::string_view request,
                                const Reading& reading) {
  switch (dialect_) {
    case Dialect::kMassaK:
      return MassaKReply(request, reading, style_, rules_,
                         faults_.NextIsWrong());
    case Dialect::kCas:
      return cas_.Answer(request.front(), reading, faults_);
    case Dialect::kShtrihPos2:
      return pos2_.Answer(request, reading, faults_);
    default:
      return RenderReply(dialect_, request, reading(), style_, rules_.refuse);
  }
}

}  // namespace corvane::tools::scale_sim
