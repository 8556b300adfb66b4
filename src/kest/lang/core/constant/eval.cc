// Eval: the slot table of evaluation functions and the checked scalar arithmetic they share.

#include "kest/lang/core/constant/eval.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// The slot list must stay dense and in order: the overload tables index it by slot number.
#define KEST_CONSTANT_EVAL_SLOT(slot, name) slot,
// Computes constant results and reports those that do not fit their type. The members that take
// values pick a C++ number type from the element type, read the operands, compute, and hand the
// number to MakeScalar, which gets a value from the constants manager. Dot products and
// determinants are chains of small checked steps that stop at the first Error. The shared switch
// is runtime_semantics: when set, a failure is a warning and evaluation goes on with a substitute;
// otherwise it is an error and the result is Error. The slot array serves compile-time checks
// alone.
constexpr size_t kSlots[] = {KEST_CONSTANT_EVAL_FUNCTIONS(KEST_CONSTANT_EVAL_SLOT)};
#undef KEST_CONSTANT_EVAL_SLOT

// Entry i must hold the value i, so a slot that is moved, skipped or repeated breaks the build.
// Slots 0, 2, 1 fail at i = 1.
constexpr bool SlotsAreDense() {
    for (size_t i = 0; i < std::size(kSlots); i++) {
        if (kSlots[i] != i) {
            return false;
        }
    }
    return true;
}
// Density alone would accept a list cut short at its end, since 0, 1, 2 is dense even when four
// functions are expected. The count closes that gap.
static_assert(std::size(kSlots) == kNumEvalFunctions);
static_assert(SlotsAreDense());

// Shared body of the MakeScalar overloads. Infinity and NaN are caught here even when the number
// did not come from a helper that tests for them, as with the root from SqrtChecked. Under runtime
// semantics such a number becomes the zero of `t`.
template <typename T>
Eval::Result MakeScalarOf(Eval& eval, const Source& source, const core::type::Type* t, T v) {
    KEST_ASSERT(t->Is<core::type::Scalar>());
    // This has to be `if constexpr`: T may be plain bool, which has no `value` member, and the
    // discarded branch is not instantiated.
    if constexpr (kIsFloat<T>) {
        if (!std::isfinite(v.value)) {
            eval.ReportError(RepresentMessage(v, t->FriendlyName()), source);
            if (eval.runtime_semantics) {
                return eval.constants.Zero(t);
            }
            return Eval::Error{};
        }
    }
    return eval.constants.Get<Scalar<T>>(t, v);
}

// Reports the overflow of `a op b`; under runtime semantics the operation goes on with
// `fallback`.
template <typename T>
Eval::NumberResult<T> Overflow(Eval& eval,
                               const Source& source,
                               T a,
                               const char* op,
                               T b,
                               T fallback) {
    eval.ReportError(OverflowMessage(a, op, b), source);
    // The fallback is returned as a success, so callers carry on as usual and only the diagnostic
    // tells that the operation overflowed.
    if (eval.runtime_semantics) {
        return fallback;
    }
    return Eval::Error{};
}

}  // namespace

namespace eval_detail {

// A held null pointer would still count as a value. Assigning monostate afterwards leaves the
// result holding nothing at all.
Eval::Result EmptyResult() {
    Eval::Result empty{static_cast<const Value*>(nullptr)};
    empty.value = std::monostate{};
    return empty;
}

// Compares the address of the class record, so only the exact class matches, not one derived from
// it. Null and non-scalar types such as vectors give kOther, so pass the element type to get a
// number kind.
NumberKind KindOf(const core::type::Type* type) {
    if (type == nullptr) {
        return NumberKind::kOther;
    }
    const ClassInfo* record = &type->ClassRecord();
    if (record == &ClassInfo::Of<core::type::F32>()) {
        return NumberKind::kF32;
    }
    if (record == &ClassInfo::Of<core::type::AbstractFloat>()) {
        return NumberKind::kAFloat;
    }
    if (record == &ClassInfo::Of<core::type::I32>()) {
        return NumberKind::kI32;
    }
    if (record == &ClassInfo::Of<core::type::U32>()) {
        return NumberKind::kU32;
    }
    if (record == &ClassInfo::Of<core::type::AbstractInt>()) {
        return NumberKind::kAInt;
    }
    if (record == &ClassInfo::Of<core::type::F16>()) {
        return NumberKind::kF16;
    }
    if (record == &ClassInfo::Of<core::type::Bool>()) {
        return NumberKind::kBool;
    }
    return NumberKind::kOther;
}

}  // namespace eval_detail

