// The floating-point math builtins: trigonometric, hyperbolic, exponential, logarithmic, power
// and the angle conversions.

#include <cmath>
#include <string>
#include <type_traits>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Reports a problem of one element: under runtime semantics the element becomes the zero of its
// type, else it fails.
Eval::Result Reject(Eval& eval,
                    const std::string& message,
                    const Source& source,
                    const core::type::Type* el_ty) {
    // Reported before the mode is looked at, so an element replaced by zero still leaves a
    // diagnostic.
    eval.ReportError(message, source);
    if (eval.runtime_semantics) {
        // A zero counts as a successful element, so the walk carries on and later elements can
        // report their own problems. The Error below ends the walk at this element.
        return eval.constants.Zero(el_ty);
    }
    return Eval::Error{};
}

// Never rejects an argument.
struct AnyArgument {
    // A template because FloatMath passes the raw number, whose C++ type differs between
    // abstract-float and the narrower types.
    template <typename F>
    bool operator()(F) const {
        // False means the argument is accepted, so the domain message passed along with this
        // predicate is not used.
        return false;
    }
};

// A one-argument builtin computed with the C library at the element's precision (an f16 in f32,
// quantized before and after). `reject` tells an argument outside the domain, before anything
// is computed.
template <typename REJECT, typename COMPUTE>
Eval::Result FloatMath(Eval& eval,
                       const core::type::Type* ty,
                       const Value* arg,
                       const Source& source,
                       const char* domain_message,
                       REJECT reject,
                       COMPUTE compute) {
    auto element = [&](const Value* e) -> Eval::Result {
        // The tag carries no value, just the number type to compute in. A scalar that is not a
        // float yields the empty result, which is neither a value nor a failure.
        return DispatchFloat(e->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            const T x = Read<T>(e);
            // Tested on the value as read, so for an f16 the domain applies to the quantized
            // number.
            if (reject(x.value)) {
                // The element's own type is passed, not `ty`, which may be a vector: the
                // replacement zero has to be a scalar that fits the element's place.
                return Reject(eval, domain_message, source, e->Type());
            }
            // The type of x.value selects the C library overload, double or float, and the
            // conversion to T brings the result back to the element's precision.
            return eval.MakeScalar(source, e->Type(), T(compute(x.value)));
        });
    };
    return ElementwiseUnary(eval.constants, ty, element, arg);
}

// exp and exp2: a result that is not finite is reported as "<base>^<x> cannot be represented as
// '<type>'".
template <typename COMPUTE>
Eval::Result Exponential(Eval& eval,
                         const core::type::Type* ty,
                         const Value* arg,
                         const Source& source,
                         const char* base,
                         COMPUTE compute) {
    auto element = [&](const Value* e) -> Eval::Result {
        return DispatchFloat(e->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            const T x = Read<T>(e);
            // Computed before any check, because exponentials accept every finite argument and can
            // go wrong only in the size of the result.
            const T r(compute(x.value));
            // Tests the value after its conversion to T, so the limit is that of the element type.
            // In f32, exp2(127) is finite, while exp2(128) becomes infinity and is rejected.
            // Underflow to zero is finite and passes.
            if (!std::isfinite(r.value)) {
                StringStream message;
                message << base << "^";
                WriteNumber(message, x);
                message << " cannot be represented as '" << TypeText<T>() << "'";
                return Reject(eval, message.str(), source, e->Type());
            }
            return eval.MakeScalar(source, e->Type(), r);
        });
    };
    return ElementwiseUnary(eval.constants, ty, element, arg);
}

// 180 and pi at the element's precision: pi is the nearest double, the nearest f32, and for f16
// the f32 pi quantized (3.140625).
template <typename T>
T Pi() {
    if constexpr (std::is_same_v<T, AFloat>) {
        // A double literal, since abstract-float would lose digits if it shared the f32 constant
        // below.
        return AFloat(3.141592653589793);
    } else {
        return T(3.14159274f);
    }
}

