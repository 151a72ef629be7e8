// Loading a component library the way the host does: at run time, resolving
// its four exports by name.
#pragma once

#include <memory>
#include <string>

#include "host/exports.h"

namespace testhost {

class Library {
 public:
  // Loads the library at `path` (UTF-8) and resolves the four exports.
  // Returns null and describes the failure in *error when the library does
  // not load or lacks an export.
  static std::unique_ptr<Library> Load(const std::string& path,
                                       std::string* error);

  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  // Unloads the library.
  ~Library();

  GetClassObjectFn GetClassObject() const { return getClassObject_; }
  DestroyObjectFn DestroyObject() const { return destroyObject_; }
  GetClassNamesFn GetClassNames() const { return getClassNames_; }
  SetPlatformCapabilitiesFn SetPlatformCapabilities() const {
    return setPlatformCapabilities_;
  }

 private:
  explicit Library(void* handle) : handle_(handle) {}

  void* handle_;
  GetClassObjectFn getClassObject_ = nullptr;
  DestroyObjectFn destroyObject_ = nullptr;
  GetClassNamesFn getClassNames_ = nullptr;
  SetPlatformCapabilitiesFn setPlatformCapabilities_ = nullptr;
};

// The path of the project's component library built beside the running
// executable (Corvane.dll or libCorvane.so in the same folder).
std::string ComponentLibraryPath();

// The folder holding the running executable.
std::string ExecutableDirectory();

}  // namespace testhost
