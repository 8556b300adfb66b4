// The report of an expression class that TraverseExpressions does not know.

#include "kest/lang/wgsl/ast/traverse_expressions.h"

#include "kest/utils/ice/ice.h"

namespace kest::ast::traverse_detail {

void ReportUnhandledExpression(const Expression* expr) {
    KEST_ICE << "unhandled expression type: "
             << (expr != nullptr ? expr->ClassRecord().name : "<null>");
}

}  // namespace kest::ast::traverse_detail
