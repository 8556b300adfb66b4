// ast::AttributeList: the copy of a node's attributes into the builder's arena.

#include "kest/lang/wgsl/ast/attribute_list.h"

#include "kest/utils/memory/block_allocator.h"

namespace kest::ast {

NodeList<Attribute> AttributeList::kEmpty;

AttributeList::AttributeList(NodeArena& arena, VectorRef<const Attribute*> attributes)
    : list_(&kEmpty) {
    const size_t length = attributes.Length();
    if (length == 0) {
        return;
    }
    auto* list = arena.AllocateArray<NodeList<Attribute>>(1);
    const Attribute** copy = arena.AllocateArray<const Attribute*>(length);
    size_t i = 0;
    for (const Attribute* attribute : attributes) {
        copy[i++] = attribute;
    }
    if (attributes.CanMove()) {
        // A vector handed over gives its heap block up, as it would to a vector made from it,
        // and is left empty; the block is freed at once.
        Vector<const Attribute*, 0> taken(attributes);
    }
    list_ = new (list) NodeList<Attribute>(copy, length, length);
}

}  // namespace kest::ast
