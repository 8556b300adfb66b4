// Magnitude, rounding, sign and selection builtins.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Applies OP to every float element at its own precision (f16 in f32, quantized after).
template <typename OP>
Eval::Result FloatUnary(Eval& eval,
                        const core::type::Type* ty,
                        const Value* arg,
                        const Source& source,
                        OP op) {
    // Each element is computed in the type its own kind selects, so an f32 element is never
    // evaluated in double. The scalar is made with `e->Type()` because `ty` may be a vector here.
    auto element = [&](const Value* e) -> Eval::Result {
        return DispatchFloat(e->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            return eval.MakeScalar(source, e->Type(), T(op(Read<T>(e).value)));
        });
    };
    return ElementwiseUnary(eval.constants, ty, element, arg);
}

// Nearest integral value, ties to the even one.
template <typename F>
F RoundToEven(F e) {
    // `std::modf` cuts toward zero and leaves the sign on both parts: -2.5 gives whole -2 and
    // fraction -0.5, and -0.5 gives whole -0.
    F whole = 0;
    const F fraction = std::modf(e, &whole);
    // The fraction is exact, so comparing with 0.5 finds true ties only. A value with a fraction
    // is below 2^52 in magnitude even as a double, so the cast to `uint64_t` below cannot
    // overflow.
    if (std::fabs(fraction) == F(0.5)) {
        // `w` is the magnitude of `floor(e)`, and its parity tells which neighbour is even. For
        // -2.5 it is 3, odd, so `ceil` gives -2; for -3.5 it is 4, so `floor` gives -4. `signbit`
        // also catches a whole part of -0, which `< 0` would miss: -0.5 gets `w` 1 and rounds up
        // to -0.
        const F w = std::signbit(whole) ? std::fabs(whole - F(1)) : whole;
        const uint64_t n = static_cast<uint64_t>(w);
        return (n & 1) ? std::ceil(e) : std::floor(e);
    }
    // Only non-ties get here, so the way `std::round` sends halves away from zero has no effect.
    // It keeps the sign of a zero result: -0.4 gives -0.
    return std::round(e);
}

}  // namespace

