#include "text/utf.h"

#include <cstddef>
#include <cstdint>

namespace corvane::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t code) {
  auto byte = [&out](char32_t value) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(value)));
  };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

// `code` is a scalar value: at most U+10FFFF, no surrogate.
void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    const char32_t offset = code - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
  }
}

bool IsScalarValue(char32_t code) {
  return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The code point starting at text[at], which must exist, and the number of
// units it takes; an unpaired surrogate is one unit read as U+FFFD, with
// `paired` false.
struct CodePoint {
  char32_t code;
  std::size_t units;
  bool paired;
};

CodePoint DecodeUtf16(std::u16string_view text, std::size_t at) {
  const char32_t unit = text[at];
  if (IsHighSurrogate(unit) && at + 1 < text.size() &&
      IsLowSurrogate(text[at + 1])) {
    const char32_t low = text[at + 1];
    return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 2, true};
  }
  if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
    return {kReplacement, 1, false};
  }
  return {unit, 1, true};
}

// The range the byte after a lead byte must lie in. Narrowing it for E0, ED,
// F0 and F4 rules out overlong forms, encoded surrogates and code points
// above U+10FFFF at the second byte already, so every ill-formed sequence is
// replaced by one U+FFFD per maximal valid prefix, as Unicode recommends.
struct LeadByte {
  std::size_t length;  // 0: not a lead byte
  unsigned char secondLow;
  unsigned char secondHigh;
  char32_t bits;
};

LeadByte ClassifyLead(unsigned char lead) {
  if (lead < 0x80) {
    return {1, 0, 0, lead};
  }
  if (lead < 0xC2) {
    return {0, 0, 0, 0};
  }
  if (lead < 0xE0) {
    return {2, 0x80, 0xBF, lead & 0x1FU};
  }
  if (lead == 0xE0) {
    return {3, 0xA0, 0xBF, lead & 0x0FU};
  }
  if (lead == 0xED) {
    return {3, 0x80, 0x9F, lead & 0x0FU};
  }
  if (lead < 0xF0) {
    return {3, 0x80, 0xBF, lead & 0x0FU};
  }
  if (lead == 0xF0) {
    return {4, 0x90, 0xBF, lead & 0x07U};
  }
  if (lead < 0xF4) {
    return {4, 0x80, 0xBF, lead & 0x07U};
  }
  if (lead == 0xF4) {
    return {4, 0x80, 0x8F, lead & 0x07U};
  }
  return {0, 0, 0, 0};
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint point = DecodeUtf16(text, i);
    AppendUtf8(out, point.code);
    i += point.units;
  }
  return out;
}

std::u32string Utf16ToUtf32(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint point = DecodeUtf16(text, i);
    out.push_back(point.code);
    i += point.units;
  }
  return out;
}

std::u16string Utf32ToUtf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t code : text) {
    AppendUtf16(out, IsScalarValue(code) ? code : kReplacement);
  }
  return out;
}

bool IsValidUtf16(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint point = DecodeUtf16(text, i);
    if (!point.paired) {
      return false;
    }
    i += point.units;
  }
  return true;
}

Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at) noexcept {
  const LeadByte lead = ClassifyLead(static_cast<unsigned char>(text[at]));
  if (lead.length == 0) {
    return {kReplacement, 1, false};
  }
  char32_t code = lead.bits;
  std::size_t taken = 1;
  for (; taken < lead.length && at + taken < text.size(); ++taken) {
    const auto next = static_cast<unsigned char>(text[at + taken]);
    const unsigned char low = taken == 1 ? lead.secondLow : 0x80;
    const unsigned char high = taken == 1 ? lead.secondHigh : 0xBF;
    if (next < low || next > high) {
      break;
    }
    code = (code << 6) | (next & 0x3FU);
  }
  // A sequence cut short is replaced as a whole; the byte that broke it
  // starts the next sequence.
  if (taken != lead.length) {
    return {kReplacement, taken, false};
  }
  return {code, taken, true};
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = DecodeUtf8(text, i);
    AppendUtf16(out, sequence.code);
    i += sequence.length;
  }
  return out;
}

}  // namespace corvane::text
