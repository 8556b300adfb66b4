// Program: taking over a builder, its accessors, validity, type queries and cloning.

#include "kest/lang/wgsl/program/program.h"

#include <utility>

#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/program/type_of.h"
#include "kest/utils/ice/ice.h"

namespace kest {

namespace {

std::string DefaultPrinter(const Program&) {
    return "<no program printer assigned>";
}

}  // namespace

Program::Printer Program::printer = &DefaultPrinter;

Program::Program() : symbols_(GenerationID{}) {}

Program::Program(ProgramBuilder&& builder) : symbols_(GenerationID{}) {
    // The builder's accessors are bypassed where the moved checks below already report.
    id_ = builder.generation_id_;
    highest_node_id_ = builder.last_node_id_;
    // A builder that was moved from holds nothing; what is built from it is no valid program.
    is_valid_ = builder.IsValid() && !builder.moved_;
    constants_ = std::move(builder.constants_);

    builder.ast::Builder::AssertNotMoved();
    builder.MakePendingModule();
    ast_nodes_ = std::move(builder.ast_nodes_);
    // The origins went with the arena, owned by its first module.
    builder.ForgetArena();

    builder.AssertNotMoved();
    sem_nodes_ = std::move(builder.sem_nodes_);

    builder.AssertNotMoved();
    // The builder forgets its module, so that later misuse of it cannot reach the program's.
    ast_ = std::exchange(builder.ast_, nullptr);

    builder.AssertNotMoved();
    sem_ = std::move(builder.sem_);

    builder.ast::Builder::AssertNotMoved();
    symbols_ = std::move(builder.symbols_);

    builder.AssertNotMoved();
    // Copied, not moved: the builder keeps its list.
    for (const diag::Diagnostic& diagnostic : builder.diagnostics_) {
        diagnostics_.Add(diagnostic);
    }
    // Shared, not moved: the diagnostics the builder keeps point into the files too.
    files_ = builder.files_;

    builder.MarkAsMoved();

    if (!is_valid_ && !diagnostics_.ContainsErrors()) {
        diagnostics_.AddError(diag::System::Program, "invalid program generated");
    }
}

Program::Program(Program&& other)
    : files_(std::move(other.files_)),
      id_(other.id_),
      highest_node_id_(other.highest_node_id_),
      constants_(std::move(other.constants_)),
      ast_nodes_(std::move(other.ast_nodes_)),
      sem_nodes_(std::move(other.sem_nodes_)),
      ast_(std::exchange(other.ast_, nullptr)),
      sem_(std::move(other.sem_)),
      symbols_(std::move(other.symbols_)),
      diagnostics_(std::move(other.diagnostics_)),
      is_valid_(std::exchange(other.is_valid_, false)),
      moved_(false) {
    other.AssertNotMoved();
    other.moved_ = true;
}

Program& Program::operator=(Program&& other) {
    if (this == &other) {
        return *this;
    }
    other.AssertNotMoved();
    other.moved_ = true;
    moved_ = false;
    id_ = other.id_;
    highest_node_id_ = other.highest_node_id_;
    constants_ = std::move(other.constants_);
    ast_nodes_ = std::move(other.ast_nodes_);
    sem_nodes_ = std::move(other.sem_nodes_);
    // The remains of the source hold no module and are not valid: its module went with its arena.
    ast_ = std::exchange(other.ast_, nullptr);
    sem_ = std::move(other.sem_);
    symbols_ = std::move(other.symbols_);
    diagnostics_ = std::move(other.diagnostics_);
    is_valid_ = std::exchange(other.is_valid_, false);
    // Last: the nodes and diagnostics released above may point into the old files.
    files_ = std::move(other.files_);
    return *this;
}

Program::~Program() = default;

void Program::AssertNotMoved() const {
    KEST_ASSERT(!moved_);
}

GenerationID Program::ID() const {
    AssertNotMoved();
    return id_;
}

ast::NodeID Program::MaxNodeID() const {
    AssertNotMoved();
    return highest_node_id_;
}

const core::constant::Manager& Program::Constants() const {
    AssertNotMoved();
    return constants_;
}

const core::type::Manager& Program::Types() const {
    AssertNotMoved();
    return constants_.types;
}

const BlockAllocator<ast::Node>& Program::ASTNodes() const {
    AssertNotMoved();
    return ast_nodes_;
}

const BlockAllocator<sem::Node>& Program::SemNodes() const {
    AssertNotMoved();
    return sem_nodes_;
}

const ast::Module* Program::AST() const {
    AssertNotMoved();
    return ast_;
}

const SymbolTable& Program::Symbols() const {
    AssertNotMoved();
    return symbols_;
}

const diag::List& Program::Diagnostics() const {
    AssertNotMoved();
    return diagnostics_;
}

const Program::SourceFiles& Program::Files() const {
    AssertNotMoved();
    return files_;
}

bool Program::IsValid() const {
    AssertNotMoved();
    return is_valid_;
}

const core::type::Type* Program::TypeOf(const ast::Expression* expr) const {
    AssertNotMoved();
    return program::TypeOf(sem_, expr);
}

const core::type::Type* Program::TypeOf(const ast::Variable* var) const {
    AssertNotMoved();
    return program::TypeOf(sem_, var);
}

const core::type::Type* Program::TypeOf(const ast::TypeDecl* type_decl) const {
    AssertNotMoved();
    return program::TypeOf(sem_, type_decl);
}

ProgramBuilder Program::CloneAsBuilder() const {
    AssertNotMoved();
    ProgramBuilder builder;
    {
        program::CloneContext ctx(&builder, this, /* auto_clone_symbols */ true);
        ctx.Clone();
    }
    return builder;
}

Program Program::Clone() const {
    AssertNotMoved();
    return Program(CloneAsBuilder());
}

}  // namespace kest
