// ir::Var: construction, copying with attributes and name, and removal of dead stores.

#include "kest/lang/core/ir/var.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/type/pointer.h"

namespace kest::core::ir {

// A result whose type is null passes the check; only a non-null type that is not a pointer is
// reported.
Var::Var(ResultArg result) {
    if (result.Type() != nullptr && !result.Type()->Is<core::type::Pointer>()) {
        ::kest::ice_detail::AssertionFailed(
            __FILE__, __LINE__, "KEST_ASSERT(result->Type()->Is<core::type::Pointer>())");
    }
    static_assert(kInitializerOperandOffset == 0);
    // The first operand added takes slot 0, which the assertion above ties to the initializer. It
    // starts null, so a variable without an initializer still has the slot.
    AddFirstOperands(static_cast<Value*>(nullptr));
    AddResult(result);
}

Var::~Var() = default;

const std::optional<kest::BindingPoint>& Var::BindingPoint() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::optional<kest::BindingPoint> kNone;
    return decorations_ != nullptr ? decorations_->binding_point : kNone;
}

const IOAttributes& Var::Attributes() const {
    static const IOAttributes kNone;
    return decorations_ != nullptr ? decorations_->attributes : kNone;
}

// Allocates on first use, so the getters read a null `decorations_` as no binding point and
// default attributes.
Var::Decorations& Var::Decorate() {
    if (decorations_ == nullptr) {
        decorations_ = std::make_unique<Decorations>();
    }
    return *decorations_;
}

Var* Var::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    auto* copy = ctx.ir.instruction_arena.Create<Var>(new_result);
    copy->SetInitializer(ctx.Remap(Initializer()));
    if (decorations_ != nullptr) {
        // Assigns the contents, so each variable owns its own Decorations.
        copy->Decorate() = *decorations_;
    }
    if (Result() != nullptr) {
        const Symbol name = ctx.ir.NameOf(Result());
        if (name.IsValid() && new_result != nullptr) {
            ctx.ir.SetName(new_result, name);
        }
    }
    return copy;
}

void Var::DestroyIfOnlyStored() {
    InstructionResult* result = Result();
    if (result != nullptr) {
        // Nothing is changed until every use has passed: one user other than a Store keeps the
        // variable and all its stores.
        for (const Usage& use : result->Usages()) {
            if (!IsExactly<Store>(use.instruction)) {
                return;
            }
        }
        // Removing a use moves the last one into its place, so the front is read afresh each
        // round: uses S0, S1, S2 go in the order S0, S2, S1.
        while (result->IsUsed()) {
            Instruction* store = result->Usages()[0].instruction;
            const uint64_t before = result->Usages().Length();
            // Destroying a dead value trips the assertion in MarkDead, so a dead store only has
            // its use dropped below.
            if (store->Alive()) {
                store->Destroy();
            }
            if (result->Usages().Length() >= before) {
                // A use that its instruction no longer holds: drop it so the loop ends.
                result->RemoveUsage(result->Usages()[0]);
            }
        }
    }
    // Also reached when there is no result or it has no uses.
    Destroy();
}

}  // namespace kest::core::ir
