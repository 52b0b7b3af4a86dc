// FriendGraph: the made-up users and documents of the benchmarks. A
// population of users, named by index, is drawn from with a skewed (Zipf-like)
// popularity; the same seed always gives the same draws. Plain values, no
// shared state.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// A pronounceable name for population index `i`, unique per index.
std::string nameFor(std::uint64_t i);

// Draws population indices, index k with weight 1/(k+1)^exponent.
class ZipfSampler {
 public:
  ZipfSampler(std::size_t population, double exponent);
  std::size_t operator()(std::mt19937_64& rng) const;

 private:
  std::vector<double> cdf_;
};

// `count` distinct population indices drawn by popularity.
std::vector<std::size_t> drawDistinct(std::size_t count, const ZipfSampler& sample,
                                      std::mt19937_64& rng);

// A friend's document: `lines` distinct names after "> ", then `lines`
// distinct names after "< ", each line ended by a line feed.
std::string makeFriendDocument(std::size_t lines, const ZipfSampler& sample, std::mt19937_64& rng);
