#include "driver/weight_reader.h"

#include "driver/weighing.h"

namespace corvane::driver {

double ReadWeightFrom(ScaleLine& line, double tare,
                      std::uint32_t readTimeoutMs) {
  WeighingEvidence evidence;
  ReadPlan plan;
  plan.readTimeoutMs = readTimeoutMs;
  ReadScale(line, DefaultDialect(), plan, evidence);
  return evidence.negative ? 0.0
                           : NetWeight(evidence.reading.value_or(0.0), tare);
}

double ReadWeight(double tare, std::int32_t port, std::uint32_t readTimeoutMs) {
  WeighingRequest request;
  request.port = port;
  request.tare = tare;
  request.readTimeoutMs = readTimeoutMs;
  return Weigh(request).netWeight;
}

}  // namespace corvane::driver
