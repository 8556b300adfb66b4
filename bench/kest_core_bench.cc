// Benchmarks of the shader compiler's core language model, each against a baseline doing the
// same work in the same run. Sections:
//   1. Type manager: looking up existing types and interning new array types, against
//      std::unordered_map.
//   2. Constant evaluation: folding a mix of scalar and vector operations, against the same
//      arithmetic on plain doubles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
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

////////////////////////////////////////////////////////////////////////////////////////////////////
// 2. Constant evaluation
////////////////////////////////////////////////////////////////////////////////////////////////////

namespace constant = kest::core::constant;
using kest::core::AFloat;
using kest::core::AInt;
using kest::core::f32;
using kest::core::i32;

constexpr int kFolds = 10000;

// The kinds of operation in the mix, in turn: scalar and vector arithmetic on f32, abstract and
// i32 numbers, a dot product, a square root, a clamp, a remainder and a length.
constexpr int kOperationKinds = 10;

// The operand numbers of fold i; they differ from fold to fold, so that every result is new.
double Operand(int i, int k) {
    return 1.0 + 0.001 * i + 0.25 * k;
}

// One fold: the evaluation function, the result type and up to three arguments.
struct Fold {
    constant::Eval::Function function;
    const Type* type;
    kest::Vector<const constant::Value*, 3> args;
};

const constant::Value* F32Vec(constant::Manager& constants, int i, uint32_t width) {
    kest::Vector<const constant::Value*, 4> elements;
    for (uint32_t k = 0; k < width; k++) {
        elements.Push(constants.Get(f32(static_cast<float>(Operand(i, static_cast<int>(k))))));
    }
    return constants.Composite(constants.types.GetVec(constants.types.GetF32(), width), elements);
}

// Makes the operands of the mix in `constants`, as a resolver makes the values of literals.
std::vector<Fold> MakeFolds(constant::Manager& constants) {
    auto& types = constants.types;
    std::vector<Fold> folds;
    folds.reserve(kFolds);
    for (int i = 0; i < kFolds; i++) {
        const float x = static_cast<float>(Operand(i, 0));
        const float y = static_cast<float>(Operand(i, 1));
        switch (i % kOperationKinds) {
            case 0:
                folds.push_back({&constant::Eval::Plus,
                                 types.GetF32(),
                                 {constants.Get(f32(x)), constants.Get(f32(y))}});
                break;
            case 1:
                folds.push_back({&constant::Eval::Times,
                                 types.GetVec4(types.GetF32()),
                                 {F32Vec(constants, i, 4), F32Vec(constants, i + 1, 4)}});
                break;
            case 2:
                folds.push_back({&constant::Eval::Plus,
                                 types.GetAInt(),
                                 {constants.Get(AInt(i)), constants.Get(AInt(3 * i + 7))}});
                break;
            case 3: {
                auto* vec4 = types.GetVec4(types.GetI32());
                kest::Vector<const constant::Value*, 4> a;
                kest::Vector<const constant::Value*, 4> b;
                for (int k = 0; k < 4; k++) {
                    a.Push(constants.Get(i32(i + k)));
                    b.Push(constants.Get(i32(2 * k - i)));
                }
                folds.push_back({&constant::Eval::Subtract,
                                 vec4,
                                 {constants.Composite(vec4, a), constants.Composite(vec4, b)}});
                break;
            }
            case 4:
                folds.push_back(
                    {&constant::Eval::Divide,
                     types.GetAFloat(),
                     {constants.Get(AFloat(Operand(i, 0))), constants.Get(AFloat(Operand(i, 1)))}});
                break;
            case 5:
                folds.push_back({&constant::Eval::dot,
                                 types.GetF32(),
                                 {F32Vec(constants, i, 3), F32Vec(constants, i + 2, 3)}});
                break;
            case 6:
                folds.push_back({&constant::Eval::sqrt, types.GetF32(), {constants.Get(f32(x))}});
                break;
            case 7:
                folds.push_back({&constant::Eval::clamp,
                                 types.GetVec4(types.GetF32()),
                                 {F32Vec(constants, i, 4), F32Vec(constants, 0, 4),
                                  F32Vec(constants, kFolds, 4)}});
                break;
            case 8:
                folds.push_back(
                    {&constant::Eval::Modulo,
                     types.GetAFloat(),
                     {constants.Get(AFloat(Operand(i, 3))), constants.Get(AFloat(Operand(i, 0)))}});
                break;
            default:
                folds.push_back(
                    {&constant::Eval::length, types.GetF32(), {F32Vec(constants, i, 2)}});
                break;
        }
    }
    return folds;
}

