// ir::transform::AddEmptyEntryPoint: gives a module without entry points an empty one.

#include "kest/lang/core/ir/transform/add_empty_entry_point.h"

#include <array>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/void.h"

namespace kest::core::ir::transform {

// Validates the module and then looks for an entry point of any stage: the first one found ends
// the run with nothing changed, so running this again after it has added its own does nothing
// more.
Result<SuccessType> AddEmptyEntryPoint(Module& mod) {
    auto valid = ValidateAndDump(mod, "AddEmptyEntryPoint transform");
    if (valid != Success) {
        return valid.Failure();
    }
    for (Function* func : mod.functions) {
        if (func->IsEntryPoint()) {
            return Success;
        }
    }
    Builder b(mod);
    Function* ep = b.Function("unused_entry_point", mod.Types().GetVoid(),
                              Function::PipelineStage::kCompute, std::array<uint32_t, 3>{1, 1, 1});
    // The return is needed even in an empty body, as the block's terminator.
    b.Append(ep->Block(), [&] { b.Return(ep); });
    return Success;
}

}  // namespace kest::core::ir::transform
