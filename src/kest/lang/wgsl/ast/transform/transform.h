// Transform: the base of every syntax-tree rewrite, with the utilities that rewrites share.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_TRANSFORM_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_TRANSFORM_H_

#include <optional>
#include <string_view>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest {
class ProgramBuilder;
}  // namespace kest
namespace kest::program {
class CloneContext;
}  // namespace kest::program
namespace kest::core::type {
class Type;
}  // namespace kest::core::type
namespace kest::ast {
class Statement;
}  // namespace kest::ast

namespace kest::ast::transform {

/// A rewrite of a resolved program into a new resolved program. A transform never changes its
/// input: it copies the program through a clone context into a fresh builder, registering its
/// edits on the way, and resolves the builder. It keeps no state between runs; its configuration
/// comes in records of the input map and its results other than the program go out as records of
/// the output map.
class Transform : public Castable<Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Transform);

    /// A new program, valid or not, or no program when the transform had nothing to do.
    using ApplyResult = std::optional<Program>;

    /// What Run gives: the program and the records the transform added.
    struct Output {
        /// An empty, invalid program and an empty map.
        Output();
        /// `program`, moved in, and an empty map.
        explicit Output(Program&& program);
        Output(Output&&);
        Output& operator=(Output&&);
        ~Output();

        Program program;
        DataMap outputs;
    };

    Transform();
    virtual ~Transform();

    /// Rewrites `program` with `inputs`, adding result records to `outputs`. Returns no program
    /// when there is nothing to do; a program returned never shares nodes with `program`.
    /// Missing configuration and unusable values are error diagnostics of the returned program.
    virtual ApplyResult Apply(const Program& program,
                              const DataMap& inputs,
                              DataMap& outputs) const = 0;

    /// When all that Apply would do to `program` is to put `enable <extension>;` before its
    /// declarations, that extension; otherwise none (the default). A manager may then leave the
    /// directive to the copy that the next transform makes (program::LeadingEnableScope).
    virtual std::optional<wgsl::Extension> LeadingEnable(const Program& program,
                                                         const DataMap& inputs) const;

    /// Runs this transform alone. When it skips, the output holds a resolved copy of `program`.
    Output Run(const Program& program, const DataMap& inputs = {}) const;

    /// Leaves `statement`, a statement of the clone context's source, out of the copy: from the
    /// statement list of its block, or from its place as a `for` loop's initializer or continuing
    /// statement. Any other place is an internal compiler error, and the copy keeps it.
    static void RemoveStatement(program::CloneContext& ctx, const Statement* statement);

    /// The syntax that names `type`, a type of the source program, built in the destination. A
    /// type that syntax cannot name (an abstract type, say) is an internal compiler error and
    /// gives the empty type.
    static Type CreateASTTypeFor(program::CloneContext& ctx, const core::type::Type* type);
};

/// Edits that a transform registered on a clone context whose copy the edits of other
/// transforms share, so that one copy and one resolve make them all. They must live until the
/// copy is made.
class SharedEdits {
  public:
    virtual ~SharedEdits();
};

/// Whether `predicate` holds (or gives a non-null pointer) for some element of `range`, tried in
/// order.
template <typename RANGE, typename PREDICATE>
bool AnyOf(const RANGE& range, PREDICATE&& predicate) {
    for (const auto* element : range) {
        if (predicate(element)) {
            return true;
        }
    }
    return false;
}

/// Whether `predicate` holds for some syntax node of `program`, tried in the order the nodes were
/// made. Transforms use it to skip, before preparing a copy, a program they would not change.
template <typename PREDICATE>
bool AnyNode(const Program& program, PREDICATE&& predicate) {
    return AnyOf(program.ASTNodes().Objects(), predicate);
}

/// `object` as a T when its class is exactly T (not a class derived from it), otherwise null.
/// Rewrites often match exact classes: a derived class may mean something else.
template <typename T, typename FROM>
const T* ExactlyAs(const FROM* object) {
    if (object == nullptr || &object->ClassRecord() != &ClassInfo::Of<T>()) {
        return nullptr;
    }
    return static_cast<const T*>(object);
}
/// As above, for a child that a syntax node keeps in 4 bytes (see CastablePointerProxy).
template <typename T, CastablePointerProxy CHILD>
const T* ExactlyAs(const CHILD& child) {
    return ExactlyAs<T>(child.Get());
}

/// True when the class of `object` is exactly T.
template <typename T, typename FROM>
bool IsExactly(const FROM* object) {
    return ExactlyAs<T>(object) != nullptr;
}

/// Adds `message` to `b` as an error of the transforms and gives `b` resolved: an invalid
/// program that says why.
Program ErrorProgram(ProgramBuilder& b, std::string_view message);

/// A copy of `program` in a fresh builder, with every symbol registered first, resolved again:
/// what a run gives when no transform produced a program.
Program ResolvedCopy(const Program& program);

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_TRANSFORM_H_
