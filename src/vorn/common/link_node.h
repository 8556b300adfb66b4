// Intrusive doubly linked lists: a node embedded in each element, and a list of such nodes.
#ifndef SRC_VORN_COMMON_LINK_NODE_H_
#define SRC_VORN_COMMON_LINK_NODE_H_

#include "vorn/common/non_copyable.h"

namespace vorn {

template <typename T>
class LinkedList;

// Both pointers are null while the node is in no list. Destroying a linked node unlinks it.
class LinkNode : NonCopyable, NonMovable {
  public:
    LinkNode() = default;
    ~LinkNode() { RemoveFromList(); }

    bool IsInList() const { return next_ != nullptr; }

    void RemoveFromList() {
        if (next_ == nullptr) {
            return;
        }
        previous_->next_ = next_;
        next_->previous_ = previous_;
        previous_ = nullptr;
        next_ = nullptr;
    }

    LinkNode* previous() const { return previous_; }
    LinkNode* next() const { return next_; }

  private:
    template <typename T>
    friend class LinkedList;

    void InsertBefore(LinkNode* node) {
        next_ = node;
        previous_ = node->previous_;
        previous_->next_ = this;
        node->previous_ = this;
    }

    LinkNode* previous_ = nullptr;
    LinkNode* next_ = nullptr;
};

// A list is a root node that points at itself while the list is empty. Elements, of a type T
// that derives from LinkNode, are appended at the tail, so walking from the head visits them in
// the order they were appended. Destroying the list unlinks the elements still in it.
template <typename T>
class LinkedList : NonCopyable, NonMovable {
  public:
    LinkedList() {
        root_.previous_ = &root_;
        root_.next_ = &root_;
    }
    ~LinkedList() {
        while (!empty()) {
            root_.next_->RemoveFromList();
        }
        root_.previous_ = nullptr;
        root_.next_ = nullptr;
    }

    // The node must be in no list.
    void Append(T* element) { static_cast<LinkNode*>(element)->InsertBefore(&root_); }

    bool empty() const { return root_.next_ == &root_; }
    // The first element, or null for an empty list.
    T* head() const { return empty() ? nullptr : static_cast<T*>(root_.next_); }
    // The element after `element`, or null at the tail.
    T* next(const T* element) const {
        LinkNode* node = static_cast<const LinkNode*>(element)->next_;
        return node == &root_ ? nullptr : static_cast<T*>(node);
    }

  private:
    LinkNode root_;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_LINK_NODE_H_