Eval::Eval(Manager& constants_in, diag::List& diagnostics_in, bool runtime_semantics_in)
    : constants(constants_in),
      diagnostics(diagnostics_in),
      runtime_semantics(runtime_semantics_in) {}

// Chooses the severity only. It does not stop the evaluation, so the caller must still return
// Error or a fallback after it.
void Eval::ReportError(const std::string& message, const Source& source) {
    if (runtime_semantics) {
        diagnostics.AddWarning(diag::System::Constant, message, source);
    } else {
        diagnostics.AddError(diag::System::Constant, message, source);
    }
}

// The severity is the same in both modes, unlike ReportError. The text names the builtin, as in
// "when calculating length".
void Eval::AddNote(const std::string& builtin, const Source& source) {
    diagnostics.AddNote(diag::System::Constant, "when calculating " + builtin, source);
}

Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, bool v) {
    return MakeScalarOf(*this, source, t, v);
}
Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, u32 v) {
    return MakeScalarOf(*this, source, t, v);
}
Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, i32 v) {
    return MakeScalarOf(*this, source, t, v);
}
Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, AInt v) {
    return MakeScalarOf(*this, source, t, v);
}
Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, f32 v) {
    return MakeScalarOf(*this, source, t, v);
}
Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, f16 v) {
    return MakeScalarOf(*this, source, t, v);
}
Eval::Result Eval::MakeScalar(const Source& source, const core::type::Type* t, AFloat v) {
    return MakeScalarOf(*this, source, t, v);
}

// AInt fails when the exact sum leaves 64 bits: 9223372036854775807 + 1 is reported, and gives 0
// under runtime semantics. Floats are computed first and then tested for infinity and NaN.
template <typename T>
Eval::NumberResult<T> Eval::AddChecked(const Source& source, T a, T b) {
    if constexpr (std::is_same_v<T, AInt>) {
        int64_t r = 0;
        // Plain signed addition would be undefined on overflow. The builtin is defined for all
        // inputs and returns true when `r` cannot hold the exact sum.
        if (!__builtin_add_overflow(a.value, b.value, &r)) {
            return AInt(r);
        }
    } else {
        static_assert(kIsFloat<T>);
        // The sum goes into T before the test, so what is tested is the number as T holds it.
        const T r(a.value + b.value);
        if (std::isfinite(r.value)) {
            return r;
        }
    }
    return Overflow(*this, source, a, "+", b, T(0));
}

// Works as AddChecked does. For AInt, 0 minus the lowest value overflows too, because its negation
// is one above the highest value.
template <typename T>
Eval::NumberResult<T> Eval::SubChecked(const Source& source, T a, T b) {
    if constexpr (std::is_same_v<T, AInt>) {
        int64_t r = 0;
        if (!__builtin_sub_overflow(a.value, b.value, &r)) {
            return AInt(r);
        }
    } else {
        static_assert(kIsFloat<T>);
        const T r(a.value - b.value);
        if (std::isfinite(r.value)) {
            return r;
        }
    }
    return Overflow(*this, source, a, "-", b, T(0));
}

