// The Windows line-ending convention of text streams: a line feed is stored
// as carriage return and line feed, and read back as a line feed.
#pragma once

#include <string>
#include <string_view>

// `text` with every line feed written as carriage return and line feed;
// every other character, carriage returns included, is kept.
std::string withCrLf(std::string_view text);

// `bytes` with every carriage return that precedes a line feed dropped; any
// other carriage return is kept.
std::string withoutCrLf(std::string_view bytes);
