#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testhost/library.h"
#include "testhost/library_os.h"

namespace corvane::testhost {
namespace {

std::string LastDlError() {
  const char* text = dlerror();
  return text == nullptr ? std::string("unknown error") : std::string(text);
}

// dlopen searches the system's folders for a bare file name; a host, like
// Windows for a DLL, takes it from the current folder.
std::string FilePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

namespace os {

const char kPathSeparator = '/';

void* OpenLibrary(const std::string& path, std::string* reason) {
  void* handle = dlopen(FilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *reason = LastDlError();
  }
  return handle;
}

void (*FindExport(void* handle, const char* name))() {
  // dlsym hands back an object pointer; the exports are functions.
  void* symbol = dlsym(handle, name);
  void (*function)() = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

bool CloseLibrary(void* handle) { return dlclose(handle) == 0; }

bool IsLibraryLoaded(const std::string& path) {
  void* handle = dlopen(FilePath(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return false;
  }
  dlclose(handle);
  return true;
}

}  // namespace os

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

}  // namespace corvane::testhost