// For AInt, 4294967296 * 2147483648 is 2^63, one more than the highest value, and is reported. A
// float product too small to represent rounds to zero or a subnormal and passes, as only infinity
// and NaN fail.
template <typename T>
Eval::NumberResult<T> Eval::MulChecked(const Source& source, T a, T b) {
    if constexpr (std::is_same_v<T, AInt>) {
        int64_t r = 0;
        if (!__builtin_mul_overflow(a.value, b.value, &r)) {
            return AInt(r);
        }
    } else {
        static_assert(kIsFloat<T>);
        const T r(a.value * b.value);
        if (std::isfinite(r.value)) {
            return r;
        }
    }
    return Overflow(*this, source, a, "*", b, T(0));
}

// The fallback is the dividend, not 0 as in the other operations: under runtime semantics 7 / 0
// gives 7, and the lowest i32 divided by -1 gives itself. Integer quotients round toward zero, so
// -7 / 2 is -3.
template <typename T>
Eval::NumberResult<T> Eval::DivChecked(const Source& source, T a, T b) {
    using Raw = typename T::type;
    if constexpr (std::is_integral_v<Raw>) {
        // The signedness test matters for u32, where Raw(-1) is 4294967295 and the lowest value is
        // 0. Without it, 0 / 4294967295 would be reported as an overflow.
        const bool min_by_minus_one = std::is_signed_v<Raw> && b.value == Raw(-1) &&
                                      a.value == std::numeric_limits<Raw>::lowest();
        if (!min_by_minus_one && b.value != 0) {
            return T(a.value / b.value);
        }
    } else {
        // A NaN divisor is not zero; both zeros are.
        if (b.value != 0) {
            const T q(a.value / b.value);
            // A divisor near zero can push the quotient to infinity, which is reported in the same
            // way as division by zero.
            if (std::isfinite(q.value)) {
                return q;
            }
        }
    }
    return Overflow(*this, source, a, "/", b, a);
}

// The result takes the sign of the dividend: -7 % 3 is -1. A zero divisor is reported, with 0 as
// the fallback.
template <typename T>
Eval::NumberResult<T> Eval::ModChecked(const Source& source, T a, T b) {
    using Raw = typename T::type;
    if constexpr (std::is_integral_v<Raw>) {
        // The remainder of the lowest value by -1 is 0 in mathematics, but C++ leaves it undefined
        // because the matching quotient overflows. It is therefore reported and never reaches `%`.
        const bool min_by_minus_one = std::is_signed_v<Raw> && b.value == Raw(-1) &&
                                      a.value == std::numeric_limits<Raw>::lowest();
        if (!min_by_minus_one && b.value != 0) {
            return T(a.value % b.value);
        }
    } else {
        if (b.value != 0) {
            // Each step rounds on its own: the build never contracts a * b + c.
            const Raw quotient = a.value / b.value;
            // Truncation makes the remainder follow the dividend's sign. For 7.5 % 2 the quotient
            // is 3.75, whole is 3, product is 6 and x is 1.5; for -7.5 % 2 x is -1.5.
            const Raw whole = std::trunc(quotient);
            const Raw product = whole * b.value;
            const T x(a.value - product);
            // This one test covers the earlier steps as well: if the quotient or the product
            // became infinite, the subtraction leaves x infinite or NaN.
            if (std::isfinite(x.value)) {
                return x;
            }
        }
    }
    return Overflow(*this, source, a, "%", b, T(0));
}

// Negative zero is not below 0 and passes. A NaN passes the comparison too and comes back as NaN,
// so a caller that needs a finite number relies on MakeScalar to reject it.
template <typename T>
Eval::NumberResult<T> Eval::SqrtChecked(const Source& source, T x) {
    static_assert(kIsFloat<T>);
    if (x.value < 0) {
        ReportError("sqrt must be called with a value >= 0", source);
        if (runtime_semantics) {
            return T(0);
        }
        return Error{};
    }
    return T(std::sqrt(x.value));
}

