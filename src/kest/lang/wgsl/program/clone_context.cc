// program::CloneContext: copies a program's syntax tree into a builder with registered edits.

#include "kest/lang/wgsl/program/clone_context.h"

#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"

namespace kest::program {

namespace {

GenerationID SourceGeneration(const Program* src) {
    return src != nullptr ? src->ID() : GenerationID{};
}

}  // namespace

CloneContext::CloneContext(ProgramBuilder* to, const Program* from, bool auto_clone_symbols)
    : dst(to), src(from), ctx(to, SourceGeneration(from)) {
    if (src == nullptr) {
        return;
    }
    // The copies keep the sources of the originals, so the destination must keep their files.
    if (dst != nullptr) {
        dst->AdoptFiles(src->Files());
    }
    if (auto_clone_symbols) {
        src->Symbols().Foreach([&](Symbol symbol) { ctx.Clone(symbol); });
    }
}

CloneContext::~CloneContext() = default;

void CloneContext::Clone() {
    dst->AssertNotMoved();
    const ast::Module* source_module = src->AST();
    ast::Module* destination_module = dst->AST();
    if (source_module == nullptr || destination_module == nullptr) {
        // Only an empty or moved-from program has no module; there is nothing to copy.
        return;
    }
    destination_module->Copy(ctx, source_module);
}

}  // namespace kest::program
