// ParseCall on any bytes. A refusal must point at a column within the text;
// a call it accepts must be well formed, and writing it back out in the
// plainest spelling and parsing that again must give the same call.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tools/addin-host/call_parser.h"

namespace {

using corvane::tools::addin_host::Argument;
using corvane::tools::addin_host::Call;
using corvane::tools::addin_host::ParseCall;
using corvane::tools::addin_host::ParseResult;

// Characters as the user sees them: every byte that does not continue a
// UTF-8 sequence starts one.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

bool IsNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || byte >= 0x80;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendArgument(std::string& out, const Argument& argument) {
  char number[64];
  switch (argument.kind) {
    case Argument::Kind::Integer: {
      const auto written =
          std::to_chars(number, number + sizeof number, argument.integer);
      out.append(number, written.ptr);
      break;
    }
    case Argument::Kind::Real: {
      // The shortest form that reads back as the same double, made to look
      // like a real number ("2" would read back as an integer).
      const auto written =
          std::to_chars(number, number + sizeof number, argument.real);
      const std::string_view digits(
          number, static_cast<std::size_t>(written.ptr - number));
      out.append(digits);
      if (digits.find_first_of(".e") == std::string_view::npos) {
        out.append(".0");
      }
      break;
    }
    case Argument::Kind::Text:
      AppendQuoted(out, argument.text);
      break;
    case Argument::Kind::Bool:
      out.append(argument.boolean ? "true" : "false");
      break;
    case Argument::Kind::Output:
      out.push_back('?');
      break;
    case Argument::Kind::File:
      out.push_back('@');
      AppendQuoted(out, argument.text);
      break;
  }
}

std::string Written(const Call& call) {
  std::string out = call.name;
  switch (call.form) {
    case Call::Form::Name:
      break;
    case Call::Form::Assignment:
      out.append(" = ");
      AppendArgument(out, call.arguments.front());
      break;
    case Call::Form::Invocation:
      out.push_back('(');
      for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        if (i != 0) {
          out.append(", ");
        }
        AppendArgument(out, call.arguments[i]);
      }
      out.push_back(')');
      break;
  }
  return out;
}

bool SameCall(const Call& a, const Call& b) {
  if (a.form != b.form || a.name != b.name ||
      a.arguments.size() != b.arguments.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.arguments.size(); ++i) {
    // operator== takes -0.0 for 0.0; the sign must survive as well.
    if (!(a.arguments[i] == b.arguments[i]) ||
        !corvane::fuzz::SameBits(a.arguments[i].real, b.arguments[i].real)) {
      return false;
    }
  }
  return true;
}

void CheckWellFormed(const Call& call) {
  corvane::fuzz::Check(!call.name.empty(), "an accepted call has no name");
  corvane::fuzz::Check(call.name.front() < '0' || call.name.front() > '9',
                       "an accepted name starts with a digit");
  for (const char c : call.name) {
    corvane::fuzz::Check(IsNameByte(c),
                         "an accepted name holds a non-name byte");
  }
  switch (call.form) {
    case Call::Form::Name:
      corvane::fuzz::Check(call.arguments.empty(),
                           "a bare name carries arguments");
      break;
    case Call::Form::Assignment:
      corvane::fuzz::Check(call.arguments.size() == 1,
                           "an assignment carries other than one value");
      break;
    case Call::Form::Invocation:
      break;
  }
  for (const Argument& argument : call.arguments) {
    if (argument.kind == Argument::Kind::File) {
      corvane::fuzz::Check(!argument.text.empty(),
                           "a file argument has no path");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParseResult result = ParseCall(text);

  if (!result.ok()) {
    // Column 1 is the first character; one past the last is the end.
    corvane::fuzz::Check(
        result.column >= 1 && result.column <= CharacterCount(text) + 1,
        "an error points outside the text");
    return 0;
  }
  CheckWellFormed(result.call);

  const std::string written = Written(result.call);
  const ParseResult again = ParseCall(written);
  corvane::fuzz::Check(again.ok(), "a written-out call does not parse again");
  corvane::fuzz::Check(SameCall(result.call, again.call),
                       "a written-out call parses to another call");
  return 0;
}
