#include "tool/name_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

using Entries = std::vector<std::pair<std::string, Count>>;

// The table's entries as owned strings, so they can be compared and printed.
Entries read(const NameCounts& counts) {
  Entries result;
  for (const auto& [name, count] : counts.entries()) result.emplace_back(name, count);
  return result;
}

NameCounts countAll(const std::vector<std::vector<std::string>>& lists) {
  NameCounts counts;
  for (const auto& list : lists) countNames(counts, list);
  return counts;
}

// `count` ordinary-looking names of ten letters whose fast hashes under `key`
// agree in their lowest `bits` bits: in a table of up to 2^bits slots, a
// fast hash keyed with `key` would put them all on one run of slots.
std::vector<std::string> crowdedNames(const NameCounts::Key& key, std::size_t count, int bits) {
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::vector<std::string> names;
  std::string name = "crowd" + std::string(5, 'a');
  while (names.size() < count) {
    if ((NameCounts::fastHash(key, name) & mask) == 0) names.push_back(name);
    for (std::size_t i = name.size() - 1; name[i]++ == 'z'; --i) name[i] = 'a';
  }
  return names;
}

}  // namespace

TEST(NameCounts, EmptyTableAndEmptyList) {
  NameCounts counts;
  EXPECT_EQ(counts.size(), 0u);
  EXPECT_TRUE(counts.entries().empty());

  countNames(counts, {});
  EXPECT_TRUE(counts.entries().empty());

  countNames(counts, {"alice"});
  countNames(counts, {});
  EXPECT_EQ(read(counts), (Entries{{"alice", 1}}));
}

TEST(NameCounts, CountsEveryOccurrence) {
  struct Case {
    const char* label;
    std::vector<std::vector<std::string>> lists;  // one list per friend
    Entries expected;
  } cases[] = {
      {"twice in one list", {{"bob", "bob"}}, {{"bob", 2}}},
      {"once in each of two lists", {{"bob"}, {"bob"}}, {{"bob", 2}}},
      {"once stays with count 1", {{"bob"}}, {{"bob", 1}}},
      {"mixed", {{"c", "a", "c"}, {}, {"b", "c"}}, {{"a", 1}, {"b", 1}, {"c", 3}}},
      {"empty name", {{"", "x", ""}}, {{"", 2}, {"x", 1}}},
      {"zero byte is part of the name",
       {{std::string("a\0b", 3), "a"}},
       {{"a", 1}, {std::string("a\0b", 3), 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(countAll(c.lists)), c.expected) << c.label;
}

TEST(NameCounts, InsertCountAddsOne) {
  NameCounts counts;
  insertCount("bob", counts);
  insertCount("bob", counts);
  insertCount("amy", counts);
  EXPECT_EQ(read(counts), (Entries{{"amy", 1}, {"bob", 2}}));
  EXPECT_EQ(counts.size(), 2u);
}

// Each row: two names that are separate keys, `first` before `second` in the
// table's order whichever is added first.
TEST(NameCounts, OrderByCharacterCode) {
  struct Case {
    const char* label;
    std::string first, second;
  } cases[] = {
      {"empty name before every other", "", "\x01"},
      {"upper case before lower case", "Bob", "alice"},
      {"case differs at first difference", "alIce", "alice"},
      {"prefix before longer name", "ann", "anna"},
      {"name before the same name with CR", "bob", "bob\r"},
      {"digit before upper case", "9z", "A"},
      {"upper case before underscore", "Z", "_"},
      {"underscore before lower case", "_", "a"},
      {"ASCII before a byte 0x80 or more", "z", "\xC3\xA9"},
      {"DEL before U+0080", "a\x7F", "a\xC2\x80"},
      {"ASCII after a common prefix", "ab~", "ab\xC3\x80"},
      {"U+FFFF before U+10000", "\xEF\xBF\xBF", "\xF0\x90\x80\x80"},
      {"U+00FF before U+0100", "\xC3\xBF", "\xC4\x80"},
      {"prefix before the name with a zero byte added", "a", std::string("a\0", 2)},
  };
  for (const Case& c : cases) {
    const Entries expected{{c.first, 1}, {c.second, 1}};
    EXPECT_EQ(read(countAll({{c.first, c.second}})), expected) << c.label;
    EXPECT_EQ(read(countAll({{c.second, c.first}})), expected) << c.label << ", reversed";
  }
}

TEST(NameCounts, SameNamesInAnyOrderGiveTheSameTable) {
  std::vector<std::string> names = {"carol", "Bob", "alice",    "",    "ann",   "anna", "carol",
                                    "bob\r", "bob", "\xC3\xA9", "ann", "carol", "_x"};
  const Entries expected = {{"", 1},     {"Bob", 1}, {"_x", 1},    {"alice", 1}, {"ann", 2},
                            {"anna", 1}, {"bob", 1}, {"bob\r", 1}, {"carol", 3}, {"\xC3\xA9", 1}};
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    NameCounts counts;
    countNames(counts, names);
    EXPECT_EQ(read(counts), expected) << "round " << round;
  }
}

// Many distinct names with repeats, against an ordered map as the model. It
// makes the table grow many times and fill several arena chunks.
TEST(NameCounts, ManyNamesMatchAnOrderedMap) {
  std::mt19937 random(12345);
  std::vector<std::string> population;
  for (int i = 0; i < 100000; ++i) {
    std::string name = "user" + std::to_string(i);
    name.resize(name.size() + random() % 24, static_cast<char>('a' + i % 26));
    if (i % 7 == 0) name += "\xC3\xA9";
    if (i % 11 == 0) name += '\r';
    population.push_back(name);
  }
  population.push_back("");
  population.push_back(std::string(3 << 20, 'L'));  // longer than any arena chunk

  NameCounts counts;
  std::map<std::string, Count> model;
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < population.size(); ++i) {
    batch.push_back(population[i]);
    if (batch.size() == 1000 || i + 1 == population.size()) {
      countNames(counts, batch);
      for (const std::string& name : batch) ++model[name];
      batch.clear();
    }
  }
  // Repeats: a skewed choice from the population.
  for (int i = 0; i < 300000; ++i) {
    const std::size_t index = (random() % population.size()) * (random() % 100) / 100;
    insertCount(population[index], counts);
    ++model[population[index]];
  }

  const Entries expected(model.begin(), model.end());
  EXPECT_EQ(counts.size(), model.size());
  EXPECT_EQ(read(counts), expected);
}

TEST(NameCounts, ViewsStayValidWhileTheTableGrows) {
  NameCounts counts;
  countNames(counts, {"alice", "bob", ""});
  const std::vector<NameCounts::Entry> before = counts.entries();
  for (int i = 0; i < 50000; ++i) insertCount("filler" + std::to_string(i), counts);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].first, "");
  EXPECT_EQ(before[1].first, "alice");
  EXPECT_EQ(before[2].first, "bob");
}

