// ast::CopyToArena: the copy of a node's list of children into the arena the node lives in.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_LIST_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_LIST_H_

#include <cstddef>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::ast {

/// A copy of `list` in `arena`, which lives as long as the nodes made in it.
template <typename T>
NodeList<T> CopyToArena(NodeArena& arena, VectorRef<const T*> list) {
    const size_t length = list.Length();
    const T** copy = arena.template AllocateArray<const T*>(length);
    size_t i = 0;
    for (const T* element : list) {
        copy[i++] = element;
    }
    if (list.CanMove()) {
        // A vector handed over gives its heap block up, as it would to a vector made from it,
        // and is left empty; the block is freed at once.
        Vector<const T*, 0> taken(list);
    }
    return NodeList<T>(copy, length, length);
}

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_LIST_H_
