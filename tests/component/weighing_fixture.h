// One loaded component weighing on the simulated scales that
// with-scales.sh puts on numbered serial ports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "loaded_component.h"
#include "testhost/variant.h"
#include "tests/driver/scale_ports.h"
#include "text/utf.h"

namespace corvane::tests {

// What a weighing gave: the weight, GetLastError's code and text, and how
// long it took.
struct Told {
  double weight = 0.0;
  // Stays -1 until WeighAndTell fills it, so an unfilled Told can't pass for code 0, which a
  // successful weighing leaves.
  std::int64_t code = -1;
  std::string text;
  std::chrono::steady_clock::duration took{};
};

// Setters, weighings and error reads all go through Call, which keeps the latest return value in
// result; outputs come back in the caller's parameter list.
class Weighing : public LoadedComponent {
 protected:
  bool Call(const char16_t* name,
            corvane::testhost::ParameterList& parameters) {
    // Clears the previous call's value, so a type check on result can't pass on a leftover.
    result = corvane::testhost::EmptyVariant();
    return object()->CallAsFunc(object()->FindMethod(name), &result,
                                parameters.data(), parameters.count());
  }

  // The port of `scenario`, or 0 with a failure.
  static std::int32_t PortOf(const std::string& scenario) {
    const std::int32_t port = corvane::tests::ScalePort(scenario);
    // EXPECT, because ASSERT can't return from a non-void function; callers must check for 0
    // themselves.
    EXPECT_NE(port, 0) << corvane::tests::kNoScales;
    return port;
  }

  // SetParameter(name, value) for a text parameter; a failure when it is
  // refused.
  void SetText(const char16_t* name, const std::string& value) {
    corvane::testhost::ParameterList parameters;
    parameters.Text(name).Text(corvane::text::Utf8ToUtf16(value));
    ASSERT_TRUE(Call(u"SetParameter", parameters))
        << corvane::text::Utf16ToUtf8(name) << " " << value;
  }

  void SetNumber(const char16_t* name, std::int32_t value) {
    corvane::testhost::ParameterList parameters;
    parameters.Text(name).Int(value);
    ASSERT_TRUE(Call(u"SetParameter", parameters))
        << corvane::text::Utf16ToUtf8(name);
  }

  // Takes any number unchecked against the scenarios, so a test can choose a port without a
  // device.
  void SetPort(std::int32_t port) {
    corvane::testhost::ParameterList parameters;
    parameters.Text(u"Port").Int(port);
    ASSERT_TRUE(Call(u"SetParameter", parameters));
  }

  void UsePort(const std::string& scenario) {
    const std::int32_t port = PortOf(scenario);
    // Leaves only this helper: the test itself runs on, with the earlier port still set.
    ASSERT_NE(port, 0);
    SetPort(port);
  }

  // A failed weighing still returns true from the call and gives 0.0; only LastError tells it from
  // an empty scale.
  double Weigh() {
    corvane::testhost::ParameterList parameters;
    parameters.Empty().Empty();
    EXPECT_TRUE(Call(u"GetWeight", parameters));
    EXPECT_EQ(result.vt, VTYPE_BOOL);
    EXPECT_EQ(parameters[1].vt, VTYPE_R8);
    return parameters[1].dblVal;
  }

  // A tare of 0 reads the scale and takes its load as the tare; any other is stored without
  // opening the port. With 12.345 loaded, tare 2 makes Weigh give 10.345.
  void Calibrate(double tare) {
    corvane::testhost::ParameterList parameters;
    parameters.Empty().Double(tare);
    ASSERT_TRUE(Call(u"Calibrate", parameters));
  }

  // GetLastError's code and text.
  std::pair<std::int64_t, std::u16string> LastError() {
    corvane::testhost::ParameterList parameters;
    parameters.Empty();
    EXPECT_TRUE(Call(u"GetLastError", parameters));
    EXPECT_EQ(result.vt, VTYPE_I8);
    EXPECT_EQ(parameters[0].vt, VTYPE_PWSTR);
    return {result.llVal, corvane::testhost::TextOf(parameters[0])};
  }

  Told WeighAndTell() {
    Told told;
    const auto start = std::chrono::steady_clock::now();
    told.weight = Weigh();
    // Taken before LastError, so the time covers the weighing alone.
    told.took = std::chrono::steady_clock::now() - start;
    const auto error = LastError();
    told.code = error.first;
    told.text = corvane::text::Utf16ToUtf8(error.second);
    return told;
  }

  // Overwritten by each Call, including the one inside LastError, so check it first.
  tVariant result{};
};

}  // namespace corvane::tests
