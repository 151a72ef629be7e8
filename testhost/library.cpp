/*
 * Loads shared libraries through the os:: functions and hands out their exports as typed function
 * pointers. Module owns one system handle; Library owns a Module and keeps four exports resolved
 * from it. Library::Load loads the Module first, then looks up the exports, and returns null if
 * either step fails. The function pointers must not be called after the Module they came from is
 * unloaded.
 */
#include "testhost/library.h"

#include "testhost/library_os.h"

namespace corvane::testhost {

namespace {

// Resolves one export into `slot`; notes the first one that is missing.
template <typename Function>
void Resolve(const Module& module, const char* name, Function* slot,
             const char** missing) {
  *slot = module.Get<Function>(name);
  // The first missing name is kept: a library without DestroyObject and GetClassNames is reported
  // as lacking DestroyObject.
  if (*slot == nullptr && *missing == nullptr) {
    *missing = name;
  }
}

}  // namespace

std::unique_ptr<Module> Module::Load(const std::string& path,
                                     std::string* error) {
  // OpenLibrary writes its reason without a null check, so it gets a local string; `error` may be
  // null.
  std::string reason;
  void* handle = os::OpenLibrary(path, &reason);
  if (handle == nullptr) {
    if (error != nullptr) {
      *error = "cannot load library '" + path + "': " + reason;
    }
    return nullptr;
  }
  return std::unique_ptr<Module>(new Module(handle));
}

Module::~Module() { Unload(); }

void (*Module::Find(const char* name) const)() {
  return handle_ != nullptr ? os::FindExport(handle_, name) : nullptr;
}

bool Module::Unload() {
  if (handle_ == nullptr) {
    return false;
  }
  const bool unloaded = os::CloseLibrary(handle_);
  // Cleared even if closing failed, so the destructor cannot close the handle again and Find()
  // returns null from now on.
  handle_ = nullptr;
  return unloaded;
}

bool Module::IsLoaded(const std::string& path) {
  return os::IsLibraryLoaded(path);
}

std::unique_ptr<Library> Library::Load(const std::string& path,
                                       std::string* error) {
  std::unique_ptr<Module> module = Module::Load(path, error);
  if (module == nullptr) {
    return nullptr;
  }
  std::unique_ptr<Library> library(new Library(std::move(module)));
  const Module& loaded = *library->module_;
  const char* missing = nullptr;
  Resolve(loaded, "GetClassObject", &library->getClassObject_, &missing);
  Resolve(loaded, "DestroyObject", &library->destroyObject_, &missing);
  Resolve(loaded, "GetClassNames", &library->getClassNames_, &missing);
  Resolve(loaded, "SetPlatformCapabilities", &library->setPlatformCapabilities_,
          &missing);
  if (missing != nullptr) {
    if (error != nullptr) {
      *error = "library '" + path + "' does not export " + missing;
    }
    // Destroying `library` here also unloads the module it owns.
    return nullptr;
  }
  return library;
}

std::string ComponentLibraryPath() {
  return ExecutableDirectory() + os::kPathSeparator +
         CORVANE_COMPONENT_FILE_NAME;
}

}  // namespace corvane::testhost
