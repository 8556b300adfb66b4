// Transform helpers: what the IR transforms share.

#include "kest/lang/core/ir/transform/helper.h"

#include "kest/lang/core/type/vector.h"

namespace kest::core::ir::transform {

// Names types for generated helpers, answers the shape questions that let one rewrite serve
// scalars and vectors alike, and swaps an instruction for a value. The type functions accept null:
// it gets a placeholder name, does not count as an integer, and is otherwise treated as a scalar.
std::string TypeSuffix(const core::type::Type* type) {
    if (type == nullptr) {
        return "<null>";
    }
    if (auto* vec = type->As<core::type::Vector>()) {
        return "v" + std::to_string(vec->Width()) + vec->ElementType()->FriendlyName();
    }
    return type->FriendlyName();
}

bool IsConcreteIntegerScalarOrVector(const core::type::Type* type) {
    if (type == nullptr) {
        return false;
    }
    const core::type::Type* element = type;
    if (auto* vec = type->As<core::type::Vector>()) {
        element = vec->ElementType();
    }
    return element->IsAnyOf<core::type::I32, core::type::U32>();
}

const core::type::Type* BoolOfShape(core::type::Manager& types, const core::type::Type* type) {
    if (auto* vec = type != nullptr ? type->As<core::type::Vector>() : nullptr) {
        return types.GetVec(types.GetBool(), vec->Width());
    }
    return types.GetBool();
}

ir::Constant* WidenToMatch(Builder& b, ir::Constant* element, const core::type::Type* type) {
    if (auto* vec = type != nullptr ? type->As<core::type::Vector>() : nullptr) {
        return b.Splat(vec, element, vec->Width());
    }
    return element;
}

// An instruction without a result is simply destroyed and `replacement` stays untouched. An
// unnamed result leaves the replacement whatever name it already has.
void ReplaceResult(Module& mod, Instruction* inst, Value* replacement) {
    InstructionResult* result = inst->Result();
    if (result != nullptr) {
        const Symbol name = mod.NameOf(result);
        if (name.IsValid()) {
            mod.SetName(replacement, name);
        }
        result->ReplaceAllUsesWith(replacement);
    }
    // Comes last, once the result has no uses left.
    inst->Destroy();
}

}  // namespace kest::core::ir::transform
