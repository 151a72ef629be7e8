// Loading libraries at run time: any library of the build, and a component
// library the way the host loads it, resolving its four exports by name.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "host/export_signatures.h"

namespace corvane::testhost {

// A library loaded at run time, unloaded with it unless Unload() did.
class Module {
 public:
  // Loads the library at `path` (UTF-8). Returns null and describes the
  // failure in *error when it does not load.
  static std::unique_ptr<Module> Load(const std::string& path,
                                      std::string* error);

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // The function the library exports as `name`, or null.
  void (*Find(const char* name) const)();

  // Find() cast to the export's own function type.
  template <typename Function>
  Function Get(const char* name) const {
    return reinterpret_cast<Function>(Find(name));
  }

  // Unloads the library; returns whether the system accepted that. The
  // functions found no longer exist.
  bool Unload();

  // Whether the library at `path` is mapped in the process now.
  static bool IsLoaded(const std::string& path);

 private:
  explicit Module(void* handle) : handle_(handle) {}

  void* handle_;
};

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
  ~Library() = default;

  GetClassObjectFn GetClassObject() const { return getClassObject_; }
  DestroyObjectFn DestroyObject() const { return destroyObject_; }
  GetClassNamesFn GetClassNames() const { return getClassNames_; }
  SetPlatformCapabilitiesFn SetPlatformCapabilities() const {
    return setPlatformCapabilities_;
  }

 private:
  explicit Library(std::unique_ptr<Module> module)
      : module_(std::move(module)) {}

  std::unique_ptr<Module> module_;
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

}  // namespace corvane::testhost
