/*
 * Converts, measures and encodes text bytewise, in independent functions without shared state.
 * Bytes are read as unsigned char, so values from 0x80 up compare and shift as positive numbers.
 */
#include "tool/text.h"

#include <algorithm>

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes 0xC3
      // 0xA9.
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::size_t utf8CharLength(std::string_view text, std::size_t pos) {
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  // A stray continuation byte counts as 1, so a caller stepping by this length still advances.
  // `pos` must be below the text's size.
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - pos);
}

std::string percentEncode(std::string_view text, std::string_view unreservedPunctuation) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (unsigned char b : text) {
    bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (alnum ||
        (b != 0 && unreservedPunctuation.find(static_cast<char>(b)) != std::string_view::npos)) {
      encoded += static_cast<char>(b);
    } else {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0xF];
    }
  }
  return encoded;
}
