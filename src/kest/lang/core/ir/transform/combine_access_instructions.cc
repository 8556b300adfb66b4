// ir::transform::CombineAccessInstructions: merges chains of access instructions into one.

#include "kest/lang/core/ir/transform/combine_access_instructions.h"

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/ir/validator.h"

namespace kest::core::ir::transform {

namespace {

/// Joins `access` into every access that uses its result as object, and destroys it when it is
/// left without uses.
void Combine(Access* access) {
    InstructionResult* result = access->Result();
    if (result == nullptr) {
        return;
    }
    // Most accesses feed no other access: their uses are only looked at, not copied.
    bool feeds_access = false;
    for (const Usage& use : result->Usages()) {
        if (use.operand_index == Access::kObjectOperandOffset &&
            IsExactly<Access>(use.instruction)) {
            feeds_access = true;
            break;
        }
    }
    const Vector<Usage, 8> uses =
        feeds_access ? Vector<Usage, 8>(result->Usages()) : Vector<Usage, 8>{};
    for (const Usage& use : uses) {
        if (use.operand_index != Access::kObjectOperandOffset ||
            !IsExactly<Access>(use.instruction)) {
            continue;
        }
        auto* user = static_cast<Access*>(use.instruction);
        Vector<Value*, 8> operands;
        operands.Push(access->Object());
        for (Value* index : access->Indices()) {
            operands.Push(index);
        }
        for (Value* index : user->Indices()) {
            operands.Push(index);
        }
        user->ClearOperands();
        user->AddOperands(0, operands);
    }
    if (!result->IsUsed()) {
        access->Destroy();
    }
}

}  // namespace

Result<SuccessType> CombineAccessInstructions(Module& mod, InstructionCensus* census) {
    return RunCensusTransform(
        mod, "CombineAccessInstructions transform", census,
        [](InstructionCensus& instructions) { instructions.ForEach<Access>(Combine); });
}

}  // namespace kest::core::ir::transform
