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
    using SkipsDestructor = Reference;

    /// An undefined address space is left out of the name; the access must be defined.
    Reference(core::AddressSpace address_space, const Type* store_type, core::Access access);
    ~Reference() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const Reference* Clone(CloneContext& ctx) const override;

    const Type* StoreType() const { return store_type_; }
    core::AddressSpace AddressSpace() const {
        return static_cast<core::AddressSpace>(ClassBits() & 0xff);
    }
    core::Access Access() const { return static_cast<core::Access>(ClassBits() >> 8); }

  private:
    // The address space and the access are the low two bytes of the class's bits.
    static uint32_t BitsOf(core::AddressSpace address_space, core::Access access) {
        static_assert(sizeof(core::AddressSpace) == 1 && sizeof(core::Access) == 1);
        return uint32_t{static_cast<uint8_t>(address_space)} |
               uint32_t{static_cast<uint8_t>(access)} << 8;
    }

    const Type* const store_type_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_REFERENCE_H_
