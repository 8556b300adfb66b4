// SharedConstantCopies: the copy of a `const` that its later uses in scope name instead of one
// of their own.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_SHARED_CONSTANT_COPIES_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_SHARED_CONSTANT_COPIES_H_

#include <cstdint>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
class Program;
}  // namespace kest
namespace kest::ast {
class Node;
}  // namespace kest::ast
namespace kest::core::type {
class Type;
}  // namespace kest::core::type
namespace kest::sem {
class BlockStatement;
class Statement;
class ValueExpression;
class Variable;
}  // namespace kest::sem

namespace kest::ast::transform {

/// The declarations that transforms hoist (with HoistToDeclBefore) to copy a module-scope or
/// function-scope `const` before the statement that uses it, kept so that its later uses share
/// one. A constant never changes, so one copy serves every use that it is in scope at: in the
/// block where the copy was declared, at or after the statement before which it stands, or in a
/// block that such a statement holds. A table read at every line of a function would otherwise
/// be copied whole at each, a product of two counts of the source for the downstream compiler to
/// build. Other values (`let`s, parameters, results, constructors) are left to a copy at each
/// use, taken where the value is read.
class SharedConstantCopies {
  public:
    /// Copies of the constants of `src`, whose expressions the uses are.
    explicit SharedConstantCopies(const Program& src);
    ~SharedConstantCopies();

    SharedConstantCopies(const SharedConstantCopies&) = delete;
    SharedConstantCopies& operator=(const SharedConstantCopies&) = delete;

    /// The name of the copy that `use` is in scope of, when it is a use of a `const` (as a value
    /// of its own type, or materialized) and such a copy was recorded; an invalid symbol when
    /// not.
    Symbol Find(const sem::ValueExpression* use);

    /// Records `name`, declared before the statement of `use`, as the copy that later uses of the
    /// same `const` in its scope share, unless that scope already holds one; nothing when `use`
    /// is not a use of a `const`. Before a statement of a block, the scope is the rest of the
    /// block; before the condition of a `for` or `while`, the loop's body, since the loop becomes
    /// a `loop` whose body starts with the declaration. A declaration that the initializer or
    /// continuing statement of a `for` needs, or the condition of an `else if`, is not shared.
    void Add(const sem::ValueExpression* use, Symbol name);

  private:
    struct Key {
        const sem::Variable* constant = nullptr;
        const core::type::Type* type = nullptr;
        const sem::BlockStatement* block = nullptr;
        bool operator==(const Key&) const = default;
        uint64_t HashCode() const;
    };
    struct Copy {
        Symbol name;
        /// The position in its block of the statement it stands before.
        uint32_t position = 0;
    };

    /// The position of `statement` among the statements of `block`, which holds it; the
    /// positions of a block are found once, when first needed.
    uint32_t PositionIn(const sem::BlockStatement* block, const sem::Statement* statement);

    const Program& src_;
    Hashmap<Key, Copy, 8> copies_;
    Hashmap<const sem::BlockStatement*, Hashmap<const ast::Node*, uint32_t, 8>, 4> positions_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_SHARED_CONSTANT_COPIES_H_
