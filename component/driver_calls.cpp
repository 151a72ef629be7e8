#include "component/driver_calls.h"

#include <array>
#include <optional>

#include "component/call_results.h"
#include "component/corvane.h"
#include "component/name_lookup.h"
#include "component/text_transfer.h"
#include "driver/driver_info.h"
#include "driver/weight_reader.h"

namespace corvane {

namespace {

bool HasCount(const MethodCall& call, long count) {
  return call.count == count;
}

tVariant& Parameter(const MethodCall& call, long index) {
  return call.parameters[index];
}

}  // namespace

bool CallCalibrate(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 2)) {
    return false;
  }
  CorvaneState& state = component.state();
  // The tare arrives as a double whatever its record's type says; 0 asks
  // for the scale's current reading.
  double tare = Parameter(call, 1).dblVal;
  if (tare == 0) {
    tare = ReadWeight(0, state.portNumber);
  }
  state.tareWeight = tare;
  return Succeed(call.result);
}

bool CallGetWeight(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 2)) {
    return false;
  }
  const CorvaneState& state = component.state();
  SetDouble(Parameter(call, 1), ReadWeight(state.tareWeight, state.portNumber));
  return Succeed(call.result);
}

bool CallGetVersion(Corvane& component, const MethodCall& call) {
  return component.SetTextResult(call.result, kDriverVersion);
}

bool CallGetDescription(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 7)) {
    return false;
  }
  // All four texts are placed before any output is written, so a refusal
  // part-way leaves every parameter as it was.
  const std::optional<std::array<HostText, 4>> texts =
      PlaceTexts<4>(component.state().memoryManager,
                    {kDriverName, kDriverDescription, kEquipmentType, u""});
  if (!texts) {
    return false;
  }
  WriteText(&Parameter(call, 0), (*texts)[0]);
  WriteText(&Parameter(call, 1), (*texts)[1]);
  WriteText(&Parameter(call, 2), (*texts)[2]);
  SetInt64(Parameter(call, 3), kDriverRevision);
  SetBool(Parameter(call, 4), false);
  SetBool(Parameter(call, 5), true);
  WriteText(&Parameter(call, 6), (*texts)[3]);
  return Succeed(call.result);
}

bool CallSetParameter(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 2)) {
    return false;
  }
  const tVariant& name = Parameter(call, 0);
  if (name.vt != VTYPE_PWSTR || name.pwstrVal == nullptr) {
    return false;
  }
  const long parameter =
      FindName(kParameterNames, TemporaryText::FromHost(name.pwstrVal).view());
  if (parameter < 0) {
    return false;
  }
  if (parameter == kParameterPort) {
    // The port arrives as a 32-bit integer whatever its record's type says.
    component.state().portNumber = Parameter(call, 1).lVal;
  }
  return Succeed(call.result);
}

bool CallGetParameters(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 1)) {
    return false;
  }
  if (!component.SetTextResult(&Parameter(call, 0), SettingsDescription())) {
    return false;
  }
  return Succeed(call.result);
}

bool CallGetAdditionalActions(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 1)) {
    return false;
  }
  if (!component.SetTextResult(&Parameter(call, 0), u"")) {
    return false;
  }
  return Succeed(call.result);
}

bool CallGetLastError(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 1)) {
    return false;
  }
  const CorvaneState& state = component.state();
  // The driver records no errors, so the text is empty unless one is set.
  if (!component.SetTextResult(
          &Parameter(call, 0),
          state.lastErrorText != nullptr ? state.lastErrorText : u"")) {
    return false;
  }
  SetInt64(*call.result, state.lastErrorCode);
  return true;
}

bool CallDeviceTest(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 2)) {
    return false;
  }
  // The text's storage is taken before weighing: a refusal never weighs.
  const std::optional<HostText> text =
      PlaceText(component.state().memoryManager, u"");
  if (!text) {
    return false;
  }
  SetDouble(Parameter(call, 0), ReadWeight(0, component.state().portNumber));
  WriteText(&Parameter(call, 1), *text);
  return Succeed(call.result);
}

bool CallNothingToDo(Corvane& /*component*/, const MethodCall& call) {
  return Succeed(call.result);
}

}  // namespace corvane