// Computes a1 * b1 + a2 * b2, so (1, 2) and (3, 4) give 3 + 8 = 11. Without runtime semantics the
// first overflow ends the chain, so one diagnostic is reported. With them, each step that
// overflows adds its own warning and contributes 0.
template <typename T>
Eval::NumberResult<T> Eval::DotProduct2(const Source& source, T a1, T a2, T b1, T b2) {
    auto p1 = MulChecked(source, a1, b1);
    if (p1 != Success) {
        return Error{};
    }
    auto p2 = MulChecked(source, a2, b2);
    if (p2 != Success) {
        return Error{};
    }
    return AddChecked(source, p1.Get(), p2.Get());
}

// The sum runs from left to right, and each partial sum must fit. For AInt, the products
// 9223372036854775807, 1 and -1 fail at the first addition, although the exact total fits.
template <typename T>
Eval::NumberResult<T> Eval::DotProduct3(const Source& source, T a1, T a2, T a3, T b1, T b2, T b3) {
    auto p1 = MulChecked(source, a1, b1);
    if (p1 != Success) {
        return Error{};
    }
    auto p2 = MulChecked(source, a2, b2);
    if (p2 != Success) {
        return Error{};
    }
    auto p3 = MulChecked(source, a3, b3);
    if (p3 != Success) {
        return Error{};
    }
    auto sum = AddChecked(source, p1.Get(), p2.Get());
    if (sum != Success) {
        return Error{};
    }
    return AddChecked(source, sum.Get(), p3.Get());
}

// The four products are made before the first addition, so an overflowing product is reported
// ahead of an overflowing sum. The order of additions also fixes how a float result rounds.
template <typename T>
Eval::NumberResult<T>
Eval::DotProduct4(const Source& source, T a1, T a2, T a3, T a4, T b1, T b2, T b3, T b4) {
    auto p1 = MulChecked(source, a1, b1);
    if (p1 != Success) {
        return Error{};
    }
    auto p2 = MulChecked(source, a2, b2);
    if (p2 != Success) {
        return Error{};
    }
    auto p3 = MulChecked(source, a3, b3);
    if (p3 != Success) {
        return Error{};
    }
    auto p4 = MulChecked(source, a4, b4);
    if (p4 != Success) {
        return Error{};
    }
    auto sum = AddChecked(source, p1.Get(), p2.Get());
    if (sum != Success) {
        return Error{};
    }
    sum = AddChecked(source, sum.Get(), p3.Get());
    if (sum != Success) {
        return Error{};
    }
    return AddChecked(source, sum.Get(), p4.Get());
}

// Computes a * d - c * b: the arguments 1, 2, 3, 4 give 4 - 6 = -2. Both products must fit, even
// where their difference would be small.
template <typename T>
Eval::NumberResult<T> Eval::Determinant2(const Source& source, T a, T b, T c, T d) {
    auto p = MulChecked(source, a, d);
    if (p != Success) {
        return Error{};
    }
    auto q = MulChecked(source, c, b);
    if (q != Success) {
        return Error{};
    }
    return SubChecked(source, p.Get(), q.Get());
}

// The arguments come in three groups, abc, def and ghi. The expansion runs along the first member
// of each group, a, d and g, with the signs +, -, +. For a diagonal of 2, 3, 4 the first minor is
// 12, the other two are 0, and the result is 24.
template <typename T>
Eval::NumberResult<T>
Eval::Determinant3(const Source& source, T a, T b, T c, T d, T e, T f, T g, T h, T i) {
    auto t1 = Determinant2(source, e, f, h, i);
    if (t1 != Success) {
        return Error{};
    }
    auto m1 = MulChecked(source, a, t1.Get());
    if (m1 != Success) {
        return Error{};
    }
    // Each minor leaves out the group whose first member multiplies it: here d is the factor, so
    // b, c and h, i remain.
    auto t2 = Determinant2(source, b, c, h, i);
    if (t2 != Success) {
        return Error{};
    }
    auto m2 = MulChecked(source, d, t2.Get());
    if (m2 != Success) {
        return Error{};
    }
    auto t3 = Determinant2(source, b, c, e, f);
    if (t3 != Success) {
        return Error{};
    }
    auto m3 = MulChecked(source, g, t3.Get());
    if (m3 != Success) {
        return Error{};
    }
    // The middle term is subtracted here instead of having its minor negated, so the order m1 - m2
    // + m3 carries the signs.
    auto s = SubChecked(source, m1.Get(), m2.Get());
    if (s != Success) {
        return Error{};
    }
    return AddChecked(source, s.Get(), m3.Get());
}

