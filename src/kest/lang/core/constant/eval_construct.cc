// Value constructors and the conversion of constant values between types.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kest/lang/core/constant/composite.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_internal.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

using namespace eval_detail;  // NOLINT(build/namespaces)

namespace {

// Builds constants for value constructors and converts constants from one type to another.
// ConversionCtor hands its argument to Convert, which takes nested values apart, sends each scalar
// to ConvertScalar and rebuilds the splats and composites around the results. ConvertScalar picks
// the source and target number types and lets ConvertNumber do the arithmetic, which reports
// through Range whether the number fitted. A number that did not fit is an error, or under
// runtime_semantics a warning and the nearest limit of the target. New values come from the shared
// constants manager, and messages go to the shared diagnostics list.
enum class Range { kInRange, kTooLarge, kTooSmall };

// A number converted to TO, or the side of TO's range that it lies beyond.
template <typename TO>
struct Converted {
    Range range = Range::kInRange;
    // Holds the converted number only when range is kInRange; otherwise it stays at its default
    // and must not be used.
    TO value{};
};

// The limits that a failed conversion falls back to under runtime semantics.
template <typename TO>
TO Highest() {
    if constexpr (std::is_same_v<TO, f32>) {
        return f32(std::numeric_limits<float>::max());
    } else if constexpr (std::is_same_v<TO, f16>) {
        // The largest finite f16, and the same bound that ConvertNumber checks against, so the two
        // must change together.
        return f16(65504.0f);
    } else {
        return TO(std::numeric_limits<typename TO::type>::max());
    }
}

// The counterpart of Highest for kTooSmall. It needs lowest() and not min(), which for a float is
// the smallest positive normal number.
template <typename TO>
TO Lowest() {
    if constexpr (std::is_same_v<TO, f32>) {
        return f32(std::numeric_limits<float>::lowest());
    } else if constexpr (std::is_same_v<TO, f16>) {
        return f16(-65504.0f);
    } else {
        return TO(std::numeric_limits<typename TO::type>::lowest());
    }
}

// Integers of a float kept within [lowest, highest] without a diagnostic, and otherwise
// truncated toward zero.
template <typename TO>
TO Saturate(double v) {
    using Raw = typename TO::type;
    // The bounds as the largest doubles that still convert: 2^63 and 2^32 are not integers of
    // the target, so "at or above" them saturates.
    if constexpr (std::is_same_v<Raw, int64_t>) {
        // The highest int64_t, 2^63 - 1, has no exact double and would round up to 2^63. Hence the
        // literal and the >= here, while -2^63 is exact and valid and is tested with a plain <
        // below.
        if (v >= 9223372036854775808.0) {
            return TO(std::numeric_limits<int64_t>::max());
        }
        if (v < -9223372036854775808.0) {
            return TO(std::numeric_limits<int64_t>::lowest());
        }
    } else {
        // Both limits of a 32-bit integer are exact as doubles, so they can be compared directly.
        // For u32, -1.0 is below 0 and gives 0.
        if (v > static_cast<double>(std::numeric_limits<Raw>::max())) {
            return TO(std::numeric_limits<Raw>::max());
        }
        if (v < static_cast<double>(std::numeric_limits<Raw>::lowest())) {
            return TO(std::numeric_limits<Raw>::lowest());
        }
    }
    // C++ leaves the cast undefined for a number outside the target's range, so the limits have to
    // be handled first. Truncation takes -1.5 to -1.
    return TO(static_cast<Raw>(std::trunc(v)));
}

// Checks an integer against [low, high] before it converts.
template <typename TO>
Converted<TO> CheckedFromInteger(int64_t v, int64_t low, int64_t high) {
    // int64_t holds every i32, u32 and AInt, so the comparison itself loses nothing. An AInt of -1
    // bound for u32 has low = 0 and comes out as kTooSmall.
    if (v > high) {
        return {Range::kTooLarge, {}};
    }
    if (v < low) {
        return {Range::kTooSmall, {}};
    }
    // Integers up to 65504 are exact as float, so any rounding happens in the step to f16.
    if constexpr (std::is_same_v<TO, f16>) {
        return {Range::kInRange, f16(static_cast<float>(v))};
    } else {
        return {Range::kInRange, TO(static_cast<typename TO::type>(v))};
    }
}

// Checks a float against [low, high], compared exactly before any rounding.
template <typename TO>
Converted<TO> CheckedFromFloat(double v, double low, double high) {
    // The bounds apply to the number before its fraction is dropped. For u32, 4294967295.5 is too
    // large although it would truncate to the maximum, and -0.5 is too small although it would
    // truncate to 0.
    if (v > high) {
        return {Range::kTooLarge, {}};
    }
    if (v < low) {
        return {Range::kTooSmall, {}};
    }
    using Raw = typename TO::type;
    // The range check above keeps this cast defined; 2.9 becomes 2 and -2.9 becomes -2.
    if constexpr (std::is_integral_v<Raw>) {
        return {Range::kInRange, TO(static_cast<Raw>(std::trunc(v)))};
    } else {
        // Nearest f32 first; an f16 then keeps the bits it can hold.
        return {Range::kInRange, TO(static_cast<float>(v))};
    }
}

// Chooses the rule for a pair of types at compile time. The bool cases come first because a bool
// has no value member for the later branches to read. Abstract numbers are range-checked on the
// way to i32 and u32, whereas f32 and f16 saturate there silently.
template <typename TO, typename FROM>
Converted<TO> ConvertNumber(FROM v) {
    // Covers the concrete floats only. AFloat is left out on purpose of the branches below, where
    // it takes a checked path.
    constexpr bool kFromFloat = std::is_same_v<FROM, f32> || std::is_same_v<FROM, f16>;
    if constexpr (std::is_same_v<TO, bool>) {
        if constexpr (std::is_same_v<FROM, bool>) {
            return {Range::kInRange, v};
        } else {
            // Both 0.0 and -0.0 give false; any other number gives true, fractions such as 0.5
            // included, since nothing is truncated first.
            return {Range::kInRange, v.value != 0};
        }
    } else if constexpr (std::is_same_v<FROM, bool>) {
        return {Range::kInRange, TO(v ? 1 : 0)};
    } else if constexpr (std::is_same_v<TO, AFloat>) {
        // Exact for every source but AInt, which rounds to the nearest double.
        return {Range::kInRange, AFloat(static_cast<double>(v.value))};
    } else if constexpr (std::is_same_v<TO, AInt>) {
        if constexpr (std::is_same_v<FROM, AFloat>) {
            // Written as a negated < so that NaN, for which each comparison is false, also lands
            // here and never reaches the cast. 2^63 itself is already too large.
            if (!(v.value < 9223372036854775808.0)) {
                return {Range::kTooLarge, {}};
            }
            if (v.value < -9223372036854775808.0) {
                return {Range::kTooSmall, {}};
            }
            return {Range::kInRange, AInt(static_cast<int64_t>(std::trunc(v.value)))};
        } else if constexpr (kFromFloat) {
            return {Range::kInRange, Saturate<AInt>(v.value)};
        } else {
            // AInt, i32 and u32 sources all fit in 64 signed bits, so no check is needed.
            return {Range::kInRange, AInt(static_cast<int64_t>(v.value))};
        }
    } else if constexpr (std::is_same_v<TO, i32> || std::is_same_v<TO, u32>) {
        using Raw = typename TO::type;
        // The limits are held as int64_t because that type can represent the ranges of both i32
        // and u32.
        constexpr int64_t kLow = std::numeric_limits<Raw>::lowest();
        constexpr int64_t kHigh = std::numeric_limits<Raw>::max();
        if constexpr (std::is_same_v<FROM, AInt>) {
            return CheckedFromInteger<TO>(v.value, kLow, kHigh);
        } else if constexpr (std::is_same_v<FROM, AFloat>) {
            return CheckedFromFloat<TO>(v.value, static_cast<double>(kLow),
                                        static_cast<double>(kHigh));
        } else if constexpr (kFromFloat) {
            // An f32 of -1.5 becomes the u32 0 without a diagnostic, while an AFloat of -1.5 is
            // reported by the branch above.
            return {Range::kInRange, Saturate<TO>(v.value)};
        } else {
            // i32 and u32 convert to each other by their bit pattern.
            return {Range::kInRange, TO(static_cast<Raw>(v.value))};
        }
    } else if constexpr (std::is_same_v<TO, f32>) {
        if constexpr (std::is_same_v<FROM, AInt>) {
            // No range check is needed: an AInt is at most 2^63 in magnitude, far inside the range
            // of f32. Only precision can be lost.
            return {Range::kInRange, f32(static_cast<float>(static_cast<double>(v.value)))};
        } else if constexpr (std::is_same_v<FROM, AFloat>) {
            const double highest = std::numeric_limits<float>::max();
            return CheckedFromFloat<f32>(v.value, -highest, highest);
        } else {
            // Integers beyond 2^24 may round here, for example 16777217 to 16777216, and this is
            // not reported.
            return {Range::kInRange, f32(static_cast<float>(v.value))};
        }
    } else {
        // Stops the build if a new target type falls through to this last branch, which would
        // otherwise apply the f16 limits to it.
        static_assert(std::is_same_v<TO, f16>);
        // Widening to int64_t keeps a large u32 positive: 4294967295 is then found too large
        // instead of turning into -1.
        if constexpr (std::is_same_v<FROM, AInt> || std::is_same_v<FROM, i32> ||
                      std::is_same_v<FROM, u32>) {
            return CheckedFromInteger<f16>(static_cast<int64_t>(v.value), -65504, 65504);
        } else {
            // The check comes before rounding, so 65504.5 is rejected although 65504 is the f16
            // nearest to it.
            return CheckedFromFloat<f16>(static_cast<double>(v.value), -65504.0, 65504.0);
        }
    }
}

}  // namespace

