// Micro-benchmarks of the inner loops of a run: selecting the marked names
// of a document, counting a pass's names (ordinary ones, and ones chosen to
// collide), ranking a pass's table and rendering the report. The data are
// made-up friend documents like those of generate_graph.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/friend_graph.h"
#include "tool/friend_data.h"
#include "tool/name_counts.h"
#include "tool/ranking.h"
#include "tool/report.h"

namespace {

constexpr std::size_t kPopulation = 200000;
constexpr double kExponent = 1.5;

// The documents of `friends` friends with `lines` lines of each marker, and
// the friends' names.
struct Graph {
  std::vector<std::string> friends;
  std::vector<std::string> documents;
};

Graph makeGraph(std::size_t friends, std::size_t lines) {
  std::mt19937_64 rng(1);
  ZipfSampler sample(kPopulation, kExponent);
  Graph graph;
  for (std::size_t f : drawDistinct(friends, sample, rng)) {
    graph.friends.push_back(nameFor(f));
    graph.documents.push_back(makeFriendDocument(lines, sample, rng));
  }
  return graph;
}

// One pass's table over the graph, the names counted straight from views into
// the documents, as a counting pass does.
NameCounts countPass(const Graph& graph) {
  NameCounts counts;
  for (const std::string& document : graph.documents) {
    countNames(counts, selectMarkedNames(document, '<'));
  }
  return counts;
}

const Graph& passGraph() {
  static const Graph graph = makeGraph(500, 2000);
  return graph;
}

void BM_SelectMarkedNames(benchmark::State& state) {
  const std::string document = makeGraph(1, 50000).documents[0];
  for (auto _ : state) benchmark::DoNotOptimize(selectMarkedNames(document, '<'));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_SelectMarkedNames);

void BM_CountPass(benchmark::State& state) {
  const Graph& graph = passGraph();
  std::vector<std::vector<std::string_view>> names;
  std::size_t total = 0;
  for (const std::string& document : graph.documents) {
    names.push_back(selectMarkedNames(document, '<'));
    total += names.back().size();
  }
  for (auto _ : state) {
    NameCounts counts;
    for (const auto& list : names) countNames(counts, list);
    benchmark::DoNotOptimize(counts.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_CountPass)->Unit(benchmark::kMillisecond);

// Names of ten letters whose fast hashes under `key` agree in their lowest 14
// bits, so that in a table of up to 16,384 slots that hash would put them all
// on one run: what someone who knew the key could make.
std::vector<std::string> collidingNames(const NameCounts::Key& key) {
  constexpr std::size_t kNames = 10000;
  constexpr std::uint64_t kMask = (1 << 14) - 1;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; names.size() < kNames; ++i) {
    std::string name(10, 'a');
    for (std::uint64_t n = i, k = 9; n > 0; n /= 26, --k) name[k] = static_cast<char>('a' + n % 26);
    if ((NameCounts::fastHash(key, name) & kMask) == 0) names.push_back(std::move(name));
  }
  return names;
}

// Counting 10,000 colliding names: with the key they were made for (argument
// 0), the table meets a long run and turns to SipHash; with the run's random
// key (argument 1), they are ordinary names.
void BM_CountCollidingNames(benchmark::State& state) {
  const NameCounts::Key known{{1, 2}, {3, 4}};
  static const std::vector<std::string> owned = collidingNames(known);
  const std::vector<std::string_view> names(owned.begin(), owned.end());
  for (auto _ : state) {
    NameCounts counts = state.range(0) == 0 ? NameCounts(known) : NameCounts();
    countNames(counts, names);
    benchmark::DoNotOptimize(counts.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_CountCollidingNames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RankNames(benchmark::State& state) {
  const Graph& graph = passGraph();
  const NameCounts counts = countPass(graph);
  for (auto _ : state) benchmark::DoNotOptimize(rankNames(graph.friends, counts));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * counts.size()));
}
BENCHMARK(BM_RankNames)->Unit(benchmark::kMillisecond);

void BM_RenderReport(benchmark::State& state) {
  const Graph& graph = passGraph();
  const std::vector<RankedName> ranked = rankNames(graph.friends, countPass(graph));
  for (auto _ : state) benchmark::DoNotOptimize(renderReport(ranked, ranked));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * ranked.size()));
}
BENCHMARK(BM_RenderReport)->Unit(benchmark::kMillisecond);

}  // namespace