// x times the factor `numerator` / `denominator`, both steps checked; a failed step adds the
// note of `builtin`.
template <typename FACTOR>
Eval::Result Scale(Eval& eval,
                   const core::type::Type* ty,
                   const Value* arg,
                   const Source& source,
                   const char* builtin,
                   FACTOR factor) {
    auto element = [&](const Value* e) -> Eval::Result {
        return DispatchFloat(e->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            // T{} only tells the factor which precision to build its two numbers in; its value is
            // ignored.
            auto [numerator, denominator] = factor(T{});
            // Dividing first keeps intermediate values small. For degrees(1000) in f16 the factor
            // is about 57.3 and the product about 57300, which fits, whereas 1000 * 180 would
            // already exceed the f16 maximum of 65504.
            auto k = eval.DivChecked(source, numerator, denominator);
            if (k != Success) {
                eval.diagnostics.AddNote(diag::System::Constant,
                                         std::string("when calculating ") + builtin, source);
                // Unlike Reject, this does not look at runtime_semantics: once a checked step
                // returns a failure, the walk ends without a substitute zero.
                return Eval::Error{};
            }
            // Reuses the rounded factor, so the result carries the rounding of both the division
            // and the multiplication.
            auto r = eval.MulChecked(source, Read<T>(e), k.Get());
            if (r != Success) {
                eval.diagnostics.AddNote(diag::System::Constant,
                                         std::string("when calculating ") + builtin, source);
                return Eval::Error{};
            }
            return eval.MakeScalar(source, e->Type(), r.Get());
        });
    };
    return ElementwiseUnary(eval.constants, ty, element, arg);
}

}  // namespace

// Both ends of the domain are accepted, since acos(1) is 0 and acos(-1) is pi.
Eval::Result Eval::acos(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(
        *this, ty, args[0], source,
        "acos must be called with a value in the range [-1 .. 1] (inclusive)",
        [](auto x) { return x < -1 || x > 1; }, [](auto x) { return std::acos(x); });
}

// The bound itself is valid: acosh(1) is 0. Below 1 there is no real result, and the C library
// would give NaN.
Eval::Result Eval::acosh(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    return FloatMath(
        *this, ty, args[0], source, "acosh must be called with a value >= 1.0",
        [](auto x) { return x < 1; }, [](auto x) { return std::acosh(x); });
}

// Shares the closed domain of acos; the ends give -pi/2 and pi/2.
Eval::Result Eval::asin(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(
        *this, ty, args[0], source,
        "asin must be called with a value in the range [-1 .. 1] (inclusive)",
        [](auto x) { return x < -1 || x > 1; }, [](auto x) { return std::asin(x); });
}

// Defined for every real number, so there is no domain to test.
Eval::Result Eval::asinh(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::asinh(x); });
}

// Takes a single ratio and returns an angle between -pi/2 and pi/2; atan2 is the form that keeps
// the quadrant.
Eval::Result Eval::atan(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::atan(x); });
}

// The ends are excluded, unlike in asin, because atanh(1) and atanh(-1) are infinite.
Eval::Result Eval::atanh(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    return FloatMath(
        *this, ty, args[0], source,
        "atanh must be called with a value in the range (-1 .. 1) (exclusive)",
        [](auto x) { return x <= -1 || x >= 1; }, [](auto x) { return std::atanh(x); });
}

Eval::Result Eval::cos(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::cos(x); });
}

// The argument is unrestricted but the result grows exponentially. FloatMath tests arguments only,
// so a result too large for the type, such as cosh(90) in f32, goes to MakeScalar as infinity.
Eval::Result Eval::cosh(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::cosh(x); });
}

// Zero is outside the domain because its logarithm is minus infinity; negative numbers have no
// real logarithm.
Eval::Result Eval::log(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    // -0 is zero, and rejected with it.
    return FloatMath(
        *this, ty, args[0], source, "log must be called with a value > 0",
        [](auto x) { return x <= 0; }, [](auto x) { return std::log(x); });
}

// Has the same domain as log, with its own message so that the diagnostic names the builtin
// called.
Eval::Result Eval::log2(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(
        *this, ty, args[0], source, "log2 must be called with a value > 0",
        [](auto x) { return x <= 0; }, [](auto x) { return std::log2(x); });
}

Eval::Result Eval::sin(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::sin(x); });
}

Eval::Result Eval::sinh(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::sinh(x); });
}

// The poles at odd multiples of pi/2 are not exact floating-point numbers, so no domain test is
// needed: the f32 nearest to pi/2 gives a large but finite result.
Eval::Result Eval::tan(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::tan(x); });
}

