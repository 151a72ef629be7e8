/*
 * Splits a device name into a family index and a number, and rests the name filter, the default
 * port number and the sort order on that one parse. A name that does not parse gets an index past
 * the last family, so it matches none and sorts last.
 */
#include "platform/serial_devices.h"

#include <array>
#include <tuple>

namespace corvane::platform {
namespace {

// The families of device names, in the order they are listed.
constexpr std::array<std::string_view, 4> kFamilies = {"ttyS", "COM", "ttyUSB",
                                                       "ttyACM"};

struct NameParts {
  std::size_t family = kFamilies.size();  // kFamilies.size(): none
  std::int64_t number = 0;
};

// "ttyUSB12" is family ttyUSB, number 12. Leading zeros, signs and numbers
// of more than nine digits make no device name.
NameParts PartsOf(std::string_view name) {
  for (std::size_t family = 0; family < kFamilies.size(); ++family) {
    const std::string_view prefix = kFamilies[family];
    if (name.substr(0, prefix.size()) != prefix) {
      continue;
    }
    const std::string_view digits = name.substr(prefix.size());
    // Nine digits at most keep the number, and the number plus one, within the 32 bits that
    // DefaultPortNumber returns.
    if (digits.empty() || digits.size() > 9 ||
        (digits.size() > 1 && digits[0] == '0')) {
      return {};
    }
    std::int64_t number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        return {};
      }
      number = number * 10 + (c - '0');
    }
    return {family, number};
  }
  return {};
}

bool IsFamily(const NameParts& parts, std::string_view family) {
  // The bound check comes first, since the index for "none" would read past the array.
  return parts.family < kFamilies.size() && kFamilies[parts.family] == family;
}

}  // namespace

bool IsSerialDeviceName(std::string_view name) {
  const NameParts parts = PartsOf(name);
  return IsFamily(parts, "ttyS") || IsFamily(parts, "ttyUSB") ||
         IsFamily(parts, "ttyACM");
}

std::optional<std::int32_t> DefaultPortNumber(std::string_view name) {
  const NameParts parts = PartsOf(name);
  if (IsFamily(parts, "ttyS")) {
    return static_cast<std::int32_t>(parts.number + 1);
  }
  // COM0 gives nullopt, while ttyS0 above gives port 1.
  if (IsFamily(parts, "COM") && parts.number >= 1) {
    return static_cast<std::int32_t>(parts.number);
  }
  return std::nullopt;
}

bool SerialDeviceOrder(const SerialDevice& a, const SerialDevice& b) {
  const NameParts first = PartsOf(a.name);
  const NameParts second = PartsOf(b.name);
  // Comparing numbers puts ttyS2 before ttyS10; unparsed names tie on family and number, so their
  // text decides.
  return std::tie(first.family, first.number, a.name, a.path) <
         std::tie(second.family, second.number, b.name, b.path);
}

std::string PreferredDevicePath(const SerialDevice& device) {
  return device.stableNames.empty() ? device.path : device.stableNames.front();
}

}  // namespace corvane::platform
