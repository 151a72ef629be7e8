#include "driver/scale_address.h"

#include <algorithm>

#include "text/ascii.h"

namespace corvane::driver {
namespace {

// What a host name or an IPv6 zone is made of, beside its dots.
bool IsNameCharacter(char c) {
  return text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == '-' ||
         c == '_' || c == '.';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return text::IsAsciiDigit(c);
  });
}

// 1 to 65535, decimal digits only (no sign, no spaces).
std::optional<std::uint16_t> TcpPortOf(std::string_view text) {
  if (!AllDigits(text) || text.size() > 5) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// "COM" and a number from 1, any case: the names Windows gives its ports.
bool IsComName(std::string_view text) {
  if (text.size() < 4) {
    return false;
  }
  const bool com = (text[0] == 'C' || text[0] == 'c') &&
                   (text[1] == 'O' || text[1] == 'o') &&
                   (text[2] == 'M' || text[2] == 'm');
  const std::string_view number = text.substr(3);
  return com && AllDigits(number) && number[0] != '0' && number.size() <= 3;
}

// A host name: labels of letters, digits, '-' and '_' joined by dots.
// Dotted IPv4 addresses are names of this form too.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253 || text.front() == '.' ||
      text.back() == '.' || text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), IsNameCharacter);
}

// Whether `label` reads as a number: digits, or "0x" and hex digits.
bool IsNumberLabel(std::string_view label) {
  if (label.size() > 2 && label[0] == '0' &&
      (label[1] == 'x' || label[1] == 'X')) {
    return std::all_of(label.begin() + 2, label.end(),
                       [](char c) { return text::IsAsciiHexDigit(c); });
  }
  return AllDigits(label);
}

// Four numbers from 0 to 255, written in decimal without leading zeros.
bool IsDottedDecimal(std::string_view text) {
  int parts = 0;
  for (std::size_t start = 0; start <= text.size(); ++parts) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (!AllDigits(part) || part.size() > 3 ||
        (part.size() > 1 && part[0] == '0')) {
      return false;
    }
    int value = 0;
    for (const char c : part) {
      value = value * 10 + (c - '0');
    }
    if (value > 255) {
      return false;
    }
    start = dot + 1;
  }
  return parts == 4;
}

// A host whose last label is a number is an IPv4 address, as resolvers
// read it; they also take the old forms (010 in octal, 0x7f, fewer than
// four parts), which would reach another device than the one meant, so
// only the plain dotted decimal one is taken.
bool IsHostOrIpv4(std::string_view text) {
  if (!IsHostName(text)) {
    return false;
  }
  const std::size_t lastDot = text.rfind('.');
  const std::string_view last =
      lastDot == std::string_view::npos ? text : text.substr(lastDot + 1);
  return !IsNumberLabel(last) || IsDottedDecimal(text);
}

// What may stand between the brackets: hex digits, colons, and the dots of
// an embedded IPv4 address; at least two colons. A zone ("%eth0") is
// allowed after it.
bool IsIpv6Literal(std::string_view text) {
  const std::size_t zone = text.find('%');
  const std::string_view address = text.substr(0, zone);
  if (zone != std::string_view::npos) {
    const std::string_view name = text.substr(zone + 1);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
      return false;
    }
  }
  const auto colons = std::count(address.begin(), address.end(), ':');
  return colons >= 2 && colons <= 7 &&
         std::all_of(address.begin(), address.end(), [](char c) {
           return text::IsAsciiHexDigit(c) || c == ':' || c == '.';
         });
}

std::optional<ScaleAddress> TcpAddressOf(std::string_view text) {
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() ||
        text[close + 1] != ':') {
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    if (!IsIpv6Literal(host)) {
      return std::nullopt;
    }
  } else {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos ||
        text.find(':', colon + 1) != std::string_view::npos) {
      return std::nullopt;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (!IsHostOrIpv4(host)) {
      return std::nullopt;
    }
  }
  const std::optional<std::uint16_t> number = TcpPortOf(port);
  if (!number) {
    return std::nullopt;
  }
  ScaleAddress address;
  address.kind = AddressKind::kTcp;
  address.host = std::string(host);
  address.tcpPort = *number;
  return address;
}

ScaleAddress DevicePath(std::string_view text) {
  ScaleAddress address;
  address.kind = AddressKind::kDevicePath;
  address.path = std::string(text);
  return address;
}

}  // namespace

std::optional<ScaleAddress> ParseScaleAddress(std::string_view text) {
  if (text.empty()) {
    return ScaleAddress{};
  }
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return text::IsAsciiControl(c); })) {
    return std::nullopt;
  }
  if (text.front() == '/') {
    return text.size() > 1 ? std::optional(DevicePath(text)) : std::nullopt;
  }
  if (IsComName(text)) {
    return DevicePath(text);
  }
  constexpr std::string_view kDeviceNamespace = R"(\\.\)";
  if (text.substr(0, kDeviceNamespace.size()) == kDeviceNamespace) {
    return IsComName(text.substr(kDeviceNamespace.size()))
               ? std::optional(DevicePath(text))
               : std::nullopt;
  }
  return TcpAddressOf(text);
}

std::string AddressText(const ScaleAddress& address) {
  switch (address.kind) {
    case AddressKind::kPortNumber:
      return {};
    case AddressKind::kDevicePath:
      return address.path;
    case AddressKind::kTcp:
      break;
  }
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
         std::to_string(address.tcpPort);
}

}  // namespace corvane::driver
