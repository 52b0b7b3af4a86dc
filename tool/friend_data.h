// Friend data: one user's friend-data document, its cache file in the
// current directory, and the names on the lines that carry a marker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ConnectionManager;
class FileSystem;

// The text of one user's friend-data document (UTF-8).
using FriendData = std::string;

// The first character of a selected line: '>' for a user whom this user
// lists, '<' for a user who lists this user.
using RelationMarker = char;

// "friends_" + the name with every byte other than ASCII letters, digits,
// "_" and "-" written as %XX + ".txt".
std::string cacheFileName(std::string_view userName);

// Whether the cache file exists (any file-system error counts as no).
bool cacheFileExists(const std::string& fileName, FileSystem& files);

// The names of the lines of `document` that begin with `marker`: each such
// line without its first two characters, in document order, duplicates kept.
// The views point into `document`. A console interrupt throws the
// interrupt's Failure.
std::vector<std::string_view> selectMarkedNames(std::string_view document, RelationMarker marker);

// The user's document from its cache file, or fetched over HTTPS and saved to
// the cache file first, and the names on its lines that begin with `marker`.
std::vector<std::string> fetchMarkedNames(const std::string& userName, RelationMarker marker,
                                          ConnectionManager& manager, FileSystem& files);

// The same, without a copy of each name: `document` receives the user's
// document and the names are views into it, valid while it is unchanged.
std::vector<std::string_view> fetchMarkedNames(const std::string& userName, RelationMarker marker,
                                               ConnectionManager& manager, FileSystem& files,
                                               FriendData& document);
