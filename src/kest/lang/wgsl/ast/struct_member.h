// ast::StructMember: one member of a structure declaration.

#ifndef SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_H_
#define SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class Identifier;

/// One member of a structure.
class StructMember final : public Castable<StructMember, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::StructMember);

    StructMember(NodeArena& arena,
                 NodeGeneration pid,
                 NodeID nid,
                 PackedRange range,
                 const Identifier* name,
                 Type type,
                 VectorRef<const Attribute*> attrs);

    const StructMember* Clone(CloneContext& ctx) const;

    /// Never templated. In the 4 bytes after the header.
    const NodeChild<Identifier> name;
    /// Required.
    const Type type;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = StructMember;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = StructMember;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_H_