// The same expansion one size up, over the groups abcd, efgh, ijkl and mnop. The factors are a, e,
// i and m, and each 3 by 3 minor drops the first member of the three groups left. For a diagonal
// of 1, 2, 3, 4 the first minor is 24, the other terms are 0, and the result is 24. An overflow in
// a minor fails the whole determinant, even if the final number would fit.
template <typename T>
Eval::NumberResult<T> Eval::Determinant4(const Source& source,
                                         T a,
                                         T b,
                                         T c,
                                         T d,
                                         T e,
                                         T f,
                                         T g,
                                         T h,
                                         T i,
                                         T j,
                                         T k,
                                         T l,
                                         T m,
                                         T n,
                                         T o,
                                         T p) {
    auto d1 = Determinant3(source, f, g, h, j, k, l, n, o, p);
    if (d1 != Success) {
        return Error{};
    }
    auto m1 = MulChecked(source, a, d1.Get());
    if (m1 != Success) {
        return Error{};
    }
    // The factor is e, so efgh is the group left out. A letter out of place here still compiles
    // and gives a wrong number.
    auto d2 = Determinant3(source, b, c, d, j, k, l, n, o, p);
    if (d2 != Success) {
        return Error{};
    }
    auto m2 = MulChecked(source, e, d2.Get());
    if (m2 != Success) {
        return Error{};
    }
    auto d3 = Determinant3(source, b, c, d, f, g, h, n, o, p);
    if (d3 != Success) {
        return Error{};
    }
    auto m3 = MulChecked(source, i, d3.Get());
    if (m3 != Success) {
        return Error{};
    }
    auto d4 = Determinant3(source, b, c, d, f, g, h, j, k, l);
    if (d4 != Success) {
        return Error{};
    }
    auto m4 = MulChecked(source, m, d4.Get());
    if (m4 != Success) {
        return Error{};
    }
    // The signs alternate as +, -, +, -, applied from left to right: ((m1 - m2) + m3) - m4.
    auto s1 = SubChecked(source, m1.Get(), m2.Get());
    if (s1 != Success) {
        return Error{};
    }
    auto s2 = AddChecked(source, s1.Get(), m3.Get());
    if (s2 != Success) {
        return Error{};
    }
    return SubChecked(source, s2.Get(), m4.Get());
}

// Equal bounds are accepted and give that bound. Crossed bounds are reported, but under runtime
// semantics there is no early return, and the selection below still decides the result.
template <typename T>
Eval::NumberResult<T> Eval::ClampChecked(const Source& source, T e, T low, T high) {
    if (high.value < low.value) {
        StringStream message;
        message << "clamp called with 'low' (";
        WriteNumber(message, low);
        message << ") greater than 'high' (";
        WriteNumber(message, high);
        message << ")";
        ReportError(message.str(), source);
        if (!runtime_semantics) {
            return Error{};
        }
    }
    // The low bound is applied first and the high bound last, so `high` wins when the bounds
    // cross: clamping 5 with low 8 and high 3 makes x 8 and returns 3. A NaN in `e` fails both
    // comparisons and is returned unchanged.
    const T x = e.value < low.value ? low : e;
    return high.value < x.value ? high : x;
}

