// The user this process runs as, by name: what a text of advice names when
// it tells an administrator whom to give a permission.
#pragma once

#include <string>

namespace corvane::platform {

// The name the system records for the user this process runs as now
// (UTF-8), or empty when it records none. Looked up at each call, so a
// process that changes its user is answered for the user it has become.
std::string ProcessUserName();

}  // namespace corvane::platform
