// The unary operators, the arithmetic binary operators and the products of linear algebra.

#include <cstdint>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

// ElementwiseUnary applies the lambda to the elements of args[0], so !vec(true, false) becomes
// vec(false, true). Each result scalar takes the type of its own element, because ty is the type
// of the whole result and may be a vector. The lambda reads a bool, so the operand must hold
// booleans.
Eval::Result Eval::Not(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    auto element = [&](const Value* e) -> Result {
        return MakeScalar(source, e->Type(), !Read<bool>(e));
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::Complement(const core::type::Type* ty,
                              VectorRef<const Value*> args,
                              const Source& source) {
    auto element = [&](const Value* e) -> Result {
        // Only the type of the tag matters: it selects the T with which the element is read and
        // rebuilt.
        return DispatchInteger(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // Inverting the stored bits cannot overflow, so nothing is checked here: ~5 is -6 for
            // a signed type, and ~0 is 4294967295 for u32.
            return MakeScalar(source, e->Type(), T(~Read<T>(e).value));
        });
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::UnaryMinus(const core::type::Type* ty,
                              VectorRef<const Value*> args,
                              const Source& source) {
    auto element = [&](const Value* e) -> Result {
        return DispatchNumeric(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T v = Read<T>(e);
            // DispatchNumeric also covers u32, which has no negation, so this branch yields
            // EmptyResult instead of a scalar.
            if constexpr (std::is_same_v<T, u32>) {
                return EmptyResult();
            } else if constexpr (std::is_same_v<T, AInt>) {
                // Two's-complement negation: the most negative value negates to itself.
                return MakeScalar(
                    source, e->Type(),
                    AInt(static_cast<int64_t>(0ull - static_cast<uint64_t>(v.value))));
            } else if constexpr (std::is_same_v<T, i32>) {
                // The subtraction runs on unsigned bits because negating the minimum as a signed
                // int is undefined in C++. For -2147483648 it computes 0 - 0x80000000 =
                // 0x80000000, which is the same value again.
                return MakeScalar(source, e->Type(), FromBits<i32>(0u - Bits(v)));
            } else {
                // Flips the sign bit, so +0 becomes -0; an f16 is quantized again.
                return MakeScalar(source, e->Type(), T(-v.value));
            }
        });
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::Plus(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        // The dispatch looks at the left operand alone and both sides are then read as that T, so
        // the two element types must agree.
        return DispatchNumeric(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T l = Read<T>(a);
            const T r = Read<T>(b);
            if constexpr (kIsWrapping<T>) {
                // Adding the bit patterns as unsigned words makes overflow wrap without a
                // diagnostic: 2147483647 + 1 gives -2147483648 for i32, and 4294967295 + 1 gives 0
                // for u32.
                return MakeScalar(source, a->Type(), FromBits<T>(Bits(l) + Bits(r)));
            } else {
                // The types that don't wrap go through AddChecked, which can fail. The outcome has
                // to be tested before Get, and a failure ends this element with Error.
                auto sum = AddChecked(source, l, r);
                if (sum != Success) {
                    return Error{};
                }
                return MakeScalar(source, a->Type(), sum.Get());
            }
        });
    };
    // The broadcasting variant lets one side be a scalar that is paired with each element of the
    // other, so vec(1, 2) + 10 is vec(11, 12).
    return ElementwiseBinaryBroadcast(constants, ty, element, args[0], args[1]);
}

Eval::Result Eval::Subtract(const core::type::Type* ty,
                            VectorRef<const Value*> args,
                            const Source& source) {
    // The work is done by Sub, which takes the two operands themselves instead of an argument
    // list.
    return Sub(source, ty, args[0], args[1]);
}

Eval::Result Eval::Times(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    // This is the element by element product, with a scalar on either side allowed, as in 2 * mat.
    // Products of linear algebra have their own methods further down.
    return Mul(source, ty, args[0], args[1]);
}

Eval::Result Eval::Divide(const core::type::Type* ty,
                          VectorRef<const Value*> args,
                          const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        return DispatchNumeric(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // Unlike Plus, division has no wrapping branch. Even i32 has quotients that don't
            // exist or don't fit, such as 7 / 0 and -2147483648 / -1, so every numeric type takes
            // the checked path.
            auto quotient = DivChecked(source, Read<T>(a), Read<T>(b));
            if (quotient != Success) {
                return Error{};
            }
            return MakeScalar(source, a->Type(), quotient.Get());
        });
    };
    return ElementwiseBinaryBroadcast(constants, ty, element, args[0], args[1]);
}

Eval::Result Eval::Modulo(const core::type::Type* ty,
                          VectorRef<const Value*> args,
                          const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        return DispatchNumeric(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // The remainder takes the sign of the dividend, so -7 % 2 is -1 and 7 % -2 is 1. A
            // zero divisor is a reported problem here, as it is in Divide.
            auto remainder = ModChecked(source, Read<T>(a), Read<T>(b));
            if (remainder != Success) {
                return Error{};
            }
            return MakeScalar(source, a->Type(), remainder.Get());
        });
    };
    return ElementwiseBinaryBroadcast(constants, ty, element, args[0], args[1]);
}

