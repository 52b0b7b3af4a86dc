// SipHash (Aumasson and Bernstein): a hash of byte strings under a 128-bit
// secret key. Whoever does not know the key cannot choose strings that
// collide, so a hash table keyed with a fresh random key stays fast whatever
// its input. Inline, since a table hashes every name it is given.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

struct SipKey {
  std::uint64_t k0 = 0, k1 = 0;
};

// The `n` (at most 8) bytes at `p` as a little-endian number, zero-padded,
// read with a few loads rather than a byte at a time; overlapping loads put
// the same bytes at the same places.
inline std::uint64_t loadLittleEndian(const char* p, std::size_t n) {
  static_assert(std::endian::native == std::endian::little);
  if (n == 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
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

// The state of SipHash-c-d over a message given a word at a time: c rounds
// for each 8-byte word, d rounds at the end. SipHash-2-4 is the original;
// SipHash-1-3 is the faster form that hash tables use.
template <int kWordRounds, int kFinalRounds>
class SipHasher {
 public:
  explicit SipHasher(const SipKey& key)
      : v0_(key.k0 ^ 0x736f6d6570736575ull),
        v1_(key.k1 ^ 0x646f72616e646f6dull),
        v2_(key.k0 ^ 0x6c7967656e657261ull),
        v3_(key.k1 ^ 0x7465646279746573ull) {}

  // Takes the next 8 bytes of the message, as a little-endian word.
  void absorb(std::uint64_t word) {
    v3_ ^= word;
    rounds(kWordRounds);
    v0_ ^= word;
  }

  // Takes `rest`, the message's last bytes, and gives the hash of a message
  // of `size` bytes in all.
  std::uint64_t finish(std::string_view rest, std::uint64_t size) {
    const char* p = rest.data();
    std::size_t left = rest.size();
    for (; left >= 8; p += 8, left -= 8) absorb(loadLittleEndian(p, 8));
    // The last word: the remaining bytes, and the size (mod 256) in its top byte.
    absorb(loadLittleEndian(p, left) | (size << 56));
    v2_ ^= 0xff;
    rounds(kFinalRounds);
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void rounds(int count) {
    for (int i = 0; i < count; ++i) {
      v0_ += v1_, v1_ = std::rotl(v1_, 13), v1_ ^= v0_, v0_ = std::rotl(v0_, 32);
      v2_ += v3_, v3_ = std::rotl(v3_, 16), v3_ ^= v2_;
      v0_ += v3_, v3_ = std::rotl(v3_, 21), v3_ ^= v0_;
      v2_ += v1_, v1_ = std::rotl(v1_, 17), v1_ ^= v2_, v2_ = std::rotl(v2_, 32);
    }
  }

  std::uint64_t v0_, v1_, v2_, v3_;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

inline std::uint64_t sipHash13(const SipKey& key, std::string_view bytes) {
  return SipHasher13(key).finish(bytes, bytes.size());
}

inline std::uint64_t sipHash24(const SipKey& key, std::string_view bytes) {
  return SipHasher24(key).finish(bytes, bytes.size());
}
