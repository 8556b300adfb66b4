// Benchmarks of the shader compiler's utilities, each against the standard library doing the same
// work in the same run. Sections:
//   1. Hash maps: kest::Hashmap against std::unordered_map, with keys in random order, in
//      sequence, a fixed step apart, and in the slot order of another kest::Hashmap.
//   2. Vectors: kest::Vector against std::vector.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace {

////////////////////////////////////////////////////////////////////////////////////////////////////
// 1. Hash maps
////////////////////////////////////////////////////////////////////////////////////////////////////

template <typename K>
struct KestMap {
    static constexpr const char* kName = "kest::Hashmap";
    void Insert(const K& key, int value) { map.Add(key, value); }
    bool Contains(const K& key) const { return map.Contains(key); }
    int Find(const K& key) {
        // Get, as a lookup that only reads the value would; Find also makes a Reference, which
        // keeps a copy of the key.
        return map.Get(key).value_or(-1);
    }
    kest::Hashmap<K, int, 8> map;
};

template <typename K, typename HASH = std::hash<K>>
struct StdMap {
    static constexpr const char* kName = std::is_same_v<HASH, std::hash<K>>
                                             ? "std::unordered_map"
                                             : "std::unordered_map+kest::Hasher";
    void Insert(const K& key, int value) { map.emplace(key, value); }
    int Find(const K& key) {
        auto it = map.find(key);
        return it != map.end() ? it->second : -1;
    }
    std::unordered_map<K, int, HASH> map;
};

/// The standard map hashing as kest::Hashmap does, which separates the cost of the table from
/// that of the hash function.
template <typename K>
using StdMapWithKestHash = StdMap<K, kest::Hasher<K>>;

/// `count` distinct keys that are present, and `count` distinct keys that are not.
template <typename K>
struct Keys {
    std::vector<K> present;
    std::vector<K> absent;
};

/// How the keys of a benchmark are numbered before they become keys.
enum class KeyOrder {
    /// Random 32-bit numbers: present ones even, absent ones odd, so the two sets never meet.
    kRandom,
    /// 0 to count - 1 present and count to 2 * count - 1 absent, as a counter or an arena hands
    /// them out. std::hash of an integer is the integer itself, so the standard map then puts
    /// every key in a bucket of its own.
    kSequential,
    /// As kSequential, but pointer keys lie 144 bytes apart, as objects of one size allocated
    /// one after another in an arena do.
    kFixedStep,
    /// As kRandom, with the present keys in the order of iterating a kest::Hashmap that holds
    /// them, as a copy of a symbol table registers its names: each key then starts at or after
    /// the slot of the one before it in every smaller kest::Hashmap, which piles them up in one
    /// run. Insertion should cost about what it costs in random order, not grow with the run.
    kSlotOrderOfAnotherMap,
};

/// The distance between pointer keys numbered one apart, for each KeyOrder.
constexpr uintptr_t PointerStep(KeyOrder order) {
    return order == KeyOrder::kFixedStep ? 144 : 16;
}

template <typename K, KeyOrder ORDER>
K MakeKey(uint32_t number) {
    if constexpr (std::is_same_v<K, std::string>) {
        // Identifiers as shaders spell them.
        return "ident_" + std::to_string(number);
    } else if constexpr (std::is_pointer_v<K>) {
        // Addresses as an arena hands them out: 16-byte aligned, never dereferenced.
        return reinterpret_cast<K>(static_cast<uintptr_t>(number) * PointerStep(ORDER) + 0x10000);
    } else {
        return static_cast<K>(number);
    }
}

template <typename K, KeyOrder ORDER>
const Keys<K>& KeysOf(size_t count) {
    static std::unordered_map<size_t, Keys<K>> cache;
    auto& keys = cache[count];
    if (!keys.present.empty()) {
        return keys;
    }
    if (ORDER != KeyOrder::kRandom && ORDER != KeyOrder::kSlotOrderOfAnotherMap) {
        for (size_t i = 0; i < count; i++) {
            keys.present.push_back(MakeKey<K, ORDER>(static_cast<uint32_t>(i)));
            keys.absent.push_back(MakeKey<K, ORDER>(static_cast<uint32_t>(count + i)));
        }
        return keys;
    }
    std::mt19937 random(static_cast<uint32_t>(count));
    std::unordered_set<uint32_t> seen;
    for (bool present : {true, false}) {
        auto& out = present ? keys.present : keys.absent;
        while (out.size() < count) {
            const uint32_t number = (random() & ~1u) | (present ? 0u : 1u);
            if (seen.insert(number).second) {
                out.push_back(MakeKey<K, ORDER>(number));
            }
        }
    }
    if constexpr (ORDER == KeyOrder::kSlotOrderOfAnotherMap) {
        kest::Hashmap<K, int, 8> holding_them;
        for (const K& key : keys.present) {
            holding_them.Add(key, 1);
        }
        keys.present.clear();
        for (const auto& entry : holding_them) {
            keys.present.push_back(entry.key);
        }
    }
    // Otherwise insertion follows the order of the vector: random numbers, in random order.
    return keys;
}

