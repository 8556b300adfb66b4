// modf, frexp and ldexp.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

// Folds the builtins that take a floating point value apart or put it together: modf and frexp
// return a two member structure, ldexp a value of the type it is given. Each one works on scalars,
// applies the same rule to every element of a vector and rebuilds the composite at the end. The
// scalar results pass through MakeScalar, which is where a result that does not fit its type is
// turned down. The first failing element ends the evaluation and its error is returned.
Eval::Result Eval::modf(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    const Value* e = args[0];
    // The structure type ty describes the pair of results. Each member has the shape of the
    // argument, so both walks below are given this type instead.
    const core::type::Type* arg_ty = e->Type();
    // x - x is +0, so a whole number has the fraction +0 whatever its sign.
    auto fract_rule = [&](const Value* v) -> Result {
        return DispatchFloat(v->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const auto x = Read<T>(v).value;
            // For -3.75 the truncated value is -3, which leaves -0.75: the fraction keeps the sign
            // of the argument.
            return MakeScalar(source, v->Type(), T(x - std::trunc(x)));
        });
    };
    auto whole_rule = [&](const Value* v) -> Result {
        return DispatchFloat(v->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            return MakeScalar(source, v->Type(), T(std::trunc(Read<T>(v).value)));
        });
    };
    // The argument is walked twice, once for each member, because a walk yields one value per
    // element.
    Result fract = ElementwiseUnary(constants, arg_ty, fract_rule, e);
    if (fract != Success) {
        return fract;
    }
    Result whole = ElementwiseUnary(constants, arg_ty, whole_rule, e);
    if (whole != Success) {
        return whole;
    }
    // The order is fixed by the structure: member 0 is the fraction, member 1 the whole part.
    return constants.Composite(ty, Vector<const Value*, 2>{fract.Get(), whole.Get()});
}

Eval::Result Eval::frexp(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    // The fraction and exponent of one scalar; both fail together.
    auto split = [&](const Value* v) -> std::pair<Result, Result> {
        int exponent = 0;
        // Every type is split as a double. The smallest f16 subnormal, 2^-24, is a normal double,
        // so it splits exactly into 0.5 and -23.
        const double fraction = std::frexp(v->ValueAs<AFloat>().value, &exponent);
        auto& types = constants.types;
        // The exponent's type follows the fraction's: f32 and f16 pair with i32, an abstract float
        // with an abstract int. The narrowing casts lose nothing, as the fraction has no more
        // significant bits than the value it came from.
        switch (KindOf(v->Type())) {
            case NumberKind::kF32:
                return {MakeScalar(source, types.GetF32(), f32(static_cast<float>(fraction))),
                        MakeScalar(source, types.GetI32(), i32(exponent))};
            case NumberKind::kF16:
                return {MakeScalar(source, types.GetF16(), f16(static_cast<float>(fraction))),
                        MakeScalar(source, types.GetI32(), i32(exponent))};
            case NumberKind::kAFloat:
                return {MakeScalar(source, types.GetAFloat(), AFloat(fraction)),
                        MakeScalar(source, types.GetAInt(), AInt(exponent))};
            default:
                KEST_ICE << "unhandled element type for frexp() const-eval: "
                         << v->Type()->FriendlyName();
                return {Error{}, Error{}};
        }
    };
    const Value* e = args[0];
    // Each element yields two values, which the element-wise helpers cannot return, so the vector
    // is walked here and gathered into two lists.
    if (auto* vec = e->Type()->As<core::type::Vector>()) {
        Vector<const Value*, 4> fractions;
        Vector<const Value*, 4> exponents;
        for (uint32_t i = 0; i < vec->Width(); i++) {
            auto [fract, exp] = split(e->Index(i));
            if (fract != Success) {
                return fract;
            }
            if (exp != Success) {
                return exp;
            }
            fractions.Push(fract.Get());
            exponents.Push(exp.Get());
        }
        auto& types = constants.types;
        // The member types are read from the first results, so the choice of exponent type is made
        // only in split.
        auto* fract_ty = types.GetVec(fractions[0]->Type(), vec->Width());
        auto* exp_ty = types.GetVec(exponents[0]->Type(), vec->Width());
        return constants.Composite(ty,
                                   Vector<const Value*, 2>{constants.Composite(fract_ty, fractions),
                                                           constants.Composite(exp_ty, exponents)});
    }
    auto [fract, exp] = split(e);
    if (fract != Success) {
        return fract;
    }
    if (exp != Success) {
        return exp;
    }
    return constants.Composite(ty, Vector<const Value*, 2>{fract.Get(), exp.Get()});
}

