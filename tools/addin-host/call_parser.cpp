/*
 * Turns one call typed by the user into a Call, or into an error message and the column it points
 * at. A recursive-descent parser walks the text from left to right: it reads the member name, lets
 * the next character choose the form, and hands each value to a method picked by its first
 * character. The methods share the position pos_ and report success as a bool, so a failure
 * travels straight up to Parse, which turns the byte offset saved by Fail into a column.
 */
#include "tools/addin-host/call_parser.h"
#include "text/ascii.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace corvane::tools::addin_host {

// Compares the fields of all kinds, not just the one that kind selects. The parser leaves unused
// fields at their defaults, so equal input gives equal arguments.
bool Argument::operator==(const Argument& other) const {
  return kind == other.kind && integer == other.integer && real == other.real &&
         boolean == other.boolean && text == other.text;
}

namespace {

using corvane::text::IsAsciiDigit;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
// Member names are matched by the component, so any letter of any script
// goes: bytes of multi-byte UTF-8 characters count as name characters.
bool IsNameChar(char c) {
  // Where plain char is signed, a byte from 0x80 up is negative and would fail the comparison
  // below, so it is made unsigned first.
  const auto byte = static_cast<unsigned char>(c);
  return corvane::text::IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' ||
         byte >= 0x80;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Meant for one run per Parser, since pos_ is not rewound. On failure result.call may already
  // hold the name and some arguments, so callers check ok() first.
  ParseResult Parse() {
    ParseResult result;
    if (!ParseCall(result.call)) {
      result.error = error_;
      result.column = Column(errorAt_);
    }
    return result;
  }

 private:
  bool ParseCall(Call& call) {
    SkipSpace();
    if (AtEnd()) {
      return Fail("the call is empty");
    }
    if (!ParseName(call.name)) {
      return false;
    }
    SkipSpace();
    if (AtEnd()) {
      call.form = Call::Form::Name;
      return true;
    }
    if (Peek() == '=') {
      call.form = Call::Form::Assignment;
      ++pos_;
      SkipSpace();
      if (AtEnd()) {
        return Fail("expected a value after '='");
      }
      Argument value;
      // Outside parentheses a bare path runs to the end, so in Logo = @a,b.png the comma belongs
      // to the file name.
      if (!ParseArgument(value, /*inParentheses=*/false)) {
        return false;
      }
      call.arguments.push_back(std::move(value));
      return ExpectEnd();
    }
    if (Peek() == '(') {
      call.form = Call::Form::Invocation;
      ++pos_;
      if (!ParseArguments(call.arguments)) {
        return false;
      }
      return ExpectEnd();
    }
    return Fail("expected '(', '=' or the end of the call, found " + Found());
  }

  bool ParseName(std::string& name) {
    const std::size_t start = pos_;
    if (IsAsciiDigit(Peek()) || !IsNameChar(Peek())) {
      return Fail("expected a member name, found " + Found());
    }
    while (!AtEnd() && IsNameChar(Peek())) {
      ++pos_;
    }
    name.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // Starts just after '(' and stops just after the closing ')'. Empty parentheses are accepted
  // before the loop; in (1,) the comma leads back to ParseArgument, which refuses the ')' it
  // finds.
  bool ParseArguments(std::vector<Argument>& arguments) {
    SkipSpace();
    if (!AtEnd() && Peek() == ')') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (AtEnd()) {
        return Fail("expected an argument or ')'");
      }
      Argument argument;
      if (!ParseArgument(argument, /*inParentheses=*/true)) {
        return false;
      }
      arguments.push_back(std::move(argument));
      SkipSpace();
      if (AtEnd()) {
        return Fail("expected ',' or ')', the call ends");
      }
      if (Peek() == ')') {
        ++pos_;
        return true;
      }
      if (Peek() != ',') {
        return Fail("expected ',' or ')', found " + Found());
      }
      ++pos_;
    }
  }

  bool ParseArgument(Argument& argument, bool inParentheses) {
    const char c = Peek();
    if (c == '"') {
      argument.kind = Argument::Kind::Text;
      return ParseText(argument.text);
    }
    if (c == '?') {
      argument.kind = Argument::Kind::Output;
      ++pos_;
      return true;
    }
    if (c == '@') {
      argument.kind = Argument::Kind::File;
      ++pos_;
      return ParsePath(argument.text, inParentheses);
    }
    // Digits are name characters too, so this test has to come before the word branch; otherwise
    // 42 would be reported as an unknown value.
    if (IsAsciiDigit(c) || c == '-' || c == '+' || c == '.') {
      return ParseNumber(argument);
    }
    if (IsNameChar(c)) {
      const std::size_t start = pos_;
      while (!AtEnd() && IsNameChar(Peek())) {
        ++pos_;
      }
      const std::string_view word = text_.substr(start, pos_ - start);
      if (word == "true" || word == "false") {
        argument.kind = Argument::Kind::Bool;
        argument.boolean = word == "true";
        return true;
      }
      pos_ = start;
      return Fail("unknown value '" + std::string(word) +
                  "' (texts are written in double quotes)");
    }
    return Fail("expected a value, found " + Found());
  }

  // Expects pos_ on the opening quote. It appends to out without clearing it, so the caller passes
  // an empty string.
  bool ParseText(std::string& out) {
    const std::size_t opening = pos_;
    ++pos_;
    for (;;) {
      if (AtEnd()) {
        pos_ = opening;
        return Fail("the text has no closing '\"'");
      }
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        // The bound keeps a backslash at the very end from reading past the text.
        if (pos_ + 1 < text_.size() &&
            (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\\')) {
          out.push_back(text_[pos_ + 1]);
          pos_ += 2;
          continue;
        }
        return Fail(R"~(unknown escape in a text (only \" and \\ are known))~");
      }
      out.push_back(c);
      ++pos_;
    }
  }

  // A path is either a quoted text or runs to the next ',' or ')' (inside
  // parentheses) or to the end, without surrounding blanks.
  bool ParsePath(std::string& path, bool inParentheses) {
    // The quoted form allows a comma or ')' inside parentheses, but its backslashes have to be
    // doubled. The bare form takes backslashes as they stand.
    if (!AtEnd() && Peek() == '"') {
      if (!ParseText(path)) {
        return false;
      }
    } else {
      const std::size_t start = pos_;
      while (!AtEnd() && !(inParentheses && (Peek() == ',' || Peek() == ')'))) {
        ++pos_;
      }
      std::size_t first = start;
      std::size_t end = pos_;
      while (first < end && IsSpace(text_[first])) {
        ++first;
      }
      while (end > first && IsSpace(text_[end - 1])) {
        --end;
      }
      path.assign(text_.substr(first, end - first));
    }
    if (path.empty()) {
      return Fail("expected a file name after '@'");
    }
    return true;
  }

  // Checks the shape of the number first and leaves the conversion to from_chars. A '.' or an
  // exponent makes it real, so 2e3 is real and 2000 an integer.
  bool ParseNumber(Argument& argument) {
    const std::size_t start = pos_;
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') {
      negative = Peek() == '-';
      ++pos_;
    }
    const std::size_t digitsStart = pos_;
    bool real = false;
    // Counts digits on both sides of the point, so .5 and 5. pass the check below while a lone '-'
    // or '.' does not.
    std::size_t mantissaDigits = 0;
    while (!AtEnd() && IsAsciiDigit(Peek())) {
      ++pos_;
      ++mantissaDigits;
    }
    if (!AtEnd() && Peek() == '.') {
      real = true;
      ++pos_;
      while (!AtEnd() && IsAsciiDigit(Peek())) {
        ++pos_;
        ++mantissaDigits;
      }
    }
    if (mantissaDigits == 0) {
      pos_ = start;
      return Fail("malformed number");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      real = true;
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
        ++pos_;
      }
      if (AtEnd() || !IsAsciiDigit(Peek())) {
        pos_ = start;
        return Fail("malformed number: the exponent has no digits");
      }
      while (!AtEnd() && IsAsciiDigit(Peek())) {
        ++pos_;
      }
    }
    // Text glued to a number is refused: 12abc and 1.2.3 fail here, with the error at the 'a' and
    // at the second point.
    if (!AtEnd() && (IsNameChar(Peek()) || Peek() == '.')) {
      return Fail("malformed number, found " + Found());
    }

