// The weighing loop (ReadScale) over a scripted line, in any dialect; a
// polled dialect's exchange talks to a scale on that line that answers as
// its protocol has it (fuzz/polled_scales.h), handshakes included.
//
// Input, front to back:
//   byte 0   the dialect (index into the table, modulo its size)
//   byte 1   bits 0-1: the read wait, 0, 1, 4 or 100 ms;
//            bits 2-3: the settle time, 0 to 3 ms; bits 4-6: the reply
//            times of a polled dialect (ReplyTimesOf); bit 7: writes fail
//   byte 2   the tare: below 0xC0 (byte - 96) / 4, else the 8 bytes of a
//            double follow
//   byte 3   how many of the input's last bytes are the polled scale's, in
//            twos: its setting, its whims and the replies it draws
//            (fuzz/frame_renderers.h), as choices; the rest is the script
//   then the script, one entry per read: a control byte, and for a piece
//   its bytes:
//     0x00-0xAF  a piece of that many bytes (0: a read that returns
//                nothing at once)
//     0xB0-0xCF  a read of up to (control - 0xAF) bytes of what the scale
//                has sent; when it has sent nothing, a short wait
//     0xD0-0xDF  a piece of 64 to 1024 bytes ((control - 0xCF) * 64),
//                which reads of 256 bytes take in turns
//     0xE0-0xEE  a read that waits until its deadline, kShortWaitMs at
//                most, and brings nothing
//     0xEF       a read that waits until its deadline and brings nothing;
//                for a polled dialect, whose exchange tells no quiet, a
//                short wait
//     0xF0-0xFF  a read that fails
// Once the script runs out, a read takes what the scale has sent and fails
// when there is nothing (after kMostAnswerReads such reads, always), as on
// a port that is gone. Only the script's own waits sleep, kMostWaitingMs in
// all, so that a run takes moments, or a quarter of a second where its long
// waits wait out the quiet after which a frame counts alone.
//
// The weighing must end; every byte the line delivered goes to the
// dialect's parser or exchange, in order; a fresh parser fed the same
// bytes (with the same quiets) reads the same, and a fresh exchange told
// the same at the same times answers the same (its logic is pure); the net
// weight is finite for a finite tare and never negative; and a weight, a
// negative reading or an overload it returns is a reading the parser or
// exchange gave, which counted: its checksum was right, a later reading
// confirmed it, or, on a line only listened to, it was the last, after the
// line had been quiet. When the scale kept to its protocol and the script
// brought no bytes of its own, it is also what one of the scale's replies
// said.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/dialect.h"
#include "driver/readings/reading.h"
#include "driver/scale_line.h"
#include "driver/weighing.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "fuzz/frame_renderers.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/polled_scales.h"
#include "fuzz/same_reading.h"

namespace {

using corvane::driver::Dialect;
using corvane::driver::DialectParser;
using corvane::driver::Exchange;
using corvane::driver::ExchangeOptions;
using corvane::driver::Reading;
using corvane::driver::ScaleRange;
using corvane::driver::dialects::ExchangeStep;
using corvane::driver::dialects::ReplyTimes;
using corvane::fuzz::Check;
using corvane::fuzz::Choices;
using corvane::fuzz::Truth;
using corvane::platform::Deadline;

// The reply times of a polled dialect: its own (choice 0), or none or a
// few milliseconds of each.
ReplyTimes ReplyTimesOf(unsigned choice) {
  ReplyTimes times;
  if (choice == 0) {
    return times;
  }
  constexpr std::uint32_t kWaitMs[] = {0, 1, 0, 2};
  constexpr std::uint32_t kPauseMs[] = {0, 0, 1, 2};
  constexpr std::uint32_t kQuietAfterCheckedMs[] = {0, 1, 0, 2};
  times.waitMs = kWaitMs[choice - 1];
  times.pauseMs = kPauseMs[choice - 1];
  times.quietAfterCheckedMs = kQuietAfterCheckedMs[choice - 1];
  return times;
}
// The choices ReplyTimesOf takes.
constexpr unsigned kReplyTimesChoices = 5;

// How long the reads of one input may wait for their deadlines in all:
// the quiet before a frame (kShortestQuiet) and the quiet after it that
// lets it count alone (kShortestAloneQuiet), and a little more. A wait past
// it fails instead, so that no input sleeps long.
constexpr std::chrono::milliseconds kMostWaitingMs{400};
// The most a short wait waits: a read that returns before its deadline
// counts as failed, as on a device that does not wait.
constexpr std::chrono::milliseconds kShortWaitMs{6};
// Reads past the script that take what the scale sent: a conversation
// that is to end by itself ends long before (a few replies decide it, ten
// zeros end it).
constexpr int kMostAnswerReads = 1000;
// Failing reads past the script after which the weighing has failed to
// end: ten in a row end it.
constexpr int kReadsPastScript = kMostAnswerReads + 100;
// The longest outlasts the quiet after which the line is between frames
// (kShortestQuiet): ten empty reads end a weighing.
constexpr std::uint32_t kReadWaitsMs[] = {0, 1, 4, 100};

// What the weighing's parser or exchange was fed and gave, in order.
struct Log {
  std::string fed;
  std::vector<std::size_t> quietAt;  // fed.size() at each quiet
  struct Found {
    Reading reading;
    int quietsBefore;
  };
  std::vector<Found> found;

