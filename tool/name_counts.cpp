#include "tool/name_counts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

// The table is an open-addressing hash table with linear probing; the order
// of names is produced once, by a sort, when the entries are read. The bytes
// of every name live in a chunked arena that never moves them, so a table
// makes no allocation per name and the views it hands out stay valid for its
// whole life. Each slot also holds the name's first 16 bytes (its head), so
// that a lookup of a short name, the common case, touches one slot and no
// arena memory. The time of a large pass goes mostly to fetching slots from
// memory; countNames asks for them a few names ahead (prefetch).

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
      low = pack(name.data(), std::min<std::size_t>(n, 8));
      if (n > 8) high = pack(name.data() + 8, n - 8);
    }
    bool operator==(const Head&) const = default;

    // The `n` (at most 8) bytes at `p` as a little-endian number, read with
    // a few loads rather than a byte at a time; overlapping loads put the
    // same bytes at the same places.
    static std::uint64_t pack(const char* p, std::size_t n) {
      static_assert(std::endian::native == std::endian::little);
      if (n >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        return first | (std::uint64_t{last} << (8 * (n - 4)));
      }
      if (n == 0) return 0;
      auto byte = [p](std::size_t k) { return std::uint64_t{static_cast<unsigned char>(p[k])}; };
      return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
    }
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

  std::vector<Slot> slots;  // empty, or a power of two in size
  std::size_t used = 0;
  Arena arena;

  // A hash of the name that mostly works on its head, which is at hand in
  // registers; only the bytes after the head go through the library's hash.
  static std::uint64_t hashOf(std::string_view name, const Head& head) {
    std::uint64_t h =
        (head.low * 0x9E3779B97F4A7C15ull) ^ (head.high * 0xC2B2AE3D27D4EB4Full) ^ name.size();
    if (name.size() > kHeadSize) h ^= std::hash<std::string_view>{}(name.substr(kHeadSize));
    // Mix the high bits into the low ones, which choose the slot.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
  }

  void add(std::string_view name) {
    // Grow at three quarters full, before the new name might need a slot.
    if ((used + 1) * 4 > slots.size() * 3) grow();
    const Head head(name);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hashOf(name, head) & mask;; i = (i + 1) & mask) {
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
    }
  }

  void prefetch(std::string_view name) const {
    if (!slots.empty()) __builtin_prefetch(&slots[hashOf(name, Head(name)) & (slots.size() - 1)]);
  }

  void grow() {
    std::vector<Slot> old(slots.empty() ? kInitialCapacity : slots.size() * 2);
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      std::size_t i = hashOf(std::string_view(slot.data, slot.size), slot.head) & mask;
      while (slots[i].count != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
  }
};

NameCounts::NameCounts() : impl_(nullptr) {}

NameCounts::~NameCounts() { delete impl_; }

NameCounts::NameCounts(NameCounts&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

NameCounts& NameCounts::operator=(NameCounts&& other) noexcept {
  std::swap(impl_, other.impl_);
  return *this;
}

// A table without an Impl is empty; it gets one at its first name.
void NameCounts::add(std::string_view name) {
  if (impl_ == nullptr) impl_ = new Impl;
  impl_->add(name);
}

void NameCounts::prefetch(std::string_view name) const {
  if (impl_ != nullptr) impl_->prefetch(name);
}

std::size_t NameCounts::size() const { return impl_ == nullptr ? 0 : impl_->used; }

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
