// Loads a library of the test build at run time and resolves its functions.
#pragma once

#include <string>

namespace corvane::testing {

class Module {
 public:
  // Loads `fileName` from the folder of the running executable; check
  // loaded() and error().
  explicit Module(const std::string& fileName);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // Unloads it unless Unload() already did.
  ~Module();

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The function `name`, or null.
  void* Find(const char* name) const;

  template <typename Function>
  Function Get(const char* name) const {
    return reinterpret_cast<Function>(Find(name));
  }

  // Unloads the library; returns whether the system accepted that.
  bool Unload();

  // Whether a library of that file name is mapped in the process now.
  static bool IsResident(const std::string& fileName);

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace corvane::testing
