// Writes the cache files of a made-up friend graph into a directory: one user
// with F friends, each friend's document with L lines of each marker, whose
// names come from a population of P users with a skewed (Zipf-like)
// popularity. The same seed and sizes always give the same files. It prints,
// for each marker, how many names a counting pass over the graph sees, how
// many of them are distinct and how many occur at least twice.
//
//   generate_graph DIR SEED FRIENDS LINES POPULATION [USER] [EXPONENT]
//
// EXPONENT (default 1.5) is the skew of the popularity: the k-th most popular
// user is drawn with weight 1/k^EXPONENT.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Gives about 150,000 distinct names a pass for 2,000 friends with 2,000 lines
// of each marker from a population of 200,000.
constexpr double kDefaultExponent = 1.5;

// A pronounceable name for population index `i`, unique per index.
std::string nameFor(std::uint64_t i) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo",
                                           "ba", "de", "fi", "go", "ha", "ju", "pe", "zo"};
  std::string name;
  std::uint64_t n = i;
  do {
    name += kSyllables[n % 16];
    n /= 16;
  } while (n > 0);
  if (i % 3 == 0) name += "_" + std::to_string(i % 97);
  if (i % 5 == 1) name[0] = static_cast<char>(name[0] - 32);
  return name;
}

class ZipfSampler {
 public:
  ZipfSampler(std::size_t population, double exponent) : cdf_(population) {
    double sum = 0;
    for (std::size_t k = 0; k < population; ++k) {
      sum += 1.0 / std::pow(static_cast<double>(k + 1), exponent);
      cdf_[k] = sum;
    }
    for (double& c : cdf_) c /= sum;
  }
  std::size_t operator()(std::mt19937_64& rng) const {
    double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    return static_cast<std::size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin());
  }

 private:
  std::vector<double> cdf_;
};

// `count` distinct population indices drawn by popularity.
std::vector<std::size_t> drawDistinct(std::size_t count, const ZipfSampler& sample,
                                      std::mt19937_64& rng) {
  std::vector<std::size_t> drawn;
  std::unordered_set<std::size_t> seen;
  while (drawn.size() < count) {
    std::size_t k = sample(rng);
    if (seen.insert(k).second) drawn.push_back(k);
  }
  return drawn;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file.flush()) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: generate_graph DIR SEED FRIENDS LINES POPULATION [USER] [EXPONENT]\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::mt19937_64 rng(std::stoull(argv[2]));
  const std::size_t friends = std::stoul(argv[3]);
  const std::size_t lines = std::stoul(argv[4]);
  const std::size_t population = std::stoul(argv[5]);
  const std::string user = argc > 6 ? argv[6] : "bench_user";
  const double exponent = argc > 7 ? std::stod(argv[7]) : kDefaultExponent;
  if (lines > population || friends > population) {
    std::cerr << "generate_graph: FRIENDS and LINES must not exceed POPULATION\n";
    return 2;
  }
  ZipfSampler sample(population, exponent);

  std::vector<std::size_t> friendIndices = drawDistinct(friends, sample, rng);
  std::string userDocument = "# friend data of " + user + "\n";
  for (std::size_t f : friendIndices) userDocument += "> " + nameFor(f) + "\n";
  writeFile(dir + "/friends_" + user + ".txt", userDocument);

  // How often each population index occurs on the lines of each marker.
  std::unordered_map<std::size_t, std::size_t> occurrences[2];
  for (std::size_t f : friendIndices) {
    std::string document;
    for (char marker : {'>', '<'}) {
      for (std::size_t k : drawDistinct(lines, sample, rng)) {
        ++occurrences[marker == '<'][k];
        document += marker;
        document += ' ';
        document += nameFor(k);
        document += '\n';
      }
    }
    writeFile(dir + "/friends_" + nameFor(f) + ".txt", document);
  }

  for (char marker : {'<', '>'}) {
    const auto& counts = occurrences[marker == '<'];
    const std::size_t twice = static_cast<std::size_t>(std::count_if(
        counts.begin(), counts.end(), [](const auto& entry) { return entry.second >= 2; }));
    std::printf("pass %c: %zu names, %zu distinct, %zu counted at least twice\n", marker,
                friends * lines, counts.size(), twice);
  }
  return 0;
}
