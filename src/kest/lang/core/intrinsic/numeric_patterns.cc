// The template patterns and the scalar, vector and matrix patterns.

#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/intrinsic/patterns.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core::intrinsic {

// Template patterns.

template <size_t I>
const type::Type* MatchTemplateType(MatchState& state, const type::Type* type) {
    // Any only reads the binding. It must not reach BindType, which would store this short-lived
    // object as the template's type. The vector grows only when a template is bound, so an index
    // past its end means unbound and gives null, as an empty slot does.
    if (type->Is<Any>()) {
        const auto& bound = state.bindings.bound_types;
        return I < bound.Length() ? bound[I] : nullptr;
    }
    // The answer can differ from the argument. With the template bound to f32, an abstract-int
    // argument is answered with f32; bound to abstract-int, an f32 argument moves the binding to
    // f32. Answers already given for earlier arguments do not change with it.
    return state.bindings.BindType(I, type);
}

template <size_t I>
std::string DescribeTemplateType(MatchState& state) {
    // Takes the name from the overload's record and reads no binding, so the text is the same
    // before and after matching.
    return state.TypeTemplateName(I);
}

template <size_t I>
PatternNumber MatchTemplateNumber(MatchState& state, PatternNumber number) {
    // BindNumber looks only at the value, so a wildcard that got past this test would be bound as
    // if its 0 were a real number.
    if (number.state == PatternNumber::kWildcard) {
        const auto& bound = state.bindings.bound_numbers;
        return I < bound.Length() ? bound[I] : PatternNumber::Empty();
    }
    // Numbers have no conversions as types do: once a vec3 has bound the template to 3, a vec4 is
    // refused here.
    return state.bindings.BindNumber(I, number) ? number : PatternNumber::Empty();
}

template <size_t I>
std::string DescribeTemplateNumber(MatchState& state) {
    return state.NumberTemplateName(I);
}

// The template bodies are visible only in this source file, so an index used elsewhere must be
// instantiated here. A fifth type template, index 4, would need its own pair of lines or fail to
// link.
template const type::Type* MatchTemplateType<0>(MatchState&, const type::Type*);
template const type::Type* MatchTemplateType<1>(MatchState&, const type::Type*);
template const type::Type* MatchTemplateType<2>(MatchState&, const type::Type*);
template const type::Type* MatchTemplateType<3>(MatchState&, const type::Type*);
template std::string DescribeTemplateType<0>(MatchState&);
template std::string DescribeTemplateType<1>(MatchState&);
template std::string DescribeTemplateType<2>(MatchState&);
template std::string DescribeTemplateType<3>(MatchState&);
// Number templates end at index 2, in step with the three slots that TemplateBindings holds
// without the heap.
template PatternNumber MatchTemplateNumber<0>(MatchState&, PatternNumber);
template PatternNumber MatchTemplateNumber<1>(MatchState&, PatternNumber);
template PatternNumber MatchTemplateNumber<2>(MatchState&, PatternNumber);
template std::string DescribeTemplateNumber<0>(MatchState&);
template std::string DescribeTemplateNumber<1>(MatchState&);
template std::string DescribeTemplateNumber<2>(MatchState&);

// Scalar patterns. Whatever they accept, they answer their own scalar type. An argument of that
// very class is the manager's unique instance already and is answered as it is, which spares a
// lookup in the manager on the common path.

const type::Type* MatchBool(MatchState& state, const type::Type* type) {
    if (type->Is<type::Bool>()) {
        return type;
    }
    // No numeric type converts to bool, so Any is the only other type accepted.
    return type->Is<Any>() ? state.type_manager.GetBool() : nullptr;
}

std::string DescribeBool(MatchState&) {
    return "bool";
}

const type::Type* MatchAbstractInt(MatchState& state, const type::Type* type) {
    // The stage is tested before the type, so past the constant stage even Any gets null and no
    // abstract type can be built.
    if (!state.AllowsAbstract()) {
        return nullptr;
    }
    if (type->Is<type::AbstractInt>()) {
        return type;
    }
    // Nothing converts to abstract-int: i32 and abstract-float both give null.
    return type->Is<Any>() ? state.type_manager.GetAInt() : nullptr;
}

std::string DescribeAbstractInt(MatchState&) {
    return "abstract-int";
}

const type::Type* MatchAbstractFloat(MatchState& state, const type::Type* type) {
    if (!state.AllowsAbstract()) {
        return nullptr;
    }
    if (type->Is<type::AbstractFloat>()) {
        return type;
    }
    // An abstract-int widens to abstract-float. The answer then differs from the argument, which
    // makes an enclosing vector or matrix pattern build a new type.
    return type->IsAnyOf<Any, type::AbstractInt>() ? state.type_manager.GetAFloat() : nullptr;
}

