// POSIX: host names are converted under the user's default locale, the one
// the environment names, on the calling thread only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "services/file_loader.h"
#include "tests/services/temp_folder.h"

namespace corvane::services {
namespace {

using corvane::tests::TempFolder;

// Sets LC_ALL in the environment for as long as it lives.
class EnvironmentLocale {
 public:
  explicit EnvironmentLocale(const char* name) {
    if (const char* old = std::getenv("LC_ALL")) {
      previous_ = old;
    }
    setenv("LC_ALL", name, 1);
  }
  EnvironmentLocale(const EnvironmentLocale&) = delete;
  EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;
  ~EnvironmentLocale() {
    if (previous_) {
      setenv("LC_ALL", previous_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// "картинка.bin" in UTF-8 and in UTF-16.
const char kUtf8Name[] =
    "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB0.bin";
const char16_t kHostName[] =
    u"\u043A\u0430\u0440\u0442\u0438\u043D\u043A\u0430.bin";

class UserLocaleNames : public ::testing::Test {
 protected:
  void SetUp() override {
    processLocale_ = std::setlocale(LC_ALL, nullptr);
    folder_.Write(kUtf8Name, "0123456789");
    name_ = folder_.path().u16string() + u"/" + kHostName;
  }
  void TearDown() override {
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale_);
    EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
  }

  TempFolder folder_;
  std::u16string name_;
  std::string processLocale_;
};

TEST_F(UserLocaleNames, AreConvertedUnderTheEnvironmentsLocale) {
  // The process-wide locale stays "C", which has no Cyrillic letters; the
  // user's default locale has.
  const EnvironmentLocale utf8("C.UTF-8");
  const OpenOutcome opened = OpenReadableFile(name_);
  EXPECT_TRUE(std::holds_alternative<ReadableFile>(opened));
}

TEST_F(UserLocaleNames, ANameTheUserLocaleCannotExpressIsAnInvalidArgument) {
  const EnvironmentLocale ascii("C");
  const OpenOutcome opened = OpenReadableFile(name_);
  const FileError* failure = std::get_if<FileError>(&opened);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->error, EINVAL);
  EXPECT_EQ(failure->message, u"Invalid argument");
  EXPECT_EQ(failure->code, static_cast<long>(0x80070016U));
}

TEST_F(UserLocaleNames, AnUnknownUserLocaleFallsBackToTheThreadsLocale) {
  const EnvironmentLocale unknown("xx_NOWHERE.UTF-8");
  const OpenOutcome ascii = OpenReadableFile(name_);
  EXPECT_TRUE(std::holds_alternative<FileError>(ascii));

  const locale_t utf8 =
      newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(utf8);
  const OpenOutcome converted = OpenReadableFile(name_);
  EXPECT_EQ(uselocale(previous), utf8);
  freelocale(utf8);
  EXPECT_TRUE(std::holds_alternative<ReadableFile>(converted));
}

// A FIFO without a writer would block an open that waits for one, and a
// device is no picture: both are refused at once, with the same report.
TEST(NotRegularFiles, AFifoOrADeviceIsRefusedWithoutWaiting) {
  TempFolder folder;
  const auto fifo = folder.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const FileError expected = NotARegularFile();
  for (const std::string& name : {fifo.string(), std::string("/dev/null")}) {
    for (const OpenOutcome& opened :
         {OpenReadableFile(std::u16string(name.begin(), name.end())),
          OpenReadableFile(name.c_str())}) {
      const FileError* failure = std::get_if<FileError>(&opened);
      ASSERT_NE(failure, nullptr) << name;
      EXPECT_EQ(failure->message, expected.message) << name;
      EXPECT_EQ(failure->code, expected.code) << name;
    }
  }
}

}  // namespace
}  // namespace corvane::services
