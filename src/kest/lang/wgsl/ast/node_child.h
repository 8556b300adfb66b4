// NodeChild: a node's first child, kept in the 4 bytes after the node's header.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_CHILD_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_CHILD_H_

#include <cstdint>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_origins.h"

namespace kest::ast {

/// A pointer to a child node in 4 bytes instead of 8, for a node class whose first field it is:
/// it then takes the 4 bytes after the node's header (see NodeHeader), which a pointer would
/// leave unused. It holds the child's distance from itself, in 2-byte units; a child further
/// away than 4 GiB either way (the nodes of one arena lie close together, so this is rare), or
/// none, is kept among the children of the node's origin (see NodeOrigins::KeepNode), the word
/// holding its index. Either way it reads back exactly the pointer it was made with, as a
/// `const T*` does. It cannot be copied: its distance counts from where it lies.
template <typename T>
class NodeChild {
  public:
    /// `child` for a node of `origin`.
    NodeChild(uint32_t origin, const T* child) : word_(Encode(origin, child)) {}
    NodeChild(const NodeChild&) = delete;
    NodeChild& operator=(const NodeChild&) = delete;

    const T* Get() const {
        if (word_ & kKept) [[unlikely]] {
            return Kept();
        }
        // The word is an even number of 2-byte units: the distance halved.
        return reinterpret_cast<const T*>(reinterpret_cast<uintptr_t>(this) +
                                          static_cast<uintptr_t>(intptr_t{word_} * 2));
    }
    operator const T*() const { return Get(); }
    const T* operator->() const { return Get(); }

  private:
    static constexpr int32_t kKept = 1;

    int32_t Encode(uint32_t origin, const T* child) const {
        // Both addresses are multiples of 4, and so is the distance: halved, its low bit is 0.
        static_assert(alignof(T) >= 4);
        const intptr_t distance = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(child) -
                                                        reinterpret_cast<uintptr_t>(this));
        const intptr_t word = distance >> 1;
        if (word == intptr_t{static_cast<int32_t>(word)} && child != nullptr) [[likely]] {
            return static_cast<int32_t>(word);
        }
        return static_cast<int32_t>(NodeOrigins::KeepNode(origin, child) << 1) | kKept;
    }

    [[gnu::noinline]] const T* Kept() const {
        // The field follows the node's header (see the class comment).
        const auto& header = *reinterpret_cast<const NodeHeader*>(
            reinterpret_cast<const char*>(this) - sizeof(NodeHeader));
        return static_cast<const T*>(NodeOrigins::KeptNode(header.generation_id.Origin(),
                                                           static_cast<uint32_t>(word_) >> 1));
    }

    const int32_t word_;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_CHILD_H_
