// NameCounts: how often each user name occurred in one counting pass. Each
// pass owns one table, fills it, and hands it to the ranking at its end. Names
// are UTF-8 and compare by character code (unsigned byte order), with no
// locale and no case folding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Count = std::int64_t;

class NameCounts {
 public:
  // One table entry as the table is read: a view of the name, which stays
  // valid as long as the table does, and the name's count.
  using Entry = std::pair<std::string_view, Count>;

  NameCounts();
  ~NameCounts();
  NameCounts(NameCounts&&) noexcept;
  NameCounts& operator=(NameCounts&&) noexcept;

  // Adds one occurrence of `name`.
  void add(std::string_view name);

  // A hint that `name` is about to be added: starts fetching its place in the
  // table from memory. Changes nothing.
  void prefetch(std::string_view name) const;

  // The number of distinct names.
  std::size_t size() const;

  // Every entry once, in ascending name order.
  std::vector<Entry> entries() const;

 private:
  struct Impl;
  Impl* impl_;
};

// Adds one occurrence of `name` to `counts`.
void insertCount(std::string_view name, NameCounts& counts);

// Adds every name of `names`, in order, to `counts`. The names may be owned
// strings or views (such as the views into a document that selectMarkedNames
// gives); a braced list is a list of std::string.
template <typename Name = std::string>
void countNames(NameCounts& counts, const std::vector<Name>& names) {
  // The table's memory is fetched a few names ahead, while the names before
  // them are counted.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + kAhead < names.size()) counts.prefetch(names[i + kAhead]);
    insertCount(names[i], counts);
  }
}
