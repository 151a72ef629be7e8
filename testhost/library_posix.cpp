#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testhost/library.h"

namespace testhost {
namespace {

std::string LastDlError() {
  const char* text = dlerror();
  return text == nullptr ? std::string("unknown error") : std::string(text);
}

// dlsym hands back an object pointer; the exports are functions.
template <typename Function>
Function Resolve(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

std::unique_ptr<Library> Library::Load(const std::string& path,
                                       std::string* error) {
  // dlopen searches the system's folders for a bare file name; a host, like
  // Windows for a DLL, takes it from the current folder.
  const std::string file =
      path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error != nullptr) {
      *error = "cannot load library '" + path + "': " + LastDlError();
    }
    return nullptr;
  }
  std::unique_ptr<Library> library(new Library(handle));
  library->getClassObject_ =
      Resolve<GetClassObjectFn>(handle, "GetClassObject");
  library->destroyObject_ = Resolve<DestroyObjectFn>(handle, "DestroyObject");
  library->getClassNames_ = Resolve<GetClassNamesFn>(handle, "GetClassNames");
  library->setPlatformCapabilities_ =
      Resolve<SetPlatformCapabilitiesFn>(handle, "SetPlatformCapabilities");

  const char* missing = nullptr;
  if (library->getClassObject_ == nullptr) {
    missing = "GetClassObject";
  } else if (library->destroyObject_ == nullptr) {
    missing = "DestroyObject";
  } else if (library->getClassNames_ == nullptr) {
    missing = "GetClassNames";
  } else if (library->setPlatformCapabilities_ == nullptr) {
    missing = "SetPlatformCapabilities";
  }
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
    dlclose(handle_);
  }
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length =
        readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return ".";
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(length));
      const std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) {
        return ".";
      }
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ComponentLibraryPath() {
  return ExecutableDirectory() + "/" + CORVANE_COMPONENT_FILE_NAME;
}

}  // namespace testhost
