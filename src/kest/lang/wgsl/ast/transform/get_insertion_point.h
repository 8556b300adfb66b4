// GetInsertionPoint: where statements can be put next to a statement without rewriting anything.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_GET_INSERTION_POINT_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_GET_INSERTION_POINT_H_

#include <utility>

namespace kest::program {
class CloneContext;
}  // namespace kest::program
namespace kest::sem {
class BlockStatement;
}  // namespace kest::sem
namespace kest::ast {
class Statement;
}  // namespace kest::ast

namespace kest::ast::transform {

/// A block that can receive statements, and the statement of that block to put them next to;
/// both null when there is no such place.
using InsertionPoint = std::pair<const sem::BlockStatement*, const Statement*>;

/// Where statements may go next to `statement`, a statement of the clone context's source: its
/// block and itself, or for the initializer of a `for` loop, the block around the loop and the
/// loop. A `for` loop's continuing statement, and a node that is no statement, have none.
InsertionPoint GetInsertionPoint(program::CloneContext& ctx, const Statement* statement);

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_GET_INSERTION_POINT_H_
