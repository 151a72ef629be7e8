#include "testhost/library.h"

#include "testhost/library_os.h"

namespace testhost {

namespace {

// Resolves one export into `slot`; notes the first one that is missing.
template <typename Function>
void Resolve(void* handle, const char* name, Function* slot,
             const char** missing) {
  // Every export has its own function type; the system hands back one.
  *slot = reinterpret_cast<Function>(os::FindExport(handle, name));
  if (*slot == nullptr && *missing == nullptr) {
    *missing = name;
  }
}

}  // namespace

std::unique_ptr<Library> Library::Load(const std::string& path,
                                       std::string* error) {
  std::string reason;
  void* handle = os::OpenLibrary(path, &reason);
  if (handle == nullptr) {
    if (error != nullptr) {
      *error = "cannot load library '" + path + "': " + reason;
    }
    return nullptr;
  }
  std::unique_ptr<Library> library(new Library(handle));
  const char* missing = nullptr;
  Resolve(handle, "GetClassObject", &library->getClassObject_, &missing);
  Resolve(handle, "DestroyObject", &library->destroyObject_, &missing);
  Resolve(handle, "GetClassNames", &library->getClassNames_, &missing);
  Resolve(handle, "SetPlatformCapabilities", &library->setPlatformCapabilities_,
          &missing);
  if (missing != nullptr) {
    if (error != nullptr) {
      *error = "library '" + path + "' does not export " + missing;
    }
    return nullptr;
  }
  return library;
}

Library::~Library() {
  if (handle_ != nullptr) {
    os::CloseLibrary(handle_);
  }
}

std::string ComponentLibraryPath() {
  return ExecutableDirectory() + os::kPathSeparator +
         CORVANE_COMPONENT_FILE_NAME;
}

}  // namespace testhost