// The members that the other parts of the evaluator and its users call.
#define KEST_CONSTANT_EVAL_BINARY(NAME, T) \
    template Eval::NumberResult<T> Eval::NAME<T>(const Source&, T, T);
// The member templates are defined in this source file, so other source files can link only
// against the types instantiated here. A new caller with another type needs a line of its own.
#define KEST_CONSTANT_EVAL_CHECKED(T)                                                     \
    KEST_CONSTANT_EVAL_BINARY(AddChecked, T)                                              \
    KEST_CONSTANT_EVAL_BINARY(SubChecked, T)                                              \
    KEST_CONSTANT_EVAL_BINARY(MulChecked, T)                                              \
    KEST_CONSTANT_EVAL_BINARY(DivChecked, T)                                              \
    KEST_CONSTANT_EVAL_BINARY(ModChecked, T)                                              \
    template Eval::NumberResult<T> Eval::DotProduct2<T>(const Source&, T, T, T, T);       \
    template Eval::NumberResult<T> Eval::DotProduct3<T>(const Source&, T, T, T, T, T, T); \
    template Eval::NumberResult<T> Eval::DotProduct4<T>(const Source&, T, T, T, T, T, T, T, T);
// i32 and u32 get only division and remainder from this group. Their sums and products wrap, and
// AddChecked would not compile for them because of its static_assert on float types.
KEST_CONSTANT_EVAL_CHECKED(AInt)
KEST_CONSTANT_EVAL_CHECKED(AFloat)
KEST_CONSTANT_EVAL_CHECKED(f32)
KEST_CONSTANT_EVAL_CHECKED(f16)
KEST_CONSTANT_EVAL_BINARY(DivChecked, i32)
KEST_CONSTANT_EVAL_BINARY(ModChecked, i32)
KEST_CONSTANT_EVAL_BINARY(DivChecked, u32)
KEST_CONSTANT_EVAL_BINARY(ModChecked, u32)
#define KEST_CONSTANT_EVAL_FLOAT(T)                                                                \
    template Eval::NumberResult<T> Eval::SqrtChecked<T>(const Source&, T);                         \
    template Eval::NumberResult<T> Eval::Determinant2<T>(const Source&, T, T, T, T);               \
    template Eval::NumberResult<T> Eval::Determinant3<T>(const Source&, T, T, T, T, T, T, T, T,    \
                                                         T);                                       \
    template Eval::NumberResult<T> Eval::Determinant4<T>(const Source&, T, T, T, T, T, T, T, T, T, \
                                                         T, T, T, T, T, T, T);
KEST_CONSTANT_EVAL_FLOAT(AFloat)
KEST_CONSTANT_EVAL_FLOAT(f32)
KEST_CONSTANT_EVAL_FLOAT(f16)
template Eval::NumberResult<AInt> Eval::ClampChecked<AInt>(const Source&, AInt, AInt, AInt);
template Eval::NumberResult<AFloat> Eval::ClampChecked<AFloat>(const Source&,
                                                               AFloat,
                                                               AFloat,
                                                               AFloat);
template Eval::NumberResult<f32> Eval::ClampChecked<f32>(const Source&, f32, f32, f32);
// Clamping only compares and selects, so it has no overflow to check and suits the wrapping
// integers too.
template Eval::NumberResult<i32> Eval::ClampChecked<i32>(const Source&, i32, i32, i32);
template Eval::NumberResult<u32> Eval::ClampChecked<u32>(const Source&, u32, u32, u32);
#undef KEST_CONSTANT_EVAL_FLOAT
#undef KEST_CONSTANT_EVAL_CHECKED
#undef KEST_CONSTANT_EVAL_BINARY

