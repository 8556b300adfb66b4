// CheckEntryPointInterfaces: each entry point's parameters and return type, a structure counted
// by its members, against the program's budget.

#include "kest/lang/wgsl/helpers/entry_point_interface.h"

#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl {
namespace {

/// What a value of `type` adds to an entry point's inputs or outputs.
uint64_t PartsOf(const core::type::Type* type) {
    // A function without a return value adds nothing to its outputs.
    if (type == nullptr || type->Is<core::type::Void>()) {
        return 0;
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        // Only direct members count: a member that is itself a structure adds one, and an empty
        // structure adds nothing.
        return structure->Members().Length();
    }
    return 1;
}

}  // namespace

uint64_t EntryPointInterfaceParts(const sem::Function& entry_point) {
    // An entry point that takes a three-member structure and a u32 and returns a vec4<f32> has 1 +
    // 3 + 1 = 5 parts.
    uint64_t parts = PartsOf(entry_point.ReturnType());
    for (const sem::Parameter* parameter : entry_point.Parameters()) {
        parts += PartsOf(parameter->Type());
    }
    return parts;
}

bool CheckEntryPointInterfaces(const Program& program, diag::List& diagnostics) {
    if (program.AST() == nullptr) {
        return true;
    }
    // Created once, outside the loop, because all entry points draw on the same budget. The
    // syntax-tree node count lets the allowance depend on the program's size.
    core::UnfoldingBudget budget(core::kMaxEntryPointInterfaceParts,
                                 core::kEntryPointInterfacePartsPerNode, program.ASTNodes().Count(),
                                 core::kSyntaxTreeNodes);
    for (const ast::Function* declaration : program.AST()->functions) {
        // Ordinary functions are skipped, and so is an entry point without semantic information,
        // which has no resolved types to count.
        const sem::Function* entry_point =
            declaration->IsEntryPoint() ? program.Sem().Get(declaration) : nullptr;
        if (entry_point == nullptr) {
            continue;
        }
        const uint64_t parts = EntryPointInterfaceParts(*entry_point);
        // The first refused entry point ends the check, so later ones are neither counted nor
        // reported.
        if (!budget.Spend(parts)) {
            diagnostics.AddError(
                diag::System::Writer,
                core::EntryPointInterfaceRefusal(declaration->name->symbol.Name(), budget, parts),
                declaration->source);
            return false;
        }
    }
    return true;
}

}  // namespace kest::wgsl
