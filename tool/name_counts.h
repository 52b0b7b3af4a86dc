// NameCounts: how often each user name occurred in one counting pass. Each
// pass owns one table, fills it, and hands it to the ranking at its end. Names
// are UTF-8 and compare by character code (unsigned byte order), with no
// locale and no case folding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tool/sip_hash.h"

using Count = std::int64_t;

class NameCounts {
 public:
  // One table entry as the table is read: a view of the name, which stays
  // valid as long as the table does, and the name's count.
  using Entry = std::pair<std::string_view, Count>;

  // The secret of a table's hashes: one key for its fast hash, one for the
  // SipHash it turns to if the fast one ever lets names crowd together.
  struct Key {
    SipKey fast, sip;
  };

  // An empty table keyed with the run's random key, drawn once per process
  // from the operating system; throws a Failure when the random source fails.
  NameCounts();
  // An empty table keyed with `key`, so that tests can know where names land.
  explicit NameCounts(const Key& key);
  ~NameCounts();
  NameCounts(NameCounts&&) noexcept;
  NameCounts& operator=(NameCounts&&) noexcept;

  // Adds one occurrence of `name`.
  void add(std::string_view name);

  // Adds one occurrence of each of `names`, in order. A console interrupt
  // ends it between two names with a Failure of kind kInterrupted; the names
  // before stay counted.
  void add(std::span<const std::string_view> names);

  // The number of distinct names.
  std::size_t size() const;

  // Every entry once, in ascending name order.
  std::vector<Entry> entries() const;

  // The hash that places `name` in a table keyed with `key`, until the table
  // turns to SipHash.
  static std::uint64_t fastHash(const Key& key, std::string_view name);

  // The most slots that finding a name in the table visits: a measure of how
  // well the hash spreads the names, for tests.
  std::size_t longestProbe() const;

 private:
  struct Impl;
  Key key_;
  Impl* impl_;
};

// Adds one occurrence of `name` to `counts`.
void insertCount(std::string_view name, NameCounts& counts);

// Adds every name of `names`, in order, to `counts`. The names may be owned
// strings or views (such as the views into a document that selectMarkedNames
// gives); a braced list is a list of std::string.
template <typename Name = std::string>
void countNames(NameCounts& counts, const std::vector<Name>& names) {
  if constexpr (std::is_same_v<Name, std::string_view>) {
    counts.add(std::span<const std::string_view>(names));
  } else {
    const std::vector<std::string_view> views(names.begin(), names.end());
    counts.add(std::span<const std::string_view>(views));
  }
}
