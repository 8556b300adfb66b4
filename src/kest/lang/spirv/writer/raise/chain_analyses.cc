// raise::ChainAnalyses: the raise chain's analyses, their validity and their checks.

#include "kest/lang/spirv/writer/raise/chain_analyses.h"

#include <array>
#include <unordered_set>

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/type/pointer.h"

namespace kest::spirv::writer::raise {
namespace {

// Holds three analyses that one pass fills and later passes read, and compares them with a walk of
// the module. A Fill accessor marks its analysis in filling_; Keep then passes that set to
// declared_ as what the pass made, beside what it keeps, and empties it. The Read accessors ask
// declared_ and give null for an analysis that is not valid. The names are indexed by the value of
// Analysis, so their order must follow the enum.
constexpr std::array<const char*, static_cast<size_t>(Analysis::kCount)> kAnalysisNames = {
    "the noted builtin calls",
    "the accesses of values",
    "the mix calls",
};

/// Whether every instruction that `wanted` calls back with is among those that `held` calls back
/// with.
template <typename T, typename HELD, typename WANTED>
bool HoldsAll(HELD&& held, WANTED&& wanted) {
    // The test goes one way: with a and b held, wanting a gives true and wanting a and c gives
    // false. Held extras do no harm, and wanting nothing gives true.
    std::unordered_set<const T*> holding;
    held([&](T* inst) { holding.insert(inst); });
    bool all = true;
    wanted([&](T* inst) { all = all && holding.count(inst) != 0; });
    return all;
}

}  // namespace

const char* AnalysisName(Analysis analysis) {
    return kAnalysisNames[static_cast<size_t>(analysis)];
}

core::ir::transform::NotedCalls* ChainAnalyses::FillNotedCalls() {
    // The mark is set when the pointer is handed out, so the analysis counts as made even if the
    // pass then adds nothing to it. Readers see it only after Keep.
    filling_.Add(Analysis::kNotedCalls);
    return &noted_calls_;
}

core::ir::transform::ValueAccesses* ChainAnalyses::FillValueAccesses() {
    filling_.Add(Analysis::kValueAccesses);
    return &value_accesses_;
}

MixCalls* ChainAnalyses::FillMixCalls() {
    filling_.Add(Analysis::kMixCalls);
    return &mix_calls_;
}

const core::ir::transform::NotedCalls* ChainAnalyses::ReadNotedCalls() const {
    // Validity decides, not content: an analysis that was filled but is empty still reads as
    // non-null, which tells the pass that there is nothing to do.
    return declared_.Valid(Analysis::kNotedCalls) ? &noted_calls_ : nullptr;
}

const core::ir::transform::ValueAccesses* ChainAnalyses::ReadValueAccesses() const {
    return declared_.Valid(Analysis::kValueAccesses) ? &value_accesses_ : nullptr;
}

const MixCalls* ChainAnalyses::ReadMixCalls() const {
    return declared_.Valid(Analysis::kMixCalls) ? &mix_calls_ : nullptr;
}

const ChainAnalyses::Declared::Step& ChainAnalyses::Keep(AnalysisSet keeps, std::string_view pass) {
    const Declared::Step& step =
        declared_.Add(pass, StepAnalyses<Analysis>{.keeps = keeps, .makes = filling_});
    // Cleared only after Add has taken it. Left set, it would declare these analyses as made again
    // by the next pass, and they would stay valid though that pass did not keep them.
    filling_ = {};
    return step;
}

std::string ChainAnalyses::Check() {
    return AnalysesThatFail(declared_.Valid(), [&](Analysis analysis) { return Holds(analysis); });
}

bool ChainAnalyses::Holds(Analysis analysis) {
    using core::ir::Access;
    using core::ir::CoreBuiltinCall;
    switch (analysis) {
        case Analysis::kNotedCalls:
            return HoldsAll<CoreBuiltinCall>(
                [&](auto&& visit) { noted_calls_.calls.ForEach(census_, visit); },
                [&](auto&& visit) {
                    // Picks calls by the same table, `selected`, that says which builtins are to
                    // be noted.
                    census_.ForEach<CoreBuiltinCall>([&](CoreBuiltinCall* call) {
                        if ((*noted_calls_.selected)[static_cast<uint8_t>(call->Func())]) {
                            visit(call);
                        }
                    });
                });
        case Analysis::kValueAccesses:
            return HoldsAll<Access>(
                [&](auto&& visit) { value_accesses_.ForEach(census_, visit); },
                [&](auto&& visit) {
                    census_.ForEach<Access>([&](Access* access) {
                        const core::ir::InstructionResult* result = access->Access::Result();
                        // Accesses that give a pointer are not wanted, but the analysis may hold
                        // them without failing.
                        if (result != nullptr && result->Type() != nullptr &&
                            !core::ir::IsExactly<core::type::Pointer>(result->Type())) {
                            visit(access);
                        }
                    });
                });
        case Analysis::kMixCalls:
            return HoldsAll<CoreBuiltinCall>(
                [&](auto&& visit) {
                    // This list is walked without the census, so a mix call made after it was
                    // filled is missing here and makes the result false. Entries destroyed since
                    // are passed over.
                    for (CoreBuiltinCall* call : mix_calls_) {
                        if (call->Alive()) {
                            visit(call);
                        }
                    }
                },
                [&](auto&& visit) {
                    census_.ForEach<CoreBuiltinCall>([&](CoreBuiltinCall* call) {
                        if (call->Func() == core::BuiltinFn::kMix) {
                            visit(call);
                        }
                    });
                });
        case Analysis::kCount:
            break;
    }
    // Reached only for a value that names no analysis, which has nothing to miss.
    return true;
}

}  // namespace kest::spirv::writer::raise
