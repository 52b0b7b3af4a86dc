/*
 * Checks conversion between named encodings and UTF-8 in both directions. Bad input does not
 * throw: the result carries everything converted before the problem together with an error text,
 * which is empty on success. Callers therefore have to look at the error before they take the text
 * as complete.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, DecodeStopsAtTheFirstUndecodableBytes) {
  // A hex escape swallows every hex digit after it, so a new row with a letter from a to f right
  // after such an escape needs a split literal.
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string text;  // what decodes before the problem
    bool ok;
  } cases[] = {
      {"UTF-8", "plain ascii", "plain ascii", true},
      {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9", true},
      {"UTF-8", "caf\xE9!", "caf", false},   // a lone Latin-1 byte
      {"UTF-8", "ab\xC0\xAF", "ab", false},  // overlong
      {"UTF-8", "\xED\xA0\x80", "", false},  // surrogate
      {"UTF-8", "x\xE2\x82", "x", false},    // cut short at the end
      {"UTF-8", "0123456789abcdef\xFF", "0123456789abcdef", false},
      {"ANSI_X3.4-1968", "abc", "abc", true},
      {"ANSI_X3.4-1968", "ab\xE9", "ab", false},
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9", true},
      {"ISO-8859-15", "\xA4", "\xE2\x82\xAC", true},  // the euro sign
  };
  for (const Case& c : cases) {
    Conversion r = TextEncoding(c.encoding).decode(c.bytes);
    EXPECT_EQ(r.text, c.text) << c.encoding << " " << c.bytes;
    EXPECT_EQ(r.error.empty(), c.ok) << c.encoding << " " << c.bytes << ": " << r.error;
    if (!c.ok) {
      // Only the phrase is pinned for decoding, while the encoding test below compares the whole
      // message.
      EXPECT_NE(r.error.find("invalid byte sequence"), std::string::npos) << r.error;
    }
  }
}

TEST(TextEncoding, EncodeStopsAtTheFirstUnencodableCharacter) {
  struct Case {
    const char* encoding;
    std::string text;
    std::string bytes;  // what encodes before the problem
    std::string error;  // empty for none
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9", ""},
      {"ANSI_X3.4-1968", "abc", "abc", ""},
      {"ANSI_X3.4-1968", "ab\xC3\xA9z", "ab",
       "invalid character U+00E9 for encoding ANSI_X3.4-1968"},
      {"ISO-8859-1", "caf\xC3\xA9", "caf\xE9", ""},
      {"ISO-8859-1", "a\xE2\x82\xAC", "a", "invalid character U+20AC for encoding ISO-8859-1"},
  };
  for (const Case& c : cases) {
    Conversion r = TextEncoding(c.encoding).encode(c.text);
    EXPECT_EQ(r.text, c.bytes) << c.encoding << " " << c.text;
    EXPECT_EQ(r.error, c.error) << c.encoding << " " << c.text;
    // The consumed count is in bytes of the UTF-8 input. On success it is the full input, 5 for
    // "caf" plus e acute although Latin-1 output has 4. In the failing rows the part before the
    // problem is ASCII, so input and output lengths agree.
    EXPECT_EQ(r.consumed, c.error.empty() ? c.text.size() : c.bytes.size()) << c.text;
  }
}
