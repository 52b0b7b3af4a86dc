// Ranking: turns a pass's finished NameCounts into its report column, the
// names counted at least twice, most counted first, ties in name order.
#pragma once

#include <string>
#include <vector>

#include "tool/name_counts.h"

// One report row.
struct RankedName {
  std::string name;
  Count count = 0;
  bool isFriend = false;  // the name is one of the user's own friends
  bool operator==(const RankedName&) const = default;
};

// `friends` is the user's friend list; a name is a friend when it equals one
// of its entries exactly.
std::vector<RankedName> rankNames(const std::vector<std::string>& friends,
                                  const NameCounts& counts);
