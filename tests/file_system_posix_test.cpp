// The POSIX file system in a scratch directory. The test process never calls
// setlocale, so the platform encoding here is the C locale's ASCII.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/quorlings-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // put and bytesOf use binary streams and not the class under test, so the tests see the bytes
  // really on disk. The temporary stream closes at the end of the statement, before anything reads
  // the file.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string bytesOf(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The action is a plain function pointer, so a lambda passed here cannot capture and gets the
  // path as its argument. An empty result means that no Failure was thrown; other exceptions pass
  // through.
  std::string failureOf(void (*action)(FileSystem&, const std::string&), const std::string& p) {
    try {
      action(*files_, p);
    } catch (const Failure& f) {
      return f.what();
    }
    return "";
  }

  std::string dir_;
  std::unique_ptr<FileSystem> files_ = makeRealFileSystem();
};

}  // namespace

// Links are followed: one to a file counts as a file, while one to a directory or to nothing does
// not. "file/below" goes through a regular file, which must give false and not a Failure.
TEST_F(FileSystemTest, IsFileIsTrueForAnythingButADirectoryOrAMissingEntry) {
  put("file", "x");
  put("empty", "");
  mkdir(path("dir").c_str(), 0777);
  ASSERT_EQ(symlink(path("file").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink(path("missing").c_str(), path("dangling").c_str()), 0);
  ASSERT_EQ(symlink(path("dir").c_str(), path("dirlink").c_str()), 0);
  struct Case {
    const char* name;
    bool isFile;
  } cases[] = {
      {"file", true},     {"empty", true},     {"link", true},     {"dir", false},
      {"missing", false}, {"dangling", false}, {"dirlink", false}, {"file/below", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files_->isFile(path(c.name)), c.isFile) << c.name;
}

TEST_F(FileSystemTest, WriteTruncatesAndReadGivesTheTextBack) {
  // Longer than the new text, so a write that failed to truncate would leave a tail behind. The CR
  // LF in the new text shows that line ends are not converted in either direction.
  put("doc", "a much longer earlier content\n");
  files_->writeText(path("doc"), "> a\r\n> b\n");
  EXPECT_EQ(bytesOf("doc"), "> a\r\n> b\n");
  EXPECT_EQ(files_->readText(path("doc")), "> a\r\n> b\n");
}

// C3 A9 is the UTF-8 form of U+00E9, which ASCII lacks. The "ab" before it is already in the file
// when the write fails, and the "z" after it is not written.
TEST_F(FileSystemTest, UnencodableCharacterLeavesTheTextBeforeItAndFailsNamingTheFile) {
  std::string p = path("doc");
  std::string text =
      failureOf([](FileSystem& fs, const std::string& p) { fs.writeText(p, "ab\xC3\xA9z"); }, p);
  EXPECT_EQ(text, p + ": cannot write: invalid character U+00E9 for encoding ANSI_X3.4-1968");
  EXPECT_EQ(bytesOf("doc"), "ab");
}

TEST_F(FileSystemTest, UndecodableBytesFailTheRead) {
  put("doc", "ok\n\xE9\n");
  std::string p = path("doc");
  std::string text = failureOf([](FileSystem& fs, const std::string& p) { fs.readText(p); }, p);
  // The position counts from zero: "ok" and its line break are bytes 0 to 2, so the bad byte is at
  // 3. ANSI_X3.4-1968 is the C library's name for ASCII.
  EXPECT_EQ(text, p + ": cannot read: invalid byte sequence for encoding ANSI_X3.4-1968 at byte 3");
}

// The text after the last colon is the system's own wording of the error.
TEST_F(FileSystemTest, OpenFailuresNameTheFileAndTheCause) {
  mkdir(path("dir").c_str(), 0777);
  std::string dir = path("dir"), missing = path("missing");
  EXPECT_EQ(failureOf([](FileSystem& fs, const std::string& p) { fs.writeText(p, "x"); }, dir),
            dir + ": cannot open for writing: Is a directory");
  EXPECT_EQ(failureOf([](FileSystem& fs, const std::string& p) { fs.readText(p); }, missing),
            missing + ": cannot open for reading: No such file or directory");
}
