// The JSON scale-probe writes by hand: strings escaped as JSON wants them
// (the CLI tests read whole outputs with a real JSON parser).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tools/scale-probe/json_text.h"

namespace corvane::tools::scale_probe {
namespace {

// Checks the writers that build JSON text piece by piece. JsonString returns a text with its
// quotes and escapes, JsonNumber a bare number, and JsonArray and JsonObject join such pieces into
// larger values.
TEST(JsonText, StringsAreEscapedAsJsonWantsThem) {
  // The control-character case gives its length, since a plain literal would end at the leading
  // zero byte. Ill-formed input is replaced byte by byte, so the three bytes of an encoded
  // surrogate become three U+FFFD.
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"/dev/ttyUSB0", R"("/dev/ttyUSB0")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {R"(\\.\COM3)", R"("\\\\.\\COM3")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"\b\f", R"("\b\f")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"\x1b[2J", R"("\u001b[2J")"},
      // Non-ASCII stays as its UTF-8; ill-formed bytes become U+FFFD.
      {"\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0",
       "\"\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0\""},
      {"\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"a\xffz", "\"a\xef\xbf\xbdz\""},
      {"\xc3", "\"\xef\xbf\xbd\""},
      {"\xed\xa0\x80",
       "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.json;
  }
}

TEST(JsonText, NumbersObjectsAndArrays) {
  EXPECT_EQ(JsonNumber(12.345), "12.345");
  EXPECT_EQ(JsonNumber(-0.5), "-0.5");
  EXPECT_EQ(JsonNumber(1e21), "1e+21");
  // JSON has no form for infinity or NaN, so both become null.
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(JsonNumber(std::nan("")), "null");
  EXPECT_EQ(JsonArray({}), "[]");
  // The elements are already JSON and are joined unchanged, so a string must arrive with its
  // quotes.
  EXPECT_EQ(JsonArray({"1", "\"a\"", "{}"}), R"([1,"a",{}])");
  EXPECT_EQ(JsonObject().Written(), "{}");
  // Members appear in the order of the calls, and an absent optional still writes its name with
  // null.
  EXPECT_EQ(JsonObject()
                .Text("name", "ttyS0")
                .Whole("port", 1)
                .WholeOrNull("other", std::nullopt)
                .NumberOrNull("weight", 1.5)
                .TextOrNull("error", std::nullopt)
                .Bool("opened", true)
                .Null("usb")
                .Json("list", "[]")
                .Written(),
            R"({"name":"ttyS0","port":1,"other":null,"weight":1.5,)"
            R"("error":null,"opened":true,"usb":null,"list":[]})");
}

}  // namespace
}  // namespace corvane::tools::scale_probe
