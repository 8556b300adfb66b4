// Program: an immutable program owning its syntax tree, semantics, types, symbols and diagnostics.

#ifndef SRC_KEST_LANG_WGSL_PROGRAM_PROGRAM_H_
#define SRC_KEST_LANG_WGSL_PROGRAM_PROGRAM_H_

#include <memory>
#include <string>
#include <vector>

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/node.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::ast {
class Expression;
class Module;
class TypeDecl;
class Variable;
}  // namespace kest::ast
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest {

class ProgramBuilder;

/// An immutable, move-only program: the syntax tree, the semantic model, the types and
/// constants, the symbols, the diagnostics and the source files they point at, all owned here
/// and freed together. A stage that changes a program clones it into a new builder, or wraps it
/// in one, and builds a new program.
///
/// Every accessor, query and copy of a program that was moved from raises "KEST_ASSERT(!moved_)"
/// and goes on with the empty remains.
class Program {
  public:
    /// The files that sources of the program's nodes and diagnostics may point at.
    using SourceFiles = std::vector<std::shared_ptr<const Source::File>>;

    /// Gives a printable form of a program.
    using Printer = std::string (*)(const Program& program);

    /// The process-wide printer, used where a failure report shows the program's text. Until
    /// someone installs one it gives "<no program printer assigned>".
    static Printer printer;

    /// An empty, invalid program.
    Program();

    /// Takes over everything `builder` holds; the builder is moved from afterwards. The program
    /// is valid when the builder held no error. An invalid program always explains itself: one
    /// built from an invalid builder without any error gets "invalid program generated".
    explicit Program(ProgramBuilder&& builder);

    Program(Program&& other);
    /// Assigning a program to itself changes nothing.
    Program& operator=(Program&& other);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    GenerationID ID() const;

    /// The id of the last node the producing builder made.
    ast::NodeID MaxNodeID() const;

    const core::constant::Manager& Constants() const;
    const core::type::Manager& Types() const;

    /// Every syntax node, in creation order.
    const BlockAllocator<ast::Node>& ASTNodes() const;
    const BlockAllocator<sem::Node>& SemNodes() const;

    /// The root of the syntax tree; null for an empty program.
    const ast::Module* AST() const;

    /// Inline: the transforms and writers ask for it at nearly every node.
    const sem::Info& Sem() const {
        if (moved_) [[unlikely]] {
            AssertNotMoved();
        }
        return sem_;
    }
    const SymbolTable& Symbols() const;
    const diag::List& Diagnostics() const;

    /// The source files that the program's nodes and diagnostics point at.
    const SourceFiles& Files() const;

    bool IsValid() const;

    /// The type the resolver gave `expr`; null when it has none.
    const core::type::Type* TypeOf(const ast::Expression* expr) const;
    /// The type of `var`'s semantic variable; null when it has none.
    const core::type::Type* TypeOf(const ast::Variable* var) const;
    /// The type that `type_decl` declares; null when it has none.
    const core::type::Type* TypeOf(const ast::TypeDecl* type_decl) const;

    /// A program with a copy of the syntax tree in a new generation, its symbols registered
    /// under the same names, and no semantic information.
    Program Clone() const;

    /// A builder with a copy of the syntax tree in a new generation, ready to be changed.
    ProgramBuilder CloneAsBuilder() const;

  private:
    void AssertNotMoved() const;

    // Destroyed last: nodes and diagnostics point into these files.
    SourceFiles files_;
    GenerationID id_;
    ast::NodeID highest_node_id_;
    core::constant::Manager constants_;
    BlockAllocator<ast::Node> ast_nodes_;
    BlockAllocator<sem::Node> sem_nodes_;
    const ast::Module* ast_ = nullptr;
    sem::Info sem_;
    SymbolTable symbols_;
    diag::List diagnostics_;
    bool is_valid_ = false;
    bool moved_ = false;
};

}  // namespace kest

#endif  // SRC_KEST_LANG_WGSL_PROGRAM_PROGRAM_H_
