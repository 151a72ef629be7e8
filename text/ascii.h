// The ASCII classes the scales' texts and the tools' inputs are read by,
// independent of the process locale (which <cctype> follows).
#pragma once

namespace corvane::text {

constexpr bool IsAsciiDigit(unsigned char c) noexcept {
  return c >= '0' && c <= '9';
}

constexpr bool IsAsciiHexDigit(unsigned char c) noexcept {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool IsAsciiLetter(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr unsigned char AsciiLower(unsigned char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A byte that prints as itself: space to '~'.
constexpr bool IsPrintableAscii(unsigned char c) noexcept {
  return c >= 0x20 && c < 0x7F;
}

// The C0 controls and DEL.
constexpr bool IsAsciiControl(unsigned char c) noexcept {
  return c < 0x20 || c == 0x7F;
}

// The same for a byte held as char.
constexpr bool IsAsciiDigit(char c) noexcept {
  return IsAsciiDigit(static_cast<unsigned char>(c));
}
constexpr bool IsAsciiHexDigit(char c) noexcept {
  return IsAsciiHexDigit(static_cast<unsigned char>(c));
}
constexpr bool IsAsciiLetter(char c) noexcept {
  return IsAsciiLetter(static_cast<unsigned char>(c));
}
constexpr char AsciiLower(char c) noexcept {
  return static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
}
constexpr bool IsAsciiControl(char c) noexcept {
  return IsAsciiControl(static_cast<unsigned char>(c));
}

}  // namespace corvane::text
