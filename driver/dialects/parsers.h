// Every dialect's parser, one file each, and the exchanges of the polled
// ones; the dialect table (driver/dialect.h) puts them in its rows.
#pragma once

#include <memory>

#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

std::unique_ptr<DialectParser> MakeCorvaneParser();
std::unique_ptr<DialectParser> MakeStGsParser();
std::unique_ptr<DialectParser> MakeToledoParser();
std::unique_ptr<DialectParser> MakeXk3190ReversedParser();
std::unique_ptr<DialectParser> MakeXk3190Parser();
std::unique_ptr<DialectParser> MakePrintParser();
std::unique_ptr<DialectParser> MakeToledo8217Parser();
std::unique_ptr<DialectParser> MakeSicsParser();
std::unique_ptr<DialectParser> MakeMassaKParser();
std::unique_ptr<DialectParser> MakeCasParser();
std::unique_ptr<DialectParser> MakeShtrihPos2Parser();

std::unique_ptr<Exchange> MakeToledo8217Exchange(const ExchangeOptions&);
std::unique_ptr<Exchange> MakeSicsExchange(const ExchangeOptions&);
std::unique_ptr<Exchange> MakeMassaKExchange(const ExchangeOptions&);
std::unique_ptr<Exchange> MakeCasExchange(const ExchangeOptions&);
std::unique_ptr<Exchange> MakeShtrihPos2Exchange(const ExchangeOptions&);

}  // namespace corvane::driver::dialects
