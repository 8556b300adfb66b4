// sem::Statement: construction and its parent statement.

#include "kest/lang/wgsl/sem/statement.h"

#include <memory>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/sem/compound_statement.h"
#include "kest/lang/wgsl/sem/function.h"

namespace kest::sem {

// Packs a statement's links into two words that also carry flags. The constructor stores the
// parent as a distance where EncodeNear can, otherwise through EncodeFar, and starts with the Next
// bit set. The function word can change meaning later: the first severity swaps the function for
// an owned record that keeps it, so readers test kHasSeveritiesBit first.
Statement::Statement(const ast::Node* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function)
    : parent_and_flags_(PackedBehaviors::kNextBit),
      declaration_(declaration),
      function_or_severities_(reinterpret_cast<uintptr_t>(function)) {
    uint32_t word;
    if (!ParentWord::EncodeNear(this, parent, word)) [[unlikely]] {
        // A function body has no parent.
        word = parent == nullptr ? ParentWord::kFarBit : ParentWord::EncodeFar(parent, declaration);
    }
    parent_and_flags_ |= word;
    static_assert(alignof(Statement) >= 8 && alignof(CompoundStatement) >= 8,
                  "the parent's word counts the distance in 8-byte steps");
    static_assert(alignof(sem::Function) > PackedBehaviors::kLowMask);
    static_assert(alignof(WithSeverities) > PackedBehaviors::kLowMask);
}

Statement::~Statement() {
    // Without the flag the word is the function, which the statement does not own.
    if ((parent_and_flags_ & kHasSeveritiesBit) != 0) {
        delete WithSeveritiesRecord();
    }
}

const sem::DiagnosticSeverities& Statement::DiagnosticSeverities() const {
    static const sem::DiagnosticSeverities kNone;
    if ((parent_and_flags_ & kHasSeveritiesBit) == 0) {
        return kNone;
    }
    return WithSeveritiesRecord()->severities;
}

void Statement::SetDiagnosticSeverity(wgsl::DiagnosticRule rule,
                                      wgsl::DiagnosticSeverity severity) {
    if ((parent_and_flags_ & kHasSeveritiesBit) == 0) {
        // Function() has to run while the flag is still clear, as it then reads the word as a
        // plain function pointer. The word's low bits move along because they hold behaviours.
        auto* with = new WithSeverities{Function(), {}};
        function_or_severities_ = reinterpret_cast<uintptr_t>(with) |
                                  (function_or_severities_ & PackedBehaviors::kLowMask);
        parent_and_flags_ |= kHasSeveritiesBit;
    }
    WithSeveritiesRecord()->severities.Replace(rule, severity);
}

const Statement* Statement::ParentStatement() const {
    return Parent();
}

// Decoding takes the same declaration that the constructor gave EncodeFar; declaration_ is const,
// so the two stay matched.
const CompoundStatement* Statement::FarParent() const {
    return static_cast<const CompoundStatement*>(
        ParentWord::DecodeFar(parent_and_flags_, declaration_));
}

}  // namespace kest::sem
