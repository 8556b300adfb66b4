// ir::transform::BlockDecoratedStructs: gives every buffer variable a block structure as its
// store type.

#include "kest/lang/core/ir/transform/block_decorated_structs.h"

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core::ir::transform {

// Gathers the uniform, storage and push-constant variables of the root block, then settles them
// one by one. A structure without a fixed footprint is flagged in place; any other store type is
// wrapped in a new structure, and a new variable takes the old one's place. Uses of the old
// variable are led through member 0 of the wrapper before that variable is destroyed.
Result<SuccessType> BlockDecoratedStructs(Module& mod, const BlockDecoratedStructsConfig& config) {
    auto valid = ValidateAndDump(mod, "BlockDecoratedStructs transform");
    if (valid != Success) {
        return valid.Failure();
    }
    if (mod.root_block == nullptr) {
        return Success;
    }
    // Gathered first because the second loop adds and removes instructions in the very block that
    // this one walks.
    Vector<Var*, 8> buffers;
    for (Instruction* inst : *mod.root_block) {
        if (!IsExactly<Var>(inst) || inst->Result() == nullptr) {
            continue;
        }
        const core::type::Type* type = inst->Result()->Type();
        if (!IsExactly<core::type::Pointer>(type)) {
            continue;
        }
        switch (static_cast<const core::type::Pointer*>(type)->AddressSpace()) {
            case core::AddressSpace::kPushConstant:
            case core::AddressSpace::kStorage:
            case core::AddressSpace::kUniform:
                buffers.Push(static_cast<Var*>(inst));
                break;
            default:
                break;
        }
    }

    Builder b(mod);
    core::type::Manager& ty = mod.Types();
    // The index of the wrapped member, looked up once for every use of every buffer.
    Constant* member = nullptr;
    for (Var* old_var : buffers) {
        auto* ptr = old_var->Result()->Type()->As<core::type::Pointer>();
        const core::type::Type* store_type = ptr->StoreType();
        // A structure that ends in a runtime-sized array cannot be nested in another one, so it
        // takes the flag itself. A bare runtime-sized array is no structure and falls through to
        // be wrapped.
        if (auto* str = store_type->As<core::type::Struct>(); str && !str->HasFixedFootprint()) {
            str->SetStructFlag(core::type::kBlock);
            continue;
        }
        // The member's symbol is drawn before the structure's; swapping the two lines would change
        // the generated names.
        const Symbol member_name = mod.symbol_table.New();
        const Symbol struct_name = mod.symbol_table.New();
        const core::type::Struct* wrapper = ty.GetStruct(struct_name, {{member_name, store_type}});
        wrapper->SetStructFlag(core::type::kBlock);
        Var* new_var = b.Var(ty.GetPtr(ptr->AddressSpace(), wrapper, ptr->Access()));
        if (old_var->BindingPoint().has_value()) {
            new_var->SetBindingPoint(old_var->BindingPoint()->group,
                                     old_var->BindingPoint()->binding);
        }
        old_var->ReplaceWith(new_var);
        // A copy, because rewriting operands below changes the variable's own list of usages.
        const Vector<Usage, 8> uses(old_var->Result()->Usages());
        for (const Usage& use : uses) {
            if (member == nullptr) {
                member = b.Constant(core::u32(0));
            }
            // `access %old, %i` becomes `access %new, 0u, %i`. The instruction and its result
            // stay, so its users need no change.
            if (config.join_accesses && use.operand_index == Access::kObjectOperandOffset &&
                IsExactly<Access>(use.instruction)) {
                auto* user = static_cast<Access*>(use.instruction);
                Vector<Value*, 8> operands;
                operands.Push(new_var->Result());
                operands.Push(member);
                for (Value* index : user->Indices()) {
                    operands.Push(index);
                }
                // Cleared only after the old indices have been copied into `operands`.
                user->ClearOperands();
                user->AddOperands(0, operands);
                continue;
            }
            // Has the old variable's pointer type, so the user gets an operand of the type it had
            // before. Each use gets its own access directly in front of it, which keeps the
            // definition ahead of the use in any block.
            Access* access = b.Access(ptr, new_var, member);
            access->InsertBefore(use.instruction);
            use.instruction->SetOperand(use.operand_index, access->Result());
        }
        // By now the loop has redirected every use, so nothing refers to the old result.
        old_var->Destroy();
    }
    return Success;
}

}  // namespace kest::core::ir::transform
