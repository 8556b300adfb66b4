// Overload lookups of the WGSL table over a mix of builtin calls, operators and constructors
// typical of real shaders, against a baseline: finding the same answers in a std::unordered_map
// that already holds them, the cost a resolver would pay for a memoised lookup. Every heap
// allocation is counted, so that the figure of the lookups shows allocations per lookup too.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "kest/lang/core/intrinsic/table.h"
#include "kest/lang/core/intrinsic/type_parser_for_testing.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/lang/wgsl/intrinsic/table.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/symbol/symbol_table.h"

namespace {

// Times overload lookups in the WGSL table three ways: the real lookup over a weighted mix of
// calls, a hash map that already holds the answers, and a lookup that finds no overload. The
// weighted mix is expanded into concrete calls with resolved type pointers, which a dispatcher
// hands to the lookup function for their kind. The global new and delete operators are replaced so
// that this counter sees the allocations made through them; the mix benchmark reads it before and
// after each pass. Types must be parsed from the same manager that the lookup context uses.
std::atomic<uint64_t> g_allocations{0};

}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that through the inlined
// standard containers and would warn of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    // Relaxed order is enough: the counter is only a tally, and no other data is published through
    // it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request of 0 bytes becomes 1, because malloc(0) may return null, which here would be taken
    // for exhaustion and throw.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

// The non-throwing forms too, which std::stable_sort's buffer is taken with: under
// AddressSanitizer they would otherwise be its own, whose blocks the free above cannot take.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // Counted before the attempt, so a request that fails is counted too. Failure is reported by
    // the null that malloc returns, as this form must not throw.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// The language calls this form only when a constructor throws inside a non-throwing new
// expression. It has to free with the same allocator as the others.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

// The size is not needed, since free finds the extent of the block by itself. The sized forms are
// replaced too, so that every block from the operators above goes back to free.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

#pragma GCC diagnostic pop

