// Manager: an ordered list of transforms run one after another on a program.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_MANAGER_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_MANAGER_H_

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::ast::transform {

/// Owns transforms in the order they were added and runs them in that order, each on the
/// program the one before produced. Which transforms a caller adds, and in which order, is the
/// caller's business.
class Manager {
  public:
    Manager();
    /// Deletes the transforms in list order.
    ~Manager();

    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    /// Appends a new T made from `args`, and gives it.
    template <typename T, typename... ARGS>
    T& Add(ARGS&&... args) {
        static_assert(std::is_base_of_v<Transform, T>, "T is not a transform");
        auto transform = std::make_unique<T>(std::forward<ARGS>(args)...);
        T& added = *transform;
        transforms_.push_back(std::move(transform));
        return added;
    }

    /// Runs the transforms on `program`, which is only read, with the same `inputs` for all and
    /// one `outputs` map shared by all. A transform that skips leaves the current program in
    /// place; the run stops at the first transform that produces an invalid program, and gives
    /// that program. When no transform produced a program, the result is a resolved copy of
    /// `program`. The result carries the diagnostics of whatever produced it, never those of
    /// `program`.
    ///
    /// A transform whose whole edit is an enable directive put first (Transform::LeadingEnable)
    /// makes no copy of its own: the next transform that produces a program copies the directive
    /// with the program (program::LeadingEnableScope), or, if none does, it runs at the end. When
    /// that copy does not take the directive, it is dropped and both run in order, the second
    /// again; its records then replace those of its first run.
    Program Run(const Program& program, const DataMap& inputs, DataMap& outputs) const;

    /// Run for a transform made of other transforms: the same, except that no program, rather
    /// than a copy, is the result when no transform produced one.
    Transform::ApplyResult Apply(const Program& program,
                                 const DataMap& inputs,
                                 DataMap& outputs) const;

    /// The class names of the transforms, in order: what a chain is made of, for its tests. A
    /// transform made of others gives the name it stands under.
    std::vector<std::string_view> Names() const;

  private:
    std::vector<std::unique_ptr<Transform>> transforms_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_MANAGER_H_
