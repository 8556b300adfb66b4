// Transform helpers: what the IR transforms share: helper names, candidate gathering, and the
// replacement of an instruction by a value.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_HELPER_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_HELPER_H_

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/instruction.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir::transform {

/// The short name of a scalar or vector type in a generated helper's name: "i32", "v3u32".
std::string TypeSuffix(const core::type::Type* type);

/// Whether `type` is i32, u32 or a vector of either.
bool IsConcreteIntegerScalarOrVector(const core::type::Type* type);

/// The bool type of the same shape as `type`: bool, or vecN<bool> for an N-component vector.
const core::type::Type* BoolOfShape(core::type::Manager& types, const core::type::Type* type);

/// `element` as a value of `type`'s shape: the constant itself for a scalar type, its splat for
/// a vector type.
ir::Constant* WidenToMatch(Builder& b, ir::Constant* element, const core::type::Type* type);

/// Every live instruction of the module's arena of class T (or derived from it) for which
/// `select` holds, in creation order. Gathered before a transform changes anything, so the
/// instructions that its rewrite makes are never visited.
template <typename T, typename PRED>
Vector<T*, 64> GatherInstructions(Module& mod, PRED&& select) {
    Vector<T*, 64> worklist;
    for (Instruction* inst : mod.instruction_arena.Objects()) {
        if (!inst->Alive()) {
            continue;
        }
        if (auto* candidate = inst->As<T>()) {
            if (select(candidate)) {
                worklist.Push(candidate);
            }
        }
    }
    return worklist;
}

/// As above, from `census`, for one of the classes it records: only the instructions of class T
/// are visited.
template <typename T, typename PRED>
Vector<T*, 64> GatherInstructions(InstructionCensus& census, PRED&& select) {
    Vector<T*, 64> worklist;
    census.ForEach<T>([&](T* candidate) {
        if (select(candidate)) {
            worklist.Push(candidate);
        }
    });
    return worklist;
}

/// The u32 constants of one run of a transform, each looked up in the module once: a rewrite
/// that makes the same few numbers at thousands of places asks a small map instead of the
/// module's constant tables.
class U32Constants {
  public:
    explicit U32Constants(Builder& b) : b_(b) {}

    /// The constant `value`.
    Constant* operator()(uint32_t value) {
        if (value < small_.size()) {
            Constant*& constant = small_[value];
            if (constant == nullptr) {
                constant = b_.Constant(core::u32(value));
            }
            return constant;
        }
        return made_.GetOrCreate(value, [&] { return b_.Constant(core::u32(value)); });
    }

  private:
    Builder& b_;
    /// The smallest numbers, most of those asked for (the last index of a vector or of a short
    /// array), found by their value.
    std::array<Constant*, 64> small_{};
    Hashmap<uint32_t, Constant*, 8> made_;
};

/// Puts `replacement` in place of the result of `inst`: the result's name passes to it, every
/// use is redirected to it, and `inst` is destroyed.
void ReplaceResult(Module& mod, Instruction* inst, Value* replacement);

/// Puts a new instruction of kind KIND, made from `args` after its result, in the place of
/// `inst`, with the one result of `inst` as its own: the value keeps its uses and its name, where
/// ReplaceResult would make a new value and move them to it one use at a time. The new kind must
/// give its result the type that `inst` gave it. `inst` is destroyed.
template <typename KIND, typename OLD, typename... ARGS>
KIND* ReplaceTakingResult(Module& mod, OLD* inst, ARGS&&... args) {
    InstructionResult* result = inst->Result();
    KEST_ASSERT(result != nullptr);
    inst->SetResults(VectorRef<InstructionResult*>{});
    KIND* replacement =
        mod.instruction_arena.template Create<KIND>(result, std::forward<ARGS>(args)...);
    inst->ReplaceWith(replacement);
    inst->Destroy();
    return replacement;
}

/// The frame of a transform's entry: validates `mod` under `label`, returning the failure
/// unchanged, and otherwise runs `rewrite` and succeeds.
template <typename F>
Result<SuccessType> RunTransform(Module& mod, const char* label, F&& rewrite) {
    auto valid = ValidateAndDump(mod, label);
    if (valid != Success) {
        return valid.Failure();
    }
    rewrite();
    return Success;
}

/// RunTransform for a transform that finds its instructions through a census: `rewrite` is given
/// `census`, or else a census of `mod` made for this run alone.
template <typename F>
Result<SuccessType> RunCensusTransform(Module& mod,
                                       const char* label,
                                       InstructionCensus* census,
                                       F&& rewrite) {
    return RunTransform(mod, label, [&] {
        CensusOrOwn instructions(mod, census);
        rewrite(*instructions);
    });
}

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_HELPER_H_
