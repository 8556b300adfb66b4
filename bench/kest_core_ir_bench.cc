// Benchmarks of the IR core: building, disassembling and validating a module of 5,000 functions
// of loops, branches and vector arithmetic (about the size of a 45,000-line shader).
//
// Figures, each with the rate of instructions per second:
//   BM_BuildModule        the builder making the whole module: the baseline
//   BM_DisassembleModule  the disassembler writing it out
//   BM_ValidateModule     the validator checking it (the goal: at most half the building time)
// BM_BuildModule also reports the bytes of memory the module holds per instruction (the goal:
// at most 128), measured once, before any module was freed, as the growth of the heap.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"

namespace {

using namespace kest::core;      // NOLINT(build/namespaces)
using namespace kest::core::ir;  // NOLINT(build/namespaces)

constexpr size_t kFunctionCount = 5000;

/// Builds the module: each function takes a count and a vector, sums the vector in a loop with
/// a branch, picks a result with an if and a switch, and calls the function before it.
std::unique_ptr<Module> BuildModule() {
    auto mod = std::make_unique<Module>();
    Builder b(*mod);
    auto& types = mod->Types();
    const type::Type* ty_i32 = types.GetI32();
    const type::Type* ty_f32 = types.GetF32();
    const type::Type* boolean = types.GetBool();
    const type::Type* vec4 = types.GetVec4(ty_f32);
    const type::Pointer* vec4_ptr =
        types.GetPtr(AddressSpace::kFunction, vec4, kest::core::Access::kReadWrite);
    const type::Pointer* i32_ptr =
        types.GetPtr(AddressSpace::kFunction, ty_i32, kest::core::Access::kReadWrite);

    Function* previous = nullptr;
    for (size_t index = 0; index < kFunctionCount; index++) {
        Function* f = b.Function("f" + std::to_string(index), vec4);
        FunctionParam* n = b.FunctionParam("n", ty_i32);
        FunctionParam* v = b.FunctionParam("v", vec4);
        f->SetParams({n, v});
        b.Append(f->Block(), [&] {
            Var* acc = b.Var("acc", vec4_ptr);
            acc->SetInitializer(v);
            Var* i = b.Var("i", i32_ptr);
            i->SetInitializer(b.Constant(kest::core::i32(0)));
            Loop* loop = b.Loop();
            b.Append(loop->Body(), [&] {
                Load* count = b.Load(i);
                If* done = b.If(b.GreaterThanEqual(boolean, count, n));
                b.Append(done->True(), [&] { b.ExitLoop(loop); });
                Load* sum = b.Load(acc);
                Binary* scaled = b.Multiply(vec4, sum, b.Splat(vec4, kest::core::f32(0.5f), 4));
                Binary* moved = b.Add(vec4, scaled, v);
                If* odd = b.If(
                    b.Equal(boolean, b.And(ty_i32, count, kest::core::i32(1)), kest::core::i32(1)));
                b.Append(odd->True(), [&] {
                    b.Store(acc, b.Subtract(vec4, moved, v));
                    b.ExitIf(odd);
                });
                b.Append(odd->False(), [&] {
                    b.Store(acc, moved);
                    b.ExitIf(odd);
                });
                b.Continue(loop);
            });
            b.Append(loop->Continuing(), [&] {
                b.Store(i, b.Add(ty_i32, b.Load(i), kest::core::i32(1)));
                b.NextIteration(loop);
            });
            Load* result = b.Load(acc);
            Swizzle* first = b.Swizzle(ty_f32, result, {0u});
            If* pick = b.If(b.LessThan(boolean, first, kest::core::f32(10.0f)));
            pick->SetResults(kest::Vector<InstructionResult*, 1>{b.InstructionResult(vec4)});
            b.Append(pick->True(), [&] { b.ExitIf(pick, result); });
            b.Append(pick->False(), [&] { b.ExitIf(pick, v); });
            Switch* sw = b.Switch(n);
            b.Append(b.Case(sw, {b.Constant(kest::core::i32(0))}), [&] { b.Return(f, pick); });
            b.Append(b.Case(sw, {nullptr}), [&] { b.ExitSwitch(sw); });
            if (previous != nullptr) {
                b.Return(f,
                         b.Call(vec4, previous, b.Subtract(ty_i32, n, kest::core::i32(1)), pick));
            } else {
                b.Return(f, pick);
            }
        });
        previous = f;
    }
    return mod;
}

size_t InstructionCount(const Module& mod) {
    return mod.instruction_arena.Count();
}

/// The bytes the heap has handed out, those of the blocks it maps on their own included (the
/// allocator maps a large request, such as a long use list, apart from its arenas).
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// Bytes of heap per instruction that one module holds, measured before any module is freed
/// (freed blocks are pooled and would hide the next module's growth).
double BytesPerInstruction() {
    static const double bytes_per_instruction = [] {
        const size_t before = HeapInUse();
        std::unique_ptr<Module> mod = BuildModule();
        const size_t after = HeapInUse();
        const double per =
            static_cast<double>(after - before) / static_cast<double>(InstructionCount(*mod));
        // Kept alive on purpose: freeing it would pool its blocks before the others measure.
        static std::unique_ptr<Module> kept = std::move(mod);
        return per;
    }();
    return bytes_per_instruction;
}

void BM_BuildModule(benchmark::State& state) {
    const double bytes = BytesPerInstruction();
    size_t instructions = 0;
    for (auto _ : state) {
        std::unique_ptr<Module> mod = BuildModule();
        instructions = InstructionCount(*mod);
        state.PauseTiming();
        mod.reset();
        state.ResumeTiming();
    }
    state.counters["instructions"] = static_cast<double>(instructions);
    state.counters["instructions/s"] = benchmark::Counter(
        static_cast<double>(instructions), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/instruction"] = bytes;
}

void BM_DisassembleModule(benchmark::State& state) {
    std::unique_ptr<Module> mod = BuildModule();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = Disassemble(*mod).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["text bytes"] = static_cast<double>(bytes);
    state.counters["instructions/s"] = benchmark::Counter(
        static_cast<double>(InstructionCount(*mod)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ValidateModule(benchmark::State& state) {
    std::unique_ptr<Module> mod = BuildModule();
    for (auto _ : state) {
        auto result = Validate(*mod);
        if (result != kest::Success) {
            const std::string text = result.Failure().reason.Str();
            state.SkipWithError(text.substr(0, 2000).c_str());
            break;
        }
    }
    state.counters["instructions/s"] = benchmark::Counter(
        static_cast<double>(InstructionCount(*mod)), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BuildModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisassembleModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateModule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