// The result stays within -1 and 1, so large arguments cannot overflow it.
Eval::Result Eval::tanh(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return FloatMath(*this, ty, args[0], source, "", AnyArgument{},
                     [](auto x) { return std::tanh(x); });
}

Eval::Result Eval::exp(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    // The base is just text for the message and has to agree with the function passed beside it.
    return Exponential(*this, ty, args[0], source, "e", [](auto x) { return std::exp(x); });
}

Eval::Result Eval::exp2(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    return Exponential(*this, ty, args[0], source, "2", [](auto x) { return std::exp2(x); });
}

Eval::Result Eval::sqrt(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    // No dispatch on the number type happens here; SqrtElement receives the scalar and its type
    // and supplies the whole result for that element.
    auto element = [&](const Value* e) -> Result { return SqrtElement(source, e->Type(), e); };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::inverseSqrt(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    auto element = [&](const Value* e) -> Result {
        return DispatchFloat(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T x = Read<T>(e);
            // Zero is rejected along with negative numbers, because its square root would become
            // the divisor below. Negative zero compares equal to zero and is caught too.
            if (x.value <= 0) {
                return Reject(*this, "inverseSqrt must be called with a value > 0", source,
                              e->Type());
            }
            // Two checked steps follow: for x = 4 the root is 2 and the quotient 1 / 2 = 0.5.
            auto s = SqrtChecked(source, x);
            if (s != Success) {
                // The failing step is a plain root or division, so the note tells the user which
                // builtin it was part of.
                AddNote("inverseSqrt", source);
                return Error{};
            }
            auto q = DivChecked(source, T(1), s.Get());
            if (q != Success) {
                AddNote("inverseSqrt", source);
                return Error{};
            }
            return MakeScalar(source, e->Type(), q.Get());
        });
    };
    return ElementwiseUnary(constants, ty, element, args[0]);
}

Eval::Result Eval::degrees(const core::type::Type* ty,
                           VectorRef<const Value*> args,
                           const Source& source) {
    // The pair is numerator, then denominator: 180 / pi, about 57.2958, so pi radians come out as
    // about 180.
    return Scale(*this, ty, args[0], source, "degrees", [](auto tag) {
        using T = decltype(tag);
        return std::pair{T(180), Pi<T>()};
    });
}

Eval::Result Eval::radians(const core::type::Type* ty,
                           VectorRef<const Value*> args,
                           const Source& source) {
    // The same pair in reverse order, pi / 180 or about 0.01745; swapping the two would turn this
    // into degrees.
    return Scale(*this, ty, args[0], source, "radians", [](auto tag) {
        using T = decltype(tag);
        return std::pair{Pi<T>(), T(180)};
    });
}

Eval::Result Eval::atan2(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        return DispatchFloat(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // The first argument is y and the second x. The order decides the quadrant: atan2(1,
            // -1) is 3pi/4, while atan2(-1, 1) is -pi/4.
            const T y = Read<T>(a);
            const T x = Read<T>(b);
            // No argument is rejected; the C library also defines the case where both are zero.
            return MakeScalar(source, a->Type(), T(std::atan2(y.value, x.value)));
        });
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

Eval::Result Eval::pow(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        return DispatchFloat(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T x = Read<T>(a);
            const T y = Read<T>(b);
            // Needed besides the finiteness test below, because std::pow gives finite answers for
            // some excluded inputs: (-2)^2 would be 4 and 0^0 would be 1. A negative base is
            // rejected whatever the exponent, and a zero base needs an exponent above zero.
            if (x.value < 0 || (x.value == 0 && y.value <= 0)) {
                return Reject(*this, OverflowMessage(x, "^", y), source, a->Type());
            }
            const T r(std::pow(x.value, y.value));
            // Catches results too large for the type, such as 10^39 in f32, with the same message
            // as a rejected argument.
            if (!std::isfinite(r.value)) {
                return Reject(*this, OverflowMessage(x, "^", y), source, a->Type());
            }
            return MakeScalar(source, a->Type(), r);
        });
    };
    // Base and exponent are paired element by element, so both must have the same shape; a scalar
    // exponent is not spread over a vector here.
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

}  // namespace kest::core::constant
