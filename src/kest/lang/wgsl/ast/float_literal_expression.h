// FloatLiteralExpression: a floating-point literal with its suffix, kept as read.

#ifndef SRC_KEST_LANG_WGSL_AST_FLOAT_LITERAL_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_FLOAT_LITERAL_EXPRESSION_H_

#include <cstdint>
#include <string_view>

#include "kest/lang/wgsl/ast/literal_expression.h"

namespace kest::ast {

/// A floating-point literal with the letter that followed it in the source. The value is kept
/// as read, unrounded to the suffix's precision.
class FloatLiteralExpression final : public Castable<FloatLiteralExpression, LiteralExpression> {
  public:
    KEST_CLASS_RECORD(kest::ast::FloatLiteralExpression);

    /// No letter: an abstract float; `f`: f32; `h`: f16.
    enum class Suffix : uint32_t {
        kNone,
        kF,
        kH,
    };

    FloatLiteralExpression(NodeGeneration pid,
                           NodeID nid,
                           PackedRange range,
                           double value,
                           Suffix suffix);

    const FloatLiteralExpression* Clone(CloneContext& ctx) const;

    // The suffix first: it takes the 4 bytes after the node's header, and the value the 8 after.
    const Suffix suffix;
    const double value;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = FloatLiteralExpression;
};

/// The suffix's letter: "", "f" or "h"; the empty text for any other value.
std::string_view ToString(FloatLiteralExpression::Suffix suffix);

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_FLOAT_LITERAL_EXPRESSION_H_
