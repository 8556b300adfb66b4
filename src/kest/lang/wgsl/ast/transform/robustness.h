// Robustness: keeps indices of arrays, matrices, vectors and textures inside their bounds.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_ROBUSTNESS_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_ROBUSTNESS_H_

#include <cstdint>
#include <memory>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class Expression;
class IndexAccessorExpression;
}  // namespace kest::ast

namespace kest::ast::transform {

/// Protects a shader against out-of-bounds accesses. Every dynamic index into an array, matrix
/// or vector, and the level, coordinates and array index of `textureLoad`, `textureStore` and
/// `textureDimensions`, is either clamped into range, or predicated (the access happens only when
/// every index is in range; a skipped read gives the zero value of its type and a skipped write
/// does nothing), or left alone. The choice is made per address space of the accessed memory,
/// with one choice for indexing plain values and one for textures.
///
/// Predicates travel outwards from a guarded access through every expression that still denotes
/// memory (member accessors, swizzles, address-of, indirection, pointer `let`s and pointer
/// parameters, which gain a `bool` parameter beside them) and end at the first expression that
/// makes a value, at the statement that writes through them, or at the builtin that consumes
/// them.
class Robustness final : public Castable<Robustness, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Robustness);

    /// What is done to an access whose index may be out of bounds.
    enum class BoundsAction : uint32_t {
        /// Nothing.
        kLeave = 0,
        /// Its indices are clamped into range.
        kClamp = 1,
        /// It is executed only when its indices are in range.
        kPredicate = 2,
    };

    /// The input record. Without one every action is kClamp.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::Robustness::Config);

        Config();
        Config(const Config&);
        ~Config() override;
        Config& operator=(const Config&);

        /// Index accessors whose result is a value, not memory (a `let` array, a vector or
        /// matrix value).
        BoundsAction action_values = BoundsAction::kClamp;
        /// Texture builtins, and memory in the `handle` address space.
        BoundsAction action_textures = BoundsAction::kClamp;
        BoundsAction action_function = BoundsAction::kClamp;
        BoundsAction action_private = BoundsAction::kClamp;
        BoundsAction action_push_constant = BoundsAction::kClamp;
        BoundsAction action_storage = BoundsAction::kClamp;
        BoundsAction action_uniform = BoundsAction::kClamp;
        BoundsAction action_workgroup = BoundsAction::kClamp;

        /// Accesses whose root is a module-scope variable bound at one of these points are left
        /// alone.
        Hashset<BindingPoint, 8> ignored_bindings;

        /// When set, an index into a runtime-sized array is only converted to u32: the backend
        /// bounds those accesses itself.
        bool skip_runtime_array_clamp = false;
    };

    /// The edits of EditCopy.
    class CopyEdits : public SharedEdits {
      public:
        /// The copy of the index of `access`, an index accessor of the source, as the copy of
        /// `access` holds it: for an edit that replaces the access and keeps its index.
        virtual const Expression* CopyIndex(const IndexAccessorExpression* access) = 0;
    };

    Robustness();
    ~Robustness() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Registers on `ctx`, whose copy of `program` is not made yet, the edits that Apply makes
    /// with `inputs`, each built when the copy reaches it, so that the edits of a transform that
    /// follows can share the copy. The copy then has the nodes and names, in the same order, of
    /// a copy of Apply's program. Gives null when some edit cannot wait for the copy (predicated
    /// accesses, clamped texture builtins, an index limit that is not a constant): the builder of
    /// `ctx` may then hold names already and is to be dropped. `early` gets the expressions that
    /// Apply copies while it looks for edits, before its copy, in that order: in Apply's program
    /// their nodes come before all others.
    static std::unique_ptr<CopyEdits> EditCopy(const Program& program,
                                               const DataMap& inputs,
                                               program::CloneContext& ctx,
                                               Vector<const Expression*, 8>& early);

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_ROBUSTNESS_H_
