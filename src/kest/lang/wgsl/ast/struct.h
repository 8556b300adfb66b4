// ast::Struct: the syntax node of a structure declaration.

#ifndef SRC_KEST_LANG_WGSL_AST_STRUCT_H_
#define SRC_KEST_LANG_WGSL_AST_STRUCT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class StructMember;

/// A structure declaration.
class Struct final : public Castable<Struct, TypeDecl> {
  public:
    KEST_CLASS_RECORD(kest::ast::Struct);

    Struct(NodeArena& arena,
           NodeGeneration pid,
           NodeID nid,
           PackedRange range,
           const Identifier* name,
           VectorRef<const StructMember*> struct_members,
           VectorRef<const Attribute*> struct_attributes);

    const Struct* Clone(CloneContext& ctx) const;

    /// In declaration order.
    const NodeList<StructMember> members;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = Struct;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Struct;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STRUCT_H_
