// FloatLiteralExpression: construction, clone and the text of its suffix.

#include "kest/lang/wgsl/ast/float_literal_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

FloatLiteralExpression::FloatLiteralExpression(NodeGeneration pid,
                                               NodeID nid,
                                               PackedRange range,
                                               double value,
                                               Suffix suffix)
    : Base(pid, nid, range), suffix(suffix), value(value) {}

const FloatLiteralExpression* FloatLiteralExpression::Clone(CloneContext& ctx) const {
    return ctx.dst->create<FloatLiteralExpression>(source, value, suffix);
}

std::string_view ToString(FloatLiteralExpression::Suffix suffix) {
    switch (suffix) {
        case FloatLiteralExpression::Suffix::kNone:
            return "";
        case FloatLiteralExpression::Suffix::kF:
            return "f";
        case FloatLiteralExpression::Suffix::kH:
            return "h";
    }
    return "";
}

}  // namespace kest::ast
