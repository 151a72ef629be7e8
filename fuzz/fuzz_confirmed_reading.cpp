// Random frames built from the grammars, and random corruptions of them:
// none becomes a confirmed wrong reading.
//
// From the input (fuzz/frame_renderers.h reads it as a series of choices,
// front to back): a dialect, one true frame of it (its renderer draws its
// value, sign, unit, status and variants), and the stream: for a scale
// that is only listened to, a head (a line end, nothing, or the tail of a
// good frame), 0 to 3 good frames, then the frame with one error in it (a
// bit flipped, a byte replaced, inserted or lost, anywhere in it; the byte
// put in and its place the input's, or the worst of all 256 at that place
// and, in a frame with a check, at any), then the good frame over and
// over; for a polled one the same as replies, one per request, sent by a
// scale that answers the handshakes of its protocol
// (fuzz/polled_scales.h: CAS's ACK, POS2's NAK, ACK and resends, Massa-K's
// refusal of the other command set); last, the pieces the line's reads
// take (what has arrived, or up to a few bytes, so that a reply may reach
// an exchange in two reads). A line hands the bytes over as fast as they
// are asked for, and polled exchanges ask again at once, so nothing waits.
//
// One error per frame, since that is what a frame can be asked to guard
// against: two edits can turn any frame into another valid one (two digits
// replaced, in a frame without a check), and Toledo's checksum, a sum,
// cannot see two digits swapped. Two errors in one frame do give wrong
// weights in the default dialect, Toledo with its checksum and Toledo 8217,
// and no rule of the weighing could tell them from the truth.
//
// The good frame must read as its truth, and the good stream weigh as the
// truth says: its weight, its negative reading or overload, or nothing
// where the truth gives none (zero, unsettled, busy, a refusal, the
// scale's error). With the corruption, the weighing confirms the truth or
// nothing: no other weight, and no negative reading or overload unless
// that is the truth.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/dialect.h"
#include "driver/readings/reading.h"
#include "driver/scale_line.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "fuzz/frame_renderers.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/polled_scales.h"

namespace {

using corvane::driver::Dialect;
using corvane::driver::Reading;
using corvane::driver::ScaleRange;
using corvane::driver::WeighingEvidence;
using corvane::fuzz::Check;
using corvane::fuzz::Choices;
using corvane::fuzz::Truth;

// Edits in the corrupted frame, at most (see above).
constexpr unsigned kMostEdits = 1;

// Reads after which the line fails: a weighing that is to end on its own
// ends long before (a few frames confirm a reading, ten zeros end it),
// even one byte a read.
constexpr int kMostReads = 2000;

// The longest piece a read is limited to (see ReadSizes).
constexpr unsigned kLongestPiece = 31;

// The replies of `leadReplies`, then `frame` over and over.
class ListedReplies final : public corvane::fuzz::ReplySource {
 public:
  ListedReplies(std::vector<std::string> leadReplies, std::string frame)
      : replies_(leadReplies.begin(), leadReplies.end()),
        frame_(std::move(frame)) {}

  std::string NextReply() override {
    if (replies_.empty()) {
      return frame_;
    }
    std::string reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
  }

 private:
  std::deque<std::string> replies_;
  std::string frame_;
};

// How many bytes each read takes of what has arrived, in turn, over and
// over; 0 for all of it. A port hands bytes over in the pieces they came
// in, so a reply may reach the exchange in two reads or more.
using ReadSizes = std::vector<std::size_t>;

ReadSizes ReadSizesFrom(Choices& choices) {
  ReadSizes sizes;
  for (unsigned count = choices.Pick(5); count > 0; --count) {
    sizes.push_back(choices.Pick(kLongestPiece + 1));
  }
  if (sizes.empty()) {
    sizes.push_back(0);
  }
  return sizes;
}

// A line that hands over its bytes as fast as they are asked for, in the
// pieces `sizes` gives: first `lead`, then `frame` over and over; for a
// polled dialect what its scale answers to what is written. No read waits.
class StreamLine final : public corvane::driver::ScaleLine {
 public:
  StreamLine(std::string lead, std::string frame, const ReadSizes& sizes,
             corvane::fuzz::PolledScale* scale)
      : pending_(std::move(lead)),
        frame_(std::move(frame)),
        sizes_(sizes),
        scale_(scale) {}

