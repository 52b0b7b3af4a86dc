#include "tool/friend_data.h"

#include "platform/file_system.h"
#include "platform/process.h"
#include "tool/friend_request.h"
#include "tool/text.h"

std::string cacheFileName(std::string_view userName) {
  // A dot in the name is encoded too: "a.b" gives "friends_a%2Eb.txt".
  return "friends_" + percentEncode(userName, "_-") + ".txt";
}

bool cacheFileExists(const std::string& fileName, FileSystem& files) {
  return files.isFile(fileName);
}

std::vector<std::string_view> selectMarkedNames(std::string_view document, RelationMarker marker) {
  // A document of millions of lines takes seconds: a console interrupt is
  // looked at every so many lines.
  constexpr std::size_t kLinesBetweenInterruptChecks = 65536;
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t lines = 1; start < document.size(); ++lines) {
    if (lines % kLinesBetweenInterruptChecks == 0) throwIfInterrupted();
    std::size_t end = document.find('\n', start);
    if (end == std::string_view::npos) end = document.size();
    std::string_view line = document.substr(start, end - start);
    if (!line.empty() && line[0] == marker) {
      // The marker is ASCII; the separator after it may be any character.
      std::size_t nameStart = line.size() > 1 ? 1 + utf8CharLength(line, 1) : 1;
      names.push_back(line.substr(nameStart));
    }
    start = end + 1;
  }
  return names;
}

std::vector<std::string_view> fetchMarkedNames(const std::string& userName, RelationMarker marker,
                                               ConnectionManager& manager, FileSystem& files,
                                               FriendData& document) {
  std::string fileName = cacheFileName(userName);
  if (cacheFileExists(fileName, files)) {
    document = files.readText(fileName);
  } else {
    document = requestFriendData(userName, manager);
    files.saveText(fileName, document);
  }
  return selectMarkedNames(document, marker);
}

std::vector<std::string> fetchMarkedNames(const std::string& userName, RelationMarker marker,
                                          ConnectionManager& manager, FileSystem& files) {
  FriendData document;
  std::vector<std::string_view> names =
      fetchMarkedNames(userName, marker, manager, files, document);
  // The names are copied because the views would dangle once the local document is gone.
  return std::vector<std::string>(names.begin(), names.end());
}
