/*
 * Loads a test library by its bare file name through the Windows loader, with a null handle
 * standing for "not loaded" in lookup and unloading.
 */
#include <windows.h>

#include "tests/services/module_loader.h"

namespace corvane::testing {

Module::Module(const std::string& fileName) {
  // The executable's own folder is searched first.
  handle_ = LoadLibraryA(fileName.c_str());
  if (handle_ == nullptr) {
    error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
  }
}

Module::~Module() { Unload(); }

void* Module::Find(const char* name) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool Module::Unload() {
  if (handle_ == nullptr) {
    return false;
  }
  const bool unloaded = FreeLibrary(static_cast<HMODULE>(handle_)) != 0;
  handle_ = nullptr;
  return unloaded;
}

bool Module::IsResident(const std::string& fileName) {
  // GetModuleHandleA adds no reference to the module, so there is nothing to free here.
  return GetModuleHandleA(fileName.c_str()) != nullptr;
}

}  // namespace corvane::testing
