/*
 * Opens files by UTF-16 or narrow name and loads them into memory the caller provides, checking
 * the result at each stage. An open yields either something LoadFile can read from or a FileError,
 * and LoadFile takes that outcome as it is, so an open failure comes out as a load status. In
 * between, LoadFile calls back with the size it needs; Storage or a lambda answers, which lets a
 * test see the request, refuse it or alter the file at that moment. The files live in a TempFolder
 * that belongs to one test.
 */
#include "services/file_loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/services/temp_folder.h"

namespace corvane::services {
namespace {

using corvane::tests::TempFolder;

// Storage the caller hands out, with a record of what was asked.
struct Storage {
  std::vector<char> bytes;
  std::vector<std::uint32_t> requests;
  bool refuse = false;

  void* operator()(std::uint32_t size) {
    requests.push_back(size);
    if (refuse) {
      return nullptr;
    }
    bytes.assign(size, '\x5A');
    return bytes.data();
  }
};

std::u16string HostName(const std::filesystem::path& path) {
  return path.u16string();
}

std::string NarrowName(const std::filesystem::path& path) {
  return path.string();
}

// The first byte is zero, so strings made from this array must pass the length 10; built from the
// pointer alone they would be empty. The array itself has an eleventh element, the terminating
// zero of the literal.
const char kTenBytes[] = "\x00\x01\x02\xFF\xFE\r\n\x1A\x7F\x80";

TEST(FileErrorCode, IsTheWin32FormOfTheErrorNumber) {
  struct Case {
    int error;
    long expected;
  };
  // Zero and negative values pass through unchanged. A positive error keeps its low 16 bits under
  // 0x80070000: 0x12345 becomes 0x2345 and then 0x80072345. The cast to long mirrors the return
  // type, so the comparison holds whether long has 32 or 64 bits.
  const Case cases[] = {
      {0, 0},
      {-1, -1},
      {-5, -5},
      {ENOENT, static_cast<long>(0x80070002U)},
      {EINVAL, static_cast<long>(0x80070016U)},
      {0xFFFF, static_cast<long>(0x8007FFFFU)},
      {0x12345, static_cast<long>(0x80072345U)},  // only the low 16 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorCode(c.error), c.expected) << c.error;
  }
}

class FileLoader : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(FileLoader, LoadsAllBytesOfAFileNamedEitherWay) {
  const std::string content(kTenBytes, 10);
  const auto path = folder_.Write("ten.bin", content);
  const LoadOutcome::Status expected = LoadOutcome::kLoaded;
  {
    Storage storage;
    const LoadOutcome outcome =
        LoadFile(OpenReadableFile(HostName(path)), storage);
    EXPECT_EQ(outcome.status, expected);
    EXPECT_EQ(outcome.bytesRead, 10U);
    // One request for the whole size: the storage is not asked for piece by piece.
    EXPECT_EQ(storage.requests, std::vector<std::uint32_t>{10});
    EXPECT_EQ(std::string(storage.bytes.begin(), storage.bytes.end()), content);
  }
  {
    Storage storage;
    const LoadOutcome outcome =
        LoadFile(OpenReadableFile(NarrowName(path).c_str()), storage);
    EXPECT_EQ(outcome.status, expected);
    EXPECT_EQ(outcome.bytesRead, 10U);
    EXPECT_EQ(std::string(storage.bytes.begin(), storage.bytes.end()), content);
  }
}

TEST_F(FileLoader, EmptyFileAsksForNoStorageAndLoadsNothing) {
  const auto path = folder_.Write("empty.bin", "");
  Storage storage;
  const LoadOutcome outcome =
      LoadFile(OpenReadableFile(HostName(path)), storage);
  // An empty file and refused storage share this status; only the request list tells them apart.
  EXPECT_EQ(outcome.status, LoadOutcome::kNotLoaded);
  EXPECT_TRUE(storage.requests.empty());
}

TEST_F(FileLoader, RefusedStorageLoadsNothing) {
  const auto path = folder_.Write("ten.bin", std::string(kTenBytes, 10));
  Storage storage;
  storage.refuse = true;
  const LoadOutcome outcome =
      LoadFile(OpenReadableFile(HostName(path)), storage);
  EXPECT_EQ(outcome.status, LoadOutcome::kNotLoaded);
  // Storage records the size before it refuses, so this shows that the null answer, not a missing
  // request, ended the load.
  EXPECT_EQ(storage.requests, std::vector<std::uint32_t>{10});
}

TEST_F(FileLoader, AReadShortOfTheSizeIsAReadFailure) {
  // Cut to 4 bytes, the read gets a part; cut to 0, it gets nothing. Both must fail rather than
  // pass as a shorter or empty file. Each round writes all ten bytes again, because the round
  // before left the file cut.
  for (const std::uintmax_t shrunk : {std::uintmax_t{4}, std::uintmax_t{0}}) {
    const auto path =
        folder_.Write("shrinking.bin", std::string(kTenBytes, 10));
    Storage storage;
    // The file shrinks between taking its size and reading it.
    const LoadOutcome outcome = LoadFile(
        OpenReadableFile(HostName(path)), [&](std::uint32_t size) -> void* {
          std::filesystem::resize_file(path, shrunk);
          return storage(size);
        });
    EXPECT_EQ(outcome.status, LoadOutcome::kReadFailed) << shrunk;
    EXPECT_EQ(outcome.error.error, EIO);
    EXPECT_EQ(outcome.error.message, u"Input/output error");
    // EIO is 5, which gives 0x80070005.
    EXPECT_EQ(outcome.error.code, static_cast<long>(0x80070005U));
    EXPECT_EQ(storage.requests, std::vector<std::uint32_t>{10});
  }
}

void ExpectOpenFailure(const OpenOutcome& opened, int error,
                       const std::u16string& message, long code) {
  const FileError* failure = std::get_if<FileError>(&opened);
  // The assertion leaves only this helper, before the null pointer is used; the calling test
  // carries on with its next check.
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->error, error);
  EXPECT_EQ(failure->message, message);
  EXPECT_EQ(failure->code, code);
}

TEST_F(FileLoader, MissingFileIsNoSuchFileOrDirectory) {
  const auto path = folder_.path() / "missing.bin";
  const long code = static_cast<long>(0x80070002U);
  ExpectOpenFailure(OpenReadableFile(HostName(path)), ENOENT,
                    u"No such file or directory", code);
  ExpectOpenFailure(OpenReadableFile(NarrowName(path).c_str()), ENOENT,
                    u"No such file or directory", code);

  Storage storage;
  const LoadOutcome outcome =
      LoadFile(OpenReadableFile(HostName(path)), storage);
  // The open error passes through LoadFile with its code intact, and no storage is requested.
  EXPECT_EQ(outcome.status, LoadOutcome::kOpenFailed);
  EXPECT_EQ(outcome.error.code, code);
  EXPECT_TRUE(storage.requests.empty());
}

TEST_F(FileLoader, AFolderIsNoRegularFileByEitherName) {
  // The code is the one EINVAL gives (22, or 0x16), the same as for a malformed name, so the
  // message is what tells the two cases apart.
  const FileError expected = NotARegularFile();
  EXPECT_EQ(expected.message, u"Not a regular file");
  EXPECT_EQ(expected.code, static_cast<long>(0x80070016U));
  const auto path = folder_.path() / "folder";
  std::filesystem::create_directory(path);
  for (const OpenOutcome& opened :
       {OpenReadableFile(HostName(path)),
        OpenReadableFile(NarrowName(path).c_str())}) {
    ExpectOpenFailure(opened, expected.error, expected.message, expected.code);
  }
}

TEST_F(FileLoader, EmptyOrMalformedNamesAreInvalidArguments) {
  const long code = static_cast<long>(0x80070016U);
  const std::u16string folder = HostName(folder_.path());
  const std::u16string names[] = {
      u"",
      folder + u"/\xD800.bin",               // unpaired high surrogate
      folder + u"/\xDC00.bin",               // unpaired low surrogate
      folder + std::u16string(u"/a\0b", 4),  // a zero unit inside
  };
  for (const std::u16string& name : names) {
    ExpectOpenFailure(OpenReadableFile(name), EINVAL, u"Invalid argument",
                      code);
  }
  ExpectOpenFailure(OpenReadableFile(""), EINVAL, u"Invalid argument", code);
}

TEST_F(FileLoader, LeavesTheProcessLocaleAsItWas) {
  const auto path = folder_.Write("ten.bin", std::string(kTenBytes, 10));
  const std::u16string folder = HostName(folder_.path());
  // These names take different ways out: a successful load, a missing file, a missing file with a
  // non-ASCII name, a malformed name and an empty one. The locale has to survive the failures as
  // well as the success.
  const std::u16string names[] = {
      HostName(path),
      folder + u"/missing.bin",
      folder + u"/\u043A\u0430\u0440\u0442\u0438\u043D\u043A\u0430.bin",
      folder + u"/\xD800.bin",
      u"",
  };
  // A null second argument only queries the locale. The answer is copied into a string because a
  // later setlocale call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const std::u16string& name : names) {
    Storage storage;
    LoadFile(OpenReadableFile(name), storage);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << name.size();
  }
}

}  // namespace
}  // namespace corvane::services
