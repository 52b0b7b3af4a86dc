#include "tool/ranking.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

std::vector<RankedName> rankNames(const std::vector<std::string>& friends,
                                  const NameCounts& counts) {
  std::vector<NameCounts::Entry> kept;
  for (const NameCounts::Entry& entry : counts.entries()) {
    if (entry.second >= 2) kept.push_back(entry);
  }
  // The entries come in name order; a stable sort on the count alone keeps
  // that order among equal counts.
  std::stable_sort(
      kept.begin(), kept.end(),
      [](const NameCounts::Entry& a, const NameCounts::Entry& b) { return a.second > b.second; });

  const std::unordered_set<std::string_view> friendNames(friends.begin(), friends.end());
  std::vector<RankedName> ranked;
  ranked.reserve(kept.size());
  for (const auto& [name, count] : kept) {
    ranked.push_back(RankedName{std::string(name), count, friendNames.count(name) > 0});
  }
  return ranked;
}
