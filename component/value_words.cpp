/*
 * Picks the wording by the record's type; whatever breaks out of the switch is described by its
 * type number.
 */
#include "component/value_words.h"

#include "component/text_transfer.h"
#include "driver/weighing_outcome.h"
#include "text/utf.h"

namespace corvane {

std::string ValueWords(const tVariant& value) {
  switch (value.vt) {
    case VTYPE_PWSTR:
      if (value.pwstrVal == nullptr) {
        // A null text has nothing to quote, so it is named by its type.
        break;
      }
      // The temporary lives until the end of the full expression, so its view stays valid during
      // the conversion.
      return "\"" +
             driver::PrintableName(text::Utf16ToUtf8(
                 TemporaryText::FromHost(value.pwstrVal).view())) +
             "\"";
    case VTYPE_I4:
      return std::to_string(value.lVal);
    case VTYPE_I8:
      return std::to_string(value.llVal);
    case VTYPE_R8:
      return driver::ShortestNumber(value.dblVal);
    case VTYPE_BOOL:
      return value.bVal ? "true" : "false";
    case VTYPE_EMPTY:
      return "an empty value";
    default:
      break;
  }
  return "a value of type " + std::to_string(value.vt);
}

}  // namespace corvane
