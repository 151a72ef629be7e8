// The scale-driver methods as the host calls them: each unpacks the host's
// parameter array, calls the driver and writes its outputs back in place.
// A refused call (a parameter name that is not a known text, a tare that is
// no number) returns false and changes nothing; a wrong parameter count
// never reaches them (the member table holds the counts).
#pragma once

#include "component/member_table.h"

namespace corvane {

bool CallCalibrate(Corvane& component, const MethodCall& call);
bool CallGetWeight(Corvane& component, const MethodCall& call);
bool CallGetVersion(Corvane& component, const MethodCall& call);
bool CallGetDescription(Corvane& component, const MethodCall& call);
bool CallSetParameter(Corvane& component, const MethodCall& call);
bool CallGetParameters(Corvane& component, const MethodCall& call);
bool CallGetAdditionalActions(Corvane& component, const MethodCall& call);
bool CallGetLastError(Corvane& component, const MethodCall& call);
bool CallDeviceTest(Corvane& component, const MethodCall& call);
// DoAdditionalAction, Open and Close: the driver needs no work for them.
bool CallNothingToDo(Corvane& component, const MethodCall& call);

}  // namespace corvane
