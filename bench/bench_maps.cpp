// Insert, find and remove of 1M keys in the CustomGeneric maps, each beside std::unordered_map
// doing the same work in the same program. Read the ratio of each pair of lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/collections/Dictionary.h"

namespace {

constexpr int kKeys = 1'000'000;

// The keys are 1, 8, 15 and so on up to 6,999,994, so they are distinct and fit in 32 bits. The
// fixed seed gives the same shuffled order in each run and to both maps. The list is built on the
// first call, which the benchmarks make before their timed loops.
const std::vector<std::int32_t>& IntKeys() {
  static const std::vector<std::int32_t> keys = [] {
    std::mt19937 rng(12345);
    std::vector<std::int32_t> k(kKeys);
    for (int i = 0; i < kKeys; ++i) k[i] = i * 7 + 1;
    std::shuffle(k.begin(), k.end(), rng);
    return k;
  }();
  return keys;
}

// Built from IntKeys, so the text keys follow the same shuffled order: 8 becomes "item/8".
const std::vector<std::string>& TextKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    k.reserve(kKeys);
    for (std::int32_t i : IntKeys()) k.push_back("item/" + std::to_string(i));
    return k;
  }();
  return keys;
}

template <class Key>
const std::vector<Key>& KeysFor() {
  // The branch not taken is discarded at compile time; without that, one of the two returns would
  // have the wrong vector type. A Key other than std::int32_t must be std::string.
  if constexpr (std::is_same_v<Key, std::int32_t>)
    return IntKeys();
  else
    return TextKeys();
}

// One object serves as the value of each entry, so the timed inserts don't pay for creating
// values.
const engine::ObjectPtr& Value() {
  static const engine::ObjectPtr value = std::make_shared<engine::ObjectBase>();
  return value;
}

// One interface over both kinds of map.
template <class Key>
struct StdMap {
  using Map = std::unordered_map<Key, engine::ObjectPtr>;
  static void Insert(Map& m, const Key& k) { m.emplace(k, Value()); }
  static bool Find(const Map& m, const Key& k) { return m.find(k) != m.end(); }
  static void Remove(Map& m, const Key& k) { m.erase(k); }
};

template <class Dict>
struct OurMap {
  using Map = Dict;
  // Key is deduced per call here because Dict alone doesn't name its key type. Call sites still
  // look the same as for StdMap.
  template <class Key>
  static void Insert(Map& m, const Key& k) { m.Add(k, Value()); }
  template <class Key>
  static bool Find(const Map& m, const Key& k) { return m.ContainsKey(k); }
  template <class Key>
  static void Remove(Map& m, const Key& k) { m.Remove(k); }
};

// Key can't be deduced from the map argument, so callers must name it. BM_Find and BM_Remove call
// this outside the timed part.
template <class Ops, class Key>
void Fill(typename Ops::Map& map) {
  for (const Key& k : KeysFor<Key>()) Ops::Insert(map, k);
}

template <class Ops, class Key>
void BM_Insert(benchmark::State& state) {
  const auto& keys = KeysFor<Key>();
  for (auto _ : state) {
    // Each iteration starts with a fresh map and reserves nothing, so any growth while inserting
    // counts in the figure.
    typename Ops::Map map;
    for (const Key& k : keys) Ops::Insert(map, k);
    benchmark::DoNotOptimize(&map);
    state.PauseTiming();  // freeing the map is not part of the figure
    { typename Ops::Map gone(std::move(map)); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Ops, class Key>
void BM_Find(benchmark::State& state) {
  const auto& keys = KeysFor<Key>();
  typename Ops::Map map;
  Fill<Ops, Key>(map);
  for (auto _ : state) {
    int found = 0;
    // Each hit adds 1. The map was filled from these same keys, so this measures successful
    // lookups only, and found should end at 1,000,000.
    for (const Key& k : keys) found += Ops::Find(map, k);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Ops, class Key>
void BM_Remove(benchmark::State& state) {
  const auto& keys = KeysFor<Key>();
  for (auto _ : state) {
    // Removing empties the map, so it has to be refilled for each iteration, with the clock
    // stopped. Keys are then removed in the order they were inserted.
    state.PauseTiming();
    auto map = std::make_unique<typename Ops::Map>();
    Fill<Ops, Key>(*map);
    state.ResumeTiming();
    for (const Key& k : keys) Ops::Remove(*map, k);
    benchmark::DoNotOptimize(map.get());
    state.PauseTiming();
    // Holding the map by pointer lets it be destroyed here, before the clock restarts, instead of
    // at the end of the loop body.
    map.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

using Int2Object = OurMap<CustomGeneric::DictionaryInt2Object>;
using String2Object = OurMap<CustomGeneric::DictionaryString2Object>;
using IntStd = StdMap<std::int32_t>;
using StringStd = StdMap<std::string>;

}  // namespace

// Op is both pasted into the function name and turned into text, and the adjacent literals join:
// "DictionaryInt2Object/Insert/CustomGeneric". Both lines of a pair are registered together so
// that they print next to each other.
#define QEL_MAP_PAIR(Op, Ours, Std, Key, Label)                                                  \
  BENCHMARK(BM_##Op<Ours, Key>)->Name(Label "/" #Op "/CustomGeneric")->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_##Op<Std, Key>)->Name(Label "/" #Op "/std::unordered_map")->Unit(benchmark::kMillisecond);

QEL_MAP_PAIR(Insert, Int2Object, IntStd, std::int32_t, "DictionaryInt2Object")
QEL_MAP_PAIR(Find, Int2Object, IntStd, std::int32_t, "DictionaryInt2Object")
QEL_MAP_PAIR(Remove, Int2Object, IntStd, std::int32_t, "DictionaryInt2Object")
QEL_MAP_PAIR(Insert, String2Object, StringStd, std::string, "DictionaryString2Object")
QEL_MAP_PAIR(Find, String2Object, StringStd, std::string, "DictionaryString2Object")
QEL_MAP_PAIR(Remove, String2Object, StringStd, std::string, "DictionaryString2Object")

BENCHMARK_MAIN();
