// The attempt loop of ReadWeightFrom over a scripted line. Input: a tare
// (a selector byte below 0xC0 gives (selector - 96) / 4, any other is
// followed by the 8 bytes of a double), then one entry per read: a
// control byte (0xE0 and above: the read fails; otherwise it delivers
// control % 27 bytes) followed by the bytes delivered. Once the input runs
// out every read delivers nothing, like a silent scale.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/weighing_loop.h"
#include "driver/weight_reader.h"
#include "fuzz/frame_reference.h"
#include "fuzz/fuzz_check.h"

namespace {


struct ScriptedRead {
  bool fails = false;
  std::vector<std::uint8_t> bytes;
};

class ScriptedLine final : public corvane::driver::ScaleLine {
 public:
  explicit ScriptedLine(std::vector<ScriptedRead> script)
      : script_(std::move(script)) {}

  std::optional<std::size_t> Read(
      unsigned char* buffer, std::size_t size,
      const corvane::platform::Deadline& /*until*/) override {
    corvane::fuzz::Check(size == corvane::driver::kFrameReadSize,
                         "a read of another size than the frame buffer");
    corvane::fuzz::Check(reads_ < corvane::driver::kWeightAttempts,
                         "more reads than the attempt limit");
    const auto index = static_cast<std::size_t>(reads_++);
    if (index >= script_.size()) {
      return 0;
    }
    const ScriptedRead& read = script_[index];
    if (read.fails) {
      return std::nullopt;
    }
    std::copy(read.bytes.begin(), read.bytes.end(), buffer);
    return read.bytes.size();
  }

  bool Write(std::string_view /*bytes*/) override {
    corvane::fuzz::Check(false, "the default dialect wrote to the port");
    return false;
  }

  void Pause(std::uint32_t milliseconds) override {
    corvane::fuzz::Check(milliseconds == corvane::driver::kNoFramePauseMs,
                         "a pause of an unexpected length");
    ++pauses_;
  }

  int reads() const { return reads_; }
  int pauses() const { return pauses_; }

 private:
  std::vector<ScriptedRead> script_;
  int reads_ = 0;
  int pauses_ = 0;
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

  std::vector<std::uint8_t> Bytes(std::size_t count) {
    const std::size_t taken = count < size_ ? count : size_;
    std::vector<std::uint8_t> bytes(data_, data_ + taken);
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
    // Steps of a quarter between -24 and +23.75: tares that matter next to
    // the weights frames give, negative ones included.
    return (static_cast<double>(selector) - 96.0) / 4.0;
  }
  std::uint8_t bits[sizeof(double)] = {};
  for (std::uint8_t& byte : bits) {
    byte = input.Byte();
  }
  double tare = 0.0;
  std::memcpy(&tare, bits, sizeof tare);
  return tare;
}

std::vector<ScriptedRead> ScriptFrom(InputBytes& input) {
  std::vector<ScriptedRead> script;
  while (!input.empty() &&
         script.size() <
             static_cast<std::size_t>(corvane::driver::kWeightAttempts)) {
    const std::uint8_t control = input.Byte();
    ScriptedRead read;
    if (control >= 0xE0) {
      read.fails = true;
    } else {
      read.bytes = input.Bytes(control % (corvane::driver::kFrameReadSize + 1));
    }
    script.push_back(std::move(read));
  }
  return script;
}

struct Expected {
  double net;
  int reads;
  int pauses;
};

// The loop as documented: up to ten reads; a failed read goes straight to
// the next, a read without a frame pauses first, a zero weight goes on at
// once and a non-zero one ends the loop; the tare is taken off at the end
// and the result never drops below zero. A negative reading weighs
// nothing, whatever the tare.
Expected ExpectedOutcome(const std::vector<ScriptedRead>& script, double tare) {
  Expected expected{0.0, 0, 0};
  double weight = 0.0;
  for (int attempt = 0; attempt < corvane::driver::kWeightAttempts; ++attempt) {
    ++expected.reads;
    const auto index = static_cast<std::size_t>(attempt);
    if (index < script.size() && script[index].fails) {
      continue;
    }
    std::optional<double> frame;
    if (index < script.size()) {
      frame = corvane::fuzz::ReferenceWeight(script[index].bytes.data(),
                                             script[index].bytes.size());
    }
    if (!frame) {
      ++expected.pauses;
      continue;
    }
    weight = *frame;
    if (weight != 0.0) {
      break;
    }
  }
  if (weight < 0.0) {
    return expected;
  }
  const double net = weight - tare;
  expected.net = net < 0.0 ? 0.0 : net;
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  InputBytes input(data, size);
  const double tare = TareFrom(input);
  std::vector<ScriptedRead> script = ScriptFrom(input);
  const Expected expected = ExpectedOutcome(script, tare);

  ScriptedLine line(std::move(script));
  const double net = corvane::driver::ReadWeightFrom(line, tare);

  if (std::isfinite(tare)) {
    corvane::fuzz::Check(std::isfinite(net), "the net weight is not finite");
    corvane::fuzz::Check(net >= 0.0, "the net weight is negative");
  }
  corvane::fuzz::Check(corvane::fuzz::SameBits(net, expected.net) ||
                           (std::isnan(net) && std::isnan(expected.net)),
                       "the net weight differs from the documented loop");
  corvane::fuzz::Check(line.reads() == expected.reads,
                       "the number of reads differs from the documented loop");
  corvane::fuzz::Check(line.pauses() == expected.pauses,
                       "the number of pauses differs from the documented loop");
  return 0;
}