Eval::Result Eval::Construct(const core::type::Type* ty, VectorRef<const Value*> args) {
    if (args.IsEmpty()) {
        return constants.Zero(ty);
    }
    // Types are compared by pointer. A single argument that already has the type is returned
    // unchanged, not wrapped in a composite of itself.
    if (args.Length() == 1 && args[0] && args[0]->Type() == ty) {
        return args[0];
    }
    return constants.Composite(ty, args);
}

Eval::Result Eval::ZeroCtor(const core::type::Type* ty, VectorRef<const Value*>, const Source&) {
    return constants.Zero(ty);
}

// Ignores the type and returns the first argument as it is, so the caller must supply at least one
// argument, and a null one is passed on as null.
Eval::Result Eval::PassThrough(const core::type::Type*,
                               VectorRef<const Value*> args,
                               const Source&) {
    return args[0];
}

Eval::Result Eval::ConversionCtor(const core::type::Type* ty,
                                  VectorRef<const Value*> args,
                                  const Source& source) {
    // A null argument gives a result that holds a null value. Convert would answer the same null
    // with an Error, so this test has to come first.
    if (args[0] == nullptr) {
        return static_cast<const Value*>(nullptr);
    }
    return Convert(ty, args[0], source);
}

Eval::Result Eval::SplatCtor(const core::type::Type* ty,
                             VectorRef<const Value*> args,
                             const Source&) {
    const Value* element = args[0];
    if (element == nullptr) {
        return static_cast<const Value*>(nullptr);
    }
    auto* vec = ty->As<core::type::Vector>();
    KEST_ASSERT(vec);
    // Tested again after the assertion because execution can continue past a failed KEST_ASSERT,
    // and the width is read from this pointer next.
    if (vec == nullptr) {
        return Error{};
    }
    return constants.Splat(ty, element, vec->Width());
}

