/*
 * Checks the component object's start and end calls, alone and in one complete run. Tests on the
 * bare fixture get an object on which no lifecycle call has been made, and each makes just the
 * calls it needs, so a refusal can be tied to the step left out. The last test leaves the whole
 * sequence to the test host's own component wrapper.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "loaded_component.h"

namespace corvane::tests {
namespace {

// An object straight from GetClassObject, before any lifecycle step.
class BareObject : public LoadedLibrary {
 protected:
  void SetUp() override {
    LoadedLibrary::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function; going on would
    // dereference a null library pointer.
    if (HasFatalFailure()) {
      return;
    }
    library().GetClassObject()(u"Corvane", &object_);
    ASSERT_NE(object_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and then there may be neither an object nor a library
    // to destroy it with.
    if (object_ != nullptr) {
      library().DestroyObject()(&object_);
    }
  }

  IComponentBase* object_ = nullptr;
  // Members outlive TearDown, so the object is destroyed while the manager and connection it was
  // given still exist.
  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;
};

TEST_F(BareObject, InitAndSetMemManagerReportWhetherTheyGotAPointer) {
  EXPECT_FALSE(object_->Init(nullptr));
  EXPECT_TRUE(object_->Init(&connection));
  EXPECT_FALSE(object_->setMemManager(nullptr));
  EXPECT_TRUE(object_->setMemManager(&memory));
}

TEST_F(BareObject, GetInfoAnswersBeforeInit) {
  EXPECT_EQ(object_->GetInfo(), 2000);
}

TEST_F(BareObject, RegisterExtensionAsNeedsTheMemoryManager) {
  WCHAR_T* name = nullptr;
  EXPECT_FALSE(object_->RegisterExtensionAs(&name));
  EXPECT_EQ(name, nullptr);
}

TEST_F(BareObject, RegisterExtensionAsPlacesTheNameInHostStorage) {
  object_->setMemManager(&memory);
  WCHAR_T* name = nullptr;
  ASSERT_TRUE(object_->RegisterExtensionAs(&name));
  ASSERT_TRUE(memory.Owns(name));
  // Seven letters and a zero make 8 units of 2 bytes: 16.
  EXPECT_EQ(memory.SizeOf(name), 16U);  // "Corvane" and its terminator
  EXPECT_EQ(std::u16string(name), u"Corvane");
  EXPECT_FALSE(object_->RegisterExtensionAs(nullptr));
}

TEST_F(BareObject, RegisterExtensionAsIsRefusedWhenTheHostRefusesStorage) {
  object_->setMemManager(&memory);
  // The manager is already set, so the refusal below comes from the failed request, not from a
  // missing manager.
  memory.RefuseAll(true);
  WCHAR_T* name = nullptr;
  EXPECT_FALSE(object_->RegisterExtensionAs(&name));
  EXPECT_EQ(name, nullptr);
}

TEST_F(BareObject, OperationsBeforeInitRefuseWithoutCrashing) {
  EXPECT_EQ(object_->GetMethodName(0, 0), nullptr);
  EXPECT_EQ(object_->GetPropName(0, 0), nullptr);
  EXPECT_EQ(object_->FindMethod(u"GetWeight"), 1);
  object_->Done();
  object_->Done();
}

TEST_F(BareObject, SetLocaleSetsTheProcessLocale) {
  // Copied into a string, because later setlocale calls may overwrite the text the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  object_->SetLocale(u"C");
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), "C");
  object_->SetLocale(u"no_SUCH.locale");  // unknown: ignored
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), "C");
  object_->SetLocale(nullptr);
  std::setlocale(LC_ALL, before.c_str());
}

TEST(HostLifecycle, FullRunThroughTheTestHost) {
  std::string error;
  auto library = corvane::testhost::Library::Load(
      corvane::testhost::ComponentLibraryPath(), &error);
  ASSERT_NE(library, nullptr) << error;
  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;
  corvane::testhost::LifecycleOptions options;
  options.locale = u"C";
  {
    // The inner scope ends the component before the errors are read, so one reported during its
    // destruction counts too.
    corvane::testhost::Component component(*library, memory, connection,
                                           options);
    ASSERT_TRUE(component.extensionName().has_value());
    EXPECT_EQ(*component.extensionName(), u"Corvane");
  }
  EXPECT_TRUE(connection.Errors().empty());
}

}  // namespace
}  // namespace corvane::tests
