// ast::Function, a function declaration, and FunctionList, the functions of a module.

#ifndef SRC_KEST_LANG_WGSL_AST_FUNCTION_H_
#define SRC_KEST_LANG_WGSL_AST_FUNCTION_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast {

class Attribute;
class BlockStatement;
class Identifier;
class Parameter;

/// A function declaration, entry points included.
class Function final : public Castable<Function, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Function);

    Function(NodeArena& arena,
             NodeGeneration pid,
             NodeID nid,
             PackedRange range,
             const Identifier* name,
             VectorRef<const Parameter*> parameters,
             Type return_ty,
             const BlockStatement* body,
             VectorRef<const Attribute*> attrs,
             VectorRef<const Attribute*> return_type_attrs);

    const Function* Clone(CloneContext& ctx) const;

    /// The stage of the first stage attribute, or kNone.
    ast::PipelineStage PipelineStage() const;

    /// True for an entry point: a function with a stage.
    bool IsEntryPoint() const { return PipelineStage() != ast::PipelineStage::kNone; }

    /// Never templated.
    const Identifier* const name;
    const NodeList<Parameter> params;
    /// The null type for a function without result.
    const Type return_type;
    const BlockStatement* const body;
    const AttributeList attributes;
    const AttributeList return_type_attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = Function;
};

/// The functions of a module, in declaration order; four inline (see ast::Module).
class FunctionList : public Vector<const Function*, 4> {
  public:
    /// The first function named `name`, or null.
    const Function* Find(Symbol name) const;

    /// The first function named `name` whose stage is `stage`, or null.
    const Function* Find(Symbol name, PipelineStage stage) const;

    /// True when any function has the stage `stage`.
    bool HasStage(PipelineStage stage) const;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_FUNCTION_H_
