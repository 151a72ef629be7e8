// The driver's parameters, one table row each: the name SetParameter takes,
// what kind of value it takes and which values, its default, the setting it
// writes and how the settings form offers it. SetParameter, the settings
// form (driver/settings_form.h), code 13's texts and scale-probe's options
// all read these rows. The rows hold no host types: the component turns the
// host's value into a ParameterInput first, scale-probe its command line's
// words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "driver/dialect.h"
#include "driver/driver_info.h"
#include "driver/scale_address.h"
#include "platform/control_lines.h"
#include "platform/line_settings.h"

namespace corvane::driver {

// What the parameters set; a new object has these defaults.
struct DriverSettings {
  std::int32_t portNumber = 0;
  // The timeout of a whole weighing in milliseconds, 0 for none.
  std::uint32_t timeoutMs = 0;
  platform::LineSettings line;
  // Whether Speed, DataBits, Parity or StopBits was set: "Auto" tries that
  // line first.
  bool lineGiven = false;
  // A row of the dialect table, which lives as long as the module; unless
  // "Auto" finds the dialect and the line itself.
  const Dialect* dialect = &DefaultDialect();
  bool autoProtocol = false;
  // A polled scale's protocol password.
  std::string password{kDefaultPassword};
  // Where the scale is when the port number does not say it.
  ScaleAddress address;
  platform::ControlLines controls;
};

enum class ParameterKind {
  kNumber,   // a whole number within the row's range
  kChoice,   // one of the row's choices, numbers or names
  kText,     // a text the row's writer reads (and may refuse)
  kIgnored,  // anything at all, changing nothing
};

// A value as the host gave it: a whole number in the 32-bit signed range, a
// text (UTF-8), or neither (a fraction, a Boolean, nothing).
using ParameterInput = std::variant<std::monostate, std::int32_t, std::string>;

// What a row's checks let through to its writer: for a choice its position
// in the row's choices, for a number the number, for a text the text.
struct CheckedValue {
  std::size_t choice = 0;
  std::int32_t number = 0;
  std::string_view text;
};

struct ParameterRow {
  std::u16string_view name;  // matched exactly
  ParameterKind kind = ParameterKind::kIgnored;
  // kChoice: the values accepted, as the form lists them; numbers in
  // decimal when `numbered`, else names matched exactly.
  std::vector<std::string> choices;
  bool numbered = false;
  // kNumber: the range accepted, both ends included.
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  // kNumber and kText: what the parameter takes, in words, for code 13.
  std::string takes;
  // The setting's value in a new object, as the form writes it.
  std::string defaultValue;
  // Writes the setting; false (settings as they were) for a text it
  // refuses.
  bool (*write)(DriverSettings& settings, const CheckedValue& value) = nullptr;
  // Whether what "Auto" found still holds after this parameter changes: it
  // says nothing of where the scale is or how it speaks.
  bool keepsAutoFinding = false;
  // How the settings form offers it (driver/settings_form.h places it): its
  // caption; the default it proposes where that is not the setting's own
  // (port 0 names no device); and, for a number, values with labels to
  // pick from ("1", "COM1").
  std::u16string_view caption;
  std::optional<std::string> proposed;
  std::vector<std::pair<std::string, std::string>> labelledValues;
};

// Every parameter, in the order code 13 lists them. Built on first use and
// kept for the life of the module; safe to call from any thread.
const std::vector<ParameterRow>& Parameters();

// The row of that exact name, or null.
const ParameterRow* FindParameter(std::u16string_view name);

// The row's name in UTF-8.
std::string NameOf(const ParameterRow& row);

// Whether the row takes a number (else a text): the form's "Number".
bool TakesNumber(const ParameterRow& row) noexcept;

// The position in `row.choices` of the choice `input` gives, or nullopt
// when it gives none of them (or is of the other type).
std::optional<std::size_t> ChoiceOf(const ParameterRow& row,
                                    const ParameterInput& input);

// Sets what `row` writes to `input`; false, with `settings` as they were,
// for a value of the wrong type or one the row does not take.
bool SetParameterValue(const ParameterRow& row, const ParameterInput& input,
                       DriverSettings& settings);

// `choices` as a list: `1200, 2400` for numbers, `"None", "Even"` for
// names.
std::string ChoiceList(const std::vector<std::string>& choices, bool numbered);

// The one line a refused SetParameter leaves in the last-error record:
// `Parity: "even" is not one of "None", "Even", "Odd" (names are exact)`.
// `given` is the value as the host gave it, in words (a text quoted, a
// number as written).
std::string ParameterRefusedText(const ParameterRow& row,
                                 std::string_view given);

// The same for a name that is no parameter, quoted in `given`.
std::string NoSuchParameterText(std::string_view given);

}  // namespace corvane::driver