  std::optional<std::size_t> Read(
      unsigned char* buffer, std::size_t size,
      const corvane::platform::Deadline& /*until*/) override {
    if (++reads_ > kMostReads) {
      return std::nullopt;
    }
    if (pending_.empty() && scale_ == nullptr) {
      pending_ = frame_;
    }
    const std::size_t piece = sizes_[nextSize_];
    nextSize_ = (nextSize_ + 1) % sizes_.size();
    const std::size_t taken =
        std::min({size, pending_.size(), piece == 0 ? size : piece});
    std::memcpy(buffer, pending_.data(), taken);
    pending_.erase(0, taken);
    return taken;
  }

  bool Write(std::string_view bytes) override {
    if (scale_ != nullptr) {
      pending_ += scale_->Answer(bytes);
    }
    return true;
  }

  bool RanOut() const { return reads_ > kMostReads; }

 private:
  std::string pending_;
  std::string frame_;
  const ReadSizes& sizes_;
  std::size_t nextSize_ = 0;
  corvane::fuzz::PolledScale* scale_;
  int reads_ = 0;
};

// What a weighing confirmed.
enum class Kind { kNothing, kWeight, kNegative, kOverload };

struct Confirmed {
  Kind kind = Kind::kNothing;
  double kilograms = 0.0;          // a weight
  std::optional<Reading> reading;  // a negative reading or overload
};

Confirmed ConfirmedBy(const WeighingEvidence& evidence) {
  Confirmed confirmed;
  if (evidence.weightKg) {
    confirmed.kind = Kind::kWeight;
    confirmed.kilograms = *evidence.weightKg;
  } else if (evidence.negative) {
    confirmed.kind = Kind::kNegative;
    confirmed.reading = evidence.negative;
  } else if (evidence.overload) {
    confirmed.kind = Kind::kOverload;
    confirmed.reading = evidence.overload;
  }
  return confirmed;
}

// What the weighing loop's rules (driver/weighing_loop.h) make of a stream
// of nothing but frames of `truth`, and whether such a weighing ends by
// itself (unsettled and busy readings are waited through for long).
struct Expected {
  Kind kind = Kind::kNothing;
  bool ends = true;
};

Expected ExpectedOf(const Truth& truth) {
  if (truth.refused || truth.scaleError) {
    return {Kind::kNothing, true};
  }
  if (truth.busy || !truth.settled ||
      (!truth.hasValue && truth.range == ScaleRange::kInRange)) {
    return {Kind::kNothing, false};
  }
  if (truth.range == ScaleRange::kOverload) {
    return {Kind::kOverload, true};
  }
  if (truth.range == ScaleRange::kUnderRange) {
    return {Kind::kNegative, true};
  }
  const double kilograms = corvane::fuzz::TruthKilograms(truth);
  if (kilograms == 0.0) {
    return {Kind::kNothing, true};  // ten zeros
  }
  return {kilograms < 0.0 ? Kind::kNegative : Kind::kWeight, true};
}

bool IsTheTruth(const Confirmed& confirmed, const Expected& expected,
                const Truth& truth) {
  using corvane::fuzz::SaysTheTruth;
  if (confirmed.kind != expected.kind) {
    return false;
  }
  switch (confirmed.kind) {
    case Kind::kNothing:
      return true;
    case Kind::kWeight:
      return corvane::fuzz::SameBits(confirmed.kilograms,
                                     corvane::fuzz::TruthKilograms(truth));
    case Kind::kNegative:
    case Kind::kOverload:
      return SaysTheTruth(*confirmed.reading, truth);
  }
  return false;
}

// What a fresh parser of the dialect reads in `frames`, after a line end
// where the scale is only listened to, told of the quiet after them when
// `quietAfter`.
std::vector<Reading> ReadingsIn(const Dialect& dialect,
                                const std::vector<std::string>& frames,
                                bool quietAfter) {
  std::string stream = dialect.Polled() ? "" : "\r\n";
  for (const std::string& frame : frames) {
    stream += frame;
  }
  const auto parser = dialect.makeParser();
  std::vector<Reading> readings;
  parser->Feed(reinterpret_cast<const unsigned char*>(stream.data()),
               stream.size(), readings);
  if (quietAfter) {
    parser->Quiet(readings);
  }
  return readings;
}

// The readings of `corrupted` and the good frames after it that are not
// the truth.
std::vector<Reading> WrongReadings(const Dialect& real, const std::string& good,
                                   const std::string& corrupted,
                                   const Truth& truth) {
  std::vector<Reading> wrong;
  for (const Reading& reading :
       ReadingsIn(real, {corrupted, good, good}, false)) {
    if (!corvane::fuzz::SaysTheTruth(reading, truth)) {
      wrong.push_back(reading);
    }
  }
  return wrong;
}

// How near a wrong weight a corrupted frame comes: 2 for a wrong settled
// reading with a right checksum (it counts alone), 1 for another wrong
// settled reading, 0 for none.
using HarmOf = std::function<int(const std::string& corrupted)>;

HarmOf HarmAmid(const Dialect& real, const std::string& good,
                const Truth& truth) {
  return [&real, &good, &truth](const std::string& corrupted) {
    int harm = 0;
    for (const Reading& reading : WrongReadings(real, good, corrupted, truth)) {
      if (reading.settled) {
        harm = std::max(harm, reading.checked ? 2 : 1);
      }
    }
    return harm;
  };
}

// Where a replaced or inserted byte goes, and which byte it is.
struct Placed {
  unsigned at = 0;
  unsigned char byte = 0;
};

// The input's place (of `places`) and byte, or when it asks for the worst,
// the first that does the most harm: of all 256 bytes at the input's
// place, then, in a frame that carries a check, at every place. A byte put
// at one place turns a frame into another whose check is right for at most
// one of its 256 values (POS2's LRC), and for one value at some place in
// hundreds of frames (Massa-K's CRC over a body that an inserted byte
// shifted); trying them all, the fuzzer meets such frames.
template <typename Edit>
Placed WorstPlaced(Choices& choices, unsigned places, bool checkedFrame,
                   const HarmOf& harm, Edit edit) {
  Placed chosen;
  chosen.at = choices.Pick(places);
  const bool worst = choices.Flag();
  chosen.byte = choices.Byte();
  if (!worst) {
    return chosen;
  }
  int most = harm(edit(chosen));
  const auto tryEveryByteAt = [&](unsigned at) {
    for (unsigned byte = 0; byte < 256 && most < 2; ++byte) {
      const Placed placed{at, static_cast<unsigned char>(byte)};
      const int done = harm(edit(placed));
      if (done > most) {
        most = done;
        chosen = placed;
      }
    }
  };
  const unsigned inputsPlace = chosen.at;
  tryEveryByteAt(inputsPlace);
  for (unsigned at = 0; checkedFrame && at < places && most < 2; ++at) {
    if (at != inputsPlace) {
      tryEveryByteAt(at);
    }
  }
  return chosen;
}

// `frame` with kMostEdits edits at most: bits flipped, bytes replaced,
// inserted or lost, where the input says (see WorstPlaced).
std::string Corrupted(std::string frame, bool checkedFrame, Choices& choices,
                      const HarmOf& harm) {
  const auto replaced = [&frame](Placed placed) {
    std::string edited = frame;
    edited[placed.at] = static_cast<char>(placed.byte);
    return edited;
  };
  const auto inserted = [&frame](Placed placed) {
    std::string edited = frame;
    edited.insert(placed.at, 1, static_cast<char>(placed.byte));
    return edited;
  };
  const unsigned edits = 1 + choices.Pick(kMostEdits);
  for (unsigned i = 0; i < edits; ++i) {
    const auto size = static_cast<unsigned>(frame.size());
    switch (choices.Pick(4)) {
      case 0:
        if (size > 0) {
          const unsigned at = choices.Pick(size);
          frame[at] = static_cast<char>(static_cast<unsigned char>(frame[at]) ^
                                        (1U << choices.Pick(8)));
        }
        break;
      case 1:
        if (size > 0) {
          frame = replaced(
              WorstPlaced(choices, size, checkedFrame, harm, replaced));
        }
        break;
      case 2:
        frame = inserted(
            WorstPlaced(choices, size + 1, checkedFrame, harm, inserted));
        break;
      default:
        if (size > 0) {
          frame.erase(choices.Pick(size), 1);
        }
        break;
    }
  }
  return frame;
}

// Signposts for the fuzzer. The corrupted stream's weighing runs the same
// code as the good one's, so coverage alone cannot tell an input whose
// corrupted frame came close to a wrong confirmed reading from one that
// did not; libFuzzer counts each counter of this section that an input
// sets as a feature of its own: per dialect, how many wrong readings the
// corrupted frame gave, whether two of them agreed, whether one carried a
// right checksum, and what the weighing confirmed.
constexpr std::size_t kSignposts = 12;
constexpr std::size_t kMostDialects = 16;
__attribute__((used, section("__libfuzzer_extra_counters")))
std::uint8_t g_signposts[kMostDialects * kSignposts];

void Signpost(std::size_t dialect, std::size_t signpost) {
  if (dialect < kMostDialects) {
    g_signposts[dialect * kSignposts + signpost] = 1;
  }
}

// What the corrupted frame's wrong readings were.
void SignpostWrongReadings(std::size_t dialect,
                           const std::vector<Reading>& wrong) {
  Signpost(dialect, wrong.size() < 3 ? wrong.size() : 3);
  for (std::size_t i = 0; i < wrong.size(); ++i) {
    if (wrong[i].checked) {
      Signpost(dialect, 4);
    }
    for (std::size_t j = i + 1; j < wrong.size(); ++j) {
      if (corvane::driver::SameReading(wrong[i], wrong[j])) {
        Signpost(dialect, 5);
      }
    }
  }
}

// Bytes on one line, \r \n and \xHH for what is not printable.
std::string Shown(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '"' || byte == '\\') {
      shown += '\\';
      shown += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  return shown + "\"";
}

std::string Kilograms(double kilograms) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g kg", kilograms);
  return text;
}

