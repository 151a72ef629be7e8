/*
 * Turns a command-line word into a ProbeTarget, and a ProbeTarget back into the names, set calls,
 * arguments and JSON fields that describe it. Each writer branches on ByNumber(), so a port other
 * than 0 decides and the address is then ignored. Texts for people and shells pass addresses
 * through PrintableName, while the JSON object is handed the address as it stands.
 */
#include "tools/scale-probe/probe_target.h"

#include <algorithm>

#include "driver/weighing_outcome.h"
#include "text/ascii.h"
#include "tools/common/option_words.h"
#include "tools/scale-probe/json_text.h"

namespace corvane::tools::scale_probe {
namespace {

using corvane::driver::AddressKind;

std::string AddressOf(const ProbeTarget& target) {
  return corvane::driver::AddressText(target.address);
}

// A blank, a quote, $ and a backslash are not in the set, so a word holding one of them gets
// quoted by TargetArgument.
bool ShellSafe(char c) {
  return corvane::text::IsAsciiLetter(c) || corvane::text::IsAsciiDigit(c) ||
         std::string_view("-_./:[]").find(c) != std::string_view::npos;
}

}  // namespace

// The number must not be 0, which marks a target chosen by its address; ParseTarget lets through
// only numbers from 1.
ProbeTarget ProbeTarget::Port(std::int32_t number) {
  ProbeTarget target;
  target.port = number;
  return target;
}

// Leaves port at 0, which is what makes ByNumber() false. The path is taken unchecked.
ProbeTarget ProbeTarget::DeviceAt(std::string path) {
  ProbeTarget target;
  target.address.kind = AddressKind::kDevicePath;
  target.address.path = std::move(path);
  return target;
}

std::optional<ProbeTarget> ParseTarget(std::string_view text) {
  // A word that reads as a whole number is settled here: "0" gives nullopt and is not tried as a
  // device path.
  if (const std::optional<std::int32_t> number =
          tools::ParseWhole<std::int32_t>(text)) {
    return *number >= 1 ? std::optional(ProbeTarget::Port(*number))
                        : std::nullopt;
  }
  const std::optional<corvane::driver::ScaleAddress> address =
      corvane::driver::ParseScaleAddress(text);
  // A port number in the address would leave port at 0, and the target would pass for one chosen
  // by address.
  if (!address || address->kind == AddressKind::kPortNumber) {
    return std::nullopt;
  }
  ProbeTarget target;
  target.address = *address;
  return target;
}

std::string TargetName(const ProbeTarget& target) {
  return target.ByNumber() ? "port " + std::to_string(target.port)
                           : corvane::driver::PrintableName(AddressOf(target));
}

std::string TargetHeading(const ProbeTarget& target,
                          const std::string& devicePath) {
  if (target.ByNumber()) {
    return "Port " + std::to_string(target.port) + " (" +
           corvane::driver::PrintableName(devicePath) + ")";
  }
  const std::string address = AddressOf(target);
  std::string heading = corvane::driver::PrintableName(address);
  // Compares the raw texts, before PrintableName, and adds the second name only when it is known
  // and differs.
  if (!devicePath.empty() && devicePath != address) {
    heading += " (" + corvane::driver::PrintableName(devicePath) + ")";
  }
  return heading;
}

std::string TargetInSentence(const ProbeTarget& target,
                             const std::string& devicePath) {
  std::string heading = TargetHeading(target, devicePath);
  if (target.ByNumber()) {
    // Only the fixed word "Port" may change its case; an address has to keep its spelling.
    heading[0] = 'p';
  }
  return heading;
}

std::string TargetParameter(const ProbeTarget& target) {
  return target.ByNumber()
             ? "Port " + std::to_string(target.port)
             : "Address \"" +
                   corvane::driver::PrintableName(AddressOf(target)) + "\"";
}

std::string TargetSetCall(const ProbeTarget& target) {
  return target.ByNumber()
             ? "SetParameter(\"Port\", " + std::to_string(target.port) + ")"
             : R"(SetParameter("Address", ")" +
                   corvane::driver::PrintableName(AddressOf(target)) + "\")";
}

std::string TargetArgument(const ProbeTarget& target) {
  if (target.ByNumber()) {
    return std::to_string(target.port);
  }
  std::string word = corvane::driver::PrintableName(AddressOf(target));
  // all_of is true for an empty word, so that is tested apart: it must come out as '' or it would
  // vanish from the command line.
  if (!word.empty() && std::all_of(word.begin(), word.end(), ShellSafe)) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) {
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

void AddTargetFields(JsonObject& object, const ProbeTarget& target,
                     const std::string& devicePath) {
  // Both keys are written in either case, one of them null, so a reader finds the same fields for
  // every target.
  if (target.ByNumber()) {
    object.Whole("port", target.port).Null("address");
  } else {
    object.Null("port").Text("address", AddressOf(target));
  }
  object.TextOrNull(
      "device", devicePath.empty() ? std::nullopt : std::optional(devicePath));
}

}  // namespace corvane::tools::scale_probe
