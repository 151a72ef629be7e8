// The scale dialects the driver speaks, one table row each: its name as
// SetParameter("Protocol") takes it, how long its frames are, its parser,
// and how its scale is read: listened to, or asked through its exchange
// (driver/dialects/parser.h). The weighing reads every dialect the same way
// (driver/weighing_loop.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dialects/parser.h"
#include "platform/line_settings.h"

namespace corvane::driver {

using dialects::DialectParser;
using dialects::Exchange;
using dialects::ExchangeOptions;

struct Dialect {
  std::string_view name;  // "Corvane", "ST,GS", ...
  // The longest frame in bytes, line end included: how long a listener
  // must wait to see a whole frame.
  std::size_t longestFrame;
  std::unique_ptr<DialectParser> (*makeParser)();
  // Null for a scale that is only listened to; else the conversation that
  // asks it (which has a parser of its own for the replies).
  std::unique_ptr<Exchange> (*makeExchange)(const ExchangeOptions& options);
  // Whether texts name the dialect after the port ("Port 3 (SICS): ...").
  // The first row's texts say "Port 3: ..." only, as they always have.
  bool namedInTexts;
  // Whether its frames are binary, so that unprintable bytes say nothing
  // of the line's speed.
  bool binary = false;
  // The line settings its scales use, where they keep to a few; empty
  // where they take any. A search for the scale tries these.
  std::vector<platform::LineSettings> usualLines = {};
  // Whether its parser reads the first number of any line, and so the
  // lines of several other dialects too: identification names the other
  // where both read the same bytes.
  bool readsAnyLine = false;

  bool Polled() const noexcept { return makeExchange != nullptr; }
};

// Every dialect in the order of the settings form's choice list; the first
// is the one a new object weighs in.
const std::vector<Dialect>& Dialects();

const Dialect& DefaultDialect() noexcept;

// What a polled dialect writes first, its request; empty for a scale that
// is only listened to.
std::string FirstRequest(const Dialect& dialect);

// The dialect of that exact name, or null.
const Dialect* FindDialect(std::string_view name) noexcept;

}  // namespace corvane::driver
