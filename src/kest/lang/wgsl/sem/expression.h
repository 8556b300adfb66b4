// sem::Expression: what an expression means, valued or naming a type, function or enumerant.

#ifndef SRC_KEST_LANG_WGSL_SEM_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_EXPRESSION_H_

#include <cstdint>

#include "kest/lang/wgsl/sem/near_node.h"
#include "kest/lang/wgsl/sem/node.h"

namespace kest::ast {
class Expression;
}  // namespace kest::ast

namespace kest::sem {

class Statement;

/// What an expression of the syntax tree means. Expressions that name a type, a function or an
/// enumerant have no value and stop here; the others are value expressions.
class Expression : public Castable<Expression, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Expression);

    /// `statement` is the statement holding the expression, or null outside statements.
    Expression(const ast::Expression* declaration, const Statement* statement)
        : statement_(EncodeStatement(declaration, statement)),
          declaration_and_bits_(reinterpret_cast<uintptr_t>(declaration)) {}

    /// The statement's word counts from where the expression lies.
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    const ast::Expression* Declaration() const {
        return reinterpret_cast<const ast::Expression*>(declaration_and_bits_ &
                                                        ~kDeclarationBitsMask);
    }

    /// The statement that holds the expression; null at module scope.
    const Statement* Stmt() const {
        if (!StatementWord::IsNear(statement_)) [[unlikely]] {
            return StatementWord::IsNull(statement_) ? nullptr : FarStatement();
        }
        return static_cast<const Statement*>(StatementWord::DecodeNear(this, statement_));
    }

  protected:
    /// The low bits of the declaration's word that a derived class keeps for itself (see
    /// ValueExpression::Behaviors): syntax nodes are aligned to 8 bytes.
    static constexpr uintptr_t kDeclarationBitsMask = 7;

    /// The declaration's word, whose bits in kDeclarationBitsMask are the derived class's.
    uintptr_t& DeclarationWord() { return declaration_and_bits_; }
    uintptr_t DeclarationWord() const { return declaration_and_bits_; }

  private:
    using StatementWord = NearNode<0>;

    uint32_t EncodeStatement(const ast::Expression* declaration, const Statement* statement) const {
        uint32_t word;
        if (StatementWord::EncodeNear(this, statement, word)) [[likely]] {
            return word;
        }
        if (statement == nullptr) {
            return StatementWord::kFarBit;
        }
        return EncodeFarStatement(declaration, statement);
    }
    [[gnu::noinline]] static uint32_t EncodeFarStatement(const ast::Expression* declaration,
                                                         const Statement* statement);
    [[gnu::noinline]] const Statement* FarStatement() const;

    // First, so that it takes the 4 bytes after the class record (see NearNode): an expression is
    // then 8 bytes smaller than with a pointer, and a program holds one for most syntax nodes.
    const uint32_t statement_;
    uintptr_t declaration_and_bits_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_EXPRESSION_H_