namespace kest {
namespace {

using core::EvaluationStage;
using core::intrinsic::Context;
using core::intrinsic::CtorConvKind;
using core::intrinsic::Overload;

// One call ready for lookup. The kind decides how id is read, so the two must be set together. The
// type pointers are not owned: they belong to the type manager the call was made with and are of
// no use beyond it.
struct Call {
    enum Kind { kFunction, kUnary, kBinary, kConstructor } kind;
    // Views a string literal of the mix, so copies of the call can share it without owning any
    // text.
    std::string_view name;
    size_t id;  // builtin function, operator or constructor kind
    // Null when the call gives no explicit template type, which is a different call from one that
    // does: vec3 with f32 named and no arguments is in the mix.
    const core::type::Type* template_type;
    std::vector<const core::type::Type*> args;
    EvaluationStage stage;
};

// One line of the mix: how often it occurs among 1,000 calls, and the call.
struct Pattern {
    // MakeCalls emits exactly this many copies, so changing one weight changes the total number of
    // calls unless another weight makes up for it.
    int weight;
    Call::Kind kind;
    const char* name;  // builtin name; operator symbol; constructor kind name
    const char* template_type;
    std::vector<const char*> args;
    EvaluationStage stage = EvaluationStage::kRuntime;
};

// Built on the first call and kept for the whole run, so the reference and the names in it stay
// valid for the calls made from them.
const std::vector<Pattern>& Mix() {
    using K = Call::Kind;
    constexpr auto kConst = EvaluationStage::kConstant;
    // The 56 lines add up to 1,000: 480 binary operators, 30 unary operators, 365 builtin
    // functions and 125 constructors or conversions.
    static const std::vector<Pattern> kMix = {
        // Arithmetic of positions, colours and indices.
        {55, K::kBinary, "*", nullptr, {"vec3<f32>", "f32"}},
        {60, K::kBinary, "+", nullptr, {"vec3<f32>", "vec3<f32>"}},
        {50, K::kBinary, "*", nullptr, {"f32", "f32"}},
        {40, K::kBinary, "-", nullptr, {"f32", "f32"}},
        {40, K::kBinary, "*", nullptr, {"mat4x4<f32>", "vec4<f32>"}},
        {30, K::kBinary, "+", nullptr, {"u32", "abstract-int"}},
        {30, K::kBinary, "*", nullptr, {"vec4<f32>", "vec4<f32>"}},
        {25, K::kBinary, "<", nullptr, {"u32", "u32"}},
        {25, K::kBinary, "+", nullptr, {"i32", "i32"}},
        {20, K::kBinary, ">", nullptr, {"f32", "abstract-float"}},
        {20, K::kBinary, "==", nullptr, {"i32", "abstract-int"}},
        {15, K::kBinary, "&&", nullptr, {"bool", "bool"}},
        {15, K::kBinary, "%", nullptr, {"u32", "u32"}},
        {15, K::kBinary, "/", nullptr, {"vec2<f32>", "vec2<f32>"}},
        {10, K::kBinary, ">>", nullptr, {"u32", "abstract-int"}},
        {10, K::kBinary, "*", nullptr, {"mat3x3<f32>", "mat3x3<f32>"}},
        {10, K::kBinary, "+", nullptr, {"abstract-int", "abstract-int"}, kConst},
        {10, K::kBinary, "*", nullptr, {"abstract-float", "abstract-float"}, kConst},
        {20, K::kUnary, "-", nullptr, {"f32"}},
        {10, K::kUnary, "!", nullptr, {"bool"}},
        // Builtin functions.
        {40, K::kFunction, "dot", nullptr, {"vec3<f32>", "vec3<f32>"}},
        {30, K::kFunction, "normalize", nullptr, {"vec3<f32>"}},
        {25, K::kFunction, "max", nullptr, {"f32", "abstract-float"}},
        {20, K::kFunction, "clamp", nullptr, {"f32", "abstract-float", "abstract-float"}},
        {20, K::kFunction, "mix", nullptr, {"vec3<f32>", "vec3<f32>", "f32"}},
        {20, K::kFunction, "length", nullptr, {"vec3<f32>"}},
        {15, K::kFunction, "min", nullptr, {"u32", "u32"}},
        {15, K::kFunction, "abs", nullptr, {"f32"}},
        {15, K::kFunction, "sqrt", nullptr, {"f32"}},
        {10, K::kFunction, "pow", nullptr, {"f32", "f32"}},
        {10, K::kFunction, "cross", nullptr, {"vec3<f32>", "vec3<f32>"}},
        {10, K::kFunction, "reflect", nullptr, {"vec3<f32>", "vec3<f32>"}},
        {10, K::kFunction, "saturate", nullptr, {"f32"}},
        {10, K::kFunction, "select", nullptr, {"f32", "f32", "bool"}},
        {10, K::kFunction, "fract", nullptr, {"vec2<f32>"}},
        {10, K::kFunction, "sin", nullptr, {"f32"}},
        {10, K::kFunction, "smoothstep", nullptr, {"abstract-float", "abstract-float", "f32"}},
        {5, K::kFunction, "distance", nullptr, {"vec3<f32>", "vec3<f32>"}},
        {5, K::kFunction, "abs", nullptr, {"abstract-int"}, kConst},
        {30, K::kFunction, "textureSample", nullptr, {"texture_2d<f32>", "sampler", "vec2<f32>"}},
        {10,
         K::kFunction,
         "textureSampleLevel",
         nullptr,
         {"texture_2d<f32>", "sampler", "vec2<f32>", "abstract-float"}},
        {10,
         K::kFunction,
         "textureLoad",
         nullptr,
         {"texture_2d<f32>", "vec2<i32>", "abstract-int"}},
        {5,
         K::kFunction,
         "textureStore",
         nullptr,
         {"texture_storage_2d<rgba8unorm, write>", "vec2<u32>", "vec4<f32>"}},
        {5, K::kFunction, "textureDimensions", nullptr, {"texture_2d<f32>"}},
        {5,
         K::kFunction,
         "atomicAdd",
         nullptr,
         {"ptr<storage, atomic<u32>, read_write>", "abstract-int"}},
        {5, K::kFunction, "workgroupBarrier", nullptr, {}},
        {5, K::kFunction, "arrayLength", nullptr, {"ptr<storage, array<vec4<f32>>, read>"}},
        // Constructors and conversions.
        {30, K::kConstructor, "vec4", nullptr, {"vec3<f32>", "abstract-float"}},
        {25,
         K::kConstructor,
         "vec3",
         "f32",
         {"abstract-float", "abstract-float", "abstract-float"}},
        {20, K::kConstructor, "vec2", nullptr, {"f32", "f32"}},
        {15, K::kConstructor, "f32", nullptr, {"u32"}},
        {10, K::kConstructor, "u32", nullptr, {"i32"}},
        {10, K::kConstructor, "vec4", "f32", {"abstract-float"}},
        {5, K::kConstructor, "vec3", "f32", {}},
        {5, K::kConstructor, "mat3x3", nullptr, {"vec3<f32>", "vec3<f32>", "vec3<f32>"}},
        {5, K::kConstructor, "i32", nullptr, {"abstract-int"}, kConst},
    };
    return kMix;
}

size_t BinaryOpOf(std::string_view symbol) {
    // The scan includes kModulo, so an operator numbered after it would not be found and would end
    // in the abort below. It runs only during setup, so its linear cost is not timed.
    for (size_t op = 0; op <= static_cast<size_t>(core::BinaryOp::kModulo); op++) {
        if (core::ToString(static_cast<core::BinaryOp>(op)) == symbol) {
            return op;
        }
    }
    std::abort();
}

size_t UnaryOpOf(std::string_view symbol) {
    // Any symbol other than "-" is taken as kNot. The mix uses only "-" and "!", so a new unary
    // operator there needs a case here first.
    return symbol == "-" ? static_cast<size_t>(core::UnaryOp::kNegation)
                         : static_cast<size_t>(core::UnaryOp::kNot);
}

size_t CtorConvKindOf(std::string_view name) {
    // kNone is the exclusive end of the scan and is never returned; a name that matches no kind
    // before it aborts.
    for (size_t kind = 0; kind < static_cast<size_t>(CtorConvKind::kNone); kind++) {
        if (core::intrinsic::CtorConvKindName(static_cast<uint8_t>(kind)) == name) {
            return kind;
        }
    }
    std::abort();
}

// 1,000 calls in the proportions of the mix, shuffled with a fixed seed.
std::vector<Call> MakeCalls(core::type::Manager& types) {
    core::intrinsic::testing::TypeParser parser(types);
    std::vector<Call> calls;
    for (const Pattern& pattern : Mix()) {
        // The id 0 is a placeholder until the switch below sets it according to the kind.
        Call call{pattern.kind,
                  pattern.name,
                  0,
                  pattern.template_type ? parser.Parse(pattern.template_type) : nullptr,
                  {},
                  pattern.stage};
        for (const char* arg : pattern.args) {
            const core::type::Type* type = parser.Parse(arg);
            // A misspelt argument type in the mix stops the program here, rather than passing a
            // null type on to the lookups.
            if (type == nullptr) {
                std::abort();
            }
            call.args.push_back(type);
        }
        switch (pattern.kind) {
            case Call::kFunction:
                call.id = static_cast<size_t>(wgsl::ParseBuiltinFn(pattern.name));
                break;
            case Call::kUnary:
                call.id = UnaryOpOf(pattern.name);
                break;
            case Call::kBinary:
                call.id = BinaryOpOf(pattern.name);
                break;
            case Call::kConstructor:
                call.id = CtorConvKindOf(pattern.name);
                break;
        }
        for (int i = 0; i < pattern.weight; i++) {
            calls.push_back(call);
        }
    }
    // The fixed start value gives every fixture the same call order, so the lookup and the map
    // baseline walk the same sequence and runs can be compared. The unsigned arithmetic wraps by
    // design.
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    // Starts at the last index, so the list must not be empty: the size minus one would wrap
    // around.
    for (size_t i = calls.size() - 1; i > 0; i--) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // A Fisher-Yates step. The shift keeps the upper 31 bits, since the low bits of such a
        // generator repeat with short periods. The remainder picks an index from 0 to i: with
        // 1,000 calls the first step swaps element 999 with one of 0 to 999, the last swaps
        // element 1 with 0 or 1.
        std::swap(calls[i], calls[(seed >> 33) % (i + 1)]);
    }
    return calls;
}

// Sends a call to the entry point for its kind. A unary call must carry at least one argument and
// a binary call two, as they are indexed without a check.
Result<Overload> Lookup(Context& context, const Call& call, const Source& source) {
    // The arguments are copied on every lookup, inside the timed region, so the copy is part of
    // the reported cost. The capacity of 4 matches the longest list in the mix, that of
    // textureSampleLevel.
    Vector<const core::type::Type*, 4> args;
    for (const core::type::Type* arg : call.args) {
        args.Push(arg);
    }
    switch (call.kind) {
        case Call::kFunction:
            return core::intrinsic::LookupFn(context, call.name, call.id, args, call.stage, source);
        case Call::kUnary:
            return core::intrinsic::LookupUnary(context, static_cast<core::UnaryOp>(call.id),
                                                args[0], call.stage, source);
        case Call::kBinary:
            return core::intrinsic::LookupBinary(context, static_cast<core::BinaryOp>(call.id),
                                                 args[0], args[1], call.stage, source, false);
        case Call::kConstructor:
            return core::intrinsic::LookupCtorConv(context, call.name, call.id, call.template_type,
                                                   args, call.stage, source);
    }
    // Reached only if kind holds none of the four enumerators, since each case returns.
    return Failure();
}

// Member order matters: the context and the calls are built from members declared above them, and
// are destroyed before those. Each benchmark makes its own fixture, so type pointers are never
// mixed between managers.
struct Fixture {
    core::type::Manager types;
    SymbolTable symbols{GenerationID::New()};
    diag::List diagnostics;
    Context context{wgsl::intrinsic::WgslTable, types, symbols, diagnostics};
    std::vector<Call> calls = MakeCalls(types);
};

void BM_WgslLookupMix(benchmark::State& state) {
    Fixture fixture;
    const Source source;
    // One pass first, so that every type the lookups build exists, as it would after the first
    // calls of a shader.
    for (const Call& call : fixture.calls) {
        // Also checks the mix itself: a call without an overload would otherwise be timed as an
        // error path and distort the figure.
        if (Lookup(fixture.context, call, source) != Success) {
            state.SkipWithError("a call of the mix matches no overload");
            return;
        }
    }
    // A total over all iterations. Divide it by the iterations times the number of calls for
    // allocations per lookup.
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Sampled inside the iteration, so the allocations of the fixture, the first pass and the
        // benchmark harness stay out of the total.
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        for (const Call& call : fixture.calls) {
            auto result = Lookup(fixture.context, call, source);
            benchmark::DoNotOptimize(result);
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    // One iteration is a whole pass over the calls: 2,000 iterations over 1,000 calls make
    // 2,000,000 lookups.
    const double lookups = static_cast<double>(state.iterations()) * fixture.calls.size();
    // A rate, inverted, gives time per lookup: 2,000,000 lookups in 0.2 s show as 100 ns.
    state.counters["lookup"] =
        benchmark::Counter(lookups, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Heap allocations made by the lookups themselves, over all iterations.
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_WgslLookupMix);

// The baseline: the same calls answered from a map that already holds every answer.
void BM_MemoisedLookupMix(benchmark::State& state) {
    // The keys hold type pointers, so the fixture that owns the types has to live as long as the
    // map is used.
    Fixture fixture;
    struct KeyHash {
        size_t operator()(const std::vector<uintptr_t>& key) const {
            size_t hash = 0xcbf29ce484222325ull;
            for (uintptr_t part : key) {
                // Multiplying after each xor makes the order of the parts count, so swapped
                // arguments hash differently in general. A collision costs only time, because the
                // map compares whole keys.
                hash = (hash ^ part) * 0x100000001b3ull;
            }
            return hash;
        }
    };
    auto key_of = [](const Call& call) {
        // Four fixed parts come first, then one per argument, so a dot call on two vectors has
        // six. The name is left out because kind and id already identify the callee. Types compare
        // by address, which works because all calls share one manager.
        std::vector<uintptr_t> key{static_cast<uintptr_t>(call.kind), call.id,
                                   reinterpret_cast<uintptr_t>(call.template_type),
                                   static_cast<uintptr_t>(call.stage)};
        for (auto* arg : call.args) {
            key.push_back(reinterpret_cast<uintptr_t>(arg));
        }
        return key;
    };
    std::unordered_map<std::vector<uintptr_t>, const core::intrinsic::OverloadRecord*, KeyHash>
        memo;
    // Keys are made ahead of timing, so the loop measures hashing, probing and comparing but not
    // key building. There is one key per call, repeats included, while the map keeps one entry per
    // distinct call.
    std::vector<std::vector<uintptr_t>> keys;
    const Source source;
    for (const Call& call : fixture.calls) {
        auto result = Lookup(fixture.context, call, source);
        keys.push_back(key_of(call));
        memo[keys.back()] = result->record;
    }
    for (auto _ : state) {
        for (const auto& key : keys) {
            // Every key was stored above, so each find is a hit and the map does not change while
            // it is timed.
            benchmark::DoNotOptimize(memo.find(key));
        }
    }
    state.counters["lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * keys.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemoisedLookupMix);

// A failed lookup builds the candidate list and its message: the price of an error.
void BM_WgslLookupNoMatch(benchmark::State& state) {
    Fixture fixture;
    core::intrinsic::testing::TypeParser parser(fixture.types);
    Vector<const core::type::Type*, 4> args;
    // The argument that rules out a match: textureSample takes sampled textures of f32, not i32.
    // The sampler and the coordinates are the same types as in the matching call of the mix.
    args.Push(parser.Parse("texture_2d<i32>"));
    args.Push(parser.Parse("sampler"));
    args.Push(parser.Parse("vec2<f32>"));
    const Source source;
    const size_t fn = static_cast<size_t>(wgsl::BuiltinFn::kTextureSample);
    for (auto _ : state) {
        // A new list and context for each iteration keep messages from piling up across
        // iterations. Making and destroying them is part of the time measured.
        diag::List diagnostics;
        Context context{wgsl::intrinsic::WgslTable, fixture.types, fixture.symbols, diagnostics};
        auto result = core::intrinsic::LookupFn(context, "textureSample", fn, args,
                                                EvaluationStage::kRuntime, source);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WgslLookupNoMatch);

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
