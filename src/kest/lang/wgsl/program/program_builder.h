// ProgramBuilder: builds a program's syntax tree together with its semantic information.

#ifndef SRC_KEST_LANG_WGSL_PROGRAM_PROGRAM_BUILDER_H_
#define SRC_KEST_LANG_WGSL_PROGRAM_PROGRAM_BUILDER_H_

#include <type_traits>
#include <utility>

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/node.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::ast {
class Expression;
class TypeDecl;
class Variable;
}  // namespace kest::ast
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest {

class Program;

/// The builder of a whole program: the syntax tree of ast::Builder, plus what the resolver adds
/// to it: the constants and types, the semantic nodes and the table that links them to the
/// syntax nodes. Every stage that makes a program builds into one of these and ends by
/// constructing a Program from it.
class ProgramBuilder : public ast::Builder {
  public:
    ProgramBuilder();
    ProgramBuilder(ProgramBuilder&& other);
    /// Assigning a builder to itself changes nothing; a builder assigned into is usable again.
    ProgramBuilder& operator=(ProgramBuilder&& other);
    ~ProgramBuilder();

    /// A builder that continues `program`'s generation on top of it: it finds the program's
    /// nodes, types, constants, symbols and semantic information without copying them, numbers
    /// its new nodes after the program's, and starts with a copy of its diagnostics. `program`
    /// must outlive the builder and everything made from it.
    static ProgramBuilder Wrap(const Program& program);

    /// Raises "Attempting to use ProgramBuilder after it has been moved" when the builder was
    /// moved from; execution continues. Inline: every accessor makes the check.
    void AssertNotMoved() const {
        if (moved_) [[unlikely]] {
            ReportMovedProgramBuilder();
        }
    }

    /// Creates a T: a syntax node in the syntax arena (as ast::Builder::create), a semantic node
    /// in the semantic arena, or a type in the type manager.
    template <typename T, typename... ARGS>
    auto* create(ARGS&&... args) {
        if constexpr (std::is_base_of_v<sem::Node, T>) {
            AssertNotMoved();
            if constexpr (requires { typename T::KeepsListsInArena; }) {
                // The node copies its lists into the arena it lives in.
                return sem_nodes_.template Create<T>(sem_nodes_, std::forward<ARGS>(args)...);
            } else {
                return sem_nodes_.template Create<T>(std::forward<ARGS>(args)...);
            }
        } else if constexpr (std::is_base_of_v<core::type::Node, T>) {
            AssertNotMoved();
            return constants_.types.template Get<T>(std::forward<ARGS>(args)...);
        } else {
            return ast::Builder::create<T>(std::forward<ARGS>(args)...);
        }
    }

    /// The table from syntax nodes to semantic nodes, which the resolver fills.
    sem::Info& Sem() {
        AssertNotMoved();
        return sem_;
    }
    const sem::Info& Sem() const {
        AssertNotMoved();
        return sem_;
    }

    core::constant::Manager& Constants() {
        AssertNotMoved();
        return constants_;
    }
    const core::constant::Manager& Constants() const {
        AssertNotMoved();
        return constants_;
    }

    core::type::Manager& Types() {
        AssertNotMoved();
        return constants_.types;
    }
    const core::type::Manager& Types() const {
        AssertNotMoved();
        return constants_.types;
    }

    /// The arena of every semantic node made here.
    BlockAllocator<sem::Node>& SemNodes() {
        AssertNotMoved();
        return sem_nodes_;
    }
    const BlockAllocator<sem::Node>& SemNodes() const {
        AssertNotMoved();
        return sem_nodes_;
    }

    /// The type the resolver gave `expr`; null when it has none.
    const core::type::Type* TypeOf(const ast::Expression* expr) const;
    /// The type of `var`'s semantic variable; null when it has none.
    const core::type::Type* TypeOf(const ast::Variable* var) const;
    /// The type that `type_decl` declares; null when it has none.
    const core::type::Type* TypeOf(const ast::TypeDecl* type_decl) const;

  private:
    friend class Program;

    [[gnu::cold]] [[gnu::noinline]] void ReportMovedProgramBuilder() const;

    core::constant::Manager constants_;
    BlockAllocator<sem::Node> sem_nodes_;
    sem::Info sem_;
};

}  // namespace kest

#endif  // SRC_KEST_LANG_WGSL_PROGRAM_PROGRAM_BUILDER_H_
