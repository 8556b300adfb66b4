// The range and interpolation builtins.

#include <type_traits>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

// Evaluates the range and interpolation builtins on constants, one element at a time. Each builtin
// wraps a scalar rule in a lambda, lets a dispatcher pick the value type T from the element type,
// and has a helper apply the rule across scalars or vectors. Arithmetic that can overflow or
// divide by zero goes through the checked operations, whose result must be compared with Success
// before Get is called. The multi-step builtins fma, smoothstep and mix also add a note naming the
// builtin when they fail.
Eval::Result Eval::clamp(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    auto element = [&](const Value* e, const Value* low, const Value* high) -> Result {
        return DispatchNumeric(e->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T h = Read<T>(high);
            const T l = Read<T>(low);
            const T v = Read<T>(e);
            if constexpr (std::is_same_v<T, f16>) {
                // The f32 clamp serves f16 values too: both are held in floats.
                auto r = ClampChecked(source, f32(v.value), f32(l.value), f32(h.value));
                if (r != Success) {
                    return Error{};
                }
                // Wrapped as f16 again so that the value passed to MakeScalar matches the element
                // type of `e`.
                return MakeScalar(source, e->Type(), f16(r.Get().value));
            } else {
                auto r = ClampChecked(source, v, l, h);
                if (r != Success) {
                    return Error{};
                }
                return MakeScalar(source, e->Type(), r.Get());
            }
        });
    };
    return ElementwiseTernary(constants, ty, element, args[0], args[1], args[2]);
}

// Compares the raw values in the operands' own type, so for u32 the minimum of 4294967295 and 2 is
// 2.
Eval::Result Eval::min(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        return DispatchNumeric(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T e1 = Read<T>(a);
            const T e2 = Read<T>(b);
            // Equal operands, zeros of both signs included, give the first.
            return MakeScalar(source, a->Type(), e2.value < e1.value ? e2 : e1);
        });
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

Eval::Result Eval::max(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    auto element = [&](const Value* a, const Value* b) -> Result {
        return DispatchNumeric(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T e1 = Read<T>(a);
            const T e2 = Read<T>(b);
            // The strict comparison mirrors min: equal operands give the first, so the maximum of
            // -0.0 and 0.0 is -0.0. Using <= here would change the sign of that zero.
            return MakeScalar(source, a->Type(), e1.value < e2.value ? e2 : e1);
        });
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

// The edge is the first argument and the value to test is the second, so swapping them would
// invert the result for unequal operands.
Eval::Result Eval::step(const core::type::Type* ty,
                        VectorRef<const Value*> args,
                        const Source& source) {
    auto element = [&](const Value* edge, const Value* x) -> Result {
        return DispatchFloat(edge->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // Only values strictly below the edge give 0, so x equal to the edge gives 1.
            return MakeScalar(source, edge->Type(),
                              T(Read<T>(x).value < Read<T>(edge).value ? 0 : 1));
        });
    };
    return ElementwiseBinary(constants, ty, element, args[0], args[1]);
}

// Multiplies, then adds, and stops at the first step that fails. Under runtime semantics an
// overflowing product is replaced by 0 and the addition still runs: 3e38 * 2 + 1 in f32 gives 1.
Eval::Result Eval::fma(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    auto element = [&](const Value* a, const Value* b, const Value* c) -> Result {
        return DispatchFloat(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            // Two roundings: the product is rounded before the addition.
            auto p = MulChecked(source, Read<T>(a), Read<T>(b));
            if (p != Success) {
                AddNote("fma", source);
                return Error{};
            }
            auto r = AddChecked(source, p.Get(), Read<T>(c));
            if (r != Success) {
                AddNote("fma", source);
                return Error{};
            }
            return MakeScalar(source, a->Type(), r.Get());
        });
    };
    return ElementwiseTernary(constants, ty, element, args[0], args[1], args[2]);
}