    // from_chars takes no '+', so the sign is applied here.
    const char* first = text_.data() + digitsStart;
    const char* last = text_.data() + pos_;
    const std::string_view written = text_.substr(start, pos_ - start);
    if (real) {
      double value = 0.0;
      const auto parsed = std::from_chars(first, last, value);
      if (parsed.ec != std::errc() || parsed.ptr != last ||
          !std::isfinite(value)) {
        pos_ = start;
        return Fail("number " + std::string(written) + " is out of range");
      }
      argument.kind = Argument::Kind::Real;
      argument.real = negative ? -value : value;
      return true;
    }
    // 64 bits hold the magnitude before the sign is applied: -2147483648 is read as 2147483648,
    // negated and accepted, while the same digits without '-' are refused. Digits too long even
    // for 64 bits are caught by parsed.ec.
    std::int64_t value = 0;
    const auto parsed = std::from_chars(first, last, value);
    if (negative) {
      value = -value;
    }
    if (parsed.ec != std::errc() || parsed.ptr != last || value < INT32_MIN ||
        value > INT32_MAX) {
      pos_ = start;
      return Fail("integer " + std::string(written) +
                  " does not fit in 32 bits");
    }
    argument.kind = Argument::Kind::Integer;
    argument.integer = static_cast<std::int32_t>(value);
    return true;
  }

  bool ExpectEnd() {
    SkipSpace();
    if (AtEnd()) {
      return true;
    }
    return Fail("unexpected " + Found() + " after the call");
  }

  // Returns false so that a caller can report and leave in one statement. The error is placed at
  // pos_ as it stands now, so a caller that wants another place moves pos_ first.
  bool Fail(std::string message) {
    error_ = std::move(message);
    errorAt_ = pos_;
    return false;
  }

  // What stands at the current position, for messages.
  std::string Found() const {
    if (AtEnd()) {
      return "the end of the call";
    }
    std::size_t end = pos_ + 1;
    while (end < text_.size() &&
           (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) {
      ++end;
    }
    return "'" + std::string(text_.substr(pos_, end - pos_)) + "'";
  }

  // Columns count characters, not bytes, so they match what the user sees.
  std::size_t Column(std::size_t offset) const {
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      // Continuation bytes have the form 10xxxxxx and are not counted: an offset of 4 after two
      // two-byte letters gives column 3.
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    return column;
  }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) {
      ++pos_;
    }
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::size_t errorAt_ = 0;
};

}  // namespace

ParseResult ParseCall(std::string_view text) { return Parser(text).Parse(); }

}  // namespace corvane::tools::addin_host
