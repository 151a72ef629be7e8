// The parser of each dialect, one file each; driver/dialect.cpp puts them in
// the table.
#pragma once

#include <memory>

#include "driver/dialect.h"

namespace corvane::driver::dialects {

std::unique_ptr<DialectParser> MakeCorvaneParser();
std::unique_ptr<DialectParser> MakeStGsParser();
std::unique_ptr<DialectParser> MakeToledoParser();
std::unique_ptr<DialectParser> MakeXk3190ReversedParser();
std::unique_ptr<DialectParser> MakeXk3190Parser();
std::unique_ptr<DialectParser> MakePrintParser();
std::unique_ptr<DialectParser> MakeToledo8217Parser();
std::unique_ptr<DialectParser> MakeSicsParser();

}  // namespace corvane::driver::dialects
