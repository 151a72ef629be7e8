#include "component/driver_calls.h"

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
  component.SetTextResult(call.result, kDriverVersion);
  return true;
}

bool CallGetDescription(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 7)) {
    return false;
  }
  component.SetTextResult(&Parameter(call, 0), kDriverName);
  component.SetTextResult(&Parameter(call, 1), kDriverDescription);
  component.SetTextResult(&Parameter(call, 2), kEquipmentType);
  SetInt64(Parameter(call, 3), kDriverRevision);
  SetBool(Parameter(call, 4), false);
  SetBool(Parameter(call, 5), true);
  component.SetTextResult(&Parameter(call, 6), u"");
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
  component.SetTextResult(&Parameter(call, 0), SettingsDescription());
  return Succeed(call.result);
}

bool CallGetAdditionalActions(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 1)) {
    return false;
  }
  component.SetTextResult(&Parameter(call, 0), u"");
  return Succeed(call.result);
}

bool CallGetLastError(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 1)) {
    return false;
  }
  const CorvaneState& state = component.state();
  // The driver records no errors, so the text is empty unless one is set.
  component.SetTextResult(&Parameter(call, 0), state.lastErrorText != nullptr
                                                   ? state.lastErrorText
                                                   : u"");
  SetInt64(*call.result, state.lastErrorCode);
  return true;
}

bool CallDeviceTest(Corvane& component, const MethodCall& call) {
  if (!HasCount(call, 2)) {
    return false;
  }
  SetDouble(Parameter(call, 0), ReadWeight(0, component.state().portNumber));
  component.SetTextResult(&Parameter(call, 1), u"");
  return Succeed(call.result);
}

bool CallNothingToDo(Corvane& /*component*/, const MethodCall& call) {
  return Succeed(call.result);
}

}  // namespace corvane
