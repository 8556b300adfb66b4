// IdentifierExpression: an expression that refers to a name.

#ifndef SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

/// An expression that refers to a name: a variable, a function, a type or an enumerant.
class IdentifierExpression final : public Castable<IdentifierExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::IdentifierExpression);

    /// Inline, since the parser makes one for every name it reads as a value; an identifier of
    /// another origin, or none, is checked out of line (see ReportIdentifierChecks).
    IdentifierExpression(NodeGeneration pid,
                         NodeID nid,
                         PackedRange range,
                         const Identifier* identifier)
        : Base(pid, nid, range), identifier(pid.Origin(), identifier) {
        // One origin is one generation, so only an identifier of another origin needs the checks.
        if (identifier == nullptr || identifier->generation_id.Origin() != pid.Origin())
            [[unlikely]] {
            ReportIdentifierChecks(identifier);
        }
    }

    const IdentifierExpression* Clone(CloneContext& ctx) const;

    /// A plain or templated identifier, in the 4 bytes after the header: a small shader's syntax
    /// tree is a quarter identifier expressions.
    const NodeChild<Identifier> identifier;

  private:
    /// Raises the internal compiler errors of a missing identifier or of one of another generation
    /// than the node, in that order of checks.
    [[gnu::cold, gnu::noinline]] void ReportIdentifierChecks(const Identifier* identifier) const;
};

static_assert(sizeof(IdentifierExpression) == sizeof(Node),
              "the identifier takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_
