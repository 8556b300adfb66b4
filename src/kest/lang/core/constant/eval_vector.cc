// The vector and matrix builtins.

#include <cstdint>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Element r of column c of a matrix value.
const Value* At(const Value* m, uint32_t c, uint32_t r) {
    // A matrix is indexed by column first and row second, so At(m, 1, 0) is the top element of the
    // second column. A null column gives null here rather than a dereference; determinant
    // dereferences the result, so it checks the matrix shape before calling.
    const Value* column = m->Index(c);
    return column ? column->Index(r) : nullptr;
}

}  // namespace

// Each component is a 2x2 determinant of the operands' elements. The work stops at the first
// component that fails, so one overflow gives one error. Unlike determinant or dot, a failure here
// adds no note about the builtin.
Eval::Result Eval::cross(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    const Value* a = args[0];
    const Value* b = args[1];
    auto* vec_ty = a->Type()->As<core::type::Vector>();
    // The null test must come first, because As gives null for a non-vector. Requiring one shared
    // type, not just equal widths, is what lets the lambda below read all four elements with the
    // number type of the first.
    if (vec_ty == nullptr || vec_ty->Width() != 3 || b->Type() != vec_ty) {
        KEST_ICE << "cross expects two three-element vectors";
        return Error{};
    }
    const core::type::Type* el_ty = vec_ty->ElementType();
    // x y - y x of four elements, read as the kind of the first.
    auto determinant2 = [&](const Value* p, const Value* q, const Value* r,
                            const Value* s) -> Result {
        // The element kind is known only from the value, so the generic lambda is run with a tag
        // of the matching number type and T follows from it. The checked arithmetic then applies
        // the limits of that kind, not those of a wider one.
        return DispatchFloat(p->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            auto d = Determinant2(source, Read<T>(p), Read<T>(q), Read<T>(r), Read<T>(s));
            if (d != Success) {
                return Error{};
            }
            return MakeScalar(source, el_ty, d.Get());
        });
    };
    const Value* a0 = a->Index(0);
    const Value* a1 = a->Index(1);
    const Value* a2 = a->Index(2);
    const Value* b0 = b->Index(0);
    const Value* b1 = b->Index(1);
    const Value* b2 = b->Index(2);
    Result x = determinant2(a1, a2, b1, b2);
    if (x != Success) {
        return x;
    }
    // Here b comes before a: b0 * a2 - b2 * a0 already has the sign that the middle component
    // needs, so no negation follows. For (1, 2, 3) and (4, 5, 6) this is 4 * 3 - 6 * 1 = 6.
    Result y = determinant2(b0, b2, a0, a2);
    if (y != Success) {
        return y;
    }
    Result z = determinant2(a0, a1, b0, b1);
    if (z != Success) {
        return z;
    }
    return constants.Composite(ty, Vector<const Value*, 3>{x.Get(), y.Get(), z.Get()});
}

// The work sits in a lambda so that every failing path, from a wrong argument to an overflow,
// leaves through one place where the note is added.
Eval::Result Eval::determinant(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    const Value* m = args[0];
    auto* mat_ty = m->Type()->As<core::type::Matrix>();
    auto compute = [&]() -> Result {
        if (mat_ty == nullptr) {
            KEST_ICE << "determinant expects a matrix";
            return Error{};
        }
        const uint32_t rows = mat_ty->Rows();
        // This check protects what follows: the matrix is square with 2 to 4 rows, so element (0,
        // 0) can be read for its type and the default case of the switch can only mean 4.
        if (rows < 2 || rows > 4 || mat_ty->Columns() != rows) {
            KEST_ICE << "Unexpected number of matrix rows";
            return Error{};
        }
        return DispatchFloat(At(m, 0, 0)->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            auto e = [&](uint32_t c, uint32_t r) { return Read<T>(At(m, c, r)); };
            NumberResult<T> d;
            switch (rows) {
                case 2:
                    // Elements are passed column after column. Columns (1, 2) and (3, 4) give 1 *
                    // 4 - 2 * 3 = -2. Passing them row by row would give the same value, since a
                    // matrix and its transpose share a determinant, but could change which product
                    // overflows first and so the error text.
                    d = Determinant2(source, e(0, 0), e(0, 1), e(1, 0), e(1, 1));
                    break;
                case 3:
                    d = Determinant3(source, e(0, 0), e(0, 1), e(0, 2), e(1, 0), e(1, 1), e(1, 2),
                                     e(2, 0), e(2, 1), e(2, 2));
                    break;
                default:
                    d = Determinant4(source, e(0, 0), e(0, 1), e(0, 2), e(0, 3), e(1, 0), e(1, 1),
                                     e(1, 2), e(1, 3), e(2, 0), e(2, 1), e(2, 2), e(2, 3), e(3, 0),
                                     e(3, 1), e(3, 2), e(3, 3));
                    break;
            }
            if (d != Success) {
                return Error{};
            }
            return MakeScalar(source, ty, d.Get());
        });
    };
    Result r = compute();
    if (r != Success) {
        AddNote("determinant", source);
    }
    return r;
}