  void Note(const std::vector<Reading>& readings, std::size_t from) {
    for (std::size_t i = from; i < readings.size(); ++i) {
      found.push_back({readings[i], static_cast<int>(quietAt.size())});
    }
  }
};

class RecordingParser final : public DialectParser {
 public:
  RecordingParser(std::unique_ptr<DialectParser> real, Log& log)
      : real_(std::move(real)), log_(log) {}

  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    log_.fed.append(reinterpret_cast<const char*>(bytes), count);
    const std::size_t before = readings.size();
    real_->Feed(bytes, count, readings);
    log_.Note(readings, before);
  }

  void Quiet(std::vector<Reading>& readings) override {
    log_.quietAt.push_back(log_.fed.size());
    const std::size_t before = readings.size();
    real_->Quiet(readings);
    log_.Note(readings, before);
  }

  std::size_t GarbledFrames() const noexcept override {
    return real_->GarbledFrames();
  }

 private:
  std::unique_ptr<DialectParser> real_;
  Log& log_;
};

// One thing an exchange was told, and what it answered.
struct ExchangeCall {
  enum class Kind { kStart, kArrived, kTick } kind;
  std::uint64_t nowMs;
  std::string bytes;  // kArrived
  ExchangeStep step;
  std::vector<Reading> readings;  // the readings it appended
};

class RecordingExchange final : public Exchange {
 public:
  RecordingExchange(std::unique_ptr<Exchange> real, Log& log,
                    std::vector<ExchangeCall>& calls)
      : real_(std::move(real)), log_(log), calls_(calls) {}

  ExchangeStep Start(std::uint64_t nowMs) override {
    ExchangeStep step = real_->Start(nowMs);
    calls_.push_back({ExchangeCall::Kind::kStart, nowMs, {}, step, {}});
    return step;
  }

  ExchangeStep Arrived(const unsigned char* bytes, std::size_t count,
                       std::uint64_t nowMs,
                       std::vector<Reading>& readings) override {
    const std::string arrived(reinterpret_cast<const char*>(bytes), count);
    log_.fed += arrived;
    const std::size_t before = readings.size();
    ExchangeStep step = real_->Arrived(bytes, count, nowMs, readings);
    log_.Note(readings, before);
    calls_.push_back(
        {ExchangeCall::Kind::kArrived, nowMs, arrived, step,
         std::vector<Reading>(
             readings.begin() + static_cast<std::ptrdiff_t>(before),
             readings.end())});
    return step;
  }

  ExchangeStep Tick(std::uint64_t nowMs,
                    std::vector<Reading>& readings) override {
    const std::size_t before = readings.size();
    ExchangeStep step = real_->Tick(nowMs, readings);
    log_.Note(readings, before);
    calls_.push_back(
        {ExchangeCall::Kind::kTick,
         nowMs,
         {},
         step,
         std::vector<Reading>(
             readings.begin() + static_cast<std::ptrdiff_t>(before),
             readings.end())});
    return step;
  }

