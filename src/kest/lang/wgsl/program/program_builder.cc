// ProgramBuilder: construction, wrapping a program, move checks and type queries.

#include "kest/lang/wgsl/program/program_builder.h"

#include <utility>

#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/type_of.h"
#include "kest/utils/ice/ice.h"

namespace kest {

ProgramBuilder::ProgramBuilder() : sem_(generation_id_) {}

ProgramBuilder::ProgramBuilder(ProgramBuilder&& other)
    : ast::Builder(std::move(other)),
      constants_(std::move(other.constants_)),
      sem_nodes_(std::move(other.sem_nodes_)),
      sem_(std::move(other.sem_)) {}

ProgramBuilder& ProgramBuilder::operator=(ProgramBuilder&& other) {
    if (this == &other) {
        return *this;
    }
    ast::Builder::operator=(std::move(other));
    constants_ = std::move(other.constants_);
    sem_nodes_ = std::move(other.sem_nodes_);
    sem_ = std::move(other.sem_);
    return *this;
}

ProgramBuilder::~ProgramBuilder() = default;

ProgramBuilder ProgramBuilder::Wrap(const Program& program) {
    ProgramBuilder builder;
    builder.generation_id_ = program.ID();
    // The first module keeps the origin of the generation it was made in; the nodes made from
    // here on take origins of the program's generation.
    builder.ForgetOrigins();
    builder.last_node_id_ = program.MaxNodeID();
    builder.constants_ = core::constant::Manager::Wrap(program.Constants());

    // The new module holds the program's declarations and takes the next id of the program's
    // generation; the module made by the constructor stays unused in the arena.
    const ast::Module* program_module = program.AST();
    if (program_module != nullptr) {
        builder.ast_ = builder.create<ast::Module>(program_module->source,
                                                   program_module->global_declarations);
    } else {
        builder.ast_ = builder.create<ast::Module>(Source{});
    }

    builder.sem_ = sem::Info::Wrap(program.Sem());
    builder.symbols_ = SymbolTable::Wrap(program.Symbols());
    builder.diagnostics_ = program.Diagnostics();
    builder.files_ = program.Files();
    return builder;
}

void ProgramBuilder::ReportMovedProgramBuilder() const {
    KEST_ICE << "Attempting to use ProgramBuilder after it has been moved";
}

const core::type::Type* ProgramBuilder::TypeOf(const ast::Expression* expr) const {
    AssertNotMoved();
    return program::TypeOf(sem_, expr);
}

const core::type::Type* ProgramBuilder::TypeOf(const ast::Variable* var) const {
    AssertNotMoved();
    return program::TypeOf(sem_, var);
}

const core::type::Type* ProgramBuilder::TypeOf(const ast::TypeDecl* type_decl) const {
    AssertNotMoved();
    return program::TypeOf(sem_, type_decl);
}

}  // namespace kest
