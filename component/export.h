// Marks the library's four exported functions. Everything else stays hidden
// (the build hides symbols by default).
#pragma once

#if defined(_WIN32)
#define CORVANE_EXPORT __declspec(dllexport)
#else
#define CORVANE_EXPORT __attribute__((visibility("default")))
#endif
