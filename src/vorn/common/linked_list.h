// An intrusive doubly linked list whose elements carry their own links.

#ifndef SRC_VORN_COMMON_LINKED_LIST_H_
#define SRC_VORN_COMMON_LINKED_LIST_H_

#include "vorn/common/non_copyable.h"

namespace vorn {

template <typename T>
class LinkedList;

/// The link of an element of type T, which derives from LinkNode<T>. Both pointers are null
/// while the node is in no list; the node counts as linked when its previous pointer is set.
/// A node still linked when it is destroyed removes itself.
template <typename T>
class LinkNode {
  public:
    LinkNode() = default;
    ~LinkNode() { RemoveFromList(); }
    LinkNode(const LinkNode&) = delete;
    LinkNode& operator=(const LinkNode&) = delete;

    bool IsInList() const { return previous_ != nullptr; }

    /// Unlinks the node; false when it was in no list.
    bool RemoveFromList() {
        if (previous_ == nullptr) {
            return false;
        }
        previous_->next_ = next_;
        next_->previous_ = previous_;
        previous_ = nullptr;
        next_ = nullptr;
        return true;
    }

    LinkNode* previous() const { return previous_; }
    LinkNode* next() const { return next_; }
    T* value() { return static_cast<T*>(this); }

  private:
    friend class LinkedList<T>;

    void InsertBefore(LinkNode* node) {
        next_ = node;
        previous_ = node->previous_;
        previous_->next_ = this;
        node->previous_ = this;
    }

    LinkNode* previous_ = nullptr;
    LinkNode* next_ = nullptr;
};

/// A list of nodes that it does not own, in the order they were appended. Its root is a node
/// linked to itself; destroying the list unlinks the root, so the list must be empty by then.
template <typename T>
class LinkedList : public NonCopyable {
  public:
    LinkedList() {
        root_.previous_ = &root_;
        root_.next_ = &root_;
    }
    ~LinkedList() { root_.RemoveFromList(); }

    /// The node must be in no list.
    void Append(LinkNode<T>* node) { node->InsertBefore(&root_); }

    bool empty() const { return root_.next_ == &root_; }
    LinkNode<T>* head() const { return root_.next_; }
    LinkNode<T>* tail() const { return root_.previous_; }
    const LinkNode<T>* end() const { return &root_; }

    /// Moves every node, in order, to the end of `other`.
    void MoveInto(LinkedList* other) {
        while (!empty()) {
            LinkNode<T>* node = head();
            node->RemoveFromList();
            other->Append(node);
        }
    }

  private:
    LinkNode<T> root_;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_LINKED_LIST_H_
