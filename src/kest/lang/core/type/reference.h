// Reference: the type of a memory view, which source text never spells.

#ifndef SRC_KEST_LANG_CORE_TYPE_REFERENCE_H_
#define SRC_KEST_LANG_CORE_TYPE_REFERENCE_H_

#include <string>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// The type of a memory view; source text never spells it.
class Reference final : public Castable<Reference, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Reference);

    /// An undefined address space is left out of the name; the access must be defined.
    Reference(core::AddressSpace address_space, const Type* store_type, core::Access access);
    ~Reference() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const Reference* Clone(CloneContext& ctx) const override;

    const Type* StoreType() const { return store_type_; }
    core::AddressSpace AddressSpace() const { return address_space_; }
    core::Access Access() const { return access_; }

  private:
    const Type* const store_type_;
    const core::AddressSpace address_space_;
    const core::Access access_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_REFERENCE_H_
