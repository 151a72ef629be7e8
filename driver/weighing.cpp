/*
 * Carries one weighing from request to outcome: it makes a read plan, opens the line, lets
 * ReadScale gather evidence and has ClassifyWeighing turn that into a fault and text. The evidence
 * lives inside the outcome, so each step writes straight into what the caller receives.
 */
#include "driver/weighing.h"

#include "platform/deadline.h"

namespace corvane::driver {

double NetWeight(double reading, double tare) {
  // A reading of 0.3 with a tare of 0.5 comes to -0.2 and is returned as 0.
  const double net = reading - tare;
  return net < 0.0 ? 0.0 : net;
}

platform::Deadline TimeoutAt(const WeighingRequest& request) {
  if (request.timeoutAt) {
    return *request.timeoutAt;
  }
  return request.timeoutMs == 0 ? platform::Deadline::Never()
                                : platform::Deadline::In(request.timeoutMs);
}

WeighingOutcome Weigh(const WeighingRequest& request) {
  const Dialect& dialect = *request.dialect;
  WeighingOutcome outcome;
  WeighingEvidence& evidence = outcome.evidence;
  evidence.timeoutMs = request.timeoutMs;
  if (dialect.namedInTexts) {
    evidence.dialect = std::string(dialect.name);
  }
  evidence.binaryDialect = dialect.binary;
  ReadPlan plan;
  plan.characterTime = CharacterTime(request.line);
  plan.readWaitMs = request.readWaitMs;
  // Fixed before the line is opened, so time spent opening or connecting counts against the
  // timeout.
  plan.timeoutAt = TimeoutAt(request);
  plan.observers = request.observers;
  plan.exchange.password = request.password;

  // A port that does not open has nothing to read. Only a polled dialect
  // writes, so only it opens the port for writing.
  const platform::PortAccess access = dialect.Polled()
                                          ? platform::PortAccess::kReadWrite
                                          : platform::PortAccess::kReadOnly;
  platform::ControlLines controls = request.controls;
  // The dialect decides this flag, whatever the request's controls held.
  controls.everyByteIsData = dialect.binary;
  ScaleConnection line(request.cancel);
  const bool open = line.Open(request.address, request.port, request.line,
                              controls, access, plan.timeoutAt, evidence);
  if (request.opened) {
    request.opened(evidence);
  }
  if (open) {
    ReadScale(line, dialect, plan, evidence);
    line.Close(evidence);
  }

  // Runs even when the line did not open: the evidence then holds the failure, and the weight
  // falls back to 0.
  WeighingVerdict verdict = ClassifyWeighing(evidence);
  outcome.fault = verdict.fault;
  outcome.text = std::move(verdict.text);
  // A negative reading weighs nothing, whatever the tare.
  outcome.netWeight =
      evidence.negative
          ? 0.0
          : NetWeight(evidence.weightKg.value_or(0.0), request.tare);
  return outcome;
}

}  // namespace corvane::driver
