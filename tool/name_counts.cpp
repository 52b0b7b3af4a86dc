#include "tool/name_counts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/process.h"
#include "platform/random.h"

// The table is an open-addressing hash table with linear probing; the order
// of names is produced once, by a sort, when the entries are read. Names are
// hashed under a random key that outside input cannot know, so it cannot
// choose names that fall on one run of slots: at first with a fast hash of two
// multiplications, and, should a lookup ever meet a run of slots far longer
// than chance makes, from then on with SipHash-1-3, which is slower but leaves
// no way of making names collide without the key. The bytes of every name live
// in a chunked arena that never moves them, so a table makes no allocation per
// name and the views it hands out stay valid for its whole life. Each slot
// also holds the name's first 16 bytes (its head), so that a lookup of a short
// name, the common case, touches one slot and no arena memory. The time of a
// large pass goes mostly to fetching slots from memory; adding a list of names
// hashes each name once, a few names ahead, and asks for its slot then.

namespace {

// Storage for name bytes in chunks that are never reallocated.
class Arena {
 public:
  const char* copy(std::string_view bytes) {
    if (bytes.empty()) return "";
    if (bytes.size() > left_) {
      nextChunkSize_ = std::min(nextChunkSize_ * 2, kMaxChunkSize);
      const std::size_t size = std::max(nextChunkSize_, bytes.size());
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_ = chunks_.back().get();
      left_ = size;
    }
    char* stored = next_;
    std::memcpy(stored, bytes.data(), bytes.size());
    next_ += bytes.size();
    left_ -= bytes.size();
    return stored;
  }

 private:
  static constexpr std::size_t kMaxChunkSize = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextChunkSize_ = 2048;
};

}  // namespace

struct NameCounts::Impl {
  // The first bytes of a name, zero-padded. With the size, they decide the
  // equality of names of up to kHeadSize bytes, which most user names are.
  static constexpr std::size_t kHeadSize = 16;
  struct Head {
    std::uint64_t low = 0, high = 0;  // bytes 0 to 7 and 8 to 15
    Head() = default;                 // the head of the empty name
    explicit Head(std::string_view name) {
      const std::size_t n = std::min(name.size(), kHeadSize);
      low = loadLittleEndian(name.data(), std::min<std::size_t>(n, 8));
      if (n > 8) high = loadLittleEndian(name.data() + 8, n - 8);
    }
    bool operator==(const Head&) const = default;
  };

  // One slot of the table; a count of 0 marks an empty slot. The head of the
  // name is kept in the slot, so that a lookup rarely visits the arena.
  struct Slot {
    Count count = 0;
    const char* data = nullptr;  // the whole name, in the arena
    std::size_t size = 0;
    Head head;

    bool holds(std::string_view name, const Head& nameHead) const {
      return size == name.size() && head == nameHead &&
             (size <= kHeadSize ||
              std::memcmp(data + kHeadSize, name.data() + kHeadSize, size - kHeadSize) == 0);
    }
  };

  static constexpr std::size_t kInitialCapacity = 64;  // a power of two

  explicit Impl(const NameCounts::Key& tableKey) : key(tableKey) {}

  NameCounts::Key key;
  bool sipHashing = false;  // false: the fast hash; true: SipHash, for good
  std::vector<Slot> slots;  // empty, or a power of two in size
  std::size_t mask = 0;     // the size of `slots` less 1, once there are slots
  std::size_t used = 0;
  // The most slots a lookup may visit with the fast hash before the table
  // turns to SipHash. With names spread at random, the longest run that a
  // table three quarters full makes by chance is about 8 times the log2 of its
  // size (about 200 at 2^20 slots); this is 4 times that.
  std::size_t probeLimit = 0;
  Arena arena;

  // The fast hash: the head, with the key, through two folded 64 x 64-bit
  // multiplications (the high and low halves of the product xor-ed). Names
  // longer than the head, which are rare, go through SipHash.
  static std::uint64_t fastHash(const NameCounts::Key& key, std::string_view name,
                                const Head& head) {
    if (name.size() > kHeadSize) return sipHash13(key.fast, name);
    auto fold = [](std::uint64_t a, std::uint64_t b) {
      const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
      return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    };
    return fold(fold(head.low ^ key.fast.k0, head.high ^ key.fast.k1) ^ name.size(),
                0x9E3779B97F4A7C15ull);
  }

  std::uint64_t hashOf(std::string_view name, const Head& head) const {
    return sipHashing ? sipHash13(key.sip, name) : fastHash(key, name, head);
  }

  std::uint64_t hashOf(const Slot& slot) const {
    return hashOf(std::string_view(slot.data, slot.size), slot.head);
  }

