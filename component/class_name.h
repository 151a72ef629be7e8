// The name of the component's one class: the class GetClassNames lists and
// the extension name the object registers as.
#pragma once

namespace corvane {

inline constexpr char16_t kClassName[] = u"Corvane";

}  // namespace corvane