Eval::Result Eval::VectorFromScalars(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source&) {
    return constants.Composite(ty, args);
}

// Flattens scalars and vectors into one element list in argument order: (vec2(a, b), c, d) becomes
// {a, b, c, d}. The total is not checked against the width of the type, so the arguments must add
// up to it. A null argument or element makes the whole result a null value.
Eval::Result Eval::VectorFromMixed(const core::type::Type* ty,
                                   VectorRef<const Value*> args,
                                   const Source&) {
    Vector<const Value*, 4> elements;
    for (const Value* arg : args) {
        if (arg == nullptr) {
            return static_cast<const Value*>(nullptr);
        }
        if (auto* vec = arg->Type()->As<core::type::Vector>()) {
            for (uint32_t i = 0; i < vec->Width(); i++) {
                const Value* element = arg->Index(i);
                if (element == nullptr) {
                    return static_cast<const Value*>(nullptr);
                }
                elements.Push(element);
            }
        } else {
            elements.Push(arg);
        }
    }
    return constants.Composite(ty, elements);
}

Eval::Result Eval::MatrixFromScalars(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source&) {
    auto* mat = ty->As<core::type::Matrix>();
    KEST_ASSERT(mat);
    if (mat == nullptr) {
        return Error{};
    }
    const uint32_t rows = mat->Rows();
    Vector<const Value*, 4> columns;
    for (uint32_t c = 0; c < mat->Columns(); c++) {
        Vector<const Value*, 4> column;
        for (uint32_t r = 0; r < rows; r++) {
            // The scalars come column by column. With 2 columns of 3 rows, column 0 takes args 0
            // to 2 and column 1 takes args 3 to 5, so there must be at least columns times rows
            // arguments.
            column.Push(args[c * rows + r]);
        }
        columns.Push(constants.Composite(mat->ColumnType(), column));
    }
    return constants.Composite(ty, columns);
}