TEST(NameCounts, MoveKeepsTheEntries) {
  NameCounts counts;
  countNames(counts, {"bob", "bob", "amy"});
  NameCounts moved(std::move(counts));
  EXPECT_EQ(read(moved), (Entries{{"amy", 1}, {"bob", 2}}));

  NameCounts assigned;
  insertCount("old", assigned);
  assigned = std::move(moved);
  EXPECT_EQ(read(assigned), (Entries{{"amy", 1}, {"bob", 2}}));

  // A table that was moved from can be used again.
  countNames(counts, {"new"});
  EXPECT_EQ(read(counts), (Entries{{"new", 1}}));
}

// Names chosen to crowd one run of slots under a known key do not slow the
// table down: a table keyed otherwise spreads them, and a table with that
// very key notices the long run and turns to SipHash. The longest probe of
// every such table stays far below the number of names, with the counts of
// an ordered map.
TEST(NameCounts, CrowdedNamesDoNotMakeLongRuns) {
  const NameCounts::Key known{{1, 2}, {3, 4}};
  const NameCounts::Key other{{5, 6}, {7, 8}};
  // 2,000 names fill 4,096 slots (12 bits) half full.
  const std::vector<std::string> names = crowdedNames(known, 2000, 12);
  std::vector<std::string> twice = names;
  twice.insert(twice.end(), names.rbegin(), names.rend());
  Entries expected;
  for (const std::string& name : names) expected.emplace_back(name, 2);
  std::sort(expected.begin(), expected.end());

  struct Case {
    const char* label;
    NameCounts counts;
  } cases[] = {
      {"the known key", NameCounts(known)},
      {"another key", NameCounts(other)},
      {"the run's random key", NameCounts()},
  };
  for (Case& c : cases) {
    countNames(c.counts, twice);
    EXPECT_LT(c.counts.longestProbe(), 100u) << c.label;
    EXPECT_EQ(read(c.counts), expected) << c.label;
  }
}
