// One component object, created and driven through the host's lifecycle:
// capabilities, GetClassObject, Init, setMemManager, RegisterExtensionAs and
// SetLocale on creation; Done and DestroyObject on destruction.
#pragma once

#include <optional>
#include <string>

#include "host/component_base.h"
#include "testhost/host_connection.h"
#include "testhost/host_memory_manager.h"
#include "testhost/library.h"

namespace corvane::testhost {

struct LifecycleOptions {
  // Reported through SetPlatformCapabilities before creation; nullopt skips
  // the call.
  std::optional<AppCapabilities> capabilities = eAppCapabilities1;
  bool init = true;           // hand over the connection
  bool setMemManager = true;  // hand over the memory manager
  bool registerExtension = true;
  // Passed to SetLocale; nullopt skips the call.
  std::optional<std::u16string> locale;
};

class Component {
 public:
  // Creates the object and runs the start of the lifecycle. Throws
  // std::runtime_error when GetClassObject creates nothing.
  Component(const Library& library, MemoryManager& memory,
            Connection& connection, const LifecycleOptions& options = {});
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  // Runs Done and DestroyObject unless Destroy already did.
  ~Component();

  IComponentBase* get() const { return object_; }
  IComponentBase* operator->() const { return object_; }

  // The name RegisterExtensionAs gave, if it was called and placed one.
  const std::optional<std::u16string>& extensionName() const {
    return extensionName_;
  }

  // Ends the object now: Done (when `callDone`), then DestroyObject.
  void Destroy(bool callDone = true);

 private:
  const Library& library_;
  IComponentBase* object_ = nullptr;
  std::optional<std::u16string> extensionName_;
};

}  // namespace corvane::testhost