Eval::Result Eval::distance(const core::type::Type* ty,
                            VectorRef<const Value*> args,
                            const Source& source) {
    // The difference takes the type of the operands, because ty is the scalar type of the final
    // length. For (0, 0) and (3, 4) it is (-3, -4), whose length is 5.
    Result diff = Subtract(args[0]->Type(), args, source);
    if (diff != Success) {
        AddNote("distance", source);
        return diff;
    }
    Result l = LengthOf(source, ty, diff.Get());
    if (l != Success) {
        AddNote("distance", source);
    }
    return l;
}

// The result type goes unused, since VectorDot works from the two operands alone. Integer vectors
// are accepted as well as float ones.
Eval::Result Eval::dot(const core::type::Type*,
                       VectorRef<const Value*> args,
                       const Source& source) {
    Result r = VectorDot(source, args[0], args[1]);
    if (r != Success) {
        AddNote("dot", source);
    }
    return r;
}

// The argument may also be a scalar, whose length is its absolute value: -3 gives 3.
Eval::Result Eval::length(const core::type::Type* ty,
                          VectorRef<const Value*> args,
                          const Source& source) {
    Result r = LengthOf(source, ty, args[0]);
    if (r != Success) {
        AddNote("length", source);
    }
    return r;
}

Eval::Result Eval::normalize(const core::type::Type* ty,
                             VectorRef<const Value*> args,
                             const Source& source) {
    const Value* e = args[0];
    // The length is a scalar while ty is the type of the whole result, so the element type is
    // passed instead of ty.
    Result l = LengthOf(source, ty->DeepestElement(), e);
    if (l != Success) {
        AddNote("normalize", source);
        return l;
    }
    // This must be tested before the division, which would otherwise divide by zero. Under runtime
    // semantics the report is only a warning and evaluation goes on with the zero value; otherwise
    // it fails, without a normalize note.
    if (l.Get()->AllZero()) {
        ReportError("zero length vector can not be normalized", source);
        if (runtime_semantics) {
            return constants.Zero(ty);
        }
        return Error{};
    }
    return Divide(ty, Vector<const Value*, 2>{e, l.Get()}, source);
}

// Gives args[0] unchanged when the dot product of args[1] and args[2] is below zero, and its
// negation otherwise. A dot product of exactly zero therefore negates: (1, 2) becomes (-1, -2).
Eval::Result Eval::faceForward(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    Result d = VectorDot(source, args[1], args[2]);
    if (d != Success) {
        AddNote("faceForward", source);
        return d;
    }
    const Value* dot_value = d.Get();
    bool negative = false;
    // The comparison is made on the stored number of the dot product's own kind. A kind not listed
    // leaves negative false and so leads to the negation below.
    switch (KindOf(dot_value->Type())) {
        case NumberKind::kAFloat:
            negative = Read<AFloat>(dot_value).value < 0;
            break;
        case NumberKind::kF32:
            negative = Read<f32>(dot_value).value < 0;
            break;
        case NumberKind::kF16:
            negative = Read<f16>(dot_value).value < 0;
            break;
        default:
            break;
    }
    if (negative) {
        return args[0];
    }
    return UnaryMinus(ty, Vector<const Value*, 1>{args[0]}, source);
}

// Computes e1 - 2 * dot(e2, e1) * e2. With e1 = (1, -1) and e2 = (0, 1) the dot product is -1, the
// scale -2 and the scaled vector (0, -2), which leaves (1, 1).
Eval::Result Eval::reflect(const core::type::Type* ty,
                           VectorRef<const Value*> args,
                           const Source& source) {
    const Value* e1 = args[0];
    const Value* e2 = args[1];
    const core::type::Type* el_ty = ty->Elements(ty).type;
    auto compute = [&]() -> Result {
        Result d = VectorDot(source, e2, e1);
        if (d != Success) {
            return d;
        }
        // 2 * dot(e2, e1), unchecked: MakeScalar refuses it when it is not finite.
        Result s = DispatchFloat(d.Get()->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T dot_value = Read<T>(d.Get());
            if constexpr (std::is_same_v<T, f16>) {
                return MakeScalar(source, el_ty, T(T(2.0f).value * dot_value.value));
            } else {
                // Adding the value to itself is an exact doubling unless it overflows. A dot
                // product of 3e38 as f32 becomes infinity here, and MakeScalar then reports the
                // error.
                return MakeScalar(source, el_ty, T(dot_value.value + dot_value.value));
            }
        });
        if (s != Success) {
            return s;
        }
        Result p = Mul(source, ty, s.Get(), e2);
        if (p != Success) {
            return p;
        }
        return Sub(source, ty, e1, p.Get());
    };
    Result r = compute();
    if (r != Success) {
        AddNote("reflect", source);
    }
    return r;
}