Eval::Result Eval::ldexp(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    const Value* e1 = args[0];
    const Value* e2 = args[1];
    // A scalar has no element type. One scalar exponent then serves every element of e1, while a
    // vector exponent is read at the element's own index.
    const bool exponent_is_vector = e2->Type()->Elements().type != nullptr;
    const core::type::Type* el_ty = ty->DeepestElement();
    auto rule = [&](const Value* a, const Value*, size_t index) -> Result {
        const Value* exponent = exponent_is_vector ? e2->Index(index) : e2;
        if (exponent == nullptr) {
            return Error{};
        }
        // 64 bits hold both i32 and abstract int exponents, so an abstract -5000000000 arrives
        // here intact.
        int64_t k = 0;
        int64_t bound = 0;
        switch (KindOf(a->Type())) {
            case NumberKind::kAFloat:
                k = Read<AInt>(exponent).value;
                bound = 1024;
                break;
            case NumberKind::kF32:
                k = Read<i32>(exponent).value;
                bound = 128;
                break;
            case NumberKind::kF16:
                k = Read<i32>(exponent).value;
                bound = 16;
                break;
            default:
                return EmptyResult();
        }
        // This limits the exponent alone, not the result. For f32, 0.5 * 2^128 is 2^127 and folds,
        // an exponent of 129 is refused here, and 1.0 * 2^128 passes this test but becomes
        // infinity, which MakeScalar has to reject.
        if (k > bound) {
            ReportError("e2 must be less than or equal to " + std::to_string(bound), source);
            // Under runtime semantics the bad element becomes zero after the report, so the other
            // elements of a vector still fold: (1, 3) with exponents (1, 300) gives (2, 0).
            if (runtime_semantics) {
                return constants.Zero(a->Type());
            }
            return Error{};
        }
        // Any exponent below -4096 already takes every finite double to a zero of its sign, so
        // clamping it there gives the same product and keeps it within the C library's int.
        const int exp = static_cast<int>(std::max<int64_t>(k, -4096));
        return DispatchFloat(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // The scaling is done in double for every type, and narrowing to the element type
            // comes afterwards.
            const double r = std::ldexp(static_cast<double>(Read<T>(a).value), exp);
            if constexpr (std::is_same_v<T, AFloat>) {
                return MakeScalar(source, el_ty, AFloat(r));
            } else {
                return MakeScalar(source, el_ty, T(static_cast<float>(r)));
            }
        });
    };
    if (auto* vec = e1->Type()->As<core::type::Vector>()) {
        const core::type::Type* result_el_ty = ty->Elements(ty).type;
        Vector<const Value*, 4> elements;
        for (uint32_t i = 0; i < vec->Width(); i++) {
            // e1->Index(i) is a scalar, so the helper calls rule straight away and passes i on,
            // which rule needs to pick the matching exponent.
            Result r = ElementwiseIndexed(constants, result_el_ty, rule, i, e1->Index(i));
            if (r != Success) {
                return r;
            }
            elements.Push(r.Get());
        }
        return constants.Composite(ty, elements);
    }
    // The index 0 is not used here when the exponent is a scalar too.
    return rule(e1, nullptr, 0);
}

}  // namespace kest::core::constant
