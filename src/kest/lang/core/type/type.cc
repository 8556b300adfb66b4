// type::Type: elements, classification queries, conversion ranks and the common type.

#include "kest/lang/core/type/type.h"

#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::type {

// Answers what a type is, what it contains and how well it converts to another. The base versions
// of the size and element queries return zero, null or the caller's fallback, for types that
// override nothing. Predicates on vectors and matrices fetch the element type through small
// helpers and then test that scalar. ConversionRank gives 0 for no change, larger numbers for less
// preferred conversions and kNoConversion for none, and Common uses it to reduce a list to one
// type. Types are compared by pointer, which relies on equal types being one interned node.
static_assert(sizeof(Type) == sizeof(UniqueNode), "a type keeps its flags in UniqueNode's bytes");

// The flags take the low bits and the class's own bits start at kClassBitsShift, so both share one
// word of the base. The base is already built when the body runs, so the flag queries work there.
// A constructible type must also have a creation-fixed footprint.
Type::Type(uint64_t hash, Flags flags, uint32_t class_bits)
    : Base(hash, BitsOf(flags) | class_bits << kClassBitsShift) {
    if (IsConstructible()) {
        KEST_ASSERT(HasCreationFixedFootprint());
    }
}

Type::~Type() = default;

uint32_t Type::Size() const {
    return 0;
}

uint32_t Type::Align() const {
    return 0;
}

ElementTypeAndCount Type::Elements(const Type* type_if_invalid, uint32_t count_if_invalid) const {
    return {type_if_invalid, count_if_invalid};
}

const Type* Type::Element(uint32_t) const {
    return nullptr;
}

// Follows Elements() until it reports a null type. A structure of an f32 and an i32 has no single
// element type, so it is its own deepest element.
const Type* Type::DeepestElement() const {
    const Type* type = this;
    while (const Type* element = type->Elements().type) {
        type = element;
    }
    return type;
}

// Peels off pointers at every level, whereas UnwrapRef removes a single reference. Neither looks
// through the other's kind, and a type that is not wrapped comes back as itself.
const Type* Type::UnwrapPtr() const {
    const Type* type = this;
    while (auto* ptr = type->As<Pointer>()) {
        type = ptr->StoreType();
    }
    return type;
}

const Type* Type::UnwrapRef() const {
    if (auto* ref = As<Reference>()) {
        return ref->StoreType();
    }
    return this;
}

namespace {

// The element type of a vector, or null. (A vector or matrix built without an element after an
// internal compiler error has a null one too.)
const Type* VectorElement(const Type* type) {
    // Null stands both for "not a vector" and for a vector without an element, so callers test the
    // result before using it.
    if (auto* vec = type->As<Vector>()) {
        return vec->ElementType();
    }
    return nullptr;
}

// The element type of a matrix, or null.
const Type* MatrixElement(const Type* type) {
    if (auto* mat = type->As<Matrix>()) {
        return mat->ElementType();
    }
    return nullptr;
}

// The element type of a vector or matrix, or null.
const Type* VectorOrMatrixElement(const Type* type) {
    if (auto* element = VectorElement(type)) {
        return element;
    }
    return MatrixElement(type);
}

}  // namespace

// Abstract floats count as float scalars, and so do vectors and matrices of them in the predicates
// below.
bool Type::IsFloatScalar() const {
    return IsAnyOf<F16, F32, AbstractFloat>();
}

bool Type::IsFloatMatrix() const {
    auto* element = MatrixElement(this);
    return element && element->IsFloatScalar();
}

bool Type::IsSquareFloatMatrix() const {
    auto* mat = As<Matrix>();
    // The order matters: mat is null for a type that is not a matrix, and IsFloatMatrix() is false
    // then, so mat is not dereferenced.
    return IsFloatMatrix() && mat->Rows() == mat->Columns();
}

bool Type::IsFloatVector() const {
    auto* element = VectorElement(this);
    return element && element->IsFloatScalar();
}

bool Type::IsFloatScalarOrVector() const {
    return IsFloatScalar() || IsFloatVector();
}

bool Type::IsFloatScalarOrVectorOrMatrix() const {
    return IsFloatScalar() || IsFloatVector() || IsFloatMatrix();
}

// Leaves out AbstractInt, while the signed queries include it. For an abstract integer this is
// therefore false, yet IsSignedIntegerScalar and IsIntegerScalarOrVector are true.
bool Type::IsIntegerScalar() const {
    return IsAnyOf<I32, U32>();
}

bool Type::IsSignedIntegerScalar() const {
    return IsAnyOf<I32, AbstractInt>();
}

bool Type::IsUnsignedIntegerScalar() const {
    return Is<U32>();
}

bool Type::IsSignedIntegerVector() const {
    auto* element = VectorElement(this);
    return element && element->IsAnyOf<I32, AbstractInt>();
}

bool Type::IsUnsignedIntegerVector() const {
    auto* element = VectorElement(this);
    return element && element->Is<U32>();
}

bool Type::IsUnsignedIntegerScalarOrVector() const {
    return Is<U32>() || IsUnsignedIntegerVector();
}

bool Type::IsSignedIntegerScalarOrVector() const {
    return IsAnyOf<I32, AbstractInt>() || IsSignedIntegerVector();
}

bool Type::IsIntegerScalarOrVector() const {
    return IsUnsignedIntegerScalarOrVector() || IsSignedIntegerScalarOrVector();
}

bool Type::IsAbstractIntegerVector() const {
    auto* element = VectorElement(this);
    return element && element->Is<AbstractInt>();
}

bool Type::IsAbstractFloatVector() const {
    auto* element = VectorElement(this);
    return element && element->Is<AbstractFloat>();
}

