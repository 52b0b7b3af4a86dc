// The name for a new temporary file beside a given path: in the same
// directory, "quorlings-", eight random lower-case letters and digits, then
// ".tmp". It never ends in ".txt", so it never names a cache file, nor is it
// the report's name. Nothing is created here: the caller creates the file
// exclusively and asks for another name when that one is taken.
#pragma once

#include <string>

// `path`'s directory part (everything up to its last slash or backslash)
// followed by a fresh random file name.
std::string temporaryFileNameBeside(const std::string& path);
