// The library's entry points, as the host resolves them by name.

#include "host/export_signatures.h"

#include <cstdint>

#include "component/boundary.h"
#include "component/corvane.h"
#include "component/module_state.h"
#include "component/object_address.h"

// The four entry points are the library's only exported names; the build
// hides every other symbol.
#if defined(_WIN32)
#define CORVANE_EXPORT __declspec(dllexport)
#else
#define CORVANE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Creates a Corvane whatever `name` says: the library offers one class.
CORVANE_EXPORT long GetClassObject(const WCHAR_T* /*name*/,
                                   IComponentBase** slot) {
  return corvane::Guarded(0L, [&] {
    if (slot == nullptr || *slot != nullptr) {
      return 0L;
    }
    auto* object = new corvane::Corvane();
    *slot = object;
    return corvane::ObjectAddressAsLong<long>(
        reinterpret_cast<std::uintptr_t>(static_cast<IComponentBase*>(object)));
  });
}

CORVANE_EXPORT long DestroyObject(IComponentBase** slot) {
  return corvane::Guarded(-1L, [&] {
    if (slot == nullptr || *slot == nullptr) {
      return -1L;
    }
    delete *slot;
    *slot = nullptr;
    return 0L;
  });
}

CORVANE_EXPORT const WCHAR_T* GetClassNames() { return corvane::kClassName; }

CORVANE_EXPORT AppCapabilities SetPlatformCapabilities(AppCapabilities level) {
  corvane::SetPlatformCapabilitiesLevel(level);
  return eAppCapabilities1;
}

}  // extern "C"