Eval::Result Eval::MatrixFromColumns(const core::type::Type* ty,
                                     VectorRef<const Value*> args,
                                     const Source&) {
    return constants.Composite(ty, args);
}

// Two nested dispatches turn the run-time types into template types: the outer one fixes FROM and
// reads the value, the inner one fixes TO and converts. Either may meet a type that is not a
// number, and that becomes an Error without a message.
Eval::Result Eval::ConvertScalar(const Value* value,
                                 const core::type::Type* target,
                                 const Source& source) {
    if (value->Type() == target) {
        return value;
    }
    // A failed step with no diagnostic: a source or target that is not a number type.
    auto unsupported = [] { return Result{Error{}}; };
    auto from_any = [&](auto from_tag) -> Result {
        using FROM = decltype(from_tag);
        const FROM v = Read<FROM>(value);
        auto to_any = [&](auto to_tag) -> Result {
            using TO = decltype(to_tag);
            const Converted<TO> converted = ConvertNumber<TO>(v);
            if (converted.range == Range::kInRange) {
                return MakeScalar(source, target, converted.value);
            }
            // Besides marking the case as unreachable, this keeps Highest and Lowest from being
            // instantiated for bool, which has no nested type member.
            if constexpr (std::is_same_v<TO, bool> || std::is_same_v<TO, AFloat>) {
                return Error{};  // Never out of range.
            } else {
                const std::string message = RepresentMessage(v, target->FriendlyName());
                // An abstract 70000 converted to f16 is an error here. Under runtime semantics it
                // gives a warning with the same text and the value 65504.
                if (!runtime_semantics) {
                    diagnostics.AddError(diag::System::Resolver, message, source);
                    return Error{};
                }
                diagnostics.AddWarning(diag::System::Resolver, message, source);
                const TO limit = converted.range == Range::kTooLarge ? Highest<TO>() : Lowest<TO>();
                return MakeScalar(source, target, limit);
            }
        };
        Result r = DispatchScalar(target, to_any);
        return r.value.index() == 0 ? unsupported() : r;
    };
    Result r = DispatchScalar(value->Type(), from_any);
    return r.value.index() == 0 ? unsupported() : r;
}

