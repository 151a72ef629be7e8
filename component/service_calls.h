// The members that exercise the host's services: the enable flag, the
// status line, the timer, file loading, the message box and loopback.
#pragma once

#include "component/member_table.h"

namespace corvane {

bool CallEnable(Corvane& component, const MethodCall& call);
bool CallDisable(Corvane& component, const MethodCall& call);
bool CallShowInStatusLine(Corvane& component, const MethodCall& call);
bool CallStartTimer(Corvane& component, const MethodCall& call);
bool CallStopTimer(Corvane& component, const MethodCall& call);
bool CallLoadPicture(Corvane& component, const MethodCall& call);
bool CallShowMessageBox(Corvane& component, const MethodCall& call);
bool CallLoopback(Corvane& component, const MethodCall& call);

}  // namespace corvane
