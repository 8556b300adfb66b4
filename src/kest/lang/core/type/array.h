// Array: a fixed-size, runtime-sized or override-sized array type with its layout.

#ifndef SRC_KEST_LANG_CORE_TYPE_ARRAY_H_
#define SRC_KEST_LANG_CORE_TYPE_ARRAY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::core::type {

class ArrayCount;

/// A fixed-size, runtime-sized or override-sized array. Its layout is decided by its creator.
class Array final : public Castable<Array, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Array);
    using SkipsDestructor = Array;

    /// `implicit_stride` is the stride the element would have without an explicit @stride.
    Array(const Type* element,
          const ArrayCount* count,
          uint32_t align,
          uint32_t size,
          uint32_t stride,
          uint32_t implicit_stride);
    ~Array() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const Array* Clone(CloneContext& ctx) const override;
    ElementTypeAndCount Elements(const Type* type_if_invalid = nullptr,
                                 uint32_t count_if_invalid = 0) const override;
    const Type* Element(uint32_t index) const override;

    const Type* ElementType() const { return element_; }
    const ArrayCount* Count() const { return count_; }

    /// The count when it is a constant, else no value.
    std::optional<uint32_t> ConstantCount() const;

    uint32_t Stride() const { return stride_; }
    uint32_t ImplicitStride() const { return implicit_stride_; }
    bool IsStrideImplicit() const { return stride_ == implicit_stride_; }

  private:
    const Type* const element_;
    const ArrayCount* const count_;
    const uint32_t align_;
    const uint32_t size_;
    const uint32_t stride_;
    const uint32_t implicit_stride_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_ARRAY_H_