namespace {

// Up to four matrix elements and as many vector elements of one dot product.
using Terms = Vector<const Value*, 4>;

// The length of a picks the scalar dot product, and b is indexed by the same count, so both lists
// must be equally long. The callers push to them in pairs, which keeps this true. Lengths other
// than 2, 3 and 4 are an internal error.
Eval::Result Dot(Eval& eval,
                 const Source& source,
                 const core::type::Type* el_ty,
                 const Terms& a,
                 const Terms& b) {
    switch (a.Length()) {
        case 2:
            return eval.ScalarDot2(source, el_ty, a[0], a[1], b[0], b[1]);
        case 3:
            return eval.ScalarDot3(source, el_ty, a[0], a[1], a[2], b[0], b[1], b[2]);
        case 4:
            return eval.ScalarDot4(source, el_ty, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
        default:
            KEST_ICE << "Expected vector";
            return Eval::Error{};
    }
}

// Element r of column c of a matrix value.
const Value* At(const Value* m, uint32_t c, uint32_t r) {
    // A matrix value is indexed by column first and by row second. The null test keeps a column
    // that can't be found from being dereferenced.
    const Value* column = m->Index(c);
    return column ? column->Index(r) : nullptr;
}

// False, after an internal error, when a product's operands do not have the shapes it needs.
bool Shaped(const core::type::Matrix* m, const core::type::Type* other, uint32_t width) {
    // The order of the tests matters: both pointers are checked before other is asked for its
    // element count.
    if (m == nullptr || other == nullptr || other->Elements().count != width) {
        KEST_ICE << "mismatched operands of a matrix product";
        return false;
    }
    return true;
}

}  // namespace

Eval::Result Eval::MatrixTimesVector(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source& source) {
    const Value* m = args[0];
    const Value* v = args[1];
    auto* mat_ty = m->Type()->As<core::type::Matrix>();
    auto* vec_ty = v->Type()->As<core::type::Vector>();
    // The arguments are evaluated before Shaped can test mat_ty for null, hence the conditional
    // around Columns. The vector needs one element per matrix column.
    if (!Shaped(mat_ty, vec_ty, mat_ty ? mat_ty->Columns() : 0)) {
        return Error{};
    }
    const core::type::Type* el_ty = vec_ty->ElementType();
    Vector<const Value*, 4> elements;
    // Each result element is the dot product of a matrix row and the vector. With columns (1, 2)
    // and (3, 4) and the vector (5, 6), row 0 gives 1*5 + 3*6 = 23 and row 1 gives 2*5 + 4*6 = 34.
    for (uint32_t r = 0; r < mat_ty->Rows(); r++) {
        Terms a;
        Terms b;
        for (uint32_t c = 0; c < mat_ty->Columns(); c++) {
            a.Push(At(m, c, r));
            b.Push(v->Index(c));
        }
        Result element = Dot(*this, source, el_ty, a, b);
        if (element != Success) {
            // The first failing element ends the product, so later rows are neither evaluated nor
            // reported.
            return element;
        }
        elements.Push(element.Get());
    }
    return constants.Composite(ty, elements);
}

Eval::Result Eval::VectorTimesMatrix(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source& source) {
    const Value* v = args[0];
    const Value* m = args[1];
    auto* mat_ty = m->Type()->As<core::type::Matrix>();
    auto* vec_ty = v->Type()->As<core::type::Vector>();
    // With the vector on the left, its length must match the rows of the matrix, not the columns.
    if (!Shaped(mat_ty, vec_ty, mat_ty ? mat_ty->Rows() : 0)) {
        return Error{};
    }
    const core::type::Type* el_ty = vec_ty->ElementType();
    Vector<const Value*, 4> elements;
    // Here each result element comes from one column. For the vector (5, 6) and columns (1, 2) and
    // (3, 4), they are 5*1 + 6*2 = 17 and 5*3 + 6*4 = 39.
    for (uint32_t c = 0; c < mat_ty->Columns(); c++) {
        Terms a;
        Terms b;
        for (uint32_t r = 0; r < mat_ty->Rows(); r++) {
            // The matrix elements stay the first operand of Dot although the vector is written on
            // the left.
            a.Push(At(m, c, r));
            b.Push(v->Index(r));
        }
        Result element = Dot(*this, source, el_ty, a, b);
        if (element != Success) {
            return element;
        }
        elements.Push(element.Get());
    }
    return constants.Composite(ty, elements);
}

Eval::Result Eval::MatrixTimesMatrix(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source& source) {
    const Value* a = args[0];
    const Value* b = args[1];
    auto* a_ty = a->Type()->As<core::type::Matrix>();
    auto* b_ty = b->Type()->As<core::type::Matrix>();
    auto* result_ty = ty->As<core::type::Matrix>();
    // A column of b is the vector that a gets multiplied with, so its length must equal the column
    // count of a. When b isn't a matrix, a null type is passed and Shaped rejects it.
    if (!Shaped(a_ty, b_ty ? b_ty->ColumnType() : nullptr, a_ty ? a_ty->Columns() : 0) ||
        result_ty == nullptr) {
        return Error{};
    }
    const core::type::Type* el_ty = a_ty->ElementType();
    const uint32_t inner = a_ty->Columns();
    Vector<const Value*, 4> columns;
    // The result is built column by column: element r of column c is row r of a times column c of
    // b. It has as many columns as b and as many rows as a.
    for (uint32_t c = 0; c < b_ty->Columns(); c++) {
        Vector<const Value*, 4> column;
        for (uint32_t r = 0; r < a_ty->Rows(); r++) {
            Terms lhs;
            Terms rhs;
            for (uint32_t k = 0; k < inner; k++) {
                lhs.Push(At(a, k, r));
                rhs.Push(At(b, c, k));
            }
            Result element = Dot(*this, source, el_ty, lhs, rhs);
            if (element != Success) {
                return element;
            }
            column.Push(element.Get());
        }
        // The column type comes from the result type, since a column here has a's row count, which
        // may differ from that of b.
        columns.Push(constants.Composite(result_ty->ColumnType(), column));
    }
    return constants.Composite(ty, columns);
}

}  // namespace kest::core::constant
