// Ending a command-line tool cleanly when it is asked to stop: SIGINT,
// SIGTERM or SIGHUP on POSIX (Ctrl+C, a kill, a closed terminal); Ctrl+C,
// Ctrl+Break or the console closing on Windows. Once CatchStopSignals has
// run, such a request only cancels the token StopSignals gives, with the
// signal's number as its reason (on Windows Ctrl+C and Ctrl+Break give 2,
// as SIGINT; the console closing 1, as SIGHUP; logging off or shutting
// down 15, as SIGTERM). The tool hands the token to the lines it opens,
// whose reads then end (platform/cancel_token.h), so it can close them,
// which puts their line settings back, and end.
#pragma once

#include "platform/cancel_token.h"

namespace corvane::tools {

// Catches the stop signals from now on, for the whole process.
void CatchStopSignals();

// The token the stop signals cancel; never cancelled before
// CatchStopSignals.
const platform::CancelToken& StopSignals();

}  // namespace corvane::tools
