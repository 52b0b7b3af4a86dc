// The counting pass: one walk over the user's friends that counts the names
// on each friend's lines with one marker, showing a progress counter.
#pragma once

#include <string>
#include <vector>

#include "tool/friend_data.h"
#include "tool/ranking.h"

class Console;

// The progress text for `position` of `total`: "\r", position, "/", total.
std::string progressLine(long long position, long long total);

// For each friend in order: writes and flushes the progress text, obtains the
// friend's document and counts its names with `marker`. Returns the ranking
// of the pass's table.
std::vector<RankedName> countOverFriends(const std::vector<std::string>& friends,
                                         ConnectionManager& manager, RelationMarker marker,
                                         FileSystem& files, Console& out);