// Computes e3 * e1 - (e3 * dot(e2, e1) + sqrt(k)) * e2, or the zero value when k is negative. With
// e1 = (0, -1), e2 = (0, 1) and e3 = 0.5, the dot product is -1 and k is 1, so the factor of e2 is
// -0.5 + 1 = 0.5 and the result is (0, -0.5) - (0, 0.5) = (0, -1).
Eval::Result Eval::refract(const core::type::Type* ty,
                           VectorRef<const Value*> args,
                           const Source& source) {
    const Value* e1 = args[0];
    const Value* e2 = args[1];
    const Value* e3 = args[2];
    const core::type::Type* el_ty = ty->Elements(ty).type;
    auto compute = [&]() -> Result {
        Result d = VectorDot(source, e2, e1);
        if (d != Success) {
            return d;
        }
        // k = 1 - e3^2 * (1 - dot^2)
        Result k = DispatchFloat(e3->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T eta = Read<T>(e3);
            const T dot_value = Read<T>(d.Get());
            // Each step is checked separately, so an overflow is reported with the operands of the
            // step that caused it, and the later steps are skipped.
            auto q1 = MulChecked(source, eta, eta);
            if (q1 != Success) {
                return Error{};
            }
            auto q2 = MulChecked(source, dot_value, dot_value);
            if (q2 != Success) {
                return Error{};
            }
            auto q3 = SubChecked(source, T(1), q2.Get());
            if (q3 != Success) {
                return Error{};
            }
            auto q4 = MulChecked(source, q1.Get(), q3.Get());
            if (q4 != Success) {
                return Error{};
            }
            auto k_value = SubChecked(source, T(1), q4.Get());
            if (k_value != Success) {
                return Error{};
            }
            return MakeScalar(source, el_ty, k_value.Get());
        });
        if (k != Success) {
            return k;
        }
        // Total internal reflection.
        if (k.Get()->ValueAs<AFloat>().value < 0) {
            // This is a successful result, so neither an error nor a note follows. Returning here
            // also keeps a negative k away from the square root below; a k of exactly zero goes
            // on.
            return constants.Zero(ty);
        }
        Result t = Mul(source, ty, e3, e1);
        if (t != Success) {
            return t;
        }
        // Computes the factor of e2. It reads k and the dot product with the number type of e3, so
        // all three must be of one kind.
        Result a = DispatchFloat(e3->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T eta = Read<T>(e3);
            auto r = SqrtChecked(source, Read<T>(k.Get()));
            if (r != Success) {
                return Error{};
            }
            auto p = MulChecked(source, eta, Read<T>(d.Get()));
            if (p != Success) {
                return Error{};
            }
            auto sum = AddChecked(source, p.Get(), r.Get());
            if (sum != Success) {
                return Error{};
            }
            return MakeScalar(source, el_ty, sum.Get());
        });
        if (a != Success) {
            return a;
        }
        Result u = Mul(source, ty, a.Get(), e2);
        if (u != Success) {
            return u;
        }
        return Sub(source, ty, t.Get(), u.Get());
    };
    Result r = compute();
    if (r != Success) {
        AddNote("refract", source);
    }
    return r;
}

Eval::Result Eval::transpose(const core::type::Type* ty,
                             VectorRef<const Value*> args,
                             const Source&) {
    const Value* m = args[0];
    auto* in_ty = m->Type()->As<core::type::Matrix>();
    auto* out_ty = ty->As<core::type::Matrix>();
    // The null tests come first, since the size comparisons use both pointers. A 2-column, 3-row
    // input needs an output type of 3 columns and 2 rows.
    if (in_ty == nullptr || out_ty == nullptr || out_ty->Columns() != in_ty->Rows() ||
        out_ty->Rows() != in_ty->Columns()) {
        KEST_ICE << "transpose expects a matrix and its transposed type";
        return Error{};
    }
    Vector<const Value*, 4> columns;
    // Row r of the input becomes column r of the output, so the outer loop runs over input rows.
    // Columns (1, 2, 3) and (4, 5, 6) become (1, 4), (2, 5) and (3, 6).
    for (uint32_t r = 0; r < in_ty->Rows(); r++) {
        Vector<const Value*, 4> column;
        for (uint32_t c = 0; c < in_ty->Columns(); c++) {
            column.Push(At(m, c, r));
        }
        // Composite may return a splat when the elements of the new column are all one object, as
        // in a column of zeros.
        columns.Push(constants.Composite(out_ty->ColumnType(), column));
    }
    return constants.Composite(ty, columns);
}

}  // namespace kest::core::constant
