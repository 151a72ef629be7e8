// The weighing loop (ReadScale) over a scripted line, in any dialect.
//
// Input, front to back:
//   byte 0   the dialect (index into the table, modulo its size)
//   byte 1   bits 0-1: the read time-out, 0, 1, 2 or 4 ms;
//            bits 2-3: the settle time, 0 to 3 ms; bits 4-6: the reply
//            times of a polled dialect (kReplyTimes); bit 7: writes fail
//   byte 2   the tare: below 0xC0 (byte - 96) / 4, else the 8 bytes of a
//            double follow
//   then one entry per read: a control byte, and for a piece its bytes:
//     0x00-0xCF  a piece of that many bytes (0: a read that returns
//                nothing at once)
//     0xD0-0xDF  a piece of 64 to 1024 bytes ((control - 0xCF) * 64),
//                which reads of 256 bytes take in turns
//     0xE0-0xEF  a read that waits until its deadline and brings nothing
//     0xF0-0xFF  a read that fails
// Once the script runs out every read fails, as on a port that is gone.
// Deadlines are a few milliseconds, and only the script's own waits sleep
// (at most kMostWaits of them), so that a run takes moments.
//
// The weighing must end; every byte the line delivered goes to the
// dialect's parser, in order, which reads from them what a fresh parser
// fed the same bytes (with the same quiets) reads; the net weight is finite
// for a finite tare and never negative; and a weight, a negative reading or
// an overload it returns is a reading that parser read, which counted: its
// checksum was right, a later reading agreed with it, or it was the last,
// after the line had been quiet.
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
#include "driver/dialects/request_reply.h"
#include "driver/reading.h"
#include "driver/scale_line.h"
#include "driver/weighing.h"
#include "driver/weighing_loop.h"
#include "driver/weighing_outcome.h"
#include "fuzz/fuzz_check.h"

namespace {

using corvane::driver::Dialect;
using corvane::driver::DialectParser;
using corvane::driver::Exchange;
using corvane::driver::Reading;
using corvane::driver::ScaleRange;
using corvane::driver::WeightUnit;
using corvane::driver::dialects::ReplyTimes;
using corvane::fuzz::Check;
using corvane::platform::Deadline;

constexpr ReplyTimes kReplyTimes[] = {
    {}, {0, 0}, {1, 0}, {0, 1}, {2, 2},
};

// Reads that wait for their deadline, at most: past them such entries
// fail instead, so that no input sleeps for long.
constexpr int kMostWaits = 16;
// Failing reads past the script after which the weighing has failed to
// end: ten in a row end it.
constexpr int kReadsPastScript = 100;
constexpr std::uint32_t kReadTimeoutsMs[] = {0, 1, 2, 4};

// What the weighing's parser was fed and gave, in order.
struct ParserLog {
  std::string fed;
  std::vector<std::size_t> quietAt;  // fed.size() at each quiet
  struct Found {
    Reading reading;
    int quietsBefore;
  };
  std::vector<Found> found;
};

class RecordingParser final : public DialectParser {
 public:
  RecordingParser(std::unique_ptr<DialectParser> real, ParserLog& log)
      : real_(std::move(real)), log_(log) {}

  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    log_.fed.append(reinterpret_cast<const char*>(bytes), count);
    const std::size_t before = readings.size();
    real_->Feed(bytes, count, readings);
    Note(readings, before);
  }

  void Quiet(std::vector<Reading>& readings) override {
    log_.quietAt.push_back(log_.fed.size());
    const std::size_t before = readings.size();
    real_->Quiet(readings);
    Note(readings, before);
  }

  std::size_t GarbledFrames() const noexcept override {
    return real_->GarbledFrames();
  }

 private:
  void Note(const std::vector<Reading>& readings, std::size_t from) {
    for (std::size_t i = from; i < readings.size(); ++i) {
      log_.found.push_back(
          {readings[i], static_cast<int>(log_.quietAt.size())});
    }
  }

  std::unique_ptr<DialectParser> real_;
  ParserLog& log_;
};

