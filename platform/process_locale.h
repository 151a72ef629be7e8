// Setting the standard library's process-wide locale, all categories, from a
// locale name in 16-bit units. An unknown name leaves the locale as it was.
// Not thread-safe: the process-wide locale is shared by every thread.
#pragma once

namespace corvane::platform {

void SetProcessLocale(const char16_t* name);

}  // namespace corvane::platform
