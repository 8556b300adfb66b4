// IntLiteralExpression: construction, clone and the text of its suffix.

#include "kest/lang/wgsl/ast/int_literal_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Builds and copies an integer literal, whose value and suffix stay separate, so `1u` is held and
// cloned as 1 with `kU`.
IntLiteralExpression::IntLiteralExpression(NodeGeneration pid,
                                           NodeID nid,
                                           PackedRange range,
                                           int64_t value,
                                           Suffix suffix)
    : Base(pid, nid, range), suffix(suffix), value(value) {}

const IntLiteralExpression* IntLiteralExpression::Clone(CloneContext& ctx) const {
    return ctx.dst->create<IntLiteralExpression>(source, value, suffix);
}

std::string_view ToString(IntLiteralExpression::Suffix suffix) {
    // With no default label, compilers that check switches over enums can warn when a new suffix
    // lacks a case.
    switch (suffix) {
        case IntLiteralExpression::Suffix::kNone:
            return "";
        case IntLiteralExpression::Suffix::kI:
            return "i";
        case IntLiteralExpression::Suffix::kU:
            return "u";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from 3.
    return "";
}

}  // namespace kest::ast
