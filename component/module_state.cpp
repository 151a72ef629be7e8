/*
 * Keeps one platform capability level for the whole library, shared by its objects and invalid
 * until first set.
 */
#include "component/module_state.h"

namespace corvane {

namespace {

AppCapabilities platformCapabilities = eAppCapabilitiesInvalid;

}  // namespace

AppCapabilities PlatformCapabilities() noexcept { return platformCapabilities; }

void SetPlatformCapabilitiesLevel(AppCapabilities level) noexcept {
  platformCapabilities = level;
}

}  // namespace corvane
