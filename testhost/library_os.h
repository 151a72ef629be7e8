// What loading a library takes from the operating system; one file per OS
// implements it. Private to the test host.
#pragma once

#include <string>

namespace corvane::testhost::os {

// Loads the library at `path` (UTF-8). Null on failure, with the system's
// reason in *reason.
void* OpenLibrary(const std::string& path, std::string* reason);

// The address of the function the library exports as `name`, or null.
void (*FindExport(void* handle, const char* name))();

// Returns whether the system accepted the unloading.
bool CloseLibrary(void* handle);

// Whether the library at `path` is loaded in the process now; loads
// nothing.
bool IsLibraryLoaded(const std::string& path);

// What separates a folder from a file name in a path.
extern const char kPathSeparator;

}  // namespace corvane::testhost::os
