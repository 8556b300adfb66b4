// type::Vector: the vecN<T> type of 2 to 4 scalar components, and packed vectors.

#ifndef SRC_KEST_LANG_CORE_TYPE_VECTOR_H_
#define SRC_KEST_LANG_CORE_TYPE_VECTOR_H_

#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// A vector of 2 to 4 scalar components (vecN<T>).
class Vector : public Castable<Vector, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Vector);
    using SkipsDestructor = Vector;

    /// A packed three-component vector is aligned like one component, not like four.
    Vector(const Type* element, uint32_t width, bool packed = false);
    ~Vector() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const Vector* Clone(CloneContext& ctx) const override;
    ElementTypeAndCount Elements(const Type* type_if_invalid = nullptr,
                                 uint32_t count_if_invalid = 0) const override;
    const Type* Element(uint32_t index) const override;

    const Type* ElementType() const { return element_; }
    // Whether the vector is packed is the low bit of the class's bits, the width the others.
    uint32_t Width() const { return ClassBits() >> 1; }
    bool Packed() const { return (ClassBits() & 1u) != 0; }

  private:
    const Type* const element_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_VECTOR_H_
