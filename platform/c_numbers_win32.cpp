#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/c_numbers.h"

namespace corvane::platform {
namespace {

// The "C" locale's numbers, made once and given back when the library is
// unloaded; the _l functions take it in place of the thread's locale.
class CNumericLocale {
 public:
  CNumericLocale() : locale_(::_create_locale(LC_NUMERIC, "C")) {}
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;
  ~CNumericLocale() {
    if (locale_ != nullptr) {
      ::_free_locale(locale_);
    }
  }
  _locale_t get() const noexcept { return locale_; }

 private:
  _locale_t locale_;
};

_locale_t CLocale() {
  static const CNumericLocale numeric;
  return numeric.get();
}

}  // namespace

std::string FixedNumber(double value, int decimals) {
  char text[360] = {};
  ::_snprintf_l(text, sizeof text - 1, "%.*f", CLocale(), decimals, value);
  return text;
}

std::string ExactNumber(double value) {
  char text[40] = {};
  ::_snprintf_l(text, sizeof text - 1, "%.17g", CLocale(), value);
  // The C runtime writes at least three digits of exponent ("e-021"); the
  // texts give them as every other build does ("e-21").
  std::string written = text;
  const std::size_t exponent = written.find_first_of("eE");
  if (exponent != std::string::npos) {
    std::size_t digits = exponent + 1;
    if (digits < written.size() &&
        (written[digits] == '+' || written[digits] == '-')) {
      ++digits;
    }
    while (written.size() - digits > 2 && written[digits] == '0') {
      written.erase(digits, 1);
    }
  }
  return written;
}

double ParseNumber(const std::string& text) {
  return ::_strtod_l(text.c_str(), nullptr, CLocale());
}

}  // namespace corvane::platform
