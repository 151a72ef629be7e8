#include "driver/dialect.h"

#include "driver/dialects/parsers.h"

namespace corvane::driver {

// The longest frames are the usual forms with their line ends; each parser
// takes somewhat longer variants too.
const std::vector<Dialect>& Dialects() {
  static const std::vector<Dialect> kDialects = {
      {"Corvane", "", 16, &dialects::MakeCorvaneParser},  // ww0012.345 kg CR LF
      {"ST,GS", "", 20, &dialects::MakeStGsParser},  // ST,NT,-0001.234 kg CR LF
      {"Toledo", "", 18, &dialects::MakeToledoParser},  // with its checksum
      {"XK3190 reversed", "", 9, &dialects::MakeXk3190ReversedParser},
      {"XK3190", "", 9, &dialects::MakeXk3190Parser},
      {"Print", "", 24, &dialects::MakePrintParser},
      {"Toledo 8217", "W", 12, &dialects::MakeToledo8217Parser},
      {"SICS", "SI\r\n", 24, &dialects::MakeSicsParser},
  };
  return kDialects;
}

const Dialect* FindDialect(std::string_view name) noexcept {
  for (const Dialect& dialect : Dialects()) {
    if (dialect.name == name) {
      return &dialect;
    }
  }
  return nullptr;
}

}  // namespace corvane::driver