template <typename MAP, typename K, KeyOrder ORDER>
void Insert(benchmark::State& state) {
    const auto& keys = KeysOf<K, ORDER>(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        MAP map;
        for (const K& key : keys.present) {
            map.Insert(key, 1);
        }
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename MAP, typename K, KeyOrder ORDER, bool HIT>
void Find(benchmark::State& state) {
    const auto& keys = KeysOf<K, ORDER>(static_cast<size_t>(state.range(0)));
    MAP map;
    for (const K& key : keys.present) {
        map.Insert(key, 1);
    }
    // Look keys up in an order other than that of insertion.
    std::vector<K> lookups = HIT ? keys.present : keys.absent;
    std::shuffle(lookups.begin(), lookups.end(), std::mt19937(7));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(lookups[next]));
        if (++next == lookups.size()) {
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename K, KeyOrder ORDER = KeyOrder::kRandom>
void RegisterHashmapBenchmarks(const char* key_name) {
    using Benchmark = void (*)(benchmark::State&);
    struct Operation {
        const char* name;
        Benchmark kest;
        Benchmark standard;
        Benchmark standard_with_kest_hash;
    };
    const Operation operations[] = {
        {"Insert", Insert<KestMap<K>, K, ORDER>, Insert<StdMap<K>, K, ORDER>,
         Insert<StdMapWithKestHash<K>, K, ORDER>},
        {"FindHit", Find<KestMap<K>, K, ORDER, true>, Find<StdMap<K>, K, ORDER, true>,
         Find<StdMapWithKestHash<K>, K, ORDER, true>},
        {"FindMiss", Find<KestMap<K>, K, ORDER, false>, Find<StdMap<K>, K, ORDER, false>,
         Find<StdMapWithKestHash<K>, K, ORDER, false>},
    };
    for (const Operation& operation : operations) {
        for (int64_t count : {10, 100, 1000, 10000, 100000}) {
            const std::pair<const char*, Benchmark> contenders[] = {
                {KestMap<K>::kName, operation.kest},
                {StdMap<K>::kName, operation.standard},
                {StdMapWithKestHash<K>::kName, operation.standard_with_kest_hash},
            };
            for (const auto& [map_name, benchmark] : contenders) {
                std::string name =
                    std::string("Hashmap/") + operation.name + "/" + key_name + "/" + map_name;
                benchmark::RegisterBenchmark(name.c_str(), benchmark)->Arg(count);
            }
        }
    }
}

////////////////////////////////////////////////////////////////////////////////////////////////////
// 2. Vectors
////////////////////////////////////////////////////////////////////////////////////////////////////

/// Pushes `count` elements onto a new vector, which holds up to 64 without allocating.
void PushKestVector(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kest::Vector<int, 64> vector;
        for (int i = 0; i < count; i++) {
            vector.Push(i);
        }
        benchmark::DoNotOptimize(vector);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PushStdVector(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> vector;
        for (int i = 0; i < count; i++) {
            vector.push_back(i);
        }
        benchmark::DoNotOptimize(vector.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RegisterVectorBenchmarks() {
    for (int64_t count : {1, 2, 4, 8, 16, 32, 64}) {
        benchmark::RegisterBenchmark("Vector/Push/kest::Vector<int,64>", PushKestVector)
            ->Arg(count);
        benchmark::RegisterBenchmark("Vector/Push/std::vector<int>", PushStdVector)->Arg(count);
    }
}

const bool registered = [] {
    RegisterHashmapBenchmarks<int>("int");
    RegisterHashmapBenchmarks<const int*>("pointer");
    RegisterHashmapBenchmarks<std::string>("string");
    RegisterHashmapBenchmarks<int, KeyOrder::kSequential>("int-sequential");
    RegisterHashmapBenchmarks<const int*, KeyOrder::kSequential>("pointer-sequential");
    RegisterHashmapBenchmarks<const int*, KeyOrder::kFixedStep>("pointer-step144");
    RegisterHashmapBenchmarks<std::string, KeyOrder::kSlotOrderOfAnotherMap>("string-slot-order");
    RegisterHashmapBenchmarks<int, KeyOrder::kSlotOrderOfAnotherMap>("int-slot-order");
    RegisterVectorBenchmarks();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
