#include "tool/name_counts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

// The table is an open-addressing hash table with linear probing, keyed by
// the standard library's string hash; the order of names is produced once, by
// a sort, when the entries are read. The bytes
// of every name live in a chunked arena that never moves them, so a table
// makes no allocation per name and the views it hands out stay valid for its
// whole life.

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
  // One slot of the table; a count of 0 marks an empty slot. The first bytes
  // of the name are kept in the slot, so that most comparisons end there
  // without a visit to the arena.
  struct Slot {
    Count count = 0;
    std::uint64_t head = 0;      // headOf(name)
    const char* data = nullptr;  // the whole name, in the arena
    std::size_t size = 0;
  };

  static constexpr std::size_t kInitialCapacity = 64;  // a power of two

  std::vector<Slot> slots;  // empty, or a power of two in size
  std::size_t used = 0;
  Arena arena;

  // The first eight bytes of `name`, zero-padded; with the size, this decides
  // the equality of names of up to eight bytes.
  static std::uint64_t headOf(std::string_view name) {
    std::uint64_t head = 0;
    if (!name.empty()) std::memcpy(&head, name.data(), std::min(name.size(), sizeof head));
    return head;
  }

  static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

  void add(std::string_view name) {
    // Grow at three quarters full, before the new name might need a slot.
    if ((used + 1) * 4 > slots.size() * 3) grow();
    const std::uint64_t head = headOf(name);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hashOf(name) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.count == 0) {
        slot = Slot{1, head, arena.copy(name), name.size()};
        ++used;
        return;
      }
      if (slot.size == name.size() && slot.head == head &&
          (name.size() <= sizeof head ||
           std::memcmp(slot.data + sizeof head, name.data() + sizeof head,
                       name.size() - sizeof head) == 0)) {
        ++slot.count;
        return;
      }
    }
  }

  void grow() {
    std::vector<Slot> old(slots.empty() ? kInitialCapacity : slots.size() * 2);
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      std::size_t i = hashOf(std::string_view(slot.data, slot.size)) & mask;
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

std::size_t NameCounts::size() const { return impl_ == nullptr ? 0 : impl_->used; }

std::vector<NameCounts::Entry> NameCounts::entries() const {
  std::vector<Entry> result;
  if (impl_ == nullptr) return result;
  result.reserve(impl_->used);
  for (const Impl::Slot& slot : impl_->slots) {
    if (slot.count != 0) result.emplace_back(std::string_view(slot.data, slot.size), slot.count);
  }
  // string_view compares its characters as unsigned char, which for UTF-8 is
  // the order of the characters' codes. Names are distinct, so the sort needs
  // no tie-break.
  std::sort(result.begin(), result.end(),
            [](const Entry& a, const Entry& b) { return a.first < b.first; });
  return result;
}

void insertCount(std::string_view name, NameCounts& counts) { counts.add(name); }
