// Windows: host names are opened as wide names, whatever the code page.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/file_loader.h"
#include "tests/services/temp_folder.h"

namespace corvane::services {
namespace {

using corvane::tests::TempFolder;

TEST(WideNames, OpenFilesNamedOutsideTheCodePage) {
  TempFolder folder;
  // Cyrillic, Greek and a character beyond the basic plane.
  const std::u16string name =
      u"\u043A\u0430\u0440\u0442\u0438\u043D\u043A\u0430-\u03A9-\xD83D\xDE00."
      u"bin";
  folder.Write(std::filesystem::path(name), "0123456789");
  const std::string before = std::setlocale(LC_ALL, nullptr);

  std::vector<char> storage;
  const LoadOutcome outcome =
      LoadFile(OpenReadableFile(folder.path().u16string() + u"\\" + name),
               [&](std::uint32_t size) -> void* {
                 storage.resize(size);
                 return storage.data();
               });
  EXPECT_EQ(outcome.status, LoadOutcome::kLoaded);
  EXPECT_EQ(std::string(storage.begin(), storage.end()), "0123456789");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

}  // namespace
}  // namespace corvane::services
