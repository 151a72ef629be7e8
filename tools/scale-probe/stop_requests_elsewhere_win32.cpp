#include "tools/scale-probe/stop_requests_elsewhere.h"

namespace corvane::tools::scale_probe {

// Windows hands a console's requests to a thread of its own.
struct StopRequestsElsewhere::Saved {};

StopRequestsElsewhere::StopRequestsElsewhere() = default;
StopRequestsElsewhere::~StopRequestsElsewhere() = default;

}  // namespace corvane::tools::scale_probe
