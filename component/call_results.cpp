/*
 * Writes a text result into the target only after PlaceText has succeeded, so a refusal leaves the
 * target as it was.
 */
#include "component/call_results.h"

#include <optional>

namespace corvane {

bool SetTextResult(IMemoryManager* memory, tVariant* target,
                   std::u16string_view text) {
  if (target == nullptr) {
    return false;
  }
  const std::optional<HostText> placed = PlaceText(memory, text);
  if (!placed) {
    return false;
  }
  WriteText(*target, *placed);
  return true;
}

}  // namespace corvane
