/*
 * Loads a test library from the folder of the running executable, found through /proc/self/exe,
 * and treats a null handle as "not loaded" throughout.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tests/services/module_loader.h"

namespace corvane::testing {

namespace {

std::string ExecutableFolder() {
  char path[PATH_MAX] = {};
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return ".";
  }
  std::string folder(path, static_cast<std::size_t>(length));
  return folder.substr(0, folder.rfind('/'));
}

}  // namespace

Module::Module(const std::string& fileName) {
  const std::string path = ExecutableFolder() + "/" + fileName;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error_ = reason != nullptr ? reason : "dlopen failed";
  }
}

Module::~Module() { Unload(); }

void* Module::Find(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

bool Module::Unload() {
  if (handle_ == nullptr) {
    return false;
  }
  const bool unloaded = dlclose(handle_) == 0;
  // Cleared even if dlclose fails, so the destructor does not close it again.
  handle_ = nullptr;
  return unloaded;
}

bool Module::IsResident(const std::string& fileName) {
  const std::string path = ExecutableFolder() + "/" + fileName;
  // RTLD_NOLOAD loads nothing new, but a hit still adds a reference, which the dlclose below gives
  // back.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    return false;
  }
  dlclose(handle);
  return true;
}

}  // namespace corvane::testing