  std::size_t GarbledFrames() const noexcept override {
    return real_->GarbledFrames();
  }
  int UnansweredRequests() const noexcept override {
    return real_->UnansweredRequests();
  }

 private:
  std::unique_ptr<Exchange> real_;
  Log& log_;
  std::vector<ExchangeCall>& calls_;
};

// The dialect row the weighing runs in: the table's, with a parser or an
// exchange that keeps a log.
struct Session {
  const Dialect* real = nullptr;
  Log log;
  std::vector<ExchangeCall> calls;
  int parsersMade = 0;
  int exchangesMade = 0;
};
Session* g_session = nullptr;

std::unique_ptr<DialectParser> MakeRecordingParser() {
  ++g_session->parsersMade;
  return std::make_unique<RecordingParser>(g_session->real->makeParser(),
                                           g_session->log);
}

std::unique_ptr<Exchange> MakeRecordingExchange(
    const ExchangeOptions& options) {
  ++g_session->exchangesMade;
  return std::make_unique<RecordingExchange>(
      g_session->real->makeExchange(options), g_session->log, g_session->calls);
}

// The replies a scale draws from the input, and what each said.
class DrawnReplies final : public corvane::fuzz::ReplySource {
 public:
  DrawnReplies(corvane::fuzz::FrameRenderer render, Choices& choices)
      : render_(render), choices_(choices) {}

  std::string NextReply() override {
    corvane::fuzz::Rendered rendered = render_(choices_);
    truths_.push_back(rendered.truth);
    return std::move(rendered.frame);
  }

  const std::vector<Truth>& truths() const { return truths_; }

 private:
  corvane::fuzz::FrameRenderer render_;
  Choices& choices_;
  std::vector<Truth> truths_;
};

struct ScriptedRead {
  enum class Kind {
    kPiece,
    kAnswer,
    kShortWait,
    kLongWait,
    kFail
  } kind = Kind::kPiece;
  std::string bytes;     // kPiece
  std::size_t most = 0;  // kAnswer
};

class ScriptedLine final : public corvane::driver::ScaleLine {
 public:
  ScriptedLine(std::vector<ScriptedRead> script, bool writesFail,
               corvane::fuzz::PolledScale* scale)
      : script_(std::move(script)), writesFail_(writesFail), scale_(scale) {}

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) override {
    ++reads_;
    Check(size > 0, "a read of no bytes");
    if (next_ >= script_.size()) {
      if (!sent_.empty() && ++answerReads_ <= kMostAnswerReads) {
        return Delivered(buffer, sent_, std::min(size, sent_.size()));
      }
      Check(++readsPastScript_ <= kReadsPastScript,
            "the weighing does not end on a line whose reads fail");
      return std::nullopt;
    }
    ScriptedRead& read = script_[next_];
    switch (read.kind) {
      case ScriptedRead::Kind::kFail:
        ++next_;
        return std::nullopt;
      case ScriptedRead::Kind::kAnswer:
        if (!sent_.empty()) {
          ++next_;
          return Delivered(buffer, sent_,
                           std::min({size, read.most, sent_.size()}));
        }
        [[fallthrough]];
      case ScriptedRead::Kind::kShortWait:
      case ScriptedRead::Kind::kLongWait:
        ++next_;
        if (!WaitFor(until, read.kind == ScriptedRead::Kind::kLongWait &&
                                    scale_ == nullptr
                                ? kMostWaitingMs
                                : kShortWaitMs)) {
          return std::nullopt;
        }
        return 0;
      case ScriptedRead::Kind::kPiece:
        break;
    }
    const std::size_t taken = std::min(size, read.bytes.size() - taken_);
    std::copy_n(read.bytes.data() + taken_, taken, buffer);
    delivered_.append(read.bytes, taken_, taken);
    scriptBytes_ += taken;
    taken_ += taken;
    if (taken_ == read.bytes.size()) {
      ++next_;
      taken_ = 0;
    }
    return taken;
  }

  bool Write(std::string_view bytes) override {
    Check(!bytes.empty(), "an empty write");
    if (writesFail_) {
      return false;
    }
    if (scale_ != nullptr) {
      sent_ += scale_->Answer(bytes);
    }
    return true;
  }

  int reads() const { return reads_; }
  const std::string& delivered() const { return delivered_; }
  // Bytes the script delivered, beside the scale's.
  std::size_t scriptBytes() const { return scriptBytes_; }

 private:
  // Until the deadline has passed, `most` at most and within what is left
  // of the waiting time; false when none is left.
  bool WaitFor(const Deadline& until, std::chrono::milliseconds most) {
    const auto began = std::chrono::steady_clock::now();
    if (waited_ >= kMostWaitingMs) {
      return false;
    }
    most = std::min(most, kMostWaitingMs - waited_);
    while (!until.Passed() && std::chrono::steady_clock::now() - began < most) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    waited_ += std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    return true;
  }

  std::size_t Delivered(unsigned char* buffer, std::string& from,
                        std::size_t count) {
    std::copy_n(from.begin(), count, buffer);
    delivered_.append(from, 0, count);
    from.erase(0, count);
    return count;
  }

  std::vector<ScriptedRead> script_;
  bool writesFail_;
  corvane::fuzz::PolledScale* scale_;
  std::string sent_;  // what the scale sent that no read has taken yet
  std::size_t next_ = 0;
  std::size_t taken_ = 0;  // of the current piece
  int reads_ = 0;
  int answerReads_ = 0;
  int readsPastScript_ = 0;
  std::chrono::milliseconds waited_{0};
  std::string delivered_;
  std::size_t scriptBytes_ = 0;
};

