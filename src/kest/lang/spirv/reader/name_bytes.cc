// NameBytesRefusal: the bytes of every identifier of a program, at each use.

#include "kest/lang/spirv/reader/name_bytes.h"

#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::spirv::reader {

namespace {

core::UnfoldingBudget NameBytesBudget(size_t word_count) {
    return core::UnfoldingBudget(kMaxNameBytes, kNameBytesPerWord, word_count, "SPIR-V word");
}

/// Counts the bytes of the names of `program` into `budget`, as far as it goes.
void Spend(const Program& program, core::UnfoldingBudget& budget) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (const auto* identifier = node->As<ast::Identifier>()) {
            if (!budget.Spend(identifier->symbol.NameView().size())) {
                return;
            }
        }
    }
}

}  // namespace

uint64_t NameBytes(const Program& program, uint64_t limit) {
    core::UnfoldingBudget budget(limit, 0, 0, "SPIR-V word");
    Spend(program, budget);
    return budget.Spent();
}

std::string NameBytesRefusal(const Program& program, size_t word_count) {
    core::UnfoldingBudget budget = NameBytesBudget(word_count);
    Spend(program, budget);
    if (!budget.Passed()) {
        return {};
    }
    return "names spell out more than " + std::to_string(budget.Limit()) + " bytes at their uses" +
           budget.Scope(0);
}

}  // namespace kest::spirv::reader
