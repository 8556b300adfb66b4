// ast::Variable: the checks of its plain name and its initializer on construction.

#include "kest/lang/wgsl/ast/variable.h"

#include <utility>

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Stores the parts shared by the variable classes and then asserts what they must satisfy. The
// attributes are copied into the arena, so the node does not depend on the caller's list
// afterwards.
Variable::Variable(NodeArena& arena,
                   NodeGeneration pid,
                   NodeID nid,
                   PackedRange range,
                   const Identifier* name,
                   Type type,
                   const Expression* initializer,
                   VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range),
      name(pid.Origin(), name),
      type(type),
      initializer(initializer),
      attributes(arena, attrs) {
    KEST_ASSERT(name);
    // Keeps the Is call off a null name should execution go on past the assertion above.
    if (name != nullptr) {
        KEST_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(initializer, generation_id);
}

KEST_NODE_CHILD_AT(Variable, name);

}  // namespace kest::ast
