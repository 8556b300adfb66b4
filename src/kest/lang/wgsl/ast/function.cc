// ast::Function: construction checks, its pipeline stage and clone; FunctionList lookups.

#include "kest/lang/wgsl/ast/function.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds and clones function declarations and searches a module's list of them. Construction
// copies the parameters and both attribute lists into the arena and checks the children's
// generations. A function's stage is not stored but read from its attributes, and the list lookups
// that take a stage rely on that; all lookups are linear scans in declaration order.
Function::Function(NodeArena& arena,
                   NodeGeneration pid,
                   NodeID nid,
                   PackedRange range,
                   const Identifier* name,
                   VectorRef<const Parameter*> parameters,
                   Type return_ty,
                   const BlockStatement* body,
                   VectorRef<const Attribute*> attrs,
                   VectorRef<const Attribute*> return_type_attrs)
    : Base(pid, nid, range),
      name(name),
      params(CopyToArena(arena, parameters)),
      return_type(return_ty),
      body(body),
      attributes(arena, attrs),
      return_type_attributes(arena, return_type_attrs) {
    KEST_ASSERT(name);
    // The type query goes through the pointer, so it needs its own null guard besides the assert.
    if (name != nullptr) {
        KEST_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(name, generation_id);
    // A function without result has the null type here, which the IF_VALID form lets pass.
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(return_ty, generation_id);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id);
    // The loops walk the arena copies, the lists that the node keeps, rather than the
    // constructor's arguments.
    for (const Parameter* param : params) {
        KEST_ASSERT(kest::Is<Parameter>(param));
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(param, generation_id);
    }
    for (const Attribute* attr : attributes) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
    for (const Attribute* attr : return_type_attributes) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const Function* Function::Clone(CloneContext& ctx) const {
    // Children are cloned in separate statements to fix their order, which call arguments would
    // leave open. The two attribute lists stay apart, so that an attribute of the result does not
    // become one of the function.
    auto* name_copy = ctx.Clone(name);
    Vector<const Parameter*, 8> params_copy;
    ctx.Clone(params_copy, params);
    auto return_type_copy = ctx.Clone(return_type);
    auto* body_copy = ctx.Clone(body);
    Vector<const Attribute*, 2> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    Vector<const Attribute*, 2> return_type_attributes_copy;
    ctx.Clone(return_type_attributes_copy, return_type_attributes);
    return ctx.dst->create<Function>(source, name_copy, std::move(params_copy), return_type_copy,
                                     body_copy, std::move(attributes_copy),
                                     std::move(return_type_attributes_copy));
}

// Scans the attributes on each call and stops at the first stage attribute, so a second one has no
// effect.
PipelineStage Function::PipelineStage() const {
    for (const Attribute* attr : attributes) {
        if (auto* stage = kest::As<StageAttribute>(attr)) {
            return stage->stage;
        }
    }
    // The `ast::` is needed: inside the class, the plain name means this method and hides the
    // enum.
    return ast::PipelineStage::kNone;
}

// Functions without a name are skipped. With duplicates the earliest wins: in a list a, b, a,
// looking up a gives the first entry.
const Function* FunctionList::Find(Symbol name) const {
    for (const Function* func : *this) {
        if (func->name != nullptr && func->name->symbol == name) {
            return func;
        }
    }
    return nullptr;
}

// Goes on past a function of the right name but another stage: with a vertex `main` before a
// fragment `main`, asking for the fragment stage gives the second. The name is compared first,
// which spares the attribute scan for the others.
const Function* FunctionList::Find(Symbol name, PipelineStage stage) const {
    for (const Function* func : *this) {
        if (func->name != nullptr && func->name->symbol == name && func->PipelineStage() == stage) {
            return func;
        }
    }
    return nullptr;
}

// Asked for kNone, this is true when some function is not an entry point. An empty list gives
// false for every stage.
bool FunctionList::HasStage(PipelineStage stage) const {
    for (const Function* func : *this) {
        if (func->PipelineStage() == stage) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::ast
