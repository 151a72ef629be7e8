// The settings description the host uses to ask the user for the port, the
// line and the dialect: an XML form of two groups, each parameter as its
// row of the parameter table (driver/parameter_table.h) offers it.
#pragma once

#include <string>

namespace corvane::driver {

// The form's pieces joined by five tabs. Built on first use and kept for
// the life of the module; safe to call from any thread.
const std::u16string& SettingsDescription();

}  // namespace corvane::driver
