// The Windows file system in a scratch directory, under the process's ANSI
// code page (the test has no console). Cases that need code page 1252 skip
// themselves under any other.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    // A fatal failure here keeps the test body from running without a directory.
    ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
    // Process id and tick count keep parallel or repeated runs apart.
    dir_ = std::filesystem::path(base) / ("quorlings-fs-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(GetTickCount64()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code form does not throw when something cannot be removed, so leftovers do not
    // fail a test.
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string bytesOf(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The failure text of writing `text` to `name` with `write` (writeText or
  // saveText), or "" when it succeeds.
  using Write = void (FileSystem::*)(const std::string&, std::string_view);
  std::string writeFailure(const std::string& name, std::string_view text,
                           Write write = &FileSystem::writeText) {
    try {
      (files_.get()->*write)(path(name), text);
    } catch (const Failure& f) {
      return f.what();
    }
    return "";
  }
  // The names in the scratch directory or one below it, sorted.
  std::vector<std::string> entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / sub)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string readFailure(const std::string& name) {
    try {
      files_->readText(path(name));
    } catch (const Failure& f) {
      return f.what();
    }
    return "";
  }

  std::filesystem::path dir_;
  std::unique_ptr<FileSystem> files_ = makeRealFileSystem();
};

}  // namespace

// A name Windows does not allow, such as one with angle brackets, counts as missing instead of
// raising a Failure. A path through ".." is judged by the entry it leads to.
TEST_F(FileSystemTest, IsFileIsTrueForAnythingButADirectoryOrAMissingEntry) {
  put("file", "x");
  put("empty", "");
  put("readonly", "x");
  SetFileAttributesW((dir_ / "readonly").c_str(), FILE_ATTRIBUTE_READONLY);
  std::filesystem::create_directory(dir_ / "dir");
  struct Case {
    const char* name;
    bool isFile;
  } cases[] = {
      {"file", true},     {"empty", true},           {"readonly", true},   {"dir", false},
      {"missing", false}, {"missing\\below", false}, {"bad<name>", false}, {"dir\\..\\file", true},
  };
  for (const Case& c : cases) EXPECT_EQ(files_->isFile(path(c.name)), c.isFile) << c.name;
  // Clears the read-only attribute, which could keep TearDown from deleting the file without any
  // report.
  SetFileAttributesW((dir_ / "readonly").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileSystemTest, IsFileIsTrueForAFileThatAnotherHandleHoldsUnshared) {
  put("locked", "x");
  // Share mode 0 refuses other opens for reading or writing while the handle is held. The file
  // must still count as existing although reading it fails.
  HANDLE held = CreateFileW((dir_ / "locked").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(files_->isFile(path("locked")));
  EXPECT_NE(readFailure("locked").find("locked: cannot open for reading: "), std::string::npos);
  // Closed before TearDown, which could not delete the file while it is held.
  CloseHandle(held);
}

// Only the carriage return directly before a line feed is taken away: CR CR LF loses one and reads
// as CR LF.
TEST_F(FileSystemTest, ReadTakesCarriageReturnAndLineFeedForALineFeed) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"crlf lines", "> a\r\n> b\r\n", "> a\n> b\n"},
      {"lone cr kept", "a\rb\r", "a\rb\r"},
      {"cr cr lf", "> a\r\r\n", "> a\r\n"},
      {"lf alone kept", "a\nb", "a\nb"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    put("in.txt", c.bytes);
    EXPECT_EQ(files_->readText(path("in.txt")), c.text) << c.label;
  }
}

// Each line feed gains a carriage return even if one precedes it, so CR LF is stored as CR CR LF.
// Reading removes exactly the one added, and the text comes back unchanged.
TEST_F(FileSystemTest, WriteStoresEachLineFeedAsCarriageReturnAndLineFeed) {
  struct Case {
    const char* label;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"lines", "> a\n> b\n", "> a\r\n> b\r\n"},
      {"cr lf in the document", "> a\r\n", "> a\r\r\n"},
      {"lone cr", "a\rb", "a\rb"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    files_->writeText(path("out.txt"), c.text);
    EXPECT_EQ(bytesOf("out.txt"), c.bytes) << c.label;
    EXPECT_EQ(files_->readText(path("out.txt")), c.text) << c.label << " read back";
  }
}

