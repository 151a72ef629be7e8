#include "driver/weight_reader.h"

#include "driver/weighing.h"

namespace corvane::driver {

double ReadWeightFrom(ScaleLine& line, double tare) {
  WeighingEvidence evidence;
  ReadFrameAttempts(line, platform::Deadline::Never(), {}, evidence);
  return evidence.negative ? 0.0
                           : NetWeight(evidence.reading.value_or(0.0), tare);
}

double ReadWeightWithTimeouts(double tare, std::int32_t port,
                              const platform::SerialTimeouts& timeouts) {
  WeighingRequest request;
  request.port = port;
  request.tare = tare;
  request.timeouts = timeouts;
  return Weigh(request).netWeight;
}

double ReadWeight(double tare, std::int32_t port) {
  return ReadWeightWithTimeouts(tare, port, kScaleTimeouts);
}

}  // namespace corvane::driver
