#include "tool/friend_data.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "generated/settings.h"
#include "tool/friend_request.h"

namespace {

using Names = std::vector<std::string>;

Names select(std::string_view document, char marker) {
  std::vector<std::string_view> views = selectMarkedNames(document, marker);
  return Names(views.begin(), views.end());
}

const std::string kAliceUrl = friendDataUrl("alice", kServiceHost);

}  // namespace

TEST(CacheFileName, EscapesEverythingButLettersDigitsUnderscoreAndHyphen) {
  struct Case {
    std::string name, file;
  } cases[] = {
      {"alice_01", "friends_alice_01.txt"},
      {"bob-2", "friends_bob-2.txt"},
      {"a.b", "friends_a%2Eb.txt"},
      {"../x", "friends_%2E%2E%2Fx.txt"},
      {"x:y", "friends_x%3Ay.txt"},
      {"50%", "friends_50%25.txt"},
      {"bob\r", "friends_bob%0D.txt"},
      {"\xC3\xA9", "friends_%C3%A9.txt"},  // the character 233
      {"", "friends_.txt"},
      {"a b\\c", "friends_a%20b%5Cc.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(cacheFileName(c.name), c.file) << c.name;
}

TEST(SelectMarkedNames, LinesAndNames) {
  struct Case {
    const char* label;
    std::string document;
    char marker;
    Names names;
  } cases[] = {
      {"three lines, >", "> alice\n> bob\n< carol\n", '>', {"alice", "bob"}},
      {"three lines, <", "> alice\n> bob\n< carol\n", '<', {"carol"}},
      {"no blank after the marker", ">alice\n", '>', {"lice"}},
      {"blank before the marker", " > alice\n", '>', {}},
      {"marker alone", ">\n", '>', {""}},
      {"trailing blank kept", "> alice \n", '>', {"alice "}},
      {"marker twice", ">>x\n", '>', {"x"}},
      {"CR LF line ends keep the CR", "> alice\r\n> bob\r\n", '>', {"alice\r", "bob\r"}},
      {"marker and CR", ">\r\n", '>', {""}},
      {"last line without a line feed", "> a\n> b", '>', {"a", "b"}},
      {"empty document", "", '>', {}},
      {"three line feeds", "\n\n\n", '>', {}},
      {"no marker lines", "hello\nworld\n", '>', {}},
      {"duplicates kept", "> a\n> a\n", '>', {"a", "a"}},
      {"multi-byte separator goes whole", ">\xC3\xA9x\n", '>', {"x"}},
      {"multi-byte name kept", "> \xC3\xA9t\xC3\xA9\n", '>', {"\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(select(c.document, c.marker), c.names) << c.label;
}

TEST(FetchMarkedNames, CacheHitReadsTheFileAndMakesNoRequest) {
  FakeFileSystem files;
  FakeConnectionManager manager;
  files.files["friends_alice.txt"] = "> bob\n< carol\n";
  EXPECT_EQ(fetchMarkedNames("alice", '>', manager, files), Names{"bob"});
  EXPECT_TRUE(manager.requests.empty());
  EXPECT_EQ(files.log, (Names{"exists friends_alice.txt", "read friends_alice.txt"}));
}

TEST(FetchMarkedNames, EmptyCacheFileIsADocumentWithoutLines) {
  FakeFileSystem files;
  FakeConnectionManager manager;
  files.files["friends_alice.txt"] = "";
  EXPECT_EQ(fetchMarkedNames("alice", '>', manager, files), Names{});
  EXPECT_TRUE(manager.requests.empty());
}

TEST(FetchMarkedNames, CacheMissFetchesSavesAndSelectsFromTheFetchedText) {
  FakeFileSystem files;
  FakeConnectionManager manager;
  manager.bodies[kAliceUrl] = "> b\xE9\r\n< x\n";  // Latin-1 bytes from the wire
  EXPECT_EQ(fetchMarkedNames("alice", '>', manager, files), Names{"b\xC3\xA9\r"});
  EXPECT_EQ(manager.requests, Names{kAliceUrl});
  EXPECT_EQ(files.files["friends_alice.txt"], "> b\xC3\xA9\r\n< x\n");
  EXPECT_EQ(files.log, (Names{"exists friends_alice.txt", "save friends_alice.txt"}));

  // The second call for the same user reads the saved file instead.
  EXPECT_EQ(fetchMarkedNames("alice", '>', manager, files), Names{"b\xC3\xA9\r"});
  EXPECT_EQ(manager.requests.size(), 1u);
}

TEST(FetchMarkedNames, FailedRequestLeavesNoCacheFile) {
  FakeFileSystem files;
  FakeConnectionManager manager;
  manager.failing.insert(kAliceUrl);
  EXPECT_THROW(fetchMarkedNames("alice", '>', manager, files), Failure);
  EXPECT_TRUE(files.files.empty());
}

TEST(FetchMarkedNames, UnreadableCacheFileFailsWithoutARequest) {
  FakeFileSystem files;
  FakeConnectionManager manager;
  files.unreadable.insert("friends_alice.txt");
  try {
    fetchMarkedNames("alice", '>', manager, files);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()).rfind("friends_alice.txt: ", 0), 0u) << f.what();
  }
  EXPECT_TRUE(manager.requests.empty());
}

TEST(FetchMarkedNames, DirectoryOfTheCacheFileNameIsFetchedThenFailsToSave) {
  FakeFileSystem files;
  FakeConnectionManager manager;
  files.directories.insert("friends_alice.txt");
  manager.bodies[kAliceUrl] = "> bob\n";
  EXPECT_THROW(fetchMarkedNames("alice", '>', manager, files), Failure);
  EXPECT_EQ(manager.requests, Names{kAliceUrl});
  EXPECT_EQ(files.files.count("friends_alice.txt"), 0u);
}