// The input read front to back, as the comment at the top lays it out.
class InputBytes {
 public:
  InputBytes(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }

  std::uint8_t Byte() {
    if (size_ == 0) {
      return 0;
    }
    --size_;
    return *data_++;
  }

  std::string Bytes(std::size_t count) {
    const std::size_t taken = count < size_ ? count : size_;
    std::string bytes(reinterpret_cast<const char*>(data_), taken);
    data_ += taken;
    size_ -= taken;
    return bytes;
  }

  // The last `count` bytes (or all there are), as choices, taken off.
  Choices Tail(std::size_t count) {
    const std::size_t taken = count < size_ ? count : size_;
    size_ -= taken;
    return {data_ + size_, taken};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

double TareFrom(InputBytes& input) {
  const std::uint8_t selector = input.Byte();
  if (selector < 0xC0) {
    // Steps of a quarter between -24 and +23.75.
    return (static_cast<double>(selector) - 96.0) / 4.0;
  }
  unsigned char bits[sizeof(double)] = {};
  for (unsigned char& byte : bits) {
    byte = input.Byte();
  }
  double tare = 0.0;
  std::memcpy(&tare, bits, sizeof tare);
  return tare;
}

std::vector<ScriptedRead> ScriptFrom(InputBytes& input) {
  std::vector<ScriptedRead> script;
  while (!input.empty()) {
    const std::uint8_t control = input.Byte();
    ScriptedRead read;
    if (control >= 0xF0) {
      read.kind = ScriptedRead::Kind::kFail;
    } else if (control == 0xEF) {
      read.kind = ScriptedRead::Kind::kLongWait;
    } else if (control >= 0xE0) {
      read.kind = ScriptedRead::Kind::kShortWait;
    } else if (control >= 0xD0) {
      read.bytes = input.Bytes(static_cast<std::size_t>(control - 0xCF) * 64);
    } else if (control >= 0xB0) {
      read.kind = ScriptedRead::Kind::kAnswer;
      read.most = control - 0xAFU;
    } else {
      read.bytes = input.Bytes(control);
    }
    script.push_back(std::move(read));
  }
  return script;
}

// A fresh parser of the dialect fed the same bytes, in one piece between
// the quiets the weighing's parser was told of.
std::vector<Reading> Replayed(const Dialect& dialect, const Log& log) {
  const std::unique_ptr<DialectParser> parser = dialect.makeParser();
  std::vector<Reading> readings;
  const auto* bytes = reinterpret_cast<const unsigned char*>(log.fed.data());
  std::size_t from = 0;
  for (const std::size_t quiet : log.quietAt) {
    parser->Feed(bytes + from, quiet - from, readings);
    parser->Quiet(readings);
    from = quiet;
  }
  parser->Feed(bytes + from, log.fed.size() - from, readings);
  return readings;
}

bool SameStep(const ExchangeStep& a, const ExchangeStep& b) {
  return a.write == b.write && a.wakeAtMs == b.wakeAtMs && a.gaveUp == b.gaveUp;
}

// A fresh exchange told what the weighing's was, at the same times.
void CheckReplayed(const Dialect& dialect, const ExchangeOptions& options,
                   const std::vector<ExchangeCall>& calls) {
  const std::unique_ptr<Exchange> exchange = dialect.makeExchange(options);
  for (const ExchangeCall& call : calls) {
    std::vector<Reading> readings;
    ExchangeStep step;
    switch (call.kind) {
      case ExchangeCall::Kind::kStart:
        step = exchange->Start(call.nowMs);
        break;
      case ExchangeCall::Kind::kArrived:
        step = exchange->Arrived(
            reinterpret_cast<const unsigned char*>(call.bytes.data()),
            call.bytes.size(), call.nowMs, readings);
        break;
      case ExchangeCall::Kind::kTick:
        step = exchange->Tick(call.nowMs, readings);
        break;
    }
    Check(SameStep(step, call.step) &&
              corvane::fuzz::SameInEveryField(readings, call.readings),
          "a fresh exchange told the same answered otherwise");
  }
}

// Whether the reading at `index` of those given could count: its checksum
// was right, a later one confirmed it, or on a line only listened to it
// was the last one, after a quiet.
bool CouldCount(const std::vector<Log::Found>& found, std::size_t index,
                bool polled) {
  const Log::Found& candidate = found[index];
  if (candidate.reading.checked) {
    return true;
  }
  for (std::size_t later = index + 1; later < found.size(); ++later) {
    if (corvane::driver::Confirms(candidate.reading, found[later].reading)) {
      return true;
    }
  }
  return !polled && index + 1 == found.size() && candidate.quietsBefore > 0;
}

// Whether a reading that `matches` was given and could count.
template <typename Matches>
bool ReadAndCounted(const std::vector<Log::Found>& found, bool polled,
                    Matches matches) {
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (matches(found[i].reading) && CouldCount(found, i, polled)) {
      return true;
    }
  }
  return false;
}

double Kilograms(const Reading& reading) {
  return corvane::driver::InKilograms(reading.value, reading.unit);
}

void CheckCounted(const corvane::driver::WeighingEvidence& evidence,
                  const std::vector<Log::Found>& found, bool polled) {
  const int outcomes = (evidence.weightKg ? 1 : 0) +
                       (evidence.negative ? 1 : 0) +
                       (evidence.overload ? 1 : 0);
  Check(outcomes <= 1, "a weighing decided more than one way");
  if (evidence.weightKg) {
    const double weight = *evidence.weightKg;
    Check(std::isfinite(weight) && weight > 0.0,
          "the weight is not finite and positive");
    Check(ReadAndCounted(found, polled,
                         [weight](const Reading& r) {
                           return r.hasValue && r.settled && !r.busy &&
                                  r.range == ScaleRange::kInRange &&
                                  corvane::fuzz::SameBits(Kilograms(r), weight);
                         }),
          "the weight is no reading given, or none that counted");
  }
  if (evidence.negative) {
    const Reading negative = *evidence.negative;
    Check(negative.range == ScaleRange::kUnderRange ||
              (negative.hasValue && Kilograms(negative) < 0.0),
          "a negative reading that is not negative");
    Check(ReadAndCounted(found, polled,
                         [&negative](const Reading& r) {
                           return corvane::driver::SameReading(r, negative);
                         }),
          "the negative reading is none given that counted");
  }
  if (evidence.overload) {
    const Reading overload = *evidence.overload;
    Check(overload.range == ScaleRange::kOverload,
          "an overload that is not one");
    Check(ReadAndCounted(found, polled,
                         [&overload](const Reading& r) {
                           return corvane::driver::SameReading(r, overload);
                         }),
          "the overload is none given that counted");
  }
}

// What a weighing gave is what one of the scale's replies said.
void CheckSaidByTheScale(const corvane::driver::WeighingEvidence& evidence,
                         const std::vector<Truth>& truths) {
  const auto said = [&truths](auto matches) {
    return std::any_of(truths.begin(), truths.end(), matches);
  };
  if (evidence.weightKg) {
    const double weight = *evidence.weightKg;
    Check(said([weight](const Truth& t) {
            return corvane::fuzz::IsSettledWeight(t) &&
                   corvane::fuzz::SameBits(corvane::fuzz::TruthKilograms(t),
                                           weight);
          }),
          "a weight that none of the scale's replies said");
  }
  for (const std::optional<Reading>* other :
       {&evidence.negative, &evidence.overload}) {
    if (*other) {
      const Reading& reading = **other;
      Check(said([&reading](const Truth& t) {
              return corvane::fuzz::SaysTheTruth(reading, t);
            }),
            "a negative reading or overload none of the scale's replies said");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  InputBytes input(data, size);
  const auto& dialects = corvane::driver::Dialects();
  const Dialect& real = dialects[input.Byte() % dialects.size()];
  const std::uint8_t flags = input.Byte();
  const double tare = TareFrom(input);
  const std::size_t scaleBytes = std::size_t{2} * input.Byte();
  Choices scaleChoices = input.Tail(scaleBytes);
  const bool polled = real.Polled();

  corvane::fuzz::ScaleSetting setting;
  setting.newerCommandSet = scaleChoices.Flag();
  if (scaleChoices.Pick(8) == 0) {
    setting.password = "1234";
  }
  const corvane::fuzz::FrameRenderer render =
      corvane::fuzz::RendererFor(real.name);
  Check(render != nullptr, "a dialect without a frame renderer");
  DrawnReplies replies(render, scaleChoices);
  const std::unique_ptr<corvane::fuzz::PolledScale> scale =
      polled ? corvane::fuzz::MakePolledScale(real.name, setting, replies,
                                              scaleChoices)
             : nullptr;
  Check(!polled || scale != nullptr, "a polled dialect without a scale");

  Session session;
  session.real = &real;
  g_session = &session;
  Dialect row = real;
  row.makeParser = &MakeRecordingParser;
  row.makeExchange = polled ? &MakeRecordingExchange : nullptr;

  corvane::driver::ReadPlan plan;
  plan.readWaitMs = kReadWaitsMs[flags & 0x03U];
  plan.settleMs = (flags >> 2) & 0x03U;
  plan.exchange.times =
      ReplyTimesOf(((flags >> 4) & 0x07U) % kReplyTimesChoices);

  ScriptedLine line(ScriptFrom(input), (flags & 0x80U) != 0, scale.get());
  corvane::driver::WeighingEvidence evidence;
  corvane::driver::ReadScale(line, row, plan, evidence);
  g_session = nullptr;

  Check(session.parsersMade == (polled ? 0 : 1) &&
            session.exchangesMade == (polled ? 1 : 0),
        "a weighing made other than one parser or one exchange");
  Check(evidence.attempts == line.reads(),
        "the reads counted differ from the reads made");
  Check(session.log.fed == line.delivered(),
        "not every byte delivered was passed on, in order");
  if (polled) {
    CheckReplayed(real, plan.exchange, session.calls);
  } else {
    std::vector<Reading> found;
    for (const Log::Found& each : session.log.found) {
      found.push_back(each.reading);
    }
    Check(corvane::fuzz::SameInEveryField(Replayed(real, session.log), found),
          "the weighing's parser read otherwise than a fresh one");
  }

  const double net =
      evidence.negative
          ? 0.0
          : corvane::driver::NetWeight(evidence.weightKg.value_or(0.0), tare);
  if (std::isfinite(tare)) {
    Check(std::isfinite(net), "the net weight is not finite");
  }
  if (!std::isnan(tare)) {
    Check(net >= 0.0, "the net weight is negative");
  }

  CheckCounted(evidence, session.log.found, polled);
  if (polled && !scale->Strayed() && line.scriptBytes() == 0) {
    CheckSaidByTheScale(evidence, replies.truths());
  }
  return 0;
}