bool Type::IsAbstractIntegerScalarOrVector() const {
    return Is<AbstractInt>() || IsAbstractIntegerVector();
}

bool Type::IsAbstractFloatScalarOrVector() const {
    return Is<AbstractFloat>() || IsAbstractFloatVector();
}

bool Type::IsBoolVector() const {
    auto* element = VectorElement(this);
    return element && element->Is<Bool>();
}

bool Type::IsBoolScalarOrVector() const {
    return Is<Bool>() || IsBoolVector();
}

bool Type::IsNumericVector() const {
    auto* element = VectorElement(this);
    return element && element->Is<NumericScalar>();
}

bool Type::IsScalarVector() const {
    auto* element = VectorElement(this);
    return element && element->Is<Scalar>();
}

bool Type::IsNumericScalarOrVector() const {
    return Is<NumericScalar>() || IsNumericVector();
}

bool Type::IsHandle() const {
    return IsAnyOf<Sampler, Texture>();
}

// Descends one element type at a time: an array of vec2 of abstract-int goes to the vector, then
// to the scalar, and gives true. A structure has several members to ask, so it ends the walk by
// handing over the question. A vector with a null element matches none of the branches and gives
// false.
bool Type::HoldsAbstract() const {
    const Type* type = this;
    while (type != nullptr) {
        if (type->Is<AbstractNumeric>()) {
            return true;
        }
        if (auto* element = VectorOrMatrixElement(type)) {
            type = element;
        } else if (auto* arr = type->As<Array>()) {
            type = arr->ElementType();
        } else if (auto* str = type->As<Struct>()) {
            return str->MemberHoldsAbstract();
        } else {
            return false;
        }
    }
    return false;
}

uint32_t Type::ConversionRank(const Type* from, const Type* to) {
    // Composites rank by their elements; the loop walks down matching shapes.
    for (;;) {
        if (auto* ref = kest::As<Reference>(from)) {
            // The store type has to be `to` itself; reading through a reference is not combined
            // with a further conversion.
            return ref->StoreType() == to ? 0 : kNoConversion;
        }
        if (from == to) {
            return 0;
        }
        // Two nulls were equal above, so this is a null `from` with some other target, stopped
        // before the member calls below.
        if (from == nullptr) {
            return kNoConversion;
        }
        if (from->Is<AbstractFloat>()) {
            if (kest::Is<F32>(to)) {
                return 1;
            }
            if (kest::Is<F16>(to)) {
                return 2;
            }
            return kNoConversion;
        }
        // The order of the ranks makes i32 the first choice and prefers integers to floats. There
        // is no way back from AbstractFloat to an integer.
        if (from->Is<AbstractInt>()) {
            if (kest::Is<I32>(to)) {
                return 3;
            }
            if (kest::Is<U32>(to)) {
                return 4;
            }
            if (kest::Is<AbstractFloat>(to)) {
                return 5;
            }
            if (kest::Is<F32>(to)) {
                return 6;
            }
            if (kest::Is<F16>(to)) {
                return 7;
            }
            return kNoConversion;
        }
        // Only the element may change, never the width. For vec3 of abstract-int to vec3 of f32,
        // the next round compares the scalars and returns 6.
        if (auto* from_vec = from->As<Vector>()) {
            auto* to_vec = kest::As<Vector>(to);
            if (!to_vec || to_vec->Width() != from_vec->Width()) {
                return kNoConversion;
            }
            from = from_vec->ElementType();
            to = to_vec->ElementType();
            continue;
        }
        if (auto* from_mat = from->As<Matrix>()) {
            auto* to_mat = kest::As<Matrix>(to);
            if (!to_mat || to_mat->Columns() != from_mat->Columns() ||
                to_mat->Rows() != from_mat->Rows()) {
                return kNoConversion;
            }
            from = from_mat->ElementType();
            to = to_mat->ElementType();
            continue;
        }
        // The counts must match before the elements are ranked, so an array of 3 does not convert
        // to an array of 4.
        if (auto* from_arr = from->As<Array>()) {
            auto* to_arr = kest::As<Array>(to);
            if (!to_arr || to_arr->Count() != from_arr->Count()) {
                return kNoConversion;
            }
            from = from_arr->ElementType();
            to = to_arr->ElementType();
            continue;
        }
        if (auto* from_str = from->As<Struct>()) {
            // A structure converts only to those set with SetConcreteTypes. The position plus one
            // is the rank, which keeps 0 for identity; an empty list means no conversion.
            auto concrete = from_str->ConcreteTypes();
            for (uint32_t i = 0; i < concrete.Length(); i++) {
                if (concrete[i] == to) {
                    return i + 1;
                }
            }
            return kNoConversion;
        }
        return kNoConversion;
    }
}

// Keeps a candidate that the types seen so far convert to, and replaces it when only the opposite
// direction works. For abstract-int, abstract-float, f32 the candidate moves along the list and
// ends as f32; i32 with f32 gives null. The result is one of the given types, so nothing outside
// the list is proposed.
const Type* Type::Common(VectorRef<const Type*> types) {
    if (types.IsEmpty()) {
        return nullptr;
    }
    const Type* common = types[0];
    for (uint32_t i = 1; i < types.Length(); i++) {
        const Type* type = types[i];
        if (type == common) {
            continue;
        }
        if (ConversionRank(type, common) != kNoConversion) {
            continue;
        }
        if (ConversionRank(common, type) != kNoConversion) {
            // Earlier types are not ranked against the new candidate. This relies on conversions
            // chaining: abstract-int reaches f32 directly as well as through abstract-float.
            common = type;
            continue;
        }
        return nullptr;
    }
    return common;
}

}  // namespace kest::core::type
