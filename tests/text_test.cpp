/*
 * Checks two byte-level helpers: widening Latin-1 to UTF-8 and measuring one UTF-8 character.
 */
#include "tool/text.h"

#include <gtest/gtest.h>

// Bytes from 80 up become two: E9 splits into its top two bits, giving C3, and its low six, giving
// A9. The zero-byte row passes a length because a plain literal would end at the zero.
TEST(Latin1ToUtf8, EachByteBecomesOneCharacter) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "> alice\n", "> alice\n"},
      {"byte E9", "\xE9", "\xC3\xA9"},
      {"byte 80", "\x80", "\xC2\x80"},
      {"byte FF", "\xFF", "\xC3\xBF"},
      {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"CR LF kept", "x\r\n", "x\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(latin1ToUtf8(c.bytes), c.utf8) << c.label;
}

// In the clipped row the lead byte E2 announces three bytes but only two remain from position 1,
// so the result stays inside the text.
TEST(Utf8CharLength, ByLeadByteAndClippedAtTheEnd) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t pos, length;
  } cases[] = {
      {"ascii", "ab", 0, 1},
      {"two bytes", "\xC3\xA9", 0, 2},
      {"three bytes", "\xE2\x82\xAC", 0, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0, 4},
      {"clipped", "a\xE2\x82", 1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8CharLength(c.text, c.pos), c.length) << c.label;
}