  void add(std::string_view name, const Head& head, std::uint64_t hash) {
    // Grow at three quarters full, before the new name might need a slot.
    if ((used + 1) * 4 > slots.size() * 3)
      rehash(slots.empty() ? kInitialCapacity : slots.size() * 2);
    std::size_t visited = 0;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.count == 0) {
        slot = Slot{1, arena.copy(name), name.size(), head};
        ++used;
        return;
      }
      if (slot.holds(name, head)) {
        ++slot.count;
        return;
      }
      if (++visited == probeLimit && !sipHashing) {
        sipHashing = true;
        rehash(slots.size());
        add(name, head, hashOf(name, head));
        return;
      }
    }
  }

  void add(std::span<const std::string_view> names) {
    // The names go in blocks: the heads and hashes of one block are worked
    // out, and its slots asked for from memory, while the block before it is
    // counted.
    constexpr std::size_t kBlock = 16;
    // A console interrupt is looked for every so many names (a multiple of
    // kBlock).
    constexpr std::size_t kInterruptCheck = 4096;
    struct Hashed {
      Head head;
      std::uint64_t hash;
      bool sipHash;  // whether `hash` is the SipHash
    };
    Hashed blocks[2][kBlock];
    const std::size_t n = names.size();
    auto prepare = [&](std::size_t start, Hashed* block) {
      for (std::size_t i = start; i < std::min(start + kBlock, n); ++i) {
        Hashed& hashed = block[i - start];
        hashed.head = Head(names[i]);
        hashed.hash = hashOf(names[i], hashed.head);
        hashed.sipHash = sipHashing;
        prefetch(hashed.hash);
      }
    };
    prepare(0, blocks[0]);
    for (std::size_t start = 0, current = 0; start < n; start += kBlock, current ^= 1) {
      if (start % kInterruptCheck == 0) throwIfInterrupted();
      if (start + kBlock < n) prepare(start + kBlock, blocks[current ^ 1]);
      for (std::size_t i = start; i < std::min(start + kBlock, n); ++i) {
        const Hashed& hashed = blocks[current][i - start];
        add(names[i], hashed.head,
            hashed.sipHash == sipHashing ? hashed.hash : hashOf(names[i], hashed.head));
      }
    }
  }

  void prefetch(std::uint64_t hash) const {
    // The mask is kept in a member: worked out here from the size, it lets
    // GCC drop the prefetch as if it did nothing.
    if (!slots.empty()) __builtin_prefetch(slots.data() + (hash & mask));
  }

  // Places every entry anew in `capacity` slots, with the table's hash.
  void rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots);
    mask = slots.size() - 1;
    probeLimit = 32 * static_cast<std::size_t>(std::bit_width(mask));
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      std::size_t i = hashOf(slot) & mask;
      while (slots[i].count != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
  }

  std::size_t longestProbe() const {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].count == 0) continue;
      const std::size_t home = hashOf(slots[i]) & mask;
      longest = std::max(longest, ((i - home) & mask) + 1);
    }
    return longest;
  }
};

namespace {

// The key of every table of this process, drawn at its first use.
const NameCounts::Key& processKey() {
  static const NameCounts::Key key = [] {
    NameCounts::Key drawn;
    fillRandom(&drawn, sizeof drawn);
    return drawn;
  }();
  return key;
}

}  // namespace

NameCounts::NameCounts() : NameCounts(processKey()) {}

std::uint64_t NameCounts::fastHash(const Key& key, std::string_view name) {
  return Impl::fastHash(key, name, Impl::Head(name));
}

NameCounts::NameCounts(const Key& key) : key_(key), impl_(nullptr) {}

NameCounts::~NameCounts() { delete impl_; }

NameCounts::NameCounts(NameCounts&& other) noexcept : key_(other.key_), impl_(other.impl_) {
  other.impl_ = nullptr;
}

NameCounts& NameCounts::operator=(NameCounts&& other) noexcept {
  std::swap(key_, other.key_);
  std::swap(impl_, other.impl_);
  return *this;
}

// A table without an Impl is empty; it gets one at its first name.
void NameCounts::add(std::string_view name) {
  if (impl_ == nullptr) impl_ = new Impl(key_);
  const Impl::Head head(name);
  impl_->add(name, head, impl_->hashOf(name, head));
}

void NameCounts::add(std::span<const std::string_view> names) {
  if (names.empty()) return;
  if (impl_ == nullptr) impl_ = new Impl(key_);
  impl_->add(names);
}

std::size_t NameCounts::size() const { return impl_ == nullptr ? 0 : impl_->used; }

std::size_t NameCounts::longestProbe() const {
  return impl_ == nullptr ? 0 : impl_->longestProbe();
}

std::vector<NameCounts::Entry> NameCounts::entries() const {
  std::vector<Entry> result;
  if (impl_ == nullptr) return result;
  // The names are sorted by their heads first, read as big-endian numbers:
  // that is the order of their first 16 bytes as unsigned values, and as the
  // padding is zero, a shorter name comes before every longer one it begins.
  // Only names with equal heads are compared whole, as string_views compare:
  // by unsigned byte, which for UTF-8 is the order of the characters' codes.
  struct Keyed {
    std::uint64_t first, second;  // the head's bytes 0 to 7 and 8 to 15, big-endian
    const Impl::Slot* slot;
    std::string_view name() const { return std::string_view(slot->data, slot->size); }
  };
  std::vector<Keyed> keyed;
  keyed.reserve(impl_->used);
  for (const Impl::Slot& slot : impl_->slots) {
    if (slot.count == 0) continue;
    keyed.push_back(
        Keyed{__builtin_bswap64(slot.head.low), __builtin_bswap64(slot.head.high), &slot});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return a.name() < b.name();
  });
  result.reserve(keyed.size());
  for (const Keyed& k : keyed) result.emplace_back(k.name(), k.slot->count);
  return result;
}

void insertCount(std::string_view name, NameCounts& counts) { counts.add(name); }
