// ir::transform::BindingRemapper: moves module-scope resource variables to new binding points.

#include "kest/lang/core/ir/transform/binding_remapper.h"

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/ir/var.h"

namespace kest::core::ir::transform {

// Validates the module, then walks the root block once and changes binding points in place. Each
// variable is looked up by the point it holds when visited, so swapping (0, 0) and (0, 1) needs no
// temporary. A validation failure is returned before the walk, and an empty map or root block
// counts as success.
Result<SuccessType> BindingRemapper(Module& mod, const BindingMap& map) {
    auto valid = ValidateAndDump(mod, "BindingRemapper transform");
    if (valid != Success) {
        return valid.Failure();
    }
    if (map.empty() || mod.root_block == nullptr || mod.root_block->IsEmpty()) {
        return Success;
    }
    for (Instruction* inst : *mod.root_block) {
        // The exact class test is what makes the static_cast below valid.
        if (!IsExactly<Var>(inst) || !inst->Alive()) {
            continue;
        }
        auto* var = static_cast<Var*>(inst);
        if (!var->BindingPoint().has_value()) {
            continue;
        }
        auto it = map.find(*var->BindingPoint());
        if (it != map.end()) {
            var->SetBindingPoint(it->second.group, it->second.binding);
        }
    }
    return Success;
}

}  // namespace kest::core::ir::transform
