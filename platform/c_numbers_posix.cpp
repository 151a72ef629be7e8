#include <locale.h>

#include <cstdio>
#include <cstdlib>

#include "platform/c_numbers.h"

namespace corvane::platform {
namespace {

// The "C" locale's numbers, made once and given back when the library is
// unloaded.
class CNumericLocale {
 public:
  CNumericLocale() : locale_(::newlocale(LC_NUMERIC_MASK, "C", nullptr)) {}
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;
  ~CNumericLocale() {
    if (locale_ != nullptr) {
      ::freelocale(locale_);
    }
  }
  locale_t get() const noexcept { return locale_; }

 private:
  locale_t locale_;
};

// The calling thread works in the "C" locale while this lives; the
// process's locale and other threads' are left alone.
class InCLocale {
 public:
  InCLocale() {
    static const CNumericLocale numeric;
    if (numeric.get() != nullptr) {
      previous_ = ::uselocale(numeric.get());
    }
  }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;
  ~InCLocale() {
    if (previous_ != nullptr) {
      ::uselocale(previous_);
    }
  }

 private:
  locale_t previous_ = nullptr;
};

}  // namespace

std::string FixedNumber(double value, int decimals) {
  const InCLocale c;
  char text[360];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string ExactNumber(double value) {
  const InCLocale c;
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

double ParseNumber(const std::string& text) {
  const InCLocale c;
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace corvane::platform
