// The comparison operators and the short-circuit operators.

#include <functional>
#include <type_traits>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/value.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Compares the operands element by element with COMPARE on the numbers of the left element's
// type. Booleans take part only in equality, where kBoolOperands says so.
template <bool kBoolOperands, typename COMPARE>
Eval::Result Compare(Eval& eval,
                     const core::type::Type* ty,
                     VectorRef<const Value*> args,
                     const Source& source,
                     COMPARE compare) {
    // The result type is bool or a vector of bool, so its deepest element is the type of each
    // single comparison result.
    const core::type::Type* bool_ty = ty->DeepestElement();
    // Dispatch looks at the left element's type alone and reads the right one as that same type,
    // so both operands must have the same element type.
    auto element = [&](const Value* a, const Value* b) -> Eval::Result {
        return DispatchScalar(a->Type(), [&](auto tag) -> Eval::Result {
            using T = decltype(tag);
            // A bool is read as a plain bool without a value member, hence its own branch. For the
            // ordering operators it ends in EmptyResult, and no scalar is made.
            if constexpr (std::is_same_v<T, bool>) {
                if constexpr (kBoolOperands) {
                    return eval.MakeScalar(source, bool_ty,
                                           bool(compare(Read<bool>(a), Read<bool>(b))));
                } else {
                    return EmptyResult();
                }
            } else {
                // IEEE comparison: the two zeros are equal.
                return eval.MakeScalar(source, bool_ty,
                                       bool(compare(Read<T>(a).value, Read<T>(b).value)));
            }
        });
    };
    // Vectors give one bool per element and are not reduced to a single one: {1, 2, 3} < {1, 5, 0}
    // is {false, true, false}.
    return ElementwiseBinary(eval.constants, ty, element, args[0], args[1]);
}

}  // namespace

// The functor without a fixed operand type lets one comparator serve every number type that
// Compare dispatches to.
Eval::Result Eval::Equal(const core::type::Type* ty,
                         VectorRef<const Value*> args,
                         const Source& source) {
    return Compare<true>(*this, ty, args, source, std::equal_to<>{});
}

Eval::Result Eval::NotEqual(const core::type::Type* ty,
                            VectorRef<const Value*> args,
                            const Source& source) {
    return Compare<true>(*this, ty, args, source, std::not_equal_to<>{});
}

// Passing false shuts out bool operands, as it does for the three other ordering operators below.
Eval::Result Eval::LessThan(const core::type::Type* ty,
                            VectorRef<const Value*> args,
                            const Source& source) {
    return Compare<false>(*this, ty, args, source, std::less<>{});
}

Eval::Result Eval::GreaterThan(const core::type::Type* ty,
                               VectorRef<const Value*> args,
                               const Source& source) {
    return Compare<false>(*this, ty, args, source, std::greater<>{});
}

// Uses its own comparator and not the negation of GreaterThan: the two differ when an operand is
// NaN, where both a <= b and a > b are false.
Eval::Result Eval::LessThanEqual(const core::type::Type* ty,
                                 VectorRef<const Value*> args,
                                 const Source& source) {
    return Compare<false>(*this, ty, args, source, std::less_equal<>{});
}

Eval::Result Eval::GreaterThanEqual(const core::type::Type* ty,
                                    VectorRef<const Value*> args,
                                    const Source& source) {
    return Compare<false>(*this, ty, args, source, std::greater_equal<>{});
}

// Expects both operands to be non-null and the left one to be true. Since true && x equals x, the
// result is then simply the right operand.
Eval::Result Eval::ShortCircuitAnd(const core::type::Type* ty,
                                   VectorRef<const Value*> args,
                                   const Source& source) {
    // The resolver folds a false left operand itself, without the right one.
    KEST_ASSERT(args[0]->ValueAs<bool>());
    return MakeScalar(source, ty, args[1]->ValueAs<bool>());
}

// The mirror of ShortCircuitAnd: the left operand must be false, and false || x equals x. If the
// assertion fails and execution goes on, the right operand's value is still what comes back.
Eval::Result Eval::ShortCircuitOr(const core::type::Type* ty,
                                  VectorRef<const Value*> args,
                                  const Source& source) {
    // The resolver folds a true left operand itself, without the right one.
    KEST_ASSERT(!args[0]->ValueAs<bool>());
    return MakeScalar(source, ty, args[1]->ValueAs<bool>());
}

}  // namespace kest::core::constant
