#include "testhost/component.h"

#include <stdexcept>

namespace corvane::testhost {

Component::Component(const Library& library, MemoryManager& memory,
                     Connection& connection, const LifecycleOptions& options)
    : library_(library) {
  if (options.capabilities) {
    library_.SetPlatformCapabilities()(*options.capabilities);
  }
  IComponentBase* slot = nullptr;
  library_.GetClassObject()(u"Corvane", &slot);
  if (slot == nullptr) {
    throw std::runtime_error("GetClassObject created no object");
  }
  object_ = slot;

  // The component takes these as untyped pointers and reads them as the
  // host's interfaces, so pass exactly those subobjects.
  if (options.init) {
    object_->Init(static_cast<IAddInDefBaseEx*>(&connection));
  }
  if (options.setMemManager) {
    object_->setMemManager(static_cast<IMemoryManager*>(&memory));
  }
  if (options.registerExtension) {
    WCHAR_T* name = nullptr;
    if (object_->RegisterExtensionAs(&name) && name != nullptr) {
      extensionName_ = std::u16string(name);
      // The host copies the name and releases the block, as a real host
      // would; a block the memory manager did not grant is left alone.
      void* block = name;
      memory.FreeMemory(&block);
    }
  }
  if (options.locale) {
    object_->SetLocale(options.locale->c_str());
  }
}

Component::~Component() { Destroy(); }

void Component::Destroy(bool callDone) {
  if (object_ == nullptr) {
    return;
  }
  if (callDone) {
    object_->Done();
  }
  library_.DestroyObject()(&object_);
  object_ = nullptr;
}

}  // namespace corvane::testhost
