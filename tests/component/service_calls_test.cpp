// The enable flag, the status line, the message box and loopback, through
// the loaded component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaded_component.h"
#include "testhost/variant.h"

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

// Calls the component's methods by name, as a host does, and judges them by what the test
// connection and memory manager recorded. Proc and Func look the method up and call it on the
// fixture's object; Func first empties the shared result, so VTYPE_EMPTY after a refusal shows
// that this very call left no value there. The display procedures return true even when nothing
// can be shown, so their tests rely on the recorded lines, confirms and alerts. A test that gives
// the object a connection of its own has to Init it with the fixture's again before it ends.
class ServiceMethods : public LoadedComponent {
 protected:
  bool Proc(const char16_t* name, ParameterList parameters = {}) {
    return object()->CallAsProc(object()->FindMethod(name), parameters.data(),
                                parameters.count());
  }

  // Takes the list by reference, unlike Proc, so that a test can compare the caller's own records
  // with the result afterwards.
  bool Func(const char16_t* name, ParameterList& parameters) {
    result = corvane::testhost::EmptyVariant();
    return object()->CallAsFunc(object()->FindMethod(name), &result,
                                parameters.data(), parameters.count());
  }

  bool Enabled() {
    tVariant value = corvane::testhost::EmptyVariant();
    EXPECT_TRUE(object()->GetPropVal(object()->FindProp(u"IsEnabled"), &value));
    return value.bVal;
  }

  tVariant result{};
};

TEST_F(ServiceMethods, EnableAndDisableSwitchIsEnabled) {
  EXPECT_TRUE(Proc(u"Enable"));
  EXPECT_TRUE(Enabled());
  EXPECT_TRUE(Proc(u"Disable", ParameterList().Int(1)));  // count ignored
  EXPECT_FALSE(Enabled());
  // The Russian name has to reach the same method; the flag is false here, so only a working call
  // can turn it on.
  EXPECT_TRUE(Proc(u"Включить"));
  EXPECT_TRUE(Enabled());
}

TEST_F(ServiceMethods, StatusLineShowsOnlyATextParameter) {
  EXPECT_TRUE(Proc(u"ShowInStatusLine", ParameterList().Text(u"Взвешивание")));
  EXPECT_TRUE(Proc(u"ShowInStatusLine", ParameterList().Text(u"")));
  EXPECT_TRUE(Proc(u"ShowInStatusLine"));                             // none
  EXPECT_TRUE(Proc(u"ShowInStatusLine", ParameterList().Double(1)));  // number
  EXPECT_TRUE(Proc(u"ShowInStatusLine", ParameterList().NarrowText("x")));
  // All five calls succeeded, but only the two wide texts arrive: an empty text still counts as
  // text, while a missing, numeric or narrow one is dropped without an error.
  const auto lines = connection.StatusLines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], std::u16string(u"Взвешивание"));
  EXPECT_EQ(lines[1], std::u16string(u""));
}

TEST_F(ServiceMethods, LoopbackEchoesABlobIntoHostStorage) {
  // The leading zero and the bytes above 0x7F would expose a copy that stops at a terminator or
  // converts the data as text.
  const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x10, 0x80, 0x7F};
  ParameterList parameters;
  parameters.Blob(bytes);
  ASSERT_TRUE(Func(u"Loopback", parameters));
  EXPECT_EQ(result.vt, VTYPE_BLOB);
  EXPECT_EQ(corvane::testhost::BytesOf(result), bytes);
  // The blob must lie in a block from the host's memory manager and not share the parameter's, or
  // two records would point at one block.
  EXPECT_TRUE(memory.Owns(result.pstrVal));
  EXPECT_NE(static_cast<const void*>(result.pstrVal),
            static_cast<const void*>(parameters[0].pstrVal));
}

TEST_F(ServiceMethods, LoopbackOfAnEmptyBlobAsksForNoStorage) {
  ParameterList parameters;
  parameters.Blob({});
  const std::size_t before = memory.RequestCount();
  ASSERT_TRUE(Func(u"Loopback", parameters));
  EXPECT_EQ(result.vt, VTYPE_BLOB);
  EXPECT_EQ(result.strLen, 0U);
  EXPECT_EQ(memory.RequestCount(), before);
}

