// sem::Statement: where a statement stands, how control leaves it and whether it is reached.

#ifndef SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_

#include <cstdint>
#include <memory>

#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/lang/wgsl/sem/diagnostic_severities.h"
#include "kest/lang/wgsl/sem/near_node.h"
#include "kest/lang/wgsl/sem/node.h"

namespace kest::ast {
class Node;
}  // namespace kest::ast

namespace kest::sem {

class BlockStatement;
class CompoundStatement;
class Function;

/// A statement: where it stands, how control can leave it and whether it can be reached.
class Statement : public Castable<Statement, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Statement);

    /// `declaration` is the statement's syntax node (for a function body, the body block);
    /// `parent` is null for a function body, `function` null outside functions.
    Statement(const ast::Node* declaration,
              const CompoundStatement* parent,
              const sem::Function* function);
    ~Statement();

    /// A statement may own its severities, which a copy would share.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const ast::Node* Declaration() const { return declaration_; }

    /// The enclosing compound statement; null for a function body.
    const CompoundStatement* Parent() const {
        if (!ParentWord::IsNear(parent_and_flags_)) [[unlikely]] {
            return ParentWord::IsNull(parent_and_flags_) ? nullptr : FarParent();
        }
        return static_cast<const CompoundStatement*>(
            ParentWord::DecodeNear(this, parent_and_flags_));
    }

    /// The function that holds the statement; null outside functions.
    const sem::Function* Function() const {
        if ((parent_and_flags_ & kHasSeveritiesBit) != 0) [[unlikely]] {
            return WithSeveritiesRecord()->function;
        }
        return reinterpret_cast<const sem::Function*>(function_or_severities_ &
                                                      ~PackedBehaviors::kLowMask);
    }

    /// This statement or, failing that, the nearest enclosing one that is a T; null when none is.
    template <typename T = BlockStatement>
    const T* FindFirstParent() const {
        for (const Statement* statement = this; statement != nullptr;
             statement = statement->ParentStatement()) {
            if (auto* found = statement->As<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    /// How control can leave the statement; {Next} until the resolver sets it.
    StatementBehaviorsRef Behaviors() {
        return StatementBehaviorsRef(function_or_severities_, parent_and_flags_);
    }
    sem::Behaviors Behaviors() const {
        return PackedBehaviors::Read(function_or_severities_, parent_and_flags_);
    }
    void SetBehaviors(sem::Behaviors behaviors) {
        PackedBehaviors::Write(behaviors, function_or_severities_, parent_and_flags_);
    }

    bool IsReachable() const { return (parent_and_flags_ & kUnreachableBit) == 0; }
    void SetIsReachable(bool is_reachable) {
        parent_and_flags_ =
            (parent_and_flags_ & ~kUnreachableBit) | (is_reachable ? 0 : kUnreachableBit);
    }

    /// The severities set by the statement's diagnostic attributes.
    const sem::DiagnosticSeverities& DiagnosticSeverities() const;
    void SetDiagnosticSeverity(wgsl::DiagnosticRule rule, wgsl::DiagnosticSeverity severity);

  private:
    /// The parent as a plain statement, for walks that need no more.
    const Statement* ParentStatement() const;

    // The word of the parent holds the three flags below in its low bits (see NearNode).
    using ParentWord = NearNode<3>;

    /// The parent when the word does not hold its distance.
    [[gnu::noinline]] const CompoundStatement* FarParent() const;

    /// What a statement with diagnostic severities keeps in place of its function. Made by the
    /// first SetDiagnosticSeverity: few statements have diagnostic attributes.
    struct WithSeverities {
        const sem::Function* function;
        sem::DiagnosticSeverities severities;
    };

    /// The statement's WithSeverities, when it has one.
    WithSeverities* WithSeveritiesRecord() const {
        return reinterpret_cast<WithSeverities*>(function_or_severities_ &
                                                 ~PackedBehaviors::kLowMask);
    }

    // Flags in the low bits of parent_and_flags_, beside the parent's word, so that a statement
    // needs no field (and no padding after it) for them. The third bit holds the Next behaviour,
    // and the three low bits of function_or_severities_ the others (see PackedBehaviors).
    /// Set when the statement cannot be reached.
    static constexpr uint32_t kUnreachableBit = 1;
    /// Set when function_or_severities_ points at the statement's WithSeverities.
    static constexpr uint32_t kHasSeveritiesBit = 2;
    static constexpr uint32_t kFlagMask =
        kUnreachableBit | kHasSeveritiesBit | uint32_t{PackedBehaviors::kNextBit};
    static_assert(kFlagMask == ParentWord::kFlagMask, "the flags fill the parent word's low bits");

    // First, so that it takes the 4 bytes after the class record: a statement is then 8 bytes
    // smaller than with a pointer to its parent.
    uint32_t parent_and_flags_;
    const ast::Node* const declaration_;
    /// The function, or for a statement with severities its WithSeverities, which it owns.
    uintptr_t function_or_severities_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_