// Reads both vectors into arrays of the element's number type, then wraps for i32 and u32 or runs
// the checked chain for the width. The operands must share the very same type object, as the types
// are compared by pointer.
Eval::Result Eval::VectorDot(const Source& source, const Value* u, const Value* v) {
    auto* vec_ty = u->Type()->As<core::type::Vector>();
    KEST_ASSERT(vec_ty);
    if (vec_ty == nullptr || v->Type() != vec_ty) {
        return Error{};
    }
    const uint32_t width = vec_ty->Width();
    // The range guards the four-element arrays below, and it lets the `default` case of the switch
    // mean width 4.
    if (width < 2 || width > 4) {
        KEST_ICE << "Expected vector";
        return Error{};
    }
    const core::type::Type* el_ty = vec_ty->ElementType();
    return DispatchNumeric(el_ty, [&](auto tag) -> Result {
        using T = decltype(tag);
        T a[4];
        T b[4];
        for (uint32_t i = 0; i < width; i++) {
            a[i] = Read<T>(u->Index(i));
            b[i] = Read<T>(v->Index(i));
        }
        if constexpr (kIsWrapping<T>) {
            // Unsigned arithmetic is modulo 2^32 and has no undefined overflow. For i32, (65536,
            // 1) with itself gives 2^32 + 1, which wraps to 1 with no diagnostic.
            uint32_t sum = 0;
            for (uint32_t i = 0; i < width; i++) {
                sum += Bits(a[i]) * Bits(b[i]);
            }
            return MakeScalar(source, el_ty, FromBits<T>(sum));
        } else {
            NumberResult<T> r;
            switch (width) {
                case 2:
                    r = DotProduct2(source, a[0], a[1], b[0], b[1]);
                    break;
                case 3:
                    r = DotProduct3(source, a[0], a[1], a[2], b[0], b[1], b[2]);
                    break;
                default:
                    r = DotProduct4(source, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
                    break;
            }
            if (r != Success) {
                return Error{};
            }
            return MakeScalar(source, el_ty, r.Get());
        }
    });
}

// For a vector this is the square root of its dot product with itself: (3, 4) gives 25, then 5.
// The squares must fit, not just the length: the f32 vector (1e20, 0) overflows at 1e40, and under
// runtime semantics that square becomes 0, and so does the length.
Eval::Result Eval::LengthOf(const Source& source, const core::type::Type* ty, const Value* v) {
    if (v->Type()->Is<core::type::Vector>()) {
        Result d = VectorDot(source, v, v);
        if (d != Success) {
            // The failed step has already been reported, so its result is passed on without a
            // second diagnostic.
            return d;
        }
        return SqrtElement(source, ty, d.Get());
    }
    // A scalar takes its absolute value without squaring, so an f32 of -1e20 gives 1e20 where the
    // vector path would overflow.
    return DispatchFloat(v->Type(), [&](auto tag) -> Result {
        using T = decltype(tag);
        return MakeScalar(source, ty, T(std::fabs(Read<T>(v).value)));
    });
}

// The number type comes from `x`, while the result is made as `ty`, so `ty` must be the scalar
// type that matches the element.
Eval::Result Eval::SqrtElement(const Source& source, const core::type::Type* ty, const Value* x) {
    return DispatchFloat(x->Type(), [&](auto tag) -> Result {
        using T = decltype(tag);
        auto r = SqrtChecked(source, Read<T>(x));
        if (r != Success) {
            return Error{};
        }
        return MakeScalar(source, ty, r.Get());
    });
}

// `step` handles one pair of scalars, and the helper at the end applies it across the operands.
// Each product takes its type from `l`, because `ty` describes the whole result and may be a
// vector, which MakeScalar does not accept.
Eval::Result Eval::Mul(const Source& source,
                       const core::type::Type* ty,
                       const Value* a,
                       const Value* b) {
    auto step = [&](const Value* l, const Value* r) -> Result {
        return DispatchNumeric(l->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T lhs = Read<T>(l);
            const T rhs = Read<T>(r);
            // i32 and u32 multiply as raw 32-bit patterns: for i32, 2147483647 * 2 gives the bits
            // of -2, with no diagnostic. The other number types go through MulChecked.
            if constexpr (kIsWrapping<T>) {
                return MakeScalar(source, l->Type(), FromBits<T>(Bits(lhs) * Bits(rhs)));
            } else {
                auto product = MulChecked(source, lhs, rhs);
                if (product != Success) {
                    return Error{};
                }
                return MakeScalar(source, l->Type(), product.Get());
            }
        });
    };
    return ElementwiseBinaryBroadcast(constants, ty, step, a, b);
}

