// A value the host passed, in words for a text that quotes it: a text in
// double quotes (control characters escaped, so that it stays one line), a
// number as written, true or false, or what kind of value it is.
#pragma once

#include <string>

#include "host/types.h"

namespace corvane {

std::string ValueWords(const tVariant& value);

}  // namespace corvane
