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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/friend_graph.h"

namespace {

// Gives about 150,000 distinct names a pass for 2,000 friends with 2,000 lines
// of each marker from a population of 200,000.
constexpr double kDefaultExponent = 1.5;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file.flush()) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// How often each name occurs on the lines of one marker, over all documents.
using Occurrences = std::unordered_map<std::string, std::size_t>;

void countLines(std::string_view document, Occurrences& readers, Occurrences& readBy) {
  while (!document.empty()) {
    std::size_t end = document.find('\n');
    std::string_view line = document.substr(0, end);
    ++(line[0] == '<' ? readers : readBy)[std::string(line.substr(2))];
    document.remove_prefix(end + 1);
  }
}

void printPass(char marker, const Occurrences& counts) {
  std::size_t names = 0, twice = 0;
  for (const auto& entry : counts) {
    names += entry.second;
    if (entry.second >= 2) ++twice;
  }
  std::printf("pass %c: %zu names, %zu distinct, %zu counted at least twice\n", marker, names,
              counts.size(), twice);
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

  Occurrences readers, readBy;
  for (std::size_t f : friendIndices) {
    std::string document = makeFriendDocument(lines, sample, rng);
    countLines(document, readers, readBy);
    writeFile(dir + "/friends_" + nameFor(f) + ".txt", document);
  }
  printPass('<', readers);
  printPass('>', readBy);
  return 0;
}
