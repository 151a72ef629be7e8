// Parsing one call as a user writes it on the addin-host command line:
//   Name                 a property read, or a method without arguments
//   Name = value         a property write
//   Name(arg, ...)       a method call
// Arguments: 42 (integer), 1.5 or 2e3 (real), "text" (with \" and \\),
// true / false, ? (an empty slot for an output), @path or @"path" (the
// bytes of a file). No I/O happens here: a file argument keeps its path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools::addin_host {

struct Argument {
  enum class Kind { Integer, Real, Text, Bool, Output, File };

  Kind kind = Kind::Output;
  std::int32_t integer = 0;
  double real = 0.0;
  bool boolean = false;
  std::string text;  // Text: its UTF-8 content; File: the path

  bool operator==(const Argument& other) const;
};

struct Call {
  enum class Form { Name, Assignment, Invocation };

  Form form = Form::Name;
  std::string name;
  // Invocation: the arguments as written; Assignment: the one value.
  std::vector<Argument> arguments;
};

struct ParseResult {
  Call call;
  std::string error;       // empty on success
  std::size_t column = 0;  // 1-based character the error points at

  bool ok() const { return error.empty(); }
};

ParseResult ParseCall(std::string_view text);

}  // namespace corvane::tools::addin_host
