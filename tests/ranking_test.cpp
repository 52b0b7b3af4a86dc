#include "tool/ranking.h"

#include <gtest/gtest.h>

namespace {

NameCounts tableOf(const std::vector<std::pair<std::string, int>>& counts) {
  NameCounts table;
  for (const auto& [name, count] : counts)
    for (int i = 0; i < count; ++i) insertCount(name, table);
  return table;
}

}  // namespace

TEST(RankNames, SelectsCountsOfTwoOrMoreByCountThenName) {
  using Ranked = std::vector<RankedName>;
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, int>> counts;  // added in this order
    Ranked expected;
  } cases[] = {
      {"empty table", {}, {}},
      {"every count is 1", {{"a", 1}, {"b", 1}}, {}},
      {"count 2 kept, count 1 dropped", {{"x", 1}, {"y", 2}}, {{"y", 2, false}}},
      {"carol, then the twos in name order, no dave",
       {{"dave", 1}, {"anna", 2}, {"alice", 2}, {"carol", 3}, {"ann", 2}, {"Bob", 2}},
       {{"carol", 3, false},
        {"Bob", 2, false},
        {"alice", 2, false},
        {"ann", 2, false},
        {"anna", 2, false}}},
      {"10 before 9 (numbers, not digits)",
       {{"a", 9}, {"b", 10}, {"c", 2}},
       {{"b", 10, false}, {"a", 9, false}, {"c", 2, false}}},
      {"empty name ranked like any other", {{"", 2}, {"a", 2}}, {{"", 2, false}, {"a", 2, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(rankNames({}, tableOf(c.counts)), c.expected) << c.label;
}

TEST(RankNames, FriendFlagByExactEquality) {
  const std::vector<std::string> friends = {"alice", "bob\r", "alice", "", "me"};
  struct Case {
    const char* label;
    std::string name;
    bool isFriend;
  } cases[] = {
      {"a friend", "alice", true},
      {"a friend listed twice", "alice", true},
      {"differs only in case", "Alice", false},
      {"friend's name plus CR", "alice\r", false},
      {"friend's name without its CR", "bob", false},
      {"friend whose name ends in CR", "bob\r", true},
      {"empty name when a friend has it", "", true},
      {"user's own name listed as a friend", "me", true},
      {"prefix of a friend", "ali", false},
  };
  for (const Case& c : cases) {
    const std::vector<RankedName> expected = {{c.name, 2, c.isFriend}};
    EXPECT_EQ(rankNames(friends, tableOf({{c.name, 2}})), expected) << c.label;
  }
  EXPECT_EQ(rankNames({"alice"}, tableOf({{"", 2}})), (std::vector<RankedName>{{"", 2, false}}))
      << "empty name when no friend has it";
}

TEST(RankNames, KeepsEveryNameCountedTwice) {
  std::vector<std::pair<std::string, int>> counts;
  for (int i = 0; i < 5000; ++i) counts.emplace_back("n" + std::to_string(10000 + i), 2 + i % 3);
  const std::vector<RankedName> ranked = rankNames({"n10001"}, tableOf(counts));
  ASSERT_EQ(ranked.size(), 5000u);
  EXPECT_EQ(ranked.front(), (RankedName{"n10002", 4, false}));
  EXPECT_EQ(ranked[1665], (RankedName{"n14997", 4, false}));
  EXPECT_EQ(ranked[1666], (RankedName{"n10001", 3, true}));
  EXPECT_EQ(ranked.back(), (RankedName{"n14998", 2, false}));
}