// Without truncation, 995 old bytes would follow "short".
TEST_F(FileSystemTest, WriteReplacesALongerFile) {
  put("out.txt", std::string(1000, 'x'));
  files_->writeText(path("out.txt"), "short");
  EXPECT_EQ(bytesOf("out.txt"), "short");
}

TEST_F(FileSystemTest, SaveReplacesAFileWithTheWholeText) {
  put("out.txt", std::string(1000, 'x'));
  files_->saveText(path("out.txt"), "> a\n> b\n");
  EXPECT_EQ(bytesOf("out.txt"), "> a\r\n> b\r\n");
  files_->saveText(path("new.txt"), "");
  EXPECT_EQ(bytesOf("new.txt"), "");
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.txt", "out.txt"}));
}

TEST_F(FileSystemTest, FailedSaveLeavesTheNameAsItWasAndNoTemporaryFile) {
  std::filesystem::create_directory(dir_ / "dir.txt");
  put("old.txt", "old\r\n");
  struct Case {
    std::string name;
    std::string text;
    std::string failure;  // how it begins after the path
    bool needs1252 = false;
  } cases[] = {
      {"dir.txt", "x", "cannot write: "},
      {"missing\\new.txt", "x", "cannot open for writing: "},
      {"new.txt", "x\ny\xC4\x81z", "cannot write: invalid character U+0101 for encoding CP1252",
       true},
      {"old.txt", std::string(100000, 'x') + "\xC4\x81",
       "cannot write: invalid character U+0101 for encoding CP1252", true},
  };
  for (const Case& c : cases) {
    if (c.needs1252 && GetACP() != 1252) continue;
    std::string failure = writeFailure(c.name, c.text, &FileSystem::saveText);
    EXPECT_EQ(failure.rfind(path(c.name) + ": " + c.failure, 0), 0u) << failure;
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"dir.txt", "old.txt"}));
  EXPECT_EQ(entries("dir.txt"), std::vector<std::string>{});
  EXPECT_EQ(bytesOf("old.txt"), "old\r\n");
}

TEST_F(FileSystemTest, FailuresNameThePathAndTheOperation) {
  std::filesystem::create_directory(dir_ / "dir");
  // Finding the prefix at position 0 means the message starts with it. The system's own reason
  // after it is left open, as its wording varies.
  EXPECT_EQ(writeFailure("dir", "x").rfind(path("dir") + ": cannot open for writing: ", 0), 0u)
      << writeFailure("dir", "x");
  EXPECT_EQ(readFailure("missing").rfind(path("missing") + ": cannot open for reading: ", 0), 0u)
      << readFailure("missing");
  EXPECT_EQ(readFailure("dir").rfind(path("dir") + ": cannot open for reading: ", 0), 0u)
      << readFailure("dir");
}

// Both directions go through the code page, so e acute takes one byte on disk and two in memory.
TEST_F(FileSystemTest, CodePage1252WritesWhatItHasAndStopsAtWhatItLacks) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs ANSI code page 1252, have " << GetACP();
  // e acute is E9 in 1252; a macron is not in it, nor is U+0080 (1252 has
  // the euro sign at 80).
  files_->writeText(path("e.txt"), "caf\xC3\xA9\n");
  EXPECT_EQ(bytesOf("e.txt"), "caf\xE9\r\n");
  EXPECT_EQ(files_->readText(path("e.txt")), "caf\xC3\xA9\n");

  EXPECT_EQ(writeFailure("a.txt", "x\ny\xC4\x81z"),
            path("a.txt") + ": cannot write: invalid character U+0101 for encoding CP1252");
  // A failed write leaves the part before the bad character in the file, with its line feed
  // already expanded; nothing is rolled back.
  EXPECT_EQ(bytesOf("a.txt"), "x\r\ny");
  EXPECT_EQ(writeFailure("c1.txt", "a\xC2\x80"),
            path("c1.txt") + ": cannot write: invalid character U+0080 for encoding CP1252");
  EXPECT_EQ(bytesOf("c1.txt"), "a");

  put("euro.txt", "\x80");
  EXPECT_EQ(files_->readText(path("euro.txt")), "\xE2\x82\xAC");
}
