/*
 * Fetches each friend's marked names in turn, adds them to one shared table and ranks that table
 * at the end.
 */
#include "tool/counting_pass.h"

#include "platform/console.h"
#include "tool/name_counts.h"

std::string progressLine(long long position, long long total) {
  return "\r" + std::to_string(position) + "/" + std::to_string(total);
}

std::vector<RankedName> countOverFriends(const std::vector<std::string>& friends,
                                         ConnectionManager& manager, RelationMarker marker,
                                         FileSystem& files, Console& out) {
  NameCounts counts;
  const long long total = static_cast<long long>(friends.size());
  long long position = 1;
  FriendData document;  // the current friend's, which the names counted point into
  for (const std::string& friendName : friends) {
    out.write(progressLine(position, total));
    // The progress text has no line feed, so it is flushed before a fetch that may take long.
    out.flush();
    countNames(counts, fetchMarkedNames(friendName, marker, manager, files, document));
    ++position;
  }
  return rankNames(friends, counts);
}
