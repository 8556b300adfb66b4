// IntLiteralExpression: an integer literal with its suffix.

#ifndef SRC_KEST_LANG_WGSL_AST_INT_LITERAL_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_INT_LITERAL_EXPRESSION_H_

#include <cstdint>
#include <string_view>

#include "kest/lang/wgsl/ast/literal_expression.h"

namespace kest::ast {

/// An integer literal with the letter that followed it in the source.
class IntLiteralExpression final : public Castable<IntLiteralExpression, LiteralExpression> {
  public:
    KEST_CLASS_RECORD(kest::ast::IntLiteralExpression);

    /// No letter: an abstract integer; `i`: i32; `u`: u32.
    enum class Suffix : uint32_t {
        kNone,
        kI,
        kU,
    };

    IntLiteralExpression(NodeGeneration pid,
                         NodeID nid,
                         PackedRange range,
                         int64_t value,
                         Suffix suffix);

    const IntLiteralExpression* Clone(CloneContext& ctx) const;

    // The suffix first: it takes the 4 bytes after the node's header, and the value the 8 after.
    const Suffix suffix;
    const int64_t value;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = IntLiteralExpression;
};

/// The suffix's letter: "", "i" or "u"; the empty text for any other value.
std::string_view ToString(IntLiteralExpression::Suffix suffix);

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INT_LITERAL_EXPRESSION_H_
