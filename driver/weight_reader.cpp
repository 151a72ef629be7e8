/*
 * Boils a weighing down to one number, either by running the read loop on a caller's line or by
 * handing a port to Weigh.
 */
#include "driver/weight_reader.h"

#include "driver/weighing.h"

namespace corvane::driver {

double ReadWeightFrom(ScaleLine& line, double tare, std::uint32_t readWaitMs) {
  WeighingEvidence evidence;
  ReadPlan plan;
  plan.readWaitMs = readWaitMs;
  ReadScale(line, DefaultDialect(), plan, evidence);
  // A negative reading gives 0.0 whatever the tare; when no weight was found, 0.0 stands in and
  // still goes through NetWeight.
  return evidence.negative ? 0.0
                           : NetWeight(evidence.weightKg.value_or(0.0), tare);
}

double ReadWeight(double tare, std::int32_t port, std::uint32_t readWaitMs) {
  WeighingRequest request;
  request.port = port;
  request.tare = tare;
  request.readWaitMs = readWaitMs;
  return Weigh(request).netWeight;
}

}  // namespace corvane::driver
