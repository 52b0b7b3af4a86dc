#include "platform/process.h"

#include <gtest/gtest.h>

TEST(WithControlsEscaped, ControlCharactersBecomeVisible) {
  struct Case {
    const char* label;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"empty", "", ""},
      {"plain text unchanged", "friends_bob.txt: cannot read", "friends_bob.txt: cannot read"},
      {"escape sequence", "to \x1b[2Jhere", "to \\x1b[2Jhere"},
      {"line feed and carriage return", "a\nb\rc", "a\\x0ab\\x0dc"},
      {"zero byte", std::string("a\0b", 3), "a\\x00b"},
      {"tab and unit separator", "\t\x1f", "\\x09\\x1f"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"space and tilde unchanged", " ~", " ~"},
      {"backslash unchanged", "a\\x1b", "a\\x1b"},
      {"non-ASCII unchanged", "caf\xC3\xA9 \xC2\x80", "caf\xC3\xA9 \xC2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(withControlsEscaped(c.text), c.escaped) << c.label;
}