// Converts a value of any nesting depth with two explicit stacks instead of recursion. pending
// holds the work to do, value_stack the finished parts. A build action is pushed before the
// conversions it depends on, so it is popped after all of them are done.
Eval::Result Eval::Convert(const core::type::Type* ty, const Value* value, const Source& source) {
    if (value == nullptr) {
        return Error{};
    }
    if (value->Type() == ty) {
        return value;
    }

    // kConvert uses value and type; the two build kinds use type and count and leave value null.
    struct Action {
        enum Kind { kConvert, kBuildSplat, kBuildComposite } kind;
        const Value* value;
        const core::type::Type* type;
        uint64_t count;
    };
    Vector<Action, 8> pending;
    Vector<const Value*, 32> value_stack;
    pending.Push({Action::kConvert, value, ty, 0});

    // Each conversion, with everything it pushes, ends up adding exactly one value to value_stack.
    // The build steps rely on that when they pop their parts.
    while (!pending.IsEmpty()) {
        // Taken as a copy, so the pushes to pending below cannot disturb it.
        const Action action = pending.Pop();
        const Action* build = &action;
        switch (action.kind) {
            case Action::kConvert: {
                const Value* v = action.value;
                const core::type::Type* target = action.type;
                if (v == nullptr) {
                    return Error{};
                }
                if (v->Is<ScalarBase>()) {
                    Result converted = ConvertScalar(v, target, source);
                    // Returning here drops all pending work. ConvertScalar has already added the
                    // diagnostic if there is one to give.
                    if (converted != Success) {
                        return converted;
                    }
                    value_stack.Push(converted.Get());
                } else if (auto* splat = v->As<constant::Splat>()) {
                    const core::type::Type* element_type = nullptr;
                    if (auto* str = kest::As<core::type::Struct>(target)) {
                        auto members = str->Members();
                        for (const core::type::StructMember* member : members) {
                            // A splat stores one element for all positions, so it can become a
                            // struct only if all members have the same type.
                            if (element_type && member->Type() != element_type) {
                                KEST_ICE << "inconsistent target struct member types for "
                                            "SplatConvert";
                                return Error{};
                            }
                            element_type = member->Type();
                        }
                    } else {
                        element_type = target ? target->Elements().type : nullptr;
                    }
                    // The single element is converted once whatever the count, so a number out of
                    // range in a splat of four is reported once, not four times.
                    pending.Push({Action::kBuildSplat, nullptr, target, splat->count});
                    pending.Push({Action::kConvert, splat->el, element_type, 0});
                } else if (auto* composite = v->As<constant::Composite>()) {
                    const uint64_t n = composite->elements.Length();
                    pending.Push({Action::kBuildComposite, nullptr, target, n});
                    if (auto* str = kest::As<core::type::Struct>(target)) {
                        auto members = str->Members();
                        // Elements are matched to members by position, so the counts must agree
                        // before members[i] is read.
                        if (members.Length() != n) {
                            KEST_ICE << "const-eval conversion of structure has mismatched "
                                        "element counts";
                            return Error{};
                        }
                        // Pushed first to last and therefore converted last to first. If several
                        // elements are out of range, the last one is reported first.
                        for (uint64_t i = 0; i < n; i++) {
                            pending.Push(
                                {Action::kConvert, composite->elements[i], members[i]->Type(), 0});
                        }
                    } else {
                        const core::type::Type* element_type =
                            target ? target->Elements().type : nullptr;
                        for (uint64_t i = 0; i < n; i++) {
                            pending.Push(
                                {Action::kConvert, composite->elements[i], element_type, 0});
                        }
                    }
                } else {
                    return Error{};
                }
                break;
            }
            case Action::kBuildSplat: {
                KEST_ASSERT(value_stack.Length() >= 1);
                if (value_stack.IsEmpty()) {
                    return Error{};
                }
                const Value* element = value_stack.Pop();
                // The count is the one from the source splat, not one taken from the target type.
                value_stack.Push(constants.Splat(action.type, element, action.count));
                break;
            }
            case Action::kBuildComposite: {
                KEST_ASSERT(value_stack.Length() >= build->count);
                if (value_stack.Length() < build->count) {
                    return Error{};
                }
                Vector<const Value*, 32> elements;
                elements.Reserve(build->count);
                // Popping restores the source order. For elements a, b, c the conversions ran c,
                // b, a, which leaves a on top of the stack, so the list fills as a, b, c. Changing
                // the push order above would reverse every converted composite.
                for (uint64_t i = 0; i < build->count; i++) {
                    elements.Push(value_stack.Pop());
                }
                value_stack.Push(constants.Composite(action.type, elements));
                break;
            }
        }
    }
    // One value per conversion means that only the result of the initial action is left; another
    // count points to an imbalance between the actions.
    KEST_ASSERT(value_stack.Length() == 1);
    if (value_stack.Length() != 1) {
        return Error{};
    }
    return value_stack[0];
}

}  // namespace kest::core::constant