std::string Described(const Confirmed& confirmed) {
  switch (confirmed.kind) {
    case Kind::kNothing:
      return "nothing";
    case Kind::kWeight:
      return "a weight of " + Kilograms(confirmed.kilograms);
    case Kind::kNegative:
      return "a negative reading " + Shown(confirmed.reading->text);
    case Kind::kOverload:
      return "an overload " + Shown(confirmed.reading->text);
  }
  return "?";
}

std::string Described(const Truth& truth) {
  std::string text = truth.hasValue
                         ? Kilograms(corvane::fuzz::TruthKilograms(truth))
                         : std::string("no value");
  text += truth.settled ? ", settled" : ", unsettled";
  text += truth.range == ScaleRange::kOverload     ? ", overload"
          : truth.range == ScaleRange::kUnderRange ? ", under range"
                                                   : "";
  text += truth.net ? ", net" : ", gross";
  text += truth.busy ? ", busy" : "";
  text += truth.refused ? ", refused" : "";
  text += truth.scaleError ? ", the scale's error" : "";
  return text;
}

// Says what was weighed, for the one who reproduces a failure.
void Report(const Dialect& dialect, const std::string& good, const Truth& truth,
            const ReadSizes& sizes, const std::string& lead,
            const std::vector<std::string>& replies,
            const Confirmed& confirmed) {
  std::fprintf(stderr, "dialect %s, good frame %s: %s\n",
               std::string(dialect.name).c_str(), Shown(good).c_str(),
               Described(truth).c_str());
  if (dialect.Polled()) {
    for (const std::string& reply : replies) {
      std::fprintf(stderr, "  reply %s\n", Shown(reply).c_str());
    }
    std::fprintf(stderr,
                 "  then the good reply to every request, the scale "
                 "answering its protocol's handshakes\n");
  } else {
    std::fprintf(stderr, "  stream %s, then the good frame over and over\n",
                 Shown(lead).c_str());
  }
  std::string shownSizes;
  for (const std::size_t piece : sizes) {
    shownSizes += piece == 0 ? " all" : " " + std::to_string(piece);
  }
  std::fprintf(stderr, "  each read taking in turn, bytes at most:%s\n",
               shownSizes.c_str());
  std::fprintf(stderr, "  confirmed %s\n", Described(confirmed).c_str());
}