// Computes t = (x - low) / (high - low), limits it to 0..1 and returns t * t * (3 - 2 * t). The
// bounds may be reversed: with low 1, high 0 and x 0.25, t is -0.75 / -1 = 0.75 and the result is
// 0.5625 * 1.5 = 0.84375.
Eval::Result Eval::smoothstep(const core::type::Type* ty,
                              VectorRef<const Value*> args,
                              const Source& source) {
    auto element = [&](const Value* low_value, const Value* high_value,
                       const Value* x_value) -> Result {
        return DispatchFloat(low_value->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T low = Read<T>(low_value);
            const T high = Read<T>(high_value);
            const T x = Read<T>(x_value);
            // Shared by all the failing steps, so that a failing element gets one note however
            // many of its operations reported an error.
            auto fail = [&] {
                AddNote("smoothstep", source);
                return Result{Error{}};
            };
            // Both differences, and later both products, are formed before either is looked at.
            auto a = SubChecked(source, x, low);
            auto b = SubChecked(source, high, low);
            if (a != Success || b != Success) {
                return fail();
            }
            // Equal bounds are caught here, as a division by zero, and not by a test of their own.
            auto t0 = DivChecked(source, a.Get(), b.Get());
            if (t0 != Success) {
                return fail();
            }
            // Limiting t before the polynomial gives the results 0 and 1 outside the bounds. It
            // also keeps the later steps small: 2 * t is at most 2 and 3 - 2 * t lies between 1
            // and 3.
            const T t = t0.Get().value < 0 ? T(0) : (t0.Get().value > 1 ? T(1) : t0.Get());
            auto s = MulChecked(source, t, t);
            auto d = MulChecked(source, T(2), t);
            if (s != Success || d != Success) {
                return fail();
            }
            auto u = SubChecked(source, T(3), d.Get());
            if (u != Success) {
                return fail();
            }
            auto r = MulChecked(source, s.Get(), u.Get());
            if (r != Success) {
                return fail();
            }
            return MakeScalar(source, low_value->Type(), r.Get());
        });
    };
    return ElementwiseTernary(constants, ty, element, args[0], args[1], args[2]);
}

// Computes e1 * (1 - e3) + e2 * e3 per element. The factor may be a scalar shared by all elements
// or a vector with one factor for each, which is why the rule also takes an index.
Eval::Result Eval::mix(const core::type::Type* ty,
                       VectorRef<const Value*> args,
                       const Source& source) {
    const Value* e1 = args[0];
    const Value* e2 = args[1];
    const Value* e3 = args[2];
    // A type without elements reports a null element type, which marks the factor as a scalar.
    const bool factor_is_vector = e3->Type()->Elements().type != nullptr;
    auto rule = [&](const Value* a, const Value* b, size_t index) -> Result {
        return DispatchFloat(a->Type(), [&](auto tag) -> Result {
            using T = decltype(tag);
            const T y = Read<T>(b);
            const T x = Read<T>(a);
            const Value* factor = factor_is_vector ? e3->Index(index) : e3;
            if (factor == nullptr) {
                return Error{};
            }
            const T f = Read<T>(factor);
            auto s = SubChecked(source, T(1), f);
            if (s != Success) {
                return Error{};
            }
            // Each step returns before the next is formed, unlike the paired steps of smoothstep.
            // With x = y = 3e38 and f = -1, the product x * 2 overflows f32 and y * f is never
            // computed, so one error is reported.
            auto m1 = MulChecked(source, x, s.Get());
            if (m1 != Success) {
                return Error{};
            }
            auto m2 = MulChecked(source, y, f);
            if (m2 != Success) {
                return Error{};
            }
            auto r = AddChecked(source, m1.Get(), m2.Get());
            if (r != Success) {
                return Error{};
            }
            return MakeScalar(source, a->Type(), r.Get());
        });
    };
    auto walk = [&]() -> Result {
        const core::type::ElementTypeAndCount shape = e1->Type()->Elements();
        if (shape.type == nullptr) {
            // Scalars go straight to the rule; index 0 is unused there when the factor is a scalar
            // too.
            return rule(e1, e2, 0);
        }
        const core::type::Type* el_ty = ty->Elements(ty).type;
        Vector<const Value*, 4> elements;
        for (uint32_t i = 0; i < shape.count; i++) {
            // Passes `i` along so that the rule can pick the matching component of a vector
            // factor.
            Result r = ElementwiseIndexed(constants, el_ty, rule, i, e1->Index(i), e2->Index(i));
            if (r != Success) {
                return r;
            }
            elements.Push(r.Get());
        }
        return constants.Composite(ty, elements);
    };
    Result r = walk();
    if (r != Success) {
        // Added after the walk and not inside the rule, so the whole call gets a single note. The
        // errors themselves have been reported by then.
        AddNote("mix", source);
    }
    return r;
}

}  // namespace kest::core::constant