// The dialect row the weighing runs in: the table's, with a parser that
// keeps a log, and for a polled dialect its request and reply parser on an
// exchange with the input's reply times.
struct Session {
  const Dialect* real = nullptr;
  ReplyTimes times;
  ParserLog log;
  int parsersMade = 0;
};
Session* g_session = nullptr;

std::unique_ptr<DialectParser> MakeRecordingParser() {
  ++g_session->parsersMade;
  return std::make_unique<RecordingParser>(g_session->real->makeParser(),
                                           g_session->log);
}

std::unique_ptr<Exchange> MakeRecordingExchange() {
  return std::make_unique<corvane::driver::dialects::RequestReplyExchange>(
      corvane::driver::FirstRequest(*g_session->real), MakeRecordingParser(),
      g_session->times);
}

struct ScriptedRead {
  enum class Kind { kPiece, kWait, kFail } kind = Kind::kPiece;
  std::string bytes;
};

class ScriptedLine final : public corvane::driver::ScaleLine {
 public:
  ScriptedLine(std::vector<ScriptedRead> script, bool writesFail)
      : script_(std::move(script)), writesFail_(writesFail) {}

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) override {
    ++reads_;
    Check(size > 0, "a read of no bytes");
    if (next_ >= script_.size()) {
      Check(++readsPastScript_ <= kReadsPastScript,
            "the weighing does not end on a line whose reads fail");
      return std::nullopt;
    }
    ScriptedRead& read = script_[next_];
    switch (read.kind) {
      case ScriptedRead::Kind::kFail:
        ++next_;
        return std::nullopt;
      case ScriptedRead::Kind::kWait:
        ++next_;
        if (++waits_ > kMostWaits) {
          return std::nullopt;
        }
        WaitFor(until);
        return 0;
      case ScriptedRead::Kind::kPiece:
        break;
    }
    const std::size_t taken = std::min(size, read.bytes.size() - taken_);
    std::memcpy(buffer, read.bytes.data() + taken_, taken);
    delivered_.append(read.bytes, taken_, taken);
    taken_ += taken;
    if (taken_ == read.bytes.size()) {
      ++next_;
      taken_ = 0;
    }
    return taken;
  }

  bool Write(std::string_view bytes) override {
    Check(!bytes.empty(), "an empty write");
    return !writesFail_;
  }

  int reads() const { return reads_; }
  const std::string& delivered() const { return delivered_; }

 private:
  // Until the deadline has passed: a few milliseconds at most here.
  static void WaitFor(const Deadline& until) {
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(6);
    while (!until.Passed() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  std::vector<ScriptedRead> script_;
  bool writesFail_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;  // of the current piece
  int reads_ = 0;
  int readsPastScript_ = 0;
  int waits_ = 0;
  std::string delivered_;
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
    } else if (control >= 0xE0) {
      read.kind = ScriptedRead::Kind::kWait;
    } else if (control >= 0xD0) {
      read.bytes = input.Bytes(static_cast<std::size_t>(control - 0xCF) * 64);
    } else {
      read.bytes = input.Bytes(control);
    }
    script.push_back(std::move(read));
  }
  return script;
}

bool Same(const Reading& a, const Reading& b) {
  return corvane::fuzz::SameBits(a.value, b.value) && a.unit == b.unit &&
         a.hasValue == b.hasValue && a.settled == b.settled &&
         a.range == b.range && a.net == b.net &&
         a.commandRefused == b.commandRefused && a.busy == b.busy &&
         a.checked == b.checked && a.text == b.text;
}

