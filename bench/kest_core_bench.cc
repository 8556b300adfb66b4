// Benchmarks of the shader compiler's core language model, each against a baseline doing the
// same work in the same run. Sections:
//   1. Type manager: looking up existing types and interning new array types, against
//      std::unordered_map.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/memory/unique_allocator.h"

namespace {

////////////////////////////////////////////////////////////////////////////////////////////////////
// 1. Type manager
////////////////////////////////////////////////////////////////////////////////////////////////////

using kest::core::type::Manager;
using kest::core::type::Type;

constexpr int kLookups = 10000;
constexpr uint32_t kDistinctArrays = 1000;

// The mix of requests a resolver makes: scalars, vectors, matrices and arrays that exist already.
const Type* LookUp(Manager& types, int i) {
    auto* f32 = types.GetF32();
    switch (i % 6) {
        case 0:
            return types.GetF32();
        case 1:
            return types.GetVec3(f32);
        case 2:
            return types.GetVec(types.GetI32(), 2 + i % 3);
        case 3:
            return types.GetMat(f32, 2 + i % 3, 2 + (i / 3) % 3);
        case 4:
            return types.array(f32, 1 + i % 64);
        default:
            return types.GetVec4(f32);
    }
}

void BM_TypeManagerLookup(benchmark::State& state) {
    Manager types;
    for (int i = 0; i < kLookups; i++) {
        LookUp(types, i);
    }
    for (auto _ : state) {
        for (int i = 0; i < kLookups; i++) {
            benchmark::DoNotOptimize(LookUp(types, i));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_TypeManagerLookup);

// Baseline: the same keys (a kind, an element pointer and one or two numbers) in a standard map
// from a plain key to a node.
struct Key {
    int kind;
    const void* element;
    uint32_t a;
    uint32_t b;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    size_t operator()(const Key& k) const { return kest::Hash(k.kind, k.element, k.a, k.b); }
};
struct Node {
    Key key;
};
using NodeMap = std::unordered_map<Key, std::unique_ptr<Node>, KeyHash>;

const Node* LookUp(NodeMap& map, const Node* f32, const Node* i32, int i) {
    auto get = [&](Key key) -> const Node* {
        auto it = map.find(key);
        if (it != map.end()) {
            return it->second.get();
        }
        return map.emplace(key, std::make_unique<Node>(Node{key})).first->second.get();
    };
    auto* vec3 = get({1, f32, 3, 0});
    switch (i % 6) {
        case 0:
            return get({0, nullptr, 0, 0});
        case 1:
            return vec3;
        case 2:
            return get({1, i32, 2u + i % 3, 0});
        case 3:
            return get({2, get({1, f32, 2u + (i / 3) % 3, 0}), 2u + i % 3, 0});
        case 4:
            return get({3, f32, 1u + i % 64, 0});
        default:
            return get({1, f32, 4, 0});
    }
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    NodeMap map;
    Node f32{{0, nullptr, 32, 0}};
    Node i32{{0, nullptr, 33, 0}};
    for (int i = 0; i < kLookups; i++) {
        LookUp(map, &f32, &i32, i);
    }
    for (auto _ : state) {
        for (int i = 0; i < kLookups; i++) {
            benchmark::DoNotOptimize(LookUp(map, &f32, &i32, i));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_TypeManagerInternDistinctArrays(benchmark::State& state) {
    for (auto _ : state) {
        Manager types;
        auto* i32 = types.GetI32();
        for (uint32_t n = 1; n <= kDistinctArrays; n++) {
            benchmark::DoNotOptimize(types.array(i32, n));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDistinctArrays);
}
BENCHMARK(BM_TypeManagerInternDistinctArrays);

void BM_UnorderedMapInsertDistinctArrays(benchmark::State& state) {
    for (auto _ : state) {
        NodeMap map;
        for (uint32_t n = 1; n <= kDistinctArrays; n++) {
            Key count{4, nullptr, n, 0};
            auto* count_node =
                map.emplace(count, std::make_unique<Node>(Node{count})).first->second.get();
            Key array{3, count_node, n, 4};
            benchmark::DoNotOptimize(map.emplace(array, std::make_unique<Node>(Node{array})));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDistinctArrays);
}
BENCHMARK(BM_UnorderedMapInsertDistinctArrays);

// Why the manager refines the hash of constant array counts: every count carries the same unique
// hash, so a store keyed by it alone compares each new count with every count made before.
template <bool kRefined>
struct CountHasher {
    uint64_t operator()(const kest::core::type::UniqueNode& node) const {
        if constexpr (kRefined) {
            if (auto* count = node.As<kest::core::type::ConstantArrayCount>()) {
                return kest::HashCombine(node.unique_hash, count->value);
            }
        }
        return node.unique_hash;
    }
};
struct CountEquals {
    bool operator()(const kest::core::type::UniqueNode& a,
                    const kest::core::type::UniqueNode& b) const {
        return a.Equals(b);
    }
};

template <bool kRefined>
void BM_InternDistinctCounts(benchmark::State& state) {
    for (auto _ : state) {
        kest::UniqueAllocator<kest::core::type::UniqueNode, CountHasher<kRefined>, CountEquals>
            counts;
        for (uint32_t n = 1; n <= kDistinctArrays; n++) {
            benchmark::DoNotOptimize(counts.template Get<kest::core::type::ConstantArrayCount>(n));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDistinctArrays);
}
BENCHMARK(BM_InternDistinctCounts<true>)->Name("BM_InternDistinctCounts/refined_hash");
BENCHMARK(BM_InternDistinctCounts<false>)->Name("BM_InternDistinctCounts/unique_hash_only");

}  // namespace

BENCHMARK_MAIN();
