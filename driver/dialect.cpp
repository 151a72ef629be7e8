#include "driver/dialect.h"

#include "driver/dialects/parsers.h"

namespace corvane::driver {

// The longest frames are the usual forms with their line ends; each parser
// takes somewhat longer variants too.
const std::vector<Dialect>& Dialects() {
  using namespace dialects;
  using platform::Parity;
  static const std::vector<Dialect> kDialects = {
      // ww0012.345 kg CR LF
      {"Corvane", 16, &MakeCorvaneParser, nullptr, false},
      // ST,NT,-0001.234 kg CR LF; CAS's with its id and lamp bytes
      {"ST,GS", 22, &MakeStGsParser, nullptr, true},
      // with its checksum
      {"Toledo", 18, &MakeToledoParser, nullptr, true},
      {"XK3190 reversed", 9, &MakeXk3190ReversedParser, nullptr, true},
      {"XK3190", 9, &MakeXk3190Parser, nullptr, true},
      // any line's first number
      {"Print", 24, &MakePrintParser, nullptr, true, false, {}, true},
      {"Toledo 8217", 12, &MakeToledo8217Parser, &MakeToledo8217Exchange, true},
      {"SICS", 24, &MakeSicsParser, &MakeSicsExchange, true},
      // F8 55 CE, length, CMD 24 and 12 bytes, CRC
      {"Massa-K",
       20,
       &MakeMassaKParser,
       &MakeMassaKExchange,
       true,
       true,
       {{57600, 8, Parity::kNone, 1}, {19200, 8, Parity::kEven, 1}}},
      // SOH STX, status, sign, weight, unit, BCC, ETX EOT
      {"CAS",
       15,
       &MakeCasParser,
       &MakeCasExchange,
       true,
       true,
       {{9600, 8, Parity::kNone, 1}}},
      // STX, length, CMD 3A and its 10 bytes, LRC
      {"Shtrih POS2",
       14,
       &MakeShtrihPos2Parser,
       &MakeShtrihPos2Exchange,
       true,
       true,
       {{9600, 8, Parity::kNone, 1}}},
  };
  return kDialects;
}

const Dialect& DefaultDialect() noexcept { return Dialects().front(); }

std::string FirstRequest(const Dialect& dialect) {
  return dialect.Polled() ? dialect.makeExchange({})->Start(0).write
                          : std::string();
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
