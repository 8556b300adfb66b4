// Matrix: the matCxR<T> type of 2 to 4 column vectors.

#ifndef SRC_KEST_LANG_CORE_TYPE_MATRIX_H_
#define SRC_KEST_LANG_CORE_TYPE_MATRIX_H_

#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::core::type {

class Vector;

/// A matrix of 2 to 4 column vectors (matCxR<T>).
class Matrix final : public Castable<Matrix, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Matrix);
    using SkipsDestructor = Matrix;

    Matrix(const Vector* column_type, uint32_t columns);
    ~Matrix() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const Matrix* Clone(CloneContext& ctx) const override;
    ElementTypeAndCount Elements(const Type* type_if_invalid = nullptr,
                                 uint32_t count_if_invalid = 0) const override;
    const Type* Element(uint32_t index) const override;

    /// The distance in bytes between consecutive columns.
    uint32_t ColumnStride() const;

    const Type* ElementType() const { return element_; }
    const Vector* ColumnType() const { return column_type_; }
    // The rows are the low twelve of the class's bits, the columns the twelve above them.
    uint32_t Rows() const { return ClassBits() & 0xfff; }
    uint32_t Columns() const { return ClassBits() >> 12; }

  private:
    const Type* const element_;
    const Vector* const column_type_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_MATRIX_H_