// A fresh parser of the dialect fed the same bytes, in one piece between
// the quiets the weighing's parser was told of.
std::vector<Reading> Replayed(const Dialect& dialect, const ParserLog& log) {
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

// The documented factors (driver/reading.h).
double Kilograms(const Reading& reading) {
  switch (reading.unit) {
    case WeightUnit::kGram:
      return reading.value / 1000.0;
    case WeightUnit::kPound:
      return reading.value * 0.45359237;
    case WeightUnit::kOunce:
      return reading.value * 0.028349523125;
    case WeightUnit::kKilogram:
      break;
  }
  return reading.value;
}

// Whether the reading at `index` of what the parser gave could count: its
// checksum was right, a later one agreed with it, or it was the last one,
// after a quiet.
bool CouldCount(const std::vector<ParserLog::Found>& found,
                std::size_t index) {
  const ParserLog::Found& candidate = found[index];
  if (candidate.reading.checked) {
    return true;
  }
  for (std::size_t later = index + 1; later < found.size(); ++later) {
    if (corvane::driver::SameReading(candidate.reading,
                                     found[later].reading)) {
      return true;
    }
  }
  return index + 1 == found.size() && candidate.quietsBefore > 0;
}

// Whether the parser gave a reading that `matches` and could count.
template <typename Matches>
bool ReadAndCounted(const std::vector<ParserLog::Found>& found,
                    Matches matches) {
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (matches(found[i].reading) && CouldCount(found, i)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  InputBytes input(data, size);
  const auto& dialects = corvane::driver::Dialects();
  const Dialect& real = dialects[input.Byte() % dialects.size()];
  const std::uint8_t flags = input.Byte();
  const double tare = TareFrom(input);

  Session session;
  session.real = &real;
  session.times = kReplyTimes[((flags >> 4) & 0x07U) % std::size(kReplyTimes)];
  g_session = &session;
  Dialect row = real;
  row.makeParser = &MakeRecordingParser;
  row.makeExchange = real.Polled() ? &MakeRecordingExchange : nullptr;

  corvane::driver::ReadPlan plan;
  plan.readTimeoutMs = kReadTimeoutsMs[flags & 0x03U];
  plan.settleMs = (flags >> 2) & 0x03U;

  ScriptedLine line(ScriptFrom(input), (flags & 0x80U) != 0);
  corvane::driver::WeighingEvidence evidence;
  corvane::driver::ReadScale(line, row, plan, evidence);
  g_session = nullptr;

  Check(session.parsersMade == 1, "a weighing made other than one parser");
  Check(evidence.attempts == line.reads(),
        "the reads counted differ from the reads made");
  Check(session.log.fed == line.delivered(),
        "the parser was not fed every byte delivered, in order");
  const std::vector<Reading> replayed = Replayed(real, session.log);
  Check(replayed.size() == session.log.found.size(),
        "the weighing's parser read otherwise than a fresh one");
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    Check(Same(replayed[i], session.log.found[i].reading),
          "the weighing's parser read otherwise than a fresh one");
  }

  const double net =
      evidence.negative
          ? 0.0
          : corvane::driver::NetWeight(evidence.reading.value_or(0.0), tare);
  if (std::isfinite(tare)) {
    Check(std::isfinite(net), "the net weight is not finite");
  }
  if (!std::isnan(tare)) {
    Check(net >= 0.0, "the net weight is negative");
  }

  const std::vector<ParserLog::Found>& found = session.log.found;
  const int outcomes = (evidence.reading ? 1 : 0) +
                       (evidence.negative ? 1 : 0) +
                       (evidence.overload ? 1 : 0);
  Check(outcomes <= 1, "a weighing decided more than one way");
  if (evidence.reading) {
    const double weight = *evidence.reading;
    Check(std::isfinite(weight) && weight > 0.0,
          "the weight is not finite and positive");
    Check(ReadAndCounted(found,
                         [weight](const Reading& r) {
                           return r.hasValue && r.settled && !r.busy &&
                                  r.range == ScaleRange::kInRange &&
                                  corvane::fuzz::SameBits(Kilograms(r),
                                                          weight);
                         }),
          "the weight is no reading the parser read, or none that counted");
  }
  if (evidence.negative) {
    const Reading negative = *evidence.negative;
    Check(negative.range == ScaleRange::kUnderRange ||
              (negative.hasValue && Kilograms(negative) < 0.0),
          "a negative reading that is not negative");
    Check(ReadAndCounted(found,
                         [&negative](const Reading& r) {
                           return corvane::driver::SameReading(r, negative);
                         }),
          "the negative reading is none the parser read that counted");
  }
  if (evidence.overload) {
    const Reading overload = *evidence.overload;
    Check(overload.range == ScaleRange::kOverload,
          "an overload that is not one");
    Check(ReadAndCounted(found,
                         [&overload](const Reading& r) {
                           return corvane::driver::SameReading(r, overload);
                         }),
          "the overload is none the parser read that counted");
  }
  return 0;
}
