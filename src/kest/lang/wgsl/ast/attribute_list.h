// ast::AttributeList: a node's attributes, which most nodes have none of.

#ifndef SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_LIST_H_
#define SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_LIST_H_

#include <cstdint>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;

/// A node's attributes. Blocks, statements, locals and template lists almost never have any, so
/// the node keeps only a pointer to the view of them (8 bytes instead of a view's 16): a view in
/// the builder's arena in front of the attributes, or one empty view that every node without
/// attributes shares. It reads as a NodeList does, and gives the VectorRef that the readers of
/// attributes take.
class AttributeList {
  public:
    using value_type = const Attribute*;

    /// No attributes.
    AttributeList() : list_(&kEmpty) {}

    /// Copies `attributes` into `arena`, behind a view of them there; shares the empty view
    /// when there are none.
    AttributeList(NodeArena& arena, VectorRef<const Attribute*> attributes);

    uint64_t Length() const { return list_->Length(); }
    bool IsEmpty() const { return list_->IsEmpty(); }

    const Attribute* const& operator[](size_t i) const { return (*list_)[i]; }
    const Attribute* const& Front() const { return list_->Front(); }
    const Attribute* const& Back() const { return list_->Back(); }

    const Attribute* const* begin() const { return list_->begin(); }
    const Attribute* const* end() const { return list_->end(); }
    auto rbegin() const { return list_->rbegin(); }
    auto rend() const { return list_->rend(); }

    operator VectorRef<const Attribute*>() const { return VectorRef<const Attribute*>(*list_); }

  private:
    /// Written by no one: every empty list points here.
    static NodeList<Attribute> kEmpty;

    const NodeList<Attribute>* list_;
};

static_assert(sizeof(AttributeList) == 8, "an attribute list is one pointer");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_LIST_H_
