// Matrix types: columns, elements, equality, names such as mat3x2<f32> and cloning.

#include "kest/lang/core/type/matrix.h"

#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Builds and compares matrix types whose whole shape lives in the class bits: the column type's
// width gives the rows in the low twelve bits, and the column count sits above them. Four columns
// of three rows pack as 3 | 4 << 12 = 0x4003. Rows() and Columns() unpack that value for equality,
// naming, layout and cloning.
Matrix::Matrix(const Vector* column_type, uint32_t columns)
    : Base(UniqueHash(ClassInfo::Of<Matrix>().full_hashcode, columns, column_type),
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint},
           (column_type ? column_type->Width() : 0) | columns << 12),
      element_(column_type ? column_type->ElementType() : nullptr),
      column_type_(column_type) {
    // Named as the fields the shape once was, which the reports of a bad shape quote.
    const uint32_t rows_ = Rows();
    const uint32_t columns_ = columns;
    // Each bound has its own assertion, so a report tells too few from too many. A null column
    // type counts as 0 rows and fails here.
    if (rows_ < 2) {
        KEST_ASSERT(rows_ > 1);
    } else {
        KEST_ASSERT(rows_ < 5);
    }
    if (columns_ < 2) {
        KEST_ASSERT(columns_ > 1);
    } else {
        KEST_ASSERT(columns_ < 5);
    }
}

Matrix::~Matrix() = default;

// Column types are compared by address, so equal vectors must already be one object. The element
// type follows from the column type and needs no test.
bool Matrix::Equals(const UniqueNode& other) const {
    auto* mat = other.As<Matrix>();
    return mat && mat->Rows() == Rows() && mat->Columns() == Columns() &&
           mat->column_type_ == column_type_;
}

std::string Matrix::FriendlyName() const {
    StringStream out;
    out << "mat" << Columns() << "x" << Rows() << "<"
        << (element_ ? element_->FriendlyName() : "<null>") << ">";
    return out.str();
}

uint32_t Matrix::Size() const {
    return ColumnStride() * Columns();
}

uint32_t Matrix::Align() const {
    return ColumnStride();
}

// Columns are spaced by the vector's alignment, not its size: with an alignment of 16, three
// columns take 48 bytes.
uint32_t Matrix::ColumnStride() const {
    return column_type_ ? column_type_->Align() : 0;
}

const Matrix* Matrix::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetMat(column_type_ ? column_type_->Clone(ctx) : nullptr, Columns());
}

ElementTypeAndCount Matrix::Elements(const Type*, uint32_t) const {
    return {column_type_, Columns()};
}

const Type* Matrix::Element(uint32_t index) const {
    return index < Columns() ? column_type_ : nullptr;
}

}  // namespace kest::core::type
