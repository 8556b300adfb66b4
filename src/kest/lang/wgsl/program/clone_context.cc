// program::CloneContext: copies a program's syntax tree into a builder with registered edits.

#include "kest/lang/wgsl/program/clone_context.h"

#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::program {

namespace {

GenerationID SourceGeneration(const Program* src) {
    return src != nullptr ? src->ID() : GenerationID{};
}

/// The scope in force on this thread, if any.
thread_local LeadingEnableScope* current_leading_enable = nullptr;

}  // namespace

LeadingEnableScope::LeadingEnableScope(const Program& program, wgsl::Extension extension)
    : program_(&program), extension_(extension), outer_(current_leading_enable) {
    current_leading_enable = this;
}

LeadingEnableScope::~LeadingEnableScope() {
    current_leading_enable = outer_;
}

CloneContext::CloneContext(ProgramBuilder* to, const Program* from, bool auto_clone_symbols)
    : dst(to), src(from), ctx(to, SourceGeneration(from)) {
    if (src == nullptr) {
        return;
    }
    // The copies keep the sources of the originals, so the destination must keep their files.
    if (dst != nullptr) {
        dst->AdoptFiles(src->Files());
    }
    LeadingEnableScope* scope = current_leading_enable;
    if (scope == nullptr || scope->program_ != src || dst == nullptr || src->AST() == nullptr) {
        if (auto_clone_symbols) {
            ctx.CloneSymbols(src->Symbols());
        }
        return;
    }
    if (auto_clone_symbols) {
        CloneSymbolsInLeadingEnableOrder();
    }
    // The directive is the source's first declaration: it follows the insertions at the front
    // and precedes everything inserted before the (real) first declaration from now on.
    const wgsl::Extension extension = scope->extension_;
    auto directive = [this, scope, extension]() -> const ast::Node* {
        scope->taken_++;
        scope->replaceable_ = scope->replaceable_ ||
                              ctx.HasTypeReplacerFor(ClassInfo::Of<ast::Enable>()) ||
                              ctx.HasTypeReplacerFor(ClassInfo::Of<ast::Extension>());
        const ast::Extension* name = dst->create<ast::Extension>(Source{}, extension);
        return dst->create<ast::Enable>(Source{}, Vector<const ast::Extension*, 4>{name});
    };
    const auto& declarations = src->AST()->global_declarations;
    if (declarations.IsEmpty()) {
        ctx.InsertBack(declarations, directive);
    } else {
        ctx.InsertBefore(declarations, declarations.Front(), directive);
    }
}

void CloneContext::CloneSymbolsInLeadingEnableOrder() {
    // The program with the directive has the source's symbols registered in the source's order,
    // and a copy of it registers them in its own table's order: replay that table.
    SymbolTable with_directive(src->ID());
    src->Symbols().Foreach([&](Symbol symbol) { with_directive.New(symbol.NameView()); });
    with_directive.Foreach(
        [&](Symbol symbol) { ctx.Clone(src->Symbols().Find(symbol.NameView())); });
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
