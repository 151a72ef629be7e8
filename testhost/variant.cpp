/*
 * Builds tVariant values for parameter arrays, and reads, prints and compares variants.
 * ParameterList keeps its variants in a vector and the texts and byte blocks in deques; Text,
 * NarrowText and Blob store their data first, then add a variant pointing at it. Copying a list
 * redirects those pointers to the copy's own storage. The reading functions pick the field to read
 * by vt and give an empty result for a null pointer, while SameValue still tells null from empty.
 */
#include "testhost/variant.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "text/utf.h"

namespace corvane::testhost {
namespace {

// Describe prints at most this many bytes of a blob, which keeps its line short.
constexpr std::size_t kBlobBytesShown = 16;

// std::to_chars ignores the locale and writes a double in the shortest form that reads back to the
// same value, such as 12.345. The 64 characters hold any 64-bit integer or such a double, so the
// error code is not checked.
template <typename Number>
std::string NumberText(Number value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

const char kHexDigits[] = "0123456789abcdef";

// High digit first: 0x1B is appended as "1b".
void AppendHexByte(std::string& out, unsigned char byte) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

// Quotes bytes taken as UTF-8; bytes below 0x20 and DEL are escaped.
std::string QuotedBytes(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the < 0x20 test;
    // as unsigned values they are copied through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x";
          AppendHexByte(out, byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string_view NarrowView(const tVariant& value) {
  // A null pointer may come with a nonzero length, and a view built from that would read through
  // null. Callers that must tell null from empty check the pointer themselves.
  if (value.pstrVal == nullptr) {
    return {};
  }
  return {value.pstrVal, value.strLen};
}

// A pointer into an element of `from` is moved to the same element of `to`;
// any other pointer (say, a block the component placed) is left alone.
template <typename Storage, typename Pointer>
void Repoint(Pointer& pointer, const Storage& from, Storage& to) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    const void* held = from[i].data();
    // data() of an empty vector may be null; without this check a null pointer would match an
    // empty blob.
    if (held != nullptr && static_cast<const void*>(pointer) == held) {
      pointer = reinterpret_cast<Pointer>(to[i].data());
      return;
    }
  }
}

// Copies the representation with memcpy, because reading a double through an integer pointer is
// undefined behaviour.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

tVariant EmptyVariant() {
  tVariant value;
  // Clears the bytes the typed builders leave unwritten as well, so a raw dump or byte comparison
  // sees zeros there.
  std::memset(&value, 0, sizeof value);
  return value;
}

tVariant BoolVariant(bool value) {
  tVariant result = EmptyVariant();
  result.vt = VTYPE_BOOL;
  result.bVal = value;
  return result;
}

tVariant IntVariant(std::int32_t value) {
  tVariant result = EmptyVariant();
  result.vt = VTYPE_I4;
  result.lVal = value;
  return result;
}

tVariant Int64Variant(std::int64_t value) {
  tVariant result = EmptyVariant();
  result.vt = VTYPE_I8;
  result.llVal = value;
  return result;
}

tVariant DoubleVariant(double value) {
  tVariant result = EmptyVariant();
  result.vt = VTYPE_R8;
  result.dblVal = value;
  return result;
}

// ParameterList -------------------------------------------------------------

ParameterList::ParameterList(const ParameterList& other)
    : values_(other.values_),
      texts_(other.texts_),
      narrowTexts_(other.narrowTexts_),
      blobs_(other.blobs_) {
  // The copied variants still point into `other`. The type tells which deque to search, and the
  // element's index is the same in both lists.
  for (tVariant& value : values_) {
    if (value.vt == VTYPE_PWSTR) {
      Repoint(value.pwstrVal, other.texts_, texts_);
    } else if (value.vt == VTYPE_PSTR) {
      Repoint(value.pstrVal, other.narrowTexts_, narrowTexts_);
    } else if (value.vt == VTYPE_BLOB) {
      Repoint(value.pstrVal, other.blobs_, blobs_);
    }
  }
}

ParameterList& ParameterList::operator=(const ParameterList& other) {
  if (this != &other) {
    // Copying into a local first leaves this list unchanged if an allocation throws.
    ParameterList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ParameterList& ParameterList::Empty() { return Add(EmptyVariant()); }
ParameterList& ParameterList::Bool(bool value) {
  return Add(BoolVariant(value));
}
ParameterList& ParameterList::Int(std::int32_t value) {
  return Add(IntVariant(value));
}
ParameterList& ParameterList::Int64(std::int64_t value) {
  return Add(Int64Variant(value));
}
ParameterList& ParameterList::Double(double value) {
  return Add(DoubleVariant(value));
}

ParameterList& ParameterList::Text(std::u16string text) {
  // A deque does not move its elements when one is added at the end. Short strings may keep their
  // characters inside the string object, so in a growing vector the pointers of earlier variants
  // would dangle.
  texts_.push_back(std::move(text));
  tVariant value = EmptyVariant();
  value.vt = VTYPE_PWSTR;
  value.pwstrVal = texts_.back().data();
  // The length counts UTF-16 units without the terminator: u"1.0.4" gives 5.
  value.wstrLen = static_cast<std::uint32_t>(texts_.back().size());
  return Add(value);
}

ParameterList& ParameterList::NarrowText(std::string text) {
  narrowTexts_.push_back(std::move(text));
  tVariant value = EmptyVariant();
  value.vt = VTYPE_PSTR;
  value.pstrVal = narrowTexts_.back().data();
  value.strLen = static_cast<std::uint32_t>(narrowTexts_.back().size());
  return Add(value);
}

ParameterList& ParameterList::Blob(std::vector<std::uint8_t> bytes) {
  blobs_.push_back(std::move(bytes));
  tVariant value = EmptyVariant();
  value.vt = VTYPE_BLOB;
  // An empty block may give a null pointer here, with strLen 0.
  value.pstrVal = reinterpret_cast<char*>(blobs_.back().data());
  value.strLen = static_cast<std::uint32_t>(blobs_.back().size());
  return Add(value);
}

ParameterList& ParameterList::Add(const tVariant& value) {
  // Only the variant itself is copied; memory it points to stays the caller's and must outlive its
  // use here. Growth may move the array, so take data() after the last Add.
  values_.push_back(value);
  return *this;
}

// Reading -------------------------------------------------------------------

std::u16string TextOf(const tVariant& value) {
  if (value.vt != VTYPE_PWSTR || value.pwstrVal == nullptr) {
    return {};
  }
  // The length comes from wstrLen, not from a terminator, so embedded zero units are kept.
  return {value.pwstrVal, value.wstrLen};
}

std::vector<std::uint8_t> BytesOf(const tVariant& value) {
  if (value.vt != VTYPE_BLOB && value.vt != VTYPE_PSTR) {
    return {};
  }
  const std::string_view bytes = NarrowView(value);
  return {bytes.begin(), bytes.end()};
}

std::string Quoted(std::u16string_view text) {
  return QuotedBytes(corvane::text::Utf16ToUtf8(text));
}

std::string Describe(const tVariant& value) {
  switch (value.vt) {
    case VTYPE_EMPTY:
      return "EMPTY";
    case VTYPE_BOOL:
      return value.bVal ? "BOOL true" : "BOOL false";
    case VTYPE_I4:
      return "I4 " + NumberText(value.lVal);
    case VTYPE_I8:
      return "I8 " + NumberText(value.llVal);
    case VTYPE_R8:
      return "R8 " + NumberText(value.dblVal);
    case VTYPE_PWSTR:
      // A null text is shown with its stated length, so that a null with length 3 does not read as
      // an empty string.
      if (value.pwstrVal == nullptr) {
        return "PWSTR null, " + NumberText(value.wstrLen) + " units";
      }
      return "PWSTR " + Quoted(TextOf(value));
    case VTYPE_PSTR:
      if (value.pstrVal == nullptr) {
        return "PSTR null, " + NumberText(value.strLen) + " bytes";
      }
      return "PSTR " + QuotedBytes(NarrowView(value));
    case VTYPE_BLOB: {
      std::string out = "BLOB " + NumberText(value.strLen) +
                        (value.strLen == 1 ? " byte" : " bytes");
      if (value.pstrVal == nullptr) {
        // A null blob of length 0 prints like an empty one, "BLOB 0 bytes"; with length 4 it
        // prints "BLOB 4 bytes, null".
        if (value.strLen != 0) {
          out += ", null";
        }
        return out;
      }
      const std::string_view bytes = NarrowView(value);
      // A blob of 20 bytes prints "BLOB 20 bytes: ", its first 16 bytes as hex pairs, then " ...".
      for (std::size_t i = 0; i < bytes.size() && i < kBlobBytesShown; ++i) {
        out += i == 0 ? ": " : " ";
        AppendHexByte(out, static_cast<unsigned char>(bytes[i]));
      }
      if (bytes.size() > kBlobBytesShown) {
        out += " ...";
      }
      return out;
    }
    default: {
      // For a type not handled above, the bytes of llVal are shown in memory order; on a
      // little-endian machine the value 1 starts "01 00".
      std::string out = "type " + NumberText(value.vt) + ", bytes";
      unsigned char raw[sizeof value.llVal];
      std::memcpy(raw, &value.llVal, sizeof raw);
      for (const unsigned char byte : raw) {
        out.push_back(' ');
        AppendHexByte(out, byte);
      }
      return out;
    }
  }
}

bool SameValue(const tVariant& a, const tVariant& b) {
  if (a.vt != b.vt) {
    return false;
  }
  switch (a.vt) {
    case VTYPE_EMPTY:
      return true;
    case VTYPE_BOOL:
      return a.bVal == b.bVal;
    case VTYPE_I4:
      return a.lVal == b.lVal;
    case VTYPE_I8:
      return a.llVal == b.llVal;
    case VTYPE_R8:
      // Bit for bit, so a NaN equals itself and -0.0 differs from 0.0.
      return Bits(a.dblVal) == Bits(b.dblVal);
    case VTYPE_PWSTR:
      // TextOf gives an empty string for null, so nullness is compared separately: null and empty
      // differ even when both lengths are 0. Comparing wstrLen also separates two null texts whose
      // lengths differ.
      return (a.pwstrVal == nullptr) == (b.pwstrVal == nullptr) &&
             a.wstrLen == b.wstrLen && TextOf(a) == TextOf(b);
    case VTYPE_PSTR:
    case VTYPE_BLOB:
      return (a.pstrVal == nullptr) == (b.pstrVal == nullptr) &&
             a.strLen == b.strLen && NarrowView(a) == NarrowView(b);
    default:
      // An unhandled type is compared on the same raw bytes that Describe prints, so pointers
      // count by address and not by content.
      return std::memcmp(&a.llVal, &b.llVal, sizeof a.llVal) == 0;
  }
}

}  // namespace corvane::testhost
