// ast::Module: the root of a syntax tree, its declarations in source order and by kind.

#ifndef SRC_KEST_LANG_WGSL_AST_MODULE_H_
#define SRC_KEST_LANG_WGSL_AST_MODULE_H_

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast {

class ConstAssert;
class DiagnosticDirective;
class Enable;
class TypeDecl;
class Variable;

/// The root of a program's tree: its global declarations in source order, and the same
/// declarations sorted by kind, each kind list in that same relative order.
class Module final : public Castable<Module, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Module);

    Module(NodeGeneration pid, NodeID nid, PackedRange range);
    /// A module of `global_decls`, sorted into the kind lists; null entries are kept in
    /// `global_declarations` and passed over.
    Module(NodeGeneration pid, NodeID nid, PackedRange range, VectorRef<const Node*> global_decls);
    /// Gives back the origins the module holds.
    ~Module();

    /// A new module at the destination's current source, filled by Copy.
    const Module* Clone(CloneContext& ctx) const;

    /// Appends the clones of `src`'s global declarations (a module of the context's source) to
    /// this module's, then sorts the whole list into the kind lists afresh.
    void Copy(CloneContext& ctx, const Module* src);

    void AddDiagnosticDirective(const DiagnosticDirective* directive);
    void AddEnable(const Enable* enable);
    void AddGlobalVariable(const Variable* var);
    void AddConstAssert(const ConstAssert* assertion);
    void AddTypeDecl(const TypeDecl* type);
    void AddFunction(const Function* func);
    /// Appends a declaration of any kind, sorting it into its kind list first.
    void AddGlobalDeclaration(const Node* decl);

    /// The first type declaration named `name`, or null.
    const TypeDecl* LookupType(Symbol name) const;

    /// Makes the module the owner of `origin`, given back when the module is destroyed. The
    /// first module of a builder's arena owns the origins of the arena's nodes: it is destroyed
    /// with the arena.
    void AdoptOrigin(uint32_t origin);
    /// A new origin of `generation` and `file`, which the module owns.
    uint32_t TakeOrigin(GenerationID generation, const Source::File* file);
    /// An origin the module owns of `generation` and `file`, or NodeOrigins::kNone.
    uint32_t FindOrigin(GenerationID generation, const Source::File* file) const;

    // Every program has a module, and its inline room is part of the peak of a small one, so the
    // inline capacities are what a small shader holds (up to sixteen declarations: four types,
    // four functions, eight global variables, seldom a directive or an assertion). A larger
    // module spills its lists to the heap, where they grow by doubling.
    Vector<const Node*, 16> global_declarations;
    Vector<const TypeDecl*, 4> type_decls;
    FunctionList functions;
    Vector<const Variable*, 8> global_variables;
    Vector<const DiagnosticDirective*, 1> diagnostic_directives;
    Vector<const Enable*, 1> enables;
    Vector<const ConstAssert*, 1> const_asserts;

  private:
    /// Appends `decl` to the first kind list its class fits; reports a declaration of no kind.
    void AddToKindList(const Node* decl);

    /// The origins the module owns: most arenas have two, without a file and for the one file
    /// read.
    Vector<uint32_t, 2> origins_;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_MODULE_H_
