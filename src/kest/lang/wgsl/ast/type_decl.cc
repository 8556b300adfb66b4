// TypeDecl: the check of its plain name on construction.

#include "kest/lang/wgsl/ast/type_decl.h"

#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

TypeDecl::TypeDecl(NodeGeneration pid, NodeID nid, PackedRange range, const Identifier* name)
    : Base(pid, nid, range), name(pid.Origin(), name) {
    KEST_ASSERT(name);
    if (name != nullptr) {
        KEST_ASSERT(!name->Is<TemplatedIdentifier>());
    }
}

KEST_NODE_CHILD_AT(TypeDecl, name);

}  // namespace kest::ast
