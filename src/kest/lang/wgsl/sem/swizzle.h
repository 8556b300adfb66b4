// Swizzle: `object.xyz` and the like on a vector.

#ifndef SRC_KEST_LANG_WGSL_SEM_SWIZZLE_H_
#define SRC_KEST_LANG_WGSL_SEM_SWIZZLE_H_

#include <cstdint>

#include "kest/lang/wgsl/sem/member_accessor_expression.h"
#include "kest/utils/containers/vector.h"

namespace kest::sem {

/// `object.xyz` and the like on a vector.
class Swizzle final : public Castable<Swizzle, MemberAccessorExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::Swizzle);

    /// The swizzle is evaluated at the object's stage. `indices` are the selected components.
    Swizzle(const ast::MemberAccessorExpression* declaration,
            const core::type::Type* type,
            const Statement* statement,
            const core::constant::Value* constant,
            const ValueExpression* object,
            VectorRef<uint32_t> indices,
            bool has_side_effects,
            const Variable* root_identifier = nullptr);
    ~Swizzle();

    /// The component indices, in the order written.
    VectorRef<uint32_t> Indices() const { return *indices_; }

  private:
    /// One of the lists shared by every swizzle (there are 340 of one to four components below
    /// 4), or, for any other list, one of this swizzle's own.
    const Vector<uint32_t, 4>* const indices_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_SWIZZLE_H_