TEST_F(ServiceMethods, LoopbackRefusesAnythingButOneBlob) {
  ParameterList text;
  text.Text(u"abc");
  ParameterList two;
  two.Blob({1, 2}).Blob({3});
  ParameterList none;
  // One parameter of the wrong type, one too many and one too few.
  for (ParameterList* parameters : {&text, &two, &none}) {
    EXPECT_FALSE(Func(u"Loopback", *parameters));
    EXPECT_EQ(result.vt, VTYPE_EMPTY);
  }
}

TEST_F(ServiceMethods, LoopbackRefusesWhenTheHostRefusesStorage) {
  ParameterList parameters;
  parameters.Blob({1, 2, 3});
  // Only the next request fails; the result must then stay empty instead of becoming a blob
  // without storage.
  memory.RefuseNext(1);
  EXPECT_FALSE(Func(u"Loopback", parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
}

// The third row sets the answer to true and still expects no alert, which proves that the dialog's
// own success is checked before its answer.
TEST_F(ServiceMethods, MessageBoxConfirmsTheVersionThenTellsTheAnswer) {
  const struct {
    bool confirmed;
    bool answer;
    std::vector<std::u16string> alerts;
  } cases[] = {
      {true, true, {u"OK"}},
      {true, false, {u"Cancel"}},
      {false, true, {}},  // the dialog failed: nothing more
  };
  for (const auto& c : cases) {
    corvane::testhost::Connection fresh;
    fresh.platformInfo().SetAppVersion(u"8.3.24.1");
    fresh.messageBox().SetConfirmResult(c.confirmed);
    fresh.messageBox().SetAnswer(c.answer);
    ASSERT_TRUE(object()->Init(&fresh));
    EXPECT_TRUE(Proc(u"ShowMessageBox"));
    EXPECT_EQ(fresh.messageBox().Confirms(),
              std::vector<std::u16string>{u"8.3.24.1"});
    EXPECT_EQ(fresh.messageBox().Alerts(), c.alerts);
  }
  // Each pass's connection is gone by now, so the object must not be left attached to the last
  // one.
  object()->Init(&connection);
}

TEST_F(ServiceMethods, MessageBoxShowsNothingWithoutItsInterfaces) {
  connection.OfferMessageBox(false);
  EXPECT_TRUE(Proc(u"ShowMessageBox"));
  // Each step restores what the one before took away, so a single thing is missing at each call.
  connection.OfferMessageBox(true);
  connection.OfferPlatformInfo(false);
  EXPECT_TRUE(Proc(u"ShowMessageBox"));
  connection.OfferPlatformInfo(true);
  connection.platformInfo().SetUnavailable(true);
  EXPECT_TRUE(Proc(u"ShowMessageBox"));
  EXPECT_TRUE(connection.messageBox().Confirms().empty());
  EXPECT_TRUE(connection.messageBox().Alerts().empty());
}

TEST_F(ServiceMethods, MessageBoxNeedsCapabilityLevelOne) {
  for (const int level : {-1, 0, 1, 2}) {
    corvane::testhost::Connection fresh;
    ASSERT_TRUE(object()->Init(&fresh));
    library().SetPlatformCapabilities()(static_cast<AppCapabilities>(level));
    EXPECT_TRUE(Proc(u"ShowMessageBox"));
    // Levels -1 and 0 expect no confirm, 1 and 2 expect one; the call returns true at all four.
    EXPECT_EQ(fresh.messageBox().Confirms().size(), level >= 1 ? 1U : 0U)
        << "level " << level;
  }
  library().SetPlatformCapabilities()(eAppCapabilities1);
  object()->Init(&connection);
}

class ServiceMethodsBeforeInit : public ServiceMethods {
 protected:
  // With init off the object gets no connection, yet the procedures below must still return true.
  corvane::testhost::LifecycleOptions options() const override {
    corvane::testhost::LifecycleOptions o;
    o.init = false;
    return o;
  }
};

TEST_F(ServiceMethodsBeforeInit, NothingIsShownWithoutAConnection) {
  EXPECT_TRUE(Proc(u"ShowInStatusLine", ParameterList().Text(u"x")));
  EXPECT_TRUE(Proc(u"ShowMessageBox"));
  EXPECT_TRUE(connection.StatusLines().empty());
  EXPECT_TRUE(connection.messageBox().Confirms().empty());
}

}  // namespace
}  // namespace corvane::tests