// Folds the mix into a new manager each time: the operands are made and every result is a new
// value, as when a program is resolved.
void BM_ConstantEvalFoldMix(benchmark::State& state) {
    kest::Source source;
    for (auto _ : state) {
        constant::Manager constants;
        kest::diag::List diagnostics;
        constant::Eval eval(constants, diagnostics);
        for (const Fold& fold : MakeFolds(constants)) {
            benchmark::DoNotOptimize((eval.*fold.function)(fold.type, fold.args, source));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolds);
}
BENCHMARK(BM_ConstantEvalFoldMix);

// Makes the operands alone, the part of BM_ConstantEvalFoldMix that is not folding.
void BM_ConstantEvalMakeOperands(benchmark::State& state) {
    for (auto _ : state) {
        constant::Manager constants;
        benchmark::DoNotOptimize(MakeFolds(constants));
    }
    state.SetItemsProcessed(state.iterations() * kFolds);
}
BENCHMARK(BM_ConstantEvalMakeOperands);

// Folds the same operands again and again: every result already exists, so this is the cost of
// the checks, the dispatch and the lookups alone.
void BM_ConstantEvalRefoldMix(benchmark::State& state) {
    kest::Source source;
    constant::Manager constants;
    kest::diag::List diagnostics;
    constant::Eval eval(constants, diagnostics);
    const std::vector<Fold> folds = MakeFolds(constants);
    for (auto _ : state) {
        for (const Fold& fold : folds) {
            benchmark::DoNotOptimize((eval.*fold.function)(fold.type, fold.args, source));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolds);
}
BENCHMARK(BM_ConstantEvalRefoldMix);

// The baseline: the same operations and operands on plain doubles, with the same checks a
// compiler could not skip (finite results, a non-zero divisor).
void BM_PlainDoublesMix(benchmark::State& state) {
    std::vector<double> results(4);
    for (auto _ : state) {
        for (int i = 0; i < kFolds; i++) {
            double a[4];
            double b[4];
            for (int k = 0; k < 4; k++) {
                a[k] = Operand(i, k);
                b[k] = Operand(i + 1, k);
            }
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
            double r[4] = {0, 0, 0, 0};
            switch (i % kOperationKinds) {
                case 0:
                case 2:
                    r[0] = a[0] + a[1];
                    break;
                case 1:
                case 3:
                    for (int k = 0; k < 4; k++) {
                        r[k] = a[k] * b[k];
                    }
                    break;
                case 4:
                    r[0] = b[0] != 0 ? a[0] / a[1] : 0;
                    break;
                case 5:
                    r[0] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                    break;
                case 6:
                    r[0] = std::sqrt(a[0]);
                    break;
                case 7:
                    for (int k = 0; k < 4; k++) {
                        r[k] = std::fmin(std::fmax(a[k], 1.0), 11.0);
                    }
                    break;
                case 8:
                    r[0] = a[3] - std::trunc(a[3] / a[0]) * a[0];
                    break;
                default:
                    r[0] = std::sqrt(a[0] * a[0] + a[1] * a[1]);
                    break;
            }
            for (int k = 0; k < 4; k++) {
                if (!std::isfinite(r[k])) {
                    r[k] = 0;
                }
            }
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolds);
}
BENCHMARK(BM_PlainDoublesMix);

}  // namespace

BENCHMARK_MAIN();
