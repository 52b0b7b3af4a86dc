/*
 * Runs countOverFriends on in-memory fakes and checks its progress text, its flushes, its requests
 * and the ranking it returns. A friend whose "friends_NAME.txt" is in the fake file system is read
 * from there; otherwise the document comes from the connection manager.
 */
#include "tool/counting_pass.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "generated/settings.h"
#include "tool/friend_request.h"

namespace {

struct Pass {
  FakeFileSystem files;
  FakeConnectionManager manager;
  FakeConsole out;

  std::vector<RankedName> run(const std::vector<std::string>& friends, char marker) {
    return countOverFriends(friends, manager, marker, files, out);
  }
};

}  // namespace

TEST(ProgressLine, PlainDecimalWithoutPadding) {
  EXPECT_EQ(progressLine(1, 1), "\r1/1");
  EXPECT_EQ(progressLine(9, 12), "\r9/12");
  EXPECT_EQ(progressLine(12, 12), "\r12/12");
}

TEST(CountOverFriends, EmptyFriendListWritesAndObtainsNothing) {
  Pass pass;
  EXPECT_TRUE(pass.run({}, '<').empty());
  EXPECT_EQ(pass.out.text, "");
  // The log records existence checks too, so an empty one shows that no file was even looked for.
  EXPECT_TRUE(pass.files.log.empty());
}

TEST(CountOverFriends, ProgressIsFlushedBeforeEachDocumentIsObtained) {
  Pass pass;
  pass.files.files["friends_a.txt"] = "< x\n";
  pass.files.files["friends_b.txt"] = "< x\n< y\n";
  pass.run({"a", "b"}, '<');
  EXPECT_EQ(pass.out.text, "\r1/2\r2/2");
  // Each entry is the whole output at that flush, so two entries mean one flush per friend.
  EXPECT_EQ(pass.out.flushes, (std::vector<std::string>{"\r1/2", "\r1/2\r2/2"}));
}

TEST(CountOverFriends, FriendListedTwiceIsObtainedAndCountedTwice) {
  Pass pass;
  pass.manager.bodies[friendDataUrl("a", kServiceHost)] = "< x\n< a\n";
  pass.files.files["friends_b.txt"] = "< y\n";
  std::vector<RankedName> ranked = pass.run({"a", "b", "a"}, '<');
  EXPECT_EQ(pass.out.text, "\r1/3\r2/3\r3/3");
  EXPECT_EQ(pass.manager.requests.size(), 1u);  // the second time from its cache file
  // "a" and "x" count twice because a's document is read twice; "y", seen once, is not in the
  // result. The flag is true for "a", which is itself in the friend list.
  EXPECT_EQ(ranked, (std::vector<RankedName>{{"a", 2, true}, {"x", 2, false}}));
}

TEST(CountOverFriends, FailureStopsThePassAfterItsProgressText) {
  Pass pass;
  pass.files.files["friends_a.txt"] = "";
  pass.files.files["friends_b.txt"] = "";
  pass.files.unreadable.insert("friends_c.txt");
  EXPECT_THROW(pass.run({"a", "b", "c", "d", "e"}, '<'), Failure);
  // The third count is out before "friends_c.txt" fails, and "d" and "e" are never started.
  EXPECT_EQ(pass.out.text, "\r1/5\r2/5\r3/5");
  EXPECT_EQ(pass.out.flushedUpTo, pass.out.text.size());
}
