// AddBlockAttribute: gives every buffer variable a structure type marked as a buffer block.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_ADD_BLOCK_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_ADD_BLOCK_ATTRIBUTE_H_

#include <string>

#include "kest/lang/core/address_space.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::sem {
class Struct;
}  // namespace kest::sem

namespace kest::ast::transform {

/// For each module-scope variable in the push-constant, storage or uniform address space: marks
/// its structure with BlockAttribute when that structure ends in a runtime-sized array, and
/// otherwise wraps its type in a new marked structure "<name>_block" with the one member
/// "inner", through which every use then goes. Variables of one store type share one wrapper.
/// The SPIR-V writer decorates every marked structure as a Block.
class AddBlockAttribute final : public Castable<AddBlockAttribute, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::AddBlockAttribute);

    /// Marks a structure as a buffer block.
    class BlockAttribute final : public Castable<BlockAttribute, InternalAttribute> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::AddBlockAttribute::BlockAttribute);

        BlockAttribute(NodeGeneration pid, NodeID nid);

        const BlockAttribute* Clone(CloneContext& ctx) const;
        /// "block".
        std::string InternalName() const;
    };

    AddBlockAttribute();
    ~AddBlockAttribute() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether variables of `address_space` are buffers, which get a block.
    static bool IsBuffer(core::AddressSpace address_space);

    /// The structure that is marked as it is when it is the store type of a buffer: `store_type`
    /// itself when it is a structure ending in a runtime-sized array; otherwise null, and the
    /// store type is wrapped.
    static const sem::Struct* MarkedInPlace(const core::type::Type* store_type);
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_ADD_BLOCK_ATTRIBUTE_H_
