// Code pages of Windows through TextEncoding: the names it takes, the
// characters a code page lacks, and double-byte code pages cut short.
#include <gtest/gtest.h>

#include "platform/text_encoding.h"

// Characters the code page lacks end the conversion instead of turning into a lookalike or a
// question mark. The message repeats the encoding name as the caller spelled it, so CP1252 and
// windows-1252 differ there.
TEST(TextEncodingWindows, EncodeStopsAtTheFirstCharacterTheCodePageLacks) {
  struct Case {
    const char* encoding;
    std::string text;
    std::string bytes;
    // A character above U+FFFF is reported as one code point, U+1F600, not as two UTF-16 halves. A
    // byte that is not UTF-8 at all, such as FF, has a message of its own.
    std::string error;
  } cases[] = {
      {"CP1252", "caf\xC3\xA9", "caf\xE9", ""},
      {"CP1252", "\xE2\x82\xAC", "\x80", ""},  // the euro sign
      {"CP1252", "a\xC4\x81", "a", "invalid character U+0101 for encoding CP1252"},
      // Best fit would give "a" for a-macron; nothing is replaced.
      {"windows-1252", "\xC4\x81", "", "invalid character U+0101 for encoding windows-1252"},
      {"CP1251", "\xD0\x96", "\xC6", ""},
      {"CP932", "\xE6\x97\xA5", "\x93\xFA", ""},  // a kanji, two bytes
      {"CP932", "x\xC3\xA9", "x", "invalid character U+00E9 for encoding CP932"},
      {"CP1252", "a\xF0\x9F\x98\x80", "a", "invalid character U+1F600 for encoding CP1252"},
      {"CP1252", "a\xFF", "a", "invalid character byte 0xFF for encoding CP1252"},
      {"UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""},
  };
  for (const Case& c : cases) {
    Conversion r = TextEncoding(c.encoding).encode(c.text);
    EXPECT_EQ(r.text, c.bytes) << c.encoding << " " << c.text;
    EXPECT_EQ(r.error, c.error) << c.encoding << " " << c.text;
  }
}

// The offset in the message counts input bytes from zero: in "ab" followed by 93, a lead byte
// without its second half, it is 2.
TEST(TextEncodingWindows, DecodeStopsAtTheFirstBytesTheCodePageCannotRead) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string text;
    std::string error;
  } cases[] = {
      {"CP1252", "caf\xE9", "caf\xC3\xA9", ""},
      {"CP1252", "\x80", "\xE2\x82\xAC", ""},
      {"CP932", "\x93\xFA!", "\xE6\x97\xA5!", ""},
      {"CP932", "ab\x93", "ab", "invalid byte sequence for encoding CP932 at byte 2"},
      {"UTF-8", "ab\xC3", "ab", "invalid byte sequence for encoding UTF-8 at byte 2"},
      {"no-such-encoding", "a", "", "unsupported encoding no-such-encoding"},
  };
  for (const Case& c : cases) {
    // An unknown encoding name does not throw; it comes back as an error with empty text.
    Conversion r = TextEncoding(c.encoding).decode(c.bytes);
    EXPECT_EQ(r.text, c.text) << c.encoding << " " << c.bytes;
    EXPECT_EQ(r.error, c.error) << c.encoding << " " << c.bytes;
  }
}
