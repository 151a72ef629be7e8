// The identification's reads on a scripted line, which sends a scale's
// frames only at one setting (or only with DTR raised), garbage at the
// others, and waits out each read's deadline when it has nothing: what the
// record says, and that the timeout or a cancel cuts it short.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "driver/identification_loop.h"

namespace corvane::driver {
namespace {

using platform::Deadline;
using platform::LineSettings;
using platform::Parity;

const std::string kStGs = "ST,GS,+  1.234kg\r\n";

class ScriptedLine final : public IdentifyingLine {
 public:
  // Frames at `right` (with DTR raised when `needsDtr`), garbage at any
  // other setting the scale is heard at; nothing at all when `silent`.
  ScriptedLine(LineSettings right, bool needsDtr, bool silent = false)
      : right_(right), needsDtr_(needsDtr), silent_(silent) {}

  std::optional<platform::RefusedControls> Prepare(const LineSettings& line,
                                                   bool dtrOn) override {
    at_ = line;
    dtrOn_ = dtrOn;
    sent_ = 0;
    ++opens_;
    return platform::RefusedControls{};
  }
  void DiscardInput() override {}
  std::optional<platform::LineErrorCounts> LineErrors() override {
    return std::nullopt;
  }

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) override {
    if (++reads_ == cancelAtRead_ && cancel_ != nullptr) {
      cancel_->Cancel(kStopReason);
    }
    const bool live = !silent_ && (dtrOn_ || !needsDtr_);
    if (!live) {
      const std::optional<std::uint64_t> left = until.LeftMs();
      std::this_thread::sleep_for(std::chrono::milliseconds(left ? *left : 10));
      return 0;
    }
    const std::string stream =
        at_ == right_ ? kStGs : std::string("\xb1\xe6\x95", 3);
    std::size_t count = 0;
    for (; count < size; ++count, ++sent_) {
      buffer[count] = static_cast<unsigned char>(stream[sent_ % stream.size()]);
    }
    return count;
  }
  bool Write(std::string_view /*bytes*/) override { return true; }
  const platform::CancelToken* StopToken() const override { return cancel_; }

  // Cancels `token`, the line's, during read number `read`.
  void CancelDuringRead(platform::CancelToken* token, int read) {
    cancel_ = token;
    cancelAtRead_ = read;
  }

  static constexpr int kStopReason = 15;
  int opens() const { return opens_; }
  int reads() const { return reads_; }

 private:
  LineSettings right_;
  bool needsDtr_;
  bool silent_;
  LineSettings at_;
  bool dtrOn_ = false;
  std::size_t sent_ = 0;  // bytes of the stream sent since the open
  int opens_ = 0;
  int reads_ = 0;
  platform::CancelToken* cancel_ = nullptr;
  int cancelAtRead_ = 0;
};

const LineSettings k4800{4800, 8, Parity::kNone, 1};

// The ST,GS scale at 4800: found there after the garbage of 9600 8N1; or,
// on a line silent until DTR rises, after twelve silent listens and the one
// with DTR raised, which hears it, at 9600 and 4800 again with DTR on.
TEST(IdentificationLoop, NamesTheSettingWhoseBytesOneDialectReads) {
  for (const bool needsDtr : {false, true}) {
    SCOPED_TRACE(needsDtr ? "silent until DTR rises" : "streaming");
    ScriptedLine line(k4800, needsDtr);
    IdentifyOptions options;
    options.tryDtr = true;
    const IdentificationRecord record =
        Identify(line, options, Deadline::Never());
    const SettingTried* hit = IdentifiedSetting(record);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->line, k4800);
    EXPECT_EQ(hit->dtrOn, needsDtr);
    ASSERT_EQ(hit->verdict.matches.size(), 1U);
    EXPECT_EQ(hit->verdict.matches.front().dialect->name, "ST,GS");
    EXPECT_EQ(record.tried.size(),
              needsDtr ? IdentifySettings().size() + 3 : 2U);
    EXPECT_EQ(record.tried[record.tried.size() - 2].verdict.heard,
              SettingHeard::kRuledOut);
    const SettingTried* dtr = DtrTry(record);
    EXPECT_EQ(dtr != nullptr && dtr->bytes > 0, needsDtr);
    EXPECT_FALSE(record.timedOut || record.gone);
  }
}

TEST(IdentificationLoop, WithoutTheTryADtrLineStaysSilent) {
  ScriptedLine without(k4800, true);
  const IdentificationRecord none = Identify(without, {}, Deadline::Never());
  EXPECT_EQ(IdentifiedSetting(none), nullptr);
  EXPECT_FALSE(HeardAnything(none));
}

TEST(IdentificationLoop, TheTimeoutCutsASilentLineShort) {
  ScriptedLine line(k4800, false, true);
  IdentifyOptions options;
  options.poll = true;
  options.tryDtr = true;
  const IdentificationRecord record =
      Identify(line, options, Deadline::In(120));
  EXPECT_TRUE(record.timedOut);
  EXPECT_EQ(IdentifiedSetting(record), nullptr);
  EXPECT_LT(record.tried.size(), IdentifySettings().size());
  EXPECT_EQ(static_cast<std::size_t>(line.opens()), record.tried.size());
}

// A cancel of the line's token (a tool's Ctrl+C) ends the identification
// before its next read, whatever step it is at, with the reason recorded
// and no verdict: a scale heard only in garbage at every setting tried.
TEST(IdentificationLoop, ACancelOfTheLinesTokenEndsItWithTheReason) {
  for (const int read : {1, 5}) {
    SCOPED_TRACE("cancelled during read " + std::to_string(read));
    platform::CancelToken stop;
    ScriptedLine line(LineSettings{1200, 7, Parity::kOdd, 2}, false);
    line.CancelDuringRead(&stop, read);
    IdentifyOptions options;
    options.poll = true;
    options.tryDtr = true;
    const IdentificationRecord record =
        Identify(line, options, Deadline::Never());
    EXPECT_EQ(record.stoppedBy, ScriptedLine::kStopReason);
    EXPECT_EQ(line.reads(), read);
    EXPECT_EQ(IdentifiedSetting(record), nullptr);
    EXPECT_FALSE(record.timedOut || record.gone);
  }
}

}  // namespace
}  // namespace corvane::driver
