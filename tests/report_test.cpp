/*
 * Pins the exact bytes of the HTML report at three levels: one entry line, the whole document and
 * the file it is saved in. Expected documents are joined from three fixed pieces, with the left
 * column's entries between head and middle and the right column's between middle and closing. The
 * entry and document tests pass a made-up domain, so their text does not depend on build settings.
 * The file tests go through a fake file system whose log and contents are examined afterwards.
 */
#include "tool/report.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace {

constexpr char kDomain[] = "journal.example";

// The markup is spelled out here, so a change of one character in the tool's fixed text shows up
// as a failure. None of the three pieces holds a line feed; those come only from entries.
const std::string kHead =
    "<table border=0 width=100%><tr><td valign=\"top\"><h3>Quorlings</h3><i>who read your "
    "friends</i><p>";
const std::string kMiddle =
    "</td><td valign=\"top\"><h3>Influencers</h3> <i>who your friends read</i><p>";
const std::string kClosing = "</td></tr></table>";

}  // namespace

// The friend flag acts by column. On the left a friend gives an empty string, so the entry
// vanishes; on the right it stays and gets a star before the break. A non-friend reads the same in
// both, with a space before the break.
TEST(FormatEntry, FourCasesOfColumnAndFriendFlag) {
  struct Case {
    const char* label;
    bool isRightColumn, isFriend;
    std::string expected;
  } cases[] = {
      {"left, not a friend", false, false,
       "2 <a href=\"https://bob.journal.example\">bob</a> <br>\n"},
      {"left, a friend", false, true, ""},
      {"right, not a friend", true, false,
       "2 <a href=\"https://bob.journal.example\">bob</a> <br>\n"},
      {"right, a friend", true, true, "2 <a href=\"https://bob.journal.example\">bob</a> *<br>\n"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the label tells which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(formatEntry(c.isRightColumn, "bob", 2, c.isFriend, kDomain), c.expected) << c.label;
}

// The name is escaped for the link's host as well as for the visible text, without a look at
// whether it is escaped already, so input that holds an entity gains a second "amp;". Bytes
// outside the four special characters pass through, even a tab or carriage return.
TEST(FormatEntry, NameAndCountForms) {
  struct Case {
    const char* label;
    std::string name;
    // Must hold 9223372036854775807, the largest signed 64-bit value, and print it without
    // wrapping.
    Count count;
    std::string expected;
  } cases[] = {
      {"ordinary name", "a_b-9", 17,
       "17 <a href=\"https://a_b-9.journal.example\">a_b-9</a> <br>\n"},
      {"four special characters escaped in both places", "a&b<c>d\"e", 3,
       "3 <a href=\"https://a&amp;b&lt;c&gt;d&quot;e.journal.example\">"
       "a&amp;b&lt;c&gt;d&quot;e</a> <br>\n"},
      {"already escaped text escaped again", "&amp;", 2,
       "2 <a href=\"https://&amp;amp;.journal.example\">&amp;amp;</a> <br>\n"},
      {"apostrophe and other characters unchanged", "o'k\t\xC3\xA9", 2,
       "2 <a href=\"https://o'k\t\xC3\xA9.journal.example\">o'k\t\xC3\xA9</a> <br>\n"},
      {"empty name", "", 2, "2 <a href=\"https://.journal.example\"></a> <br>\n"},
      {"carriage return kept", "bob\r", 2,
       "2 <a href=\"https://bob\r.journal.example\">bob\r</a> <br>\n"},
      {"long count in full", "x", 9223372036854775807,
       "9223372036854775807 <a href=\"https://x.journal.example\">x</a> <br>\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatEntry(true, c.name, c.count, false, kDomain), c.expected) << c.label;
}

// Only the name is escaped. The ampersand in the domain comes out bare, so a caller has to pass a
// domain that can stand in the attribute as it is.
TEST(FormatEntry, JournalDomainWrittenUnchanged) {
  EXPECT_EQ(formatEntry(false, "bob", 2, false, "a&b.test"),
            "2 <a href=\"https://bob.a&b.test\">bob</a> <br>\n");
}

TEST(RenderReport, FixedPiecesAlone) {
  // ASSERT stops here on a typing slip in a piece, which would make the comparisons below
  // misleading. 97 + 74 + 18 gives the 189 expected for the empty report.
  ASSERT_EQ(kHead.size(), 97u);
  ASSERT_EQ(kMiddle.size(), 74u);
  ASSERT_EQ(kClosing.size(), 18u);
  const std::string document = renderReport({}, {}, kDomain);
  EXPECT_EQ(document, kHead + kMiddle + kClosing);
  EXPECT_EQ(document.size(), 189u);
  EXPECT_EQ(document.find('\n'), std::string::npos);
}

// Each column applies its own count and friend rule even to a shared name: amy, a friend, vanishes
// on the left with 2 yet shows on the right with 7 and a star, while zed shows in both with 5 and
// 2.
TEST(RenderReport, ColumnsInOrder) {
  struct Case {
    const char* label;
    std::vector<RankedName> left, right;
    std::string expected;
  } cases[] = {
      {"left column of only friends",
       {{"a", 3, true}, {"b", 2, true}},
       {},
       kHead + kMiddle + kClosing},
      {"friend left out between two entries",
       {{"a", 4, false}, {"f", 3, true}, {"c", 2, false}},
       {},
       kHead + "4 <a href=\"https://a.journal.example\">a</a> <br>\n" +
           "2 <a href=\"https://c.journal.example\">c</a> <br>\n" + kMiddle + kClosing},
      {"one name in both columns with each column's count and rule",
       {{"zed", 5, false}, {"amy", 2, true}},
       {{"amy", 7, true}, {"zed", 2, false}},
       kHead + "5 <a href=\"https://zed.journal.example\">zed</a> <br>\n" + kMiddle +
           "7 <a href=\"https://amy.journal.example\">amy</a> *<br>\n" +
           "2 <a href=\"https://zed.journal.example\">zed</a> <br>\n" + kClosing},
      {"right column only",
       {},
       {{"q<", 2, false}},
       kHead + kMiddle + "2 <a href=\"https://q&lt;.journal.example\">q&lt;</a> <br>\n" + kClosing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(renderReport(c.left, c.right, kDomain), c.expected) << c.label;
}

// Catches any cut-off in long columns. The left names are not friends, since friends would leave
// that column empty.
TEST(RenderReport, LongListsWhole) {
  std::vector<RankedName> left, right;
  std::string expectedLeft, expectedRight;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "u" + std::to_string(i);
    left.push_back({name, 2, false});
    right.push_back({name, 3, true});
    expectedLeft += "2 <a href=\"https://" + name + ".journal.example\">" + name + "</a> <br>\n";
    expectedRight += "3 <a href=\"https://" + name + ".journal.example\">" + name + "</a> *<br>\n";
  }
  EXPECT_EQ(renderReport(left, right, kDomain),
            kHead + expectedLeft + kMiddle + expectedRight + kClosing);
}

// The old 5000 bytes are longer than the new document, so a write that did not truncate would
// leave a tail of x for the full comparison to catch.
TEST(WriteReport, WritesTheDocumentToTheReportFile) {
  FakeFileSystem files;
  files.files["quorlings.html"] = std::string(5000, 'x');  // an earlier, longer report
  writeReport({{"bob", 2, false}}, {{"amy", 3, true}}, files);
  // Comparing the whole log also rules out a second logged write under another name.
  EXPECT_EQ(files.log, (std::vector<std::string>{"write quorlings.html"}));
  // writeReport uses the build's journal domain.
  const std::string domain = kJournalDomain;
  EXPECT_EQ(files.files["quorlings.html"],
            kHead + "2 <a href=\"https://bob." + domain + "\">bob</a> <br>\n" + kMiddle +
                "3 <a href=\"https://amy." + domain + "\">amy</a> *<br>\n" + kClosing);
}

TEST(WriteReport, PassesTheFailureThrough) {
  FakeFileSystem files;
  files.unwritable.insert("quorlings.html");
  try {
    writeReport({}, {}, files);
    // FAIL returns from the test at once, so the last check runs only after a Failure was caught.
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "quorlings.html: cannot open for writing: Permission denied");
  }
  // Uses count because indexing would create the very entry that must be absent.
  EXPECT_EQ(files.files.count("quorlings.html"), 0u);
}