std::string DescribeAbstractFloat(MatchState&) {
    return "abstract-float";
}

const type::Type* MatchI32(MatchState& state, const type::Type* type) {
    if (type->Is<type::I32>()) {
        return type;
    }
    // Abstract-float is left out because WGSL does not convert it to an integer implicitly, so 1.0
    // is rejected where 1 is accepted. The stage does not matter, since the answer is concrete.
    return type->IsAnyOf<Any, type::AbstractInt>() ? state.type_manager.GetI32() : nullptr;
}

std::string DescribeI32(MatchState&) {
    return "i32";
}

const type::Type* MatchU32(MatchState& state, const type::Type* type) {
    if (type->Is<type::U32>()) {
        return type;
    }
    // An i32 argument is rejected, as concrete types do not convert to each other.
    return type->IsAnyOf<Any, type::AbstractInt>() ? state.type_manager.GetU32() : nullptr;
}

std::string DescribeU32(MatchState&) {
    return "u32";
}

const type::Type* MatchF32(MatchState& state, const type::Type* type) {
    if (type->Is<type::F32>()) {
        return type;
    }
    // AbstractNumeric covers abstract-int and abstract-float, so both 1 and 1.0 are accepted,
    // while i32, u32 and f16 give null.
    return type->IsAnyOf<Any, type::AbstractNumeric>() ? state.type_manager.GetF32() : nullptr;
}

std::string DescribeF32(MatchState&) {
    return "f32";
}

const type::Type* MatchF16(MatchState& state, const type::Type* type) {
    if (type->Is<type::F16>()) {
        return type;
    }
    // An abstract argument fits both this pattern and the f32 one, but a concrete f32 is rejected
    // here.
    return type->IsAnyOf<Any, type::AbstractNumeric>() ? state.type_manager.GetF16() : nullptr;
}

std::string DescribeF16(MatchState&) {
    return "f16";
}

// Vector and matrix patterns. A vector or matrix argument whose matched element is its own is
// answered as it is (an unpacked vector is the manager's unique one); anything else is built.

namespace {

// Unwraps the vector, matches its element and wraps the answer again. The width belongs to the
// pattern itself, so it is checked before anything is read and takes nothing from the number
// stream, unlike in MatchVecN.
template <uint32_t W>
const type::Type* MatchVec(MatchState& state, const type::Type* type) {
    const type::Type* element = nullptr;
    const type::Vector* vector = nullptr;
    if (type->Is<Any>()) {
        element = type;
    } else if ((vector = type->As<type::Vector>()) != nullptr && vector->Width() == W) {
        element = vector->ElementType();
    } else {
        return nullptr;
    }
    const type::Type* matched = state.Match(element);
    if (matched == nullptr) {
        return nullptr;
    }
    // With an f32 element pattern, vec3<f32> comes back as the same object, while
    // vec3<abstract-int> is rebuilt as vec3<f32>. A packed vector is rebuilt as well, so the
    // answer is always unpacked.
    if (vector && matched == element && !vector->Packed()) {
        return vector;
    }
    return state.type_manager.GetVec(matched, W);
}

template <uint32_t W>
std::string DescribeVec(MatchState& state) {
    return "vec" + std::to_string(W) + "<" + state.DescribeType() + ">";
}

// C counts columns and R rows, as in WGSL: mat2x3 has two columns of three components.
template <uint32_t C, uint32_t R>
const type::Type* MatchMat(MatchState& state, const type::Type* type) {
    const type::Type* element = nullptr;
    const type::Matrix* matrix = nullptr;
    if (type->Is<Any>()) {
        element = type;
    } else if ((matrix = type->As<type::Matrix>()) != nullptr && matrix->Columns() == C &&
               matrix->Rows() == R) {
        element = matrix->ElementType();
    } else {
        return nullptr;
    }
    const type::Type* matched = state.Match(element);
    if (matched == nullptr) {
        return nullptr;
    }
    // Packing is a property of the column type, so it is tested there.
    if (matrix && matched == element && !matrix->ColumnType()->Packed()) {
        return matrix;
    }
    // GetMat takes the column vector and then the number of columns. For mat2x3<f32> that is
    // vec3<f32> and 2; exchanging R and C would build mat3x2<f32>.
    return state.type_manager.GetMat(state.type_manager.GetVec(matched, R), C);
}

template <uint32_t C, uint32_t R>
std::string DescribeMat(MatchState& state) {
    return "mat" + std::to_string(C) + "x" + std::to_string(R) + "<" + state.DescribeType() + ">";
}

}  // namespace

// The templates above are local to this source file, so these wrappers give each size a function
// that other sources can link to.
#define KEST_VECTOR_PATTERN(W)                                                 \
    const type::Type* MatchVec##W(MatchState& state, const type::Type* type) { \
        return MatchVec<W>(state, type);                                       \
    }                                                                          \
    std::string DescribeVec##W(MatchState& state) {                            \
        return DescribeVec<W>(state);                                          \
    }