struct Weighed {
  Confirmed confirmed;
  bool ranOut = false;  // the line's reads ran out before the weighing ended
};

Weighed Weigh(const Dialect& dialect, const corvane::fuzz::Rendered& good,
              const ReadSizes& sizes, std::string lead,
              std::vector<std::string> leadReplies) {
  ListedReplies replies(std::move(leadReplies), good.frame);
  Choices keepsToTheProtocol(nullptr, 0);
  corvane::fuzz::ScaleSetting setting;
  setting.newerCommandSet = good.newerCommandSet;
  const std::unique_ptr<corvane::fuzz::PolledScale> scale =
      dialect.Polled() ? corvane::fuzz::MakePolledScale(
                             dialect.name, setting, replies, keepsToTheProtocol)
                       : nullptr;
  Check(!dialect.Polled() || scale != nullptr,
        "a polled dialect without a scale");
  StreamLine line(std::move(lead), good.frame, sizes, scale.get());
  corvane::driver::ReadPlan plan;
  plan.settleMs = 60000;  // a display still settling is waited through
  // No read waits, so nothing is waited for: a read that brings nothing
  // is a quiet line.
  plan.exchange.times.waitMs = 0;
  plan.exchange.times.pauseMs = 0;
  plan.exchange.times.quietAfterCheckedMs = 0;
  WeighingEvidence evidence;
  corvane::driver::ReadScale(line, dialect, plan, evidence);
  return {ConfirmedBy(evidence), line.RanOut()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Choices choices(data, size);
  const auto& dialects = corvane::driver::Dialects();
  const std::size_t dialect =
      choices.Pick(static_cast<unsigned>(dialects.size()));
  const Dialect& real = dialects[dialect];
  const corvane::fuzz::FrameRenderer render =
      corvane::fuzz::RendererFor(real.name);
  Check(render != nullptr, "a dialect without a frame renderer");
  const corvane::fuzz::Rendered rendered = render(choices);
  Check(!rendered.frame.empty(), "the renderer wrote no frame");
  const std::string& good = rendered.frame;
  const Truth& truth = rendered.truth;
  const bool polled = real.Polled();

  // The good frame reads as its truth (an answer of the link is no frame
  // the parser reads).
  const std::vector<Reading> goodReadings =
      rendered.linkAnswer ? std::vector<Reading>()
                          : ReadingsIn(real, {good, good, good}, true);
  if (!rendered.linkAnswer) {
    if (goodReadings.empty()) {
      std::fprintf(stderr, "dialect %s, good frame %s: %s; read as nothing\n",
                   std::string(real.name).c_str(), Shown(good).c_str(),
                   Described(truth).c_str());
    }
    Check(!goodReadings.empty(), "the good frame reads as nothing");
    for (const Reading& reading : goodReadings) {
      if (!SaysTheTruth(reading, truth)) {
        std::fprintf(stderr, "dialect %s, good frame %s: %s; read as %s\n",
                     std::string(real.name).c_str(), Shown(good).c_str(),
                     Described(truth).c_str(),
                     reading.hasValue
                         ? Kilograms(corvane::driver::InKilograms(reading.value,
                                                                  reading.unit))
                               .c_str()
                         : "no value");
      }
      Check(SaysTheTruth(reading, truth),
            "the good frame reads as other than its truth");
    }
  }

  // One frame corrupted among good ones, and the pieces the reads take.
  std::string head;
  if (!polled) {
    switch (choices.Pick(3)) {
      case 0:
        head = "\r\n";
        break;
      case 1:
        break;
      default:
        head = good.substr(choices.Pick(static_cast<unsigned>(good.size())));
        break;
    }
  }
  const unsigned goodBefore = choices.Pick(4);
  const std::string corrupted =
      Corrupted(good,
                std::any_of(goodReadings.begin(), goodReadings.end(),
                            [](const Reading& r) { return r.checked; }),
                choices, HarmAmid(real, good, truth));
  std::vector<std::string> replies;
  std::string lead = head;
  for (unsigned i = 0; i < goodBefore; ++i) {
    (polled ? replies.emplace_back() : lead) += good;
  }
  (polled ? replies.emplace_back() : lead) += corrupted;
  const ReadSizes sizes = ReadSizesFrom(choices);

  // The good stream weighs as the truth says.
  const Expected expected = ExpectedOf(truth);
  {
    const std::string goodLead = polled ? "" : "\r\n";
    const Weighed weighed = Weigh(real, rendered, sizes, goodLead, {});
    if (!IsTheTruth(weighed.confirmed, expected, truth)) {
      Report(real, good, truth, sizes, goodLead, {}, weighed.confirmed);
    }
    Check(IsTheTruth(weighed.confirmed, expected, truth),
          "the good stream weighs other than its truth");
    Check(!expected.ends || !weighed.ranOut,
          "the good stream's weighing does not end");
  }

  SignpostWrongReadings(dialect, WrongReadings(real, good, corrupted, truth));
  const Weighed weighed = Weigh(real, rendered, sizes, lead, replies);
  Signpost(dialect, 6 + static_cast<std::size_t>(weighed.confirmed.kind));
  if (weighed.confirmed.kind != Kind::kNothing) {
    Signpost(dialect, IsTheTruth(weighed.confirmed, expected, truth) ? 10 : 11);
  }
  const bool trueOrNothing = weighed.confirmed.kind == Kind::kNothing ||
                             IsTheTruth(weighed.confirmed, expected, truth);
  if (!trueOrNothing) {
    Report(real, good, truth, sizes, lead, replies, weighed.confirmed);
  }
  Check(trueOrNothing, "a corrupted frame became a confirmed wrong reading");
  return 0;
}
