/*
 * Checks what Library::Load does with good and bad files. A usable library yields an object whose
 * four exports can be called; a missing file, a file that is no library or an absent export yields
 * null and, if the caller passed a string, an error message. The fake libraries are looked up
 * beside the test executable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testhost/library.h"

namespace {

using corvane::testhost::Library;

std::string FakePath(const std::string& name) {
  return corvane::testhost::ExecutableDirectory() + "/" + name +
         FAKE_LIBRARY_SUFFIX;
}

TEST(LibraryLoad, ResolvesTheFourExports) {
  std::string error;
  const auto library = Library::Load(FakePath("fake_component"), &error);
  ASSERT_NE(library, nullptr) << error;
  ASSERT_NE(library->GetClassObject(), nullptr);
  ASSERT_NE(library->DestroyObject(), nullptr);
  ASSERT_NE(library->GetClassNames(), nullptr);
  ASSERT_NE(library->SetPlatformCapabilities(), nullptr);
  // The pointers are the library's functions, not just any symbols.
  EXPECT_EQ(std::u16string(library->GetClassNames()()), u"FakeScale");
  EXPECT_EQ(library->SetPlatformCapabilities()(eAppCapabilitiesInvalid),
            eAppCapabilities1);
  IComponentBase* empty = nullptr;
  // An empty slot makes the fake return -1, so the call proves the pointer without needing an
  // object.
  EXPECT_EQ(library->DestroyObject()(&empty), -1);
}

TEST(LibraryLoad, MissingFileNamesThePath) {
  const std::string path = FakePath("no_such_component");
  std::string error;
  EXPECT_EQ(Library::Load(path, &error), nullptr);
  EXPECT_NE(error.find("cannot load library '" + path + "'"), std::string::npos)
      << error;
  // System error texts can end in a line break, as they do on Windows; the message must stay on
  // one line.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(LibraryLoad, FileThatIsNoLibraryDoesNotLoad) {
  // The same name serves on all platforms, since the content is what must be rejected. The inner
  // scope closes the stream, so the text is on disk before Load opens the file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "corvane_not_a_library.dll";
  {
    std::ofstream out(file, std::ios::binary);
    out << "This is plain text, not a library.\n";
  }
  std::string error;
  EXPECT_EQ(Library::Load(file.u8string(), &error), nullptr);
  EXPECT_NE(error.find("cannot load library"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  std::filesystem::remove(file);
}

class LibraryWithoutExport : public testing::TestWithParam<const char*> {};

TEST_P(LibraryWithoutExport, IsRefusedNamingTheExport) {
  const std::string missing = GetParam();
  // The parameter selects both the variant and the expected text: "DestroyObject" loads
  // fake_without_DestroyObject and must be named in the message.
  const std::string path = FakePath("fake_without_" + missing);
  std::string error;
  EXPECT_EQ(Library::Load(path, &error), nullptr);
  EXPECT_EQ(error, "library '" + path + "' does not export " + missing);
}

INSTANTIATE_TEST_SUITE_P(EachExport, LibraryWithoutExport,
                         testing::Values("GetClassObject", "DestroyObject",
                                         "GetClassNames",
                                         "SetPlatformCapabilities"),
                         [](const testing::TestParamInfo<const char*>& test) {
                           return std::string(test.param);
                         });

TEST(LibraryLoad, ErrorMayBeIgnored) {
  // A null error pointer is tried on both failure paths, the missing file and the missing export.
  EXPECT_EQ(Library::Load(FakePath("no_such_component"), nullptr), nullptr);
  EXPECT_EQ(Library::Load(FakePath("fake_without_GetClassNames"), nullptr),
            nullptr);
}

TEST(ExecutableDirectoryTest, HoldsTheLibrariesBuiltBesideTheTests) {
  const std::string directory = corvane::testhost::ExecutableDirectory();
  // The path is UTF-8 text, so u8path is needed to read it correctly where the native encoding
  // differs.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(directory)))
      << directory;
  EXPECT_TRUE(std::filesystem::exists(
      std::filesystem::u8path(FakePath("fake_component"))));
}

#if defined(HAVE_CORVANE_COMPONENT)
TEST(ComponentLibraryPathTest, LoadsTheProjectComponent) {
  std::string error;
  const auto library =
      Library::Load(corvane::testhost::ComponentLibraryPath(), &error);
  ASSERT_NE(library, nullptr) << error;
  // The class name tells the project's component from the fake, which answers "FakeScale".
  EXPECT_EQ(std::u16string(library->GetClassNames()()), u"Corvane");
}
#endif

}  // namespace
