/*
 * Turns draws from the caller's generator into distinct population indices and those into marked
 * name lines, so the order of calls on one rng decides the text.
 */
#include "bench/friend_graph.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

std::string nameFor(std::uint64_t i) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo",
                                           "ba", "de", "fi", "go", "ha", "ju", "pe", "zo"};
  std::string name;
  std::uint64_t n = i;
  // Base-16 digits of i pick the syllables, lowest first: 21 has digits 5 and 1, giving "salo",
  // and the two rules below make it "Salo_21".
  do {
    name += kSyllables[n % 16];
    n /= 16;
  } while (n > 0);
  if (i % 3 == 0) name += "_" + std::to_string(i % 97);
  if (i % 5 == 1) name[0] = static_cast<char>(name[0] - 32);
  return name;
}

ZipfSampler::ZipfSampler(std::size_t population, double exponent) : cdf_(population) {
  double sum = 0;
  for (std::size_t k = 0; k < population; ++k) {
    sum += 1.0 / std::pow(static_cast<double>(k + 1), exponent);
    cdf_[k] = sum;
  }
  for (double& c : cdf_) c /= sum;
}

std::size_t ZipfSampler::operator()(std::mt19937_64& rng) const {
  // The top 53 bits give u in [0, 1). The last cdf_ entry is sum / sum, so the search finds an
  // entry.
  double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
  return static_cast<std::size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin());
}

std::vector<std::size_t> drawDistinct(std::size_t count, const ZipfSampler& sample,
                                      std::mt19937_64& rng) {
  std::vector<std::size_t> drawn;
  std::unordered_set<std::size_t> seen;
  // Repeats are drawn again, so count must not exceed the population, or the loop never ends.
  while (drawn.size() < count) {
    std::size_t k = sample(rng);
    if (seen.insert(k).second) drawn.push_back(k);
  }
  return drawn;
}

std::string makeFriendDocument(std::size_t lines, const ZipfSampler& sample, std::mt19937_64& rng) {
  std::string document;
  for (char marker : {'>', '<'}) {
    for (std::size_t k : drawDistinct(lines, sample, rng)) {
      document += marker;
      document += ' ';
      document += nameFor(k);
      document += '\n';
    }
  }
  return document;
}
