// Character-level helpers for the tool's internal text, which is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text of `bytes` taken one character per byte (Latin-1), as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// The number of bytes of the UTF-8 character that starts at `text[pos]`
// (1 for ASCII), never reaching past the end of `text`.
std::size_t utf8CharLength(std::string_view text, std::size_t pos);

// Each byte of `text` that is an ASCII letter or digit, or one of
// `unreservedPunctuation`, as itself; every other byte as "%" and two
// upper-case hexadecimal digits.
std::string percentEncode(std::string_view text, std::string_view unreservedPunctuation);
