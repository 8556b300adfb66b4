// TraverseExpressions: a non-recursive walk of an expression tree with a filtering callback.

#ifndef SRC_KEST_LANG_WGSL_AST_TRAVERSE_EXPRESSIONS_H_
#define SRC_KEST_LANG_WGSL_AST_TRAVERSE_EXPRESSIONS_H_

#include <cstddef>
#include <type_traits>

#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

/// The order in which the operands of an expression are visited.
enum class TraverseOrder {
    kLeftToRight,
    kRightToLeft,
};

/// What the callback of TraverseExpressions wants next.
enum class TraverseAction {
    /// End the walk, which then returns false.
    kStop,
    /// Do not visit this expression's operands.
    kSkip,
    /// Visit them.
    kDescend,
};

namespace traverse_detail {

/// Reports an expression class that the walk does not know.
void ReportUnhandledExpression(const Expression* expr);

}  // namespace traverse_detail

/// Walks the expression tree under `root` in pre-order, without recursion, calling `callback`
/// with every expression of class FILTER (and, when it takes one, its depth: the operand steps
/// from the root). The callback returns a TraverseAction; expressions of other classes are
/// always descended into. The call's target and a member accessor's member are not visited.
/// Returns false when the callback stopped the walk or an unknown expression class was met.
template <TraverseOrder ORDER = TraverseOrder::kLeftToRight,
          typename FILTER = Expression,
          typename CALLBACK>
bool TraverseExpressions(const Expression* root, CALLBACK&& callback) {
    struct Pending {
        const Expression* expr = nullptr;
        size_t depth = 0;
    };
    Vector<Pending, 32> stack;
    stack.Push(Pending{root, 0});

    auto push_pair = [&stack](const Expression* first, const Expression* second, size_t depth) {
        if constexpr (ORDER == TraverseOrder::kLeftToRight) {
            stack.Push(Pending{second, depth});
            stack.Push(Pending{first, depth});
        } else {
            stack.Push(Pending{first, depth});
            stack.Push(Pending{second, depth});
        }
    };

    while (!stack.IsEmpty()) {
        const Pending pending = stack.Pop();
        const Expression* expr = pending.expr;
        if (auto* filtered = kest::As<FILTER>(expr)) {
            TraverseAction action;
            if constexpr (std::is_invocable_v<CALLBACK&, const FILTER*, size_t>) {
                action = callback(filtered, pending.depth);
            } else {
                action = callback(filtered);
            }
            if (action == TraverseAction::kStop) {
                return false;
            }
            if (action == TraverseAction::kSkip) {
                continue;
            }
        }

        const size_t depth = pending.depth + 1;
        if (auto* index = kest::As<IndexAccessorExpression>(expr)) {
            push_pair(index->object, index->index, depth);
        } else if (auto* binary = kest::As<BinaryExpression>(expr)) {
            push_pair(binary->lhs, binary->rhs, depth);
        } else if (auto* bitcast = kest::As<BitcastExpression>(expr)) {
            stack.Push(Pending{bitcast->expr, depth});
        } else if (auto* call = kest::As<CallExpression>(expr)) {
            if constexpr (ORDER == TraverseOrder::kLeftToRight) {
                for (auto it = call->args.rbegin(); it != call->args.rend(); ++it) {
                    stack.Push(Pending{*it, depth});
                }
            } else {
                for (const Expression* arg : call->args) {
                    stack.Push(Pending{arg, depth});
                }
            }
        } else if (auto* member = kest::As<MemberAccessorExpression>(expr)) {
            stack.Push(Pending{member->object, depth});
        } else if (auto* unary = kest::As<UnaryOpExpression>(expr)) {
            stack.Push(Pending{unary->expr, depth});
        } else if (kest::IsAnyOf<LiteralExpression, IdentifierExpression, PhonyExpression>(expr)) {
            // A leaf.
        } else {
            traverse_detail::ReportUnhandledExpression(expr);
            return false;
        }
    }
    return true;
}

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_TRAVERSE_EXPRESSIONS_H_
