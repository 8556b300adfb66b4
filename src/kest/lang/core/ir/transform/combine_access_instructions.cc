// ir::transform::CombineAccessInstructions: merges chains of access instructions into one.

#include "kest/lang/core/ir/transform/combine_access_instructions.h"

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/pointer.h"

namespace kest::core::ir::transform {

namespace {

/// Joins `access` into every access that uses its result as object, and destroys it when it is
/// left without uses; but an access of more than kMaxSharedIndices indices that several accesses
/// use stays, and they keep starting from it.
void Combine(Access* access) {
    InstructionResult* result = access->Result();
    if (result == nullptr) {
        return;
    }
    if (access->Indices().Length() > kMaxSharedIndices && result->Usages().Length() > 1) {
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

/// Joins every access as Combine does, and notes the accesses of values left.
void CombineNotingValueAccesses(InstructionCensus& census, ValueAccesses& value_accesses) {
    value_accesses.Mark(census);
    census.ForEach<Access>([&](Access* access) {
        Combine(access);
        // The result's type is read beside its uses, which the joining looked at.
        const InstructionResult* result = access->Alive() ? access->Access::Result() : nullptr;
        if (result != nullptr && result->Type() != nullptr &&
            !IsExactly<core::type::Pointer>(result->Type())) {
            value_accesses.instructions.Push(access);
        }
    });
}

}  // namespace

Result<SuccessType> CombineAccessInstructions(Module& mod,
                                              InstructionCensus* census,
                                              ValueAccesses* value_accesses) {
    return RunCensusTransform(mod, "CombineAccessInstructions transform", census,
                              [&](InstructionCensus& instructions) {
                                  if (census == nullptr || value_accesses == nullptr) {
                                      instructions.ForEach<Access>(Combine);
                                  } else {
                                      CombineNotingValueAccesses(instructions, *value_accesses);
                                  }
                              });
}

}  // namespace kest::core::ir::transform
