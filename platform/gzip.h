// Gzip: inflating a response body sent with gzip content encoding.
#pragma once

#include <string>
#include <string_view>

// Inflates `data`, one gzip member or several concatenated. Empty data
// gives an empty result. Truncated or corrupt data, or bytes after the last
// member, throw a Failure "<context>: gzip data cannot be inflated: ...",
// as does a text too large for memory ("... out of memory"). A console
// interrupt throws the interrupt's Failure.
std::string inflateGzip(std::string_view data, const std::string& context);
