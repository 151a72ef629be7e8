#include "driver/weight_reader.h"

namespace corvane {
namespace {

constexpr std::uint32_t kQueueSize = 128;

class PortLine final : public WeightLine {
 public:
  explicit PortLine(platform::SerialPort& port) : port_(port) {}
  std::optional<std::size_t> Read(FrameBuffer& buffer) override {
    return port_.Read(buffer.data(), buffer.size());
  }
  void Pause(std::uint32_t milliseconds) override {
    platform::SleepMs(milliseconds);
  }

 private:
  platform::SerialPort& port_;
};

}  // namespace

double ReadWeightFrom(WeightLine& line, double tare) {
  FrameBuffer buffer{};
  double weight = 0.0;
  for (int attempt = 0; attempt < kWeightAttempts; ++attempt) {
    buffer[0] = 0;
    const std::optional<std::size_t> received = line.Read(buffer);
    if (!received) {
      continue;
    }
    const std::optional<double> frame = ParseFrame(buffer, *received);
    if (!frame) {
      line.Pause(kNoFramePauseMs);
      continue;
    }
    weight = *frame;
    if (weight != 0.0) {
      break;
    }
  }
  const double net = weight - tare;
  return net < 0.0 ? 0.0 : net;
}

double ReadWeightWithTimeouts(double tare, std::int32_t port,
                              const platform::SerialTimeouts& timeouts) {
  // A port that does not open makes every step below fail at once, and the
  // loop then ends with a reading of 0.
  platform::SerialPort serial;
  static_cast<void>(serial.Open(port));
  static_cast<void>(serial.SetQueueSizes(kQueueSize, kQueueSize));
  static_cast<void>(serial.ConfigureLine());
  static_cast<void>(serial.SetTimeouts(timeouts));
  PortLine line(serial);
  return ReadWeightFrom(line, tare);
}

double ReadWeight(double tare, std::int32_t port) {
  return ReadWeightWithTimeouts(tare, port, kScaleTimeouts);
}

}  // namespace corvane