KEST_VECTOR_PATTERN(2)
KEST_VECTOR_PATTERN(3)
KEST_VECTOR_PATTERN(4)
#undef KEST_VECTOR_PATTERN

#define KEST_MATRIX_PATTERN(C, R)                                                    \
    const type::Type* MatchMat##C##x##R(MatchState& state, const type::Type* type) { \
        return MatchMat<C, R>(state, type);                                          \
    }                                                                                \
    std::string DescribeMat##C##x##R(MatchState& state) {                            \
        return DescribeMat<C, R>(state);                                             \
    }
KEST_MATRIX_PATTERN(2, 2)
KEST_MATRIX_PATTERN(2, 3)
KEST_MATRIX_PATTERN(2, 4)
KEST_MATRIX_PATTERN(3, 2)
KEST_MATRIX_PATTERN(3, 3)
KEST_MATRIX_PATTERN(3, 4)
KEST_MATRIX_PATTERN(4, 2)
KEST_MATRIX_PATTERN(4, 3)
KEST_MATRIX_PATTERN(4, 4)
#undef KEST_MATRIX_PATTERN

const type::Type* MatchVecN(MatchState& state, const type::Type* type) {
    PatternNumber width;
    const type::Type* element = nullptr;
    const type::Vector* vector = nullptr;
    if (type->Is<Any>()) {
        width = PatternNumber::Wildcard();
        element = type;
    } else if ((vector = type->As<type::Vector>()) != nullptr) {
        width = PatternNumber::Known(vector->Width());
        element = vector->ElementType();
    } else {
        return nullptr;
    }
    // With the width settled first, a vector of the wrong width is rejected before its element can
    // change a type binding.
    const PatternNumber matched_width = state.MatchNumber(width);
    // An unbound template answers a wildcard with the empty number; stopping here keeps that from
    // reaching GetVec as a width.
    if (!matched_width.IsKnown()) {
        return nullptr;
    }
    const type::Type* matched = state.Match(element);
    if (matched == nullptr) {
        return nullptr;
    }
    if (vector && matched == element && matched_width.value == vector->Width() &&
        !vector->Packed()) {
        return vector;
    }
    return state.type_manager.GetVec(matched, matched_width.value);
}

std::string DescribeVecN(MatchState& state) {
    // The local keeps the width ahead of any number that the element's pattern might read.
    std::string width = state.DescribeNumber();
    return "vec" + width + "<" + state.DescribeType() + ">";
}

const type::Type* MatchMatCxR(MatchState& state, const type::Type* type) {
    PatternNumber columns;
    PatternNumber rows;
    const type::Type* element = nullptr;
    const type::Matrix* matrix = nullptr;
    if (type->Is<Any>()) {
        columns = PatternNumber::Wildcard();
        rows = PatternNumber::Wildcard();
        element = type;
    } else if ((matrix = type->As<type::Matrix>()) != nullptr) {
        columns = PatternNumber::Known(matrix->Columns());
        // The column's width is the number of rows, so mat2x3 asks for columns 2 and rows 3.
        rows = PatternNumber::Known(matrix->ColumnType()->Width());
        element = matrix->ElementType();
    } else {
        return nullptr;
    }
    const PatternNumber matched_columns = state.MatchNumber(columns);
    if (!matched_columns.IsKnown()) {
        return nullptr;
    }
    // Columns and rows come from the same stream, so their order must agree with the table.
    // Reading rows first would bind the two templates crosswise, and mat2x3 would bind 3 as its
    // columns.
    const PatternNumber matched_rows = state.MatchNumber(rows);
    if (!matched_rows.IsKnown()) {
        return nullptr;
    }
    const type::Type* matched = state.Match(element);
    if (matched == nullptr) {
        return nullptr;
    }
    if (matrix && matched == element && matched_columns.value == matrix->Columns() &&
        matched_rows.value == matrix->Rows() && !matrix->ColumnType()->Packed()) {
        return matrix;
    }
    // When built from Any, the numbers are those the arguments bound. If a parameter binds C to 2
    // and R to 3 and the result lists R before C, the columns are 3 and the rows 2, which gives
    // mat3x2.
    return state.type_manager.GetMat(state.type_manager.GetVec(matched, matched_rows.value),
                                     matched_columns.value);
}

std::string DescribeMatCxR(MatchState& state) {
    // Separate statements fix the order of the two reads; inside one + expression either could run
    // first and the names could change places.
    std::string columns = state.DescribeNumber();
    std::string rows = state.DescribeNumber();
    return "mat" + columns + "x" + rows + "<" + state.DescribeType() + ">";
}

}  // namespace kest::core::intrinsic