Eval::Result Eval::abs(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    auto element = [&](const Value* e) -> Result {
        return DispatchNumeric(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T v = Read<T>(e);
            if constexpr (std::is_same_v<T, AInt> || std::is_same_v<T, i32>) {
                // Two's-complement negation: the most negative value stays as it is.
                using Unsigned = std::make_unsigned_t<typename T::type>;
                // Negating the minimum as a signed number would overflow, which is undefined,
                // while unsigned subtraction wraps. For the i32 -5 the bits are 4294967291, and 0
                // minus that is 5.
                const Unsigned bits = static_cast<Unsigned>(v.value);
                return MakeScalar(
                    source, e->Type(),
                    T(static_cast<typename T::type>(v.value < 0 ? Unsigned(0) - bits : bits)));
            } else if constexpr (std::is_same_v<T, u32>) {
                return MakeScalar(source, e->Type(), v);
            } else {
                // `fabs` clears the sign bit, so -0 becomes +0; a test for `v < 0` would let -0
                // through.
                return MakeScalar(source, e->Type(), T(std::fabs(v.value)));
            }
        });
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::ceil(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    // A negative input above -1 gives -0, and that sign is kept in the result.
    return FloatUnary(*this, ty, args[0], source, [](auto x) { return std::ceil(x); });
}

Eval::Result Eval::floor(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    return FloatUnary(*this, ty, args[0], source, [](auto x) { return std::floor(x); });
}

Eval::Result Eval::trunc(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    return FloatUnary(*this, ty, args[0], source, [](auto x) { return std::trunc(x); });
}

Eval::Result Eval::fract(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    // Not clamped below 1: a tiny negative value gives exactly 1.
    return FloatUnary(*this, ty, args[0], source, [](auto x) { return x - std::floor(x); });
}

Eval::Result Eval::round(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    // `std::round` alone would take 2.5 to 3; the helper gives 2.
    return FloatUnary(*this, ty, args[0], source, [](auto x) { return RoundToEven(x); });
}

Eval::Result Eval::saturate(const core::type::Type* ty,
                            VectorRef<const Value*> args,
                            const Source& source) {
    // std::max gives its first operand on equal operands, so -0 stays -0.
    return FloatUnary(*this, ty, args[0], source, [](auto x) {
        using F = decltype(x);
        // The inner `max` has to keep `x` first for the sign of zero. For -3 it yields the literal
        // +0, and for 1.5 the outer `min` yields 1.
        return std::min(std::max(x, F(0)), F(1));
    });
}

Eval::Result Eval::sign(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    auto element = [&](const Value* e) -> Result {
        return DispatchNumeric(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            if constexpr (std::is_same_v<T, u32>) {
                // There is no sign for u32, but the lambda is instantiated for that kind too, so
                // this branch returns a result without a value.
                return EmptyResult();
            } else {
                const auto v = Read<T>(e).value;
                // Both zeros fail both comparisons and take the integer 0, so the sign of -0 is
                // +0.
                return MakeScalar(source, e->Type(), T(v < 0 ? -1 : (v > 0 ? 1 : 0)));
            }
        });
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::all(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    // One false element is a zero and makes the answer false. A scalar bool goes the same way as a
    // vector, and `ty` is the type of the single bool result.
    return MakeScalar(source, ty, !args[0]->AnyZero());
}

Eval::Result Eval::any(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    // False only if every element is false, so {true, true, false} gives true here and false in
    // `all`.
    return MakeScalar(source, ty, !args[0]->AllZero());
}

namespace {

// The scalar `chosen`, remade as a scalar of `el_ty`; the kind is that of `f`'s element.
Eval::Result Select(Eval& eval,
                    const Source& source,
                    const core::type::Type* el_ty,
                    const Value* f,
                    const Value* chosen) {
    // `chosen` is read as the kind of `f`, so both candidates must share one element kind. The
    // dispatch covers bool as well as numbers, since bools can be selected too.
    return DispatchScalar(f->Type(), [&](auto tag) -> Eval::Result {
        using T = decltype(tag);
        return eval.MakeScalar(source, el_ty, Read<T>(chosen));
    });
}

}  // namespace

Eval::Result Eval::select_bool(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    // The arguments come in the order false value, true value, condition. One condition is read
    // once and decides for all elements.
    const bool cond = args[2]->ValueAs<bool>();
    const core::type::Type* el_ty = ty->DeepestElement();
    auto element = [&](const Value* f, const Value* t) -> Result {
        return Select(*this, source, el_ty, f, cond ? t : f);
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

Eval::Result Eval::select_bool_vector(const core::type::Type* ty,
                                      VectorRef<const Value*> args,
                                      const Source& source) {
    const Value* f = args[0];
    const Value* t = args[1];
    const Value* cond = args[2];
    const core::type::Type* el_ty = ty->DeepestElement();
    auto element = [&](const Value* f_el, const Value* t_el, size_t index) -> Result {
        const Value* c = cond->Index(index);
        // If the condition has no value at this index, the element of `f` is taken.
        const bool take_t = c && c->ValueAs<bool>();
        return Select(*this, source, el_ty, f_el, take_t ? t_el : f_el);
    };
    const uint32_t count = f->Type()->Elements().count;
    Vector<const Value*, 4> elements;
    for (uint32_t i = 0; i < count; i++) {
        // `f` and `t` are already indexed here, so the element type is passed instead of `ty`; `i`
        // is handed on so that the lambda can find the matching condition.
        Result r = ElementwiseIndexed(constants, el_ty, element, i, f->Index(i), t->Index(i));
        // The first element that fails ends the whole selection, and its result is returned
        // unchanged.
        if (r != Success) {
            return r;
        }
        elements.Push(r.Get());
    }
    // Equal elements come back from this call as a `Splat`, even if they were picked from
    // different arguments.
    return constants.Composite(ty, elements);
}

}  // namespace kest::core::constant
