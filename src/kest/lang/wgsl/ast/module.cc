// ast::Module: sorting declarations by kind, adding them, copying and type lookup.

#include "kest/lang/wgsl/ast/module.h"

#include <utility>

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Keeps each declaration in one list in source order and, by class, in a list of its kind; both
// hold the same pointers. Declarations enter through the sorting constructor, the Add operations
// or Copy, which rebuilds the kind lists from the whole source-order list. Apart from that, the
// module owns origins, which it gives back on destruction.
Module::Module(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}

Module::Module(NodeGeneration pid,
               NodeID nid,
               PackedRange range,
               VectorRef<const Node*> global_decls)
    : Base(pid, nid, range), global_declarations(std::move(global_decls)) {
    for (const Node* decl : global_declarations) {
        // A null stays in global_declarations, so the entries after it keep their index, but it
        // reaches no kind list and is not reported here.
        if (decl != nullptr) {
            AddToKindList(decl);
        }
    }
}

Module::~Module() {
    for (uint32_t origin : origins_) {
        NodeOrigins::Give(origin);
    }
}

// Duplicates are not looked for: an origin must be adopted once only, as the destructor gives back
// every entry.
void Module::AdoptOrigin(uint32_t origin) {
    origins_.Push(origin);
}

uint32_t Module::TakeOrigin(GenerationID generation, const Source::File* file) {
    // The room first: an origin taken and then not kept would never be given back.
    origins_.Reserve(size_t{origins_.Length()} + 1);
    const uint32_t origin = NodeOrigins::Take(generation, file);
    origins_.Push(origin);
    return origin;
}

uint32_t Module::FindOrigin(GenerationID generation, const Source::File* file) const {
    for (uint32_t origin : origins_) {
        const NodeOrigins::Entry& entry = NodeOrigins::Get(origin);
        // Files are compared by pointer, so two File objects with the same path count as
        // different.
        if (entry.file == file && entry.generation == generation) {
            return origin;
        }
    }
    return NodeOrigins::kNone;
}

const Module* Module::Clone(CloneContext& ctx) const {
    auto* copy = ctx.dst->create<Module>();
    copy->Copy(ctx, this);
    return copy;
}

void Module::Copy(CloneContext& ctx, const Module* src) {
    ctx.Clone(global_declarations, src->global_declarations);
    // The loop below walks the declarations held before the copy as well as the new ones. Without
    // the clearing, an older declaration would stand twice in its kind list.
    type_decls.Clear();
    functions.Clear();
    global_variables.Clear();
    diagnostic_directives.Clear();
    enables.Clear();
    const_asserts.Clear();
    for (const Node* decl : global_declarations) {
        // The null is reported but stays in the list: copying {null, S} into an empty module gives
        // two global declarations and one type.
        if (decl == nullptr) {
            KEST_ICE << "src global declaration was nullptr";
            continue;
        }
        AddToKindList(decl);
    }
}

// The Add operations drop a null declaration after reporting it, so that every kind list holds
// only declarations.

void Module::AddDiagnosticDirective(const DiagnosticDirective* directive) {
    KEST_ASSERT(directive);
    // A declaration of another generation is only reported and is still added; null alone turns
    // the call back.
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(directive, generation_id);
    if (directive == nullptr) {
        return;
    }
    // Both lists grow in the same call, which keeps the kind list in the relative order of
    // global_declarations.
    diagnostic_directives.Push(directive);
    global_declarations.Push(directive);
}

void Module::AddEnable(const Enable* enable) {
    KEST_ASSERT(enable);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(enable, generation_id);
    if (enable == nullptr) {
        return;
    }
    enables.Push(enable);
    global_declarations.Push(enable);
}

void Module::AddGlobalVariable(const Variable* var) {
    KEST_ASSERT(var);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(var, generation_id);
    if (var == nullptr) {
        return;
    }
    global_variables.Push(var);
    global_declarations.Push(var);
}

void Module::AddConstAssert(const ConstAssert* assertion) {
    KEST_ASSERT(assertion);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(assertion, generation_id);
    if (assertion == nullptr) {
        return;
    }
    const_asserts.Push(assertion);
    global_declarations.Push(assertion);
}

void Module::AddTypeDecl(const TypeDecl* type) {
    KEST_ASSERT(type);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(type, generation_id);
    if (type == nullptr) {
        return;
    }
    type_decls.Push(type);
    global_declarations.Push(type);
}

void Module::AddFunction(const Function* func) {
    KEST_ASSERT(func);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(func, generation_id);
    if (func == nullptr) {
        return;
    }
    functions.Push(func);
    global_declarations.Push(func);
}

void Module::AddGlobalDeclaration(const Node* decl) {
    // Sorting comes first and its report does not stop the append: a node of no known kind still
    // lands in global_declarations.
    AddToKindList(decl);
    if (decl != nullptr) {
        global_declarations.Push(decl);
    }
}

void Module::AddToKindList(const Node* decl) {
    // The first matching class wins, so a declaration enters one kind list at most. TypeDecl is a
    // base class: aliases and structures both end up in type_decls.
    if (auto* type = kest::As<TypeDecl>(decl)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(type, generation_id);
        type_decls.Push(type);
    } else if (auto* func = kest::As<Function>(decl)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(func, generation_id);
        functions.Push(func);
    } else if (auto* var = kest::As<Variable>(decl)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(var, generation_id);
        global_variables.Push(var);
    } else if (auto* diagnostic = kest::As<DiagnosticDirective>(decl)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(diagnostic, generation_id);
        diagnostic_directives.Push(diagnostic);
    } else if (auto* enable = kest::As<Enable>(decl)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(enable, generation_id);
        enables.Push(enable);
    } else if (auto* assertion = kest::As<ConstAssert>(decl)) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(assertion, generation_id);
        const_asserts.Push(assertion);
    } else {
        KEST_ICE << "Unknown global declaration type";
    }
}

const TypeDecl* Module::LookupType(Symbol name) const {
    for (const TypeDecl* type : type_decls) {
        // A type without a name is passed over instead of being dereferenced. The scan runs in
        // declaration order, so the earlier of two equal names is returned.
        if (type->name != nullptr && type->name->symbol == name) {
            return type;
        }
    }
    return nullptr;
}

}  // namespace kest::ast
