#include "component/driver_calls.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "component/call_results.h"
#include "component/corvane.h"
#include "component/name_lookup.h"
#include "component/number_input.h"
#include "component/text_transfer.h"
#include "driver/driver_info.h"
#include "driver/weighing.h"
#include "text/utf.h"

namespace corvane {

namespace {

// One weighing on the object's port within its bound; what it found
// replaces the last-error record.
double WeighAndRecord(CorvaneState& state, double tare) {
  driver::WeighingRequest request;
  request.port = state.portNumber;
  request.tare = tare;
  request.boundMs = state.weighingTimeoutMs;
  const driver::WeighingOutcome outcome = driver::Weigh(request);
  // Converted first, so the record is replaced whole or not at all.
  std::u16string text = text::Utf8ToUtf16(outcome.text);
  state.lastErrorCode = static_cast<std::int32_t>(outcome.fault);
  state.lastErrorText = std::move(text);
  return outcome.netWeight;
}

}  // namespace

bool CallCalibrate(Corvane& component, const MethodCall& call) {
  if (!call.Has(2)) {
    return false;
  }
  CorvaneState& state = component.state();
  // 0, or a tare left out, asks for the scale's current reading.
  std::optional<double> tare = TareOf(call.at(1));
  if (!tare) {
    return false;
  }
  if (*tare == 0) {
    tare = WeighAndRecord(state, 0);
  }
  state.tareWeight = *tare;
  return Succeed(call.result);
}

bool CallGetWeight(Corvane& component, const MethodCall& call) {
  if (!call.Has(2)) {
    return false;
  }
  CorvaneState& state = component.state();
  SetDouble(call.at(1), WeighAndRecord(state, state.tareWeight));
  return Succeed(call.result);
}

bool CallGetVersion(Corvane& component, const MethodCall& call) {
  return component.SetTextResult(call.result, driver::kDriverVersion);
}

bool CallGetDescription(Corvane& component, const MethodCall& call) {
  if (!call.Has(7)) {
    return false;
  }
  // All four texts are placed before any output is written, so a refusal
  // part-way leaves every parameter as it was.
  const std::optional<std::array<HostText, 4>> texts =
      PlaceTexts<4>(component.state().memoryManager,
                    {driver::kDriverName, driver::kDriverDescription,
                     driver::kEquipmentType, u""});
  if (!texts) {
    return false;
  }
  WriteText(call.at(0), (*texts)[0]);
  WriteText(call.at(1), (*texts)[1]);
  WriteText(call.at(2), (*texts)[2]);
  SetInt64(call.at(3), driver::kDriverRevision);
  SetBool(call.at(4), false);
  SetBool(call.at(5), true);
  WriteText(call.at(6), (*texts)[3]);
  return Succeed(call.result);
}

bool CallSetParameter(Corvane& component, const MethodCall& call) {
  if (!call.Has(2)) {
    return false;
  }
  const tVariant& name = call.at(0);
  if (name.vt != VTYPE_PWSTR || name.pwstrVal == nullptr) {
    return false;
  }
  const long parameter = FindName(
      driver::kParameterNames, TemporaryText::FromHost(name.pwstrVal).view());
  if (parameter < 0) {
    return false;
  }
  // A value of the wrong kind is refused before anything changes.
  if (parameter == driver::kParameterPort) {
    const std::optional<std::int32_t> port = WholeNumberOf(call.at(1));
    if (!port) {
      return false;
    }
    component.state().portNumber = *port;
  } else if (parameter == driver::kParameterTimeout) {
    const std::optional<std::uint32_t> bound = MillisecondsOf(call.at(1));
    if (!bound) {
      return false;
    }
    component.state().weighingTimeoutMs = *bound;
  }
  return Succeed(call.result);
}

bool CallGetParameters(Corvane& component, const MethodCall& call) {
  if (!call.Has(1)) {
    return false;
  }
  if (!component.SetTextResult(&call.at(0), driver::SettingsDescription())) {
    return false;
  }
  return Succeed(call.result);
}

bool CallGetAdditionalActions(Corvane& component, const MethodCall& call) {
  if (!call.Has(1)) {
    return false;
  }
  if (!component.SetTextResult(&call.at(0), u"")) {
    return false;
  }
  return Succeed(call.result);
}

bool CallGetLastError(Corvane& component, const MethodCall& call) {
  if (!call.Has(1)) {
    return false;
  }
  const CorvaneState& state = component.state();
  if (!component.SetTextResult(&call.at(0), state.lastErrorText)) {
    return false;
  }
  SetInt64(*call.result, state.lastErrorCode);
  return true;
}

bool CallDeviceTest(Corvane& component, const MethodCall& call) {
  if (!call.Has(2)) {
    return false;
  }
  // The text's storage is taken before weighing: a refusal never weighs.
  const std::optional<HostText> text =
      PlaceText(component.state().memoryManager, u"");
  if (!text) {
    return false;
  }
  double weight = 0.0;
  try {
    weight = WeighAndRecord(component.state(), 0);
  } catch (...) {
    // The call is refused (out of memory): the storage goes back.
    ReleaseText(*component.state().memoryManager, *text);
    throw;
  }
  SetDouble(call.at(0), weight);
  WriteText(call.at(1), *text);
  return Succeed(call.result);
}

bool CallNothingToDo(Corvane& /*component*/, const MethodCall& call) {
  return Succeed(call.result);
}

}  // namespace corvane
