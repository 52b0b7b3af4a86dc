#include "platform/temporary_file_name.h"

#include <cstdint>
#include <random>

#include "platform/random.h"

namespace {

std::uint64_t randomSeed() {
  std::uint64_t seed;
  fillRandom(&seed, sizeof seed);
  return seed;
}

}  // namespace

std::string temporaryFileNameBeside(const std::string& path) {
  // Seeded once per process from the system's random source, so that two
  // runs in one directory draw different names.
  static std::mt19937_64 random{randomSeed()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name += "quorlings-";
  for (int i = 0; i < 8; ++i) name += kAlphabet[pick(random)];
  return name + ".tmp";
}