// Built like Mul, but the operand order matters: `l` comes from `a` and `r` from `b`.
Eval::Result Eval::Sub(const Source& source,
                       const core::type::Type* ty,
                       const Value* a,
                       const Value* b) {
    auto step = [&](const Value* l, const Value* r) -> Result {
        return DispatchNumeric(l->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T lhs = Read<T>(l);
            const T rhs = Read<T>(r);
            if constexpr (kIsWrapping<T>) {
                // For u32, 0 - 1 wraps to 4294967295 without a diagnostic, while an abstract
                // integer is reported when it leaves its range.
                return MakeScalar(source, l->Type(), FromBits<T>(Bits(lhs) - Bits(rhs)));
            } else {
                auto difference = SubChecked(source, lhs, rhs);
                if (difference != Success) {
                    return Error{};
                }
                return MakeScalar(source, l->Type(), difference.Get());
            }
        });
    };
    return ElementwiseBinaryBroadcast(constants, ty, step, a, b);
}

// Takes loose scalars, so a caller can combine elements that do not sit together in one vector
// value. The number type is read from `a1` alone, so the other operands must be of the same type.
Eval::Result Eval::ScalarDot2(const Source& source,
                              const core::type::Type* el_ty,
                              const Value* a1,
                              const Value* a2,
                              const Value* b1,
                              const Value* b2) {
    return DispatchFloat(a1->Type(), [&](auto tag) -> Result {
        using T = decltype(tag);
        auto r = DotProduct2(source, Read<T>(a1), Read<T>(a2), Read<T>(b1), Read<T>(b2));
        if (r != Success) {
            return Error{};
        }
        return MakeScalar(source, el_ty, r.Get());
    });
}

// The left operands come first, then the right ones, and a1 pairs with b1. All are plain Value
// pointers, so the compiler does not notice a swapped pair.
Eval::Result Eval::ScalarDot3(const Source& source,
                              const core::type::Type* el_ty,
                              const Value* a1,
                              const Value* a2,
                              const Value* a3,
                              const Value* b1,
                              const Value* b2,
                              const Value* b3) {
    return DispatchFloat(a1->Type(), [&](auto tag) -> Result {
        using T = decltype(tag);
        auto r = DotProduct3(source, Read<T>(a1), Read<T>(a2), Read<T>(a3), Read<T>(b1),
                             Read<T>(b2), Read<T>(b3));
        if (r != Success) {
            return Error{};
        }
        return MakeScalar(source, el_ty, r.Get());
    });
}

// Only float types are dispatched, as in the two shorter forms; integer vectors go through
// VectorDot.
Eval::Result Eval::ScalarDot4(const Source& source,
                              const core::type::Type* el_ty,
                              const Value* a1,
                              const Value* a2,
                              const Value* a3,
                              const Value* a4,
                              const Value* b1,
                              const Value* b2,
                              const Value* b3,
                              const Value* b4) {
    return DispatchFloat(a1->Type(), [&](auto tag) -> Result {
        using T = decltype(tag);
        auto r = DotProduct4(source, Read<T>(a1), Read<T>(a2), Read<T>(a3), Read<T>(a4),
                             Read<T>(b1), Read<T>(b2), Read<T>(b3), Read<T>(b4));
        // DotProduct4 has already reported the failing step, so Error is returned here without
        // another message.
        if (r != Success) {
            return Error{};
        }
        return MakeScalar(source, el_ty, r.Get());
    });
}

}  // namespace kest::core::constant
