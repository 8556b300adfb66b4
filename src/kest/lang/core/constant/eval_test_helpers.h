// For evaluator tests: compact constant values and a runner comparing results bit for bit.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_EVAL_TEST_HELPERS_H_
#define SRC_KEST_LANG_CORE_CONSTANT_EVAL_TEST_HELPERS_H_

// Shared by the evaluator's tests: a compact way to write constant values, and a runner for
// tables of evaluations whose results are compared exactly (type, sign of zero and all bits).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::core::constant::eval_test {

enum class Kind { kAInt, kAFloat, kI32, kU32, kF32, kF16, kBool };

/// One number of a test value.
struct Num {
    Kind kind;
    int64_t i = 0;
    double f = 0;
};

inline Num AI(int64_t v) {
    return {Kind::kAInt, v, 0};
}
inline Num AF(double v) {
    return {Kind::kAFloat, 0, v};
}
inline Num I(int32_t v) {
    return {Kind::kI32, v, 0};
}
inline Num U(uint32_t v) {
    return {Kind::kU32, v, 0};
}
inline Num F(float v) {
    return {Kind::kF32, 0, v};
}
/// An f16; the test writes a value an f16 holds exactly.
inline Num H(float v) {
    return {Kind::kF16, 0, v};
}
inline Num B(bool v) {
    return {Kind::kBool, v ? 1 : 0, 0};
}

/// A scalar (one number, not a vector), a vector, or a matrix given by its columns.
struct Val {
    Val(Num n) : nums{n} {}  // NOLINT: implicit, so that a number stands for a scalar
    Val(std::vector<Num> n, bool is_vector) : nums(std::move(n)), vector(is_vector) {}
    explicit Val(std::vector<Val> cols) : columns(std::move(cols)) {}

    std::vector<Num> nums;
    bool vector = false;
    std::vector<Val> columns;
};

inline Val Vec(std::vector<Num> nums) {
    return Val(std::move(nums), true);
}
inline Val Mat(std::vector<Val> columns) {
    return Val(std::move(columns));
}

inline const core::type::Type* TypeOf(core::type::Manager& types, Kind kind) {
    switch (kind) {
        case Kind::kAInt:
            return types.GetAInt();
        case Kind::kAFloat:
            return types.GetAFloat();
        case Kind::kI32:
            return types.GetI32();
        case Kind::kU32:
            return types.GetU32();
        case Kind::kF32:
            return types.GetF32();
        case Kind::kF16:
            return types.GetF16();
        case Kind::kBool:
            return types.GetBool();
    }
    return nullptr;
}

/// The type of a test value, made without making the value.
inline const core::type::Type* TypeOfVal(core::type::Manager& types, const Val& v) {
    if (!v.columns.empty()) {
        auto* column_type = TypeOfVal(types, v.columns[0])->As<core::type::Vector>();
        return types.GetMat(column_type, static_cast<uint32_t>(v.columns.size()));
    }
    const core::type::Type* el = TypeOf(types, v.nums[0].kind);
    return v.vector ? types.GetVec(el, static_cast<uint32_t>(v.nums.size())) : el;
}

inline const Value* MakeNum(Manager& constants, const Num& n) {
    switch (n.kind) {
        case Kind::kAInt:
            return constants.Get(AInt(n.i));
        case Kind::kAFloat:
            return constants.Get(AFloat(n.f));
        case Kind::kI32:
            return constants.Get(i32(static_cast<int32_t>(n.i)));
        case Kind::kU32:
            return constants.Get(u32(static_cast<uint32_t>(n.i)));
        case Kind::kF32:
            return constants.Get(f32(static_cast<float>(n.f)));
        case Kind::kF16:
            return constants.Get(f16(static_cast<float>(n.f)));
        case Kind::kBool:
            return constants.Get(n.i != 0);
    }
    return nullptr;
}

inline const Value* Make(Manager& constants, const Val& v) {
    if (!v.columns.empty()) {
        Vector<const Value*, 4> columns;
        for (const Val& column : v.columns) {
            columns.Push(Make(constants, column));
        }
        auto* column_type = columns[0]->Type()->As<core::type::Vector>();
        auto* type = constants.types.GetMat(column_type, static_cast<uint32_t>(columns.Length()));
        return constants.Composite(type, columns);
    }
    if (!v.vector) {
        return MakeNum(constants, v.nums[0]);
    }
    Vector<const Value*, 4> elements;
    for (const Num& n : v.nums) {
        elements.Push(MakeNum(constants, n));
    }
    auto* type =
        constants.types.GetVec(elements[0]->Type(), static_cast<uint32_t>(elements.Length()));
    return constants.Composite(type, elements);
}

/// The exact text of a value: its type and every scalar with all its bits (the sign of zero
/// included).
inline std::string Describe(const Value* value) {
    if (value == nullptr) {
        return "<none>";
    }
    std::string text = value->Type()->FriendlyName();
    if (auto* scalar = value->As<ScalarBase>()) {
        char buffer[64];
        auto internal = scalar->InternalValue();
        if (auto* f = std::get_if<AFloat>(&internal)) {
            std::snprintf(buffer, sizeof(buffer), "%.17g", f->value);
        } else {
            std::snprintf(buffer, sizeof(buffer), "%lld",
                          static_cast<long long>(std::get<AInt>(internal).value));
        }
        return text + "(" + buffer + ")";
    }
    text += "(";
    for (uint64_t i = 0; i < value->NumElements(); i++) {
        text += (i ? ", " : "") + Describe(value->Index(i));
    }
    return text + ")";
}

/// The exact text of a test value.
inline std::string Describe(const Val& v) {
    Manager constants;
    return Describe(Make(constants, v));
}

/// Every diagnostic as "<severity>: <message>", one per line.
inline std::string Describe(const diag::List& diagnostics) {
    std::string text;
    for (const diag::Diagnostic& d : diagnostics) {
        switch (d.severity) {
            case diag::Severity::Note:
                text += "note: ";
                break;
            case diag::Severity::Warning:
                text += "warning: ";
                break;
            default:
                text += "error: ";
                break;
        }
        text += d.message + "\n";
    }
    return text;
}

/// One evaluation of a table: a function of the evaluator, its arguments, and either the
/// expected value or none (failure). `diagnostics` is the expected text of Describe.
struct Case {
    std::string name;
    Eval::Function function;
    std::vector<Val> args;
    std::optional<Val> expected;
    std::string diagnostics = "";
    bool runtime_semantics = false;
    /// A value of the result type, for failures whose result type is not the first argument's.
    std::optional<Val> result_type = std::nullopt;
};

/// The shorthands of a table: a success without diagnostics, a failure with its error, and a
/// success under runtime semantics with its warnings.
inline Case Ok(std::string name, Eval::Function fn, std::vector<Val> args, Val expected) {
    return Case{std::move(name), fn, std::move(args), std::move(expected), "", false};
}
inline Case Fails(std::string name, Eval::Function fn, std::vector<Val> args, std::string error) {
    return Case{std::move(name),          fn,   std::move(args), std::nullopt,
                "error: " + error + "\n", false};
}
inline Case Warns(std::string name,
                  Eval::Function fn,
                  std::vector<Val> args,
                  Val expected,
                  std::string warnings) {
    return Case{std::move(name),     fn,  std::move(args), std::move(expected),
                std::move(warnings), true};
}

/// A failure whose result type is that of `result_type`.
inline Case FailsAs(std::string name,
                    Eval::Function fn,
                    std::vector<Val> args,
                    Val result_type,
                    std::string error) {
    Case c = Fails(std::move(name), fn, std::move(args), std::move(error));
    c.result_type = std::move(result_type);
    return c;
}

/// Runs one case in a manager of its own, with `ty` as the result type (by default the type of
/// the expected value, else of the first argument).
inline void Check(const Case& c, const core::type::Type* (*ty_of)(Manager&) = nullptr) {
    SCOPED_TRACE(c.name);
    Manager constants;
    diag::List diagnostics;
    Eval eval(constants, diagnostics, c.runtime_semantics);
    Vector<const Value*, 4> args;
    for (const Val& arg : c.args) {
        args.Push(Make(constants, arg));
    }
    // Expected values are made in a manager of their own, so that interning in the evaluator's
    // manager cannot make them equal to a result by construction.
    Manager expected_constants;
    const Value* expected = c.expected ? Make(expected_constants, *c.expected) : nullptr;
    const core::type::Type* ty = nullptr;
    if (ty_of) {
        ty = ty_of(constants);
    } else if (c.result_type) {
        ty = TypeOfVal(constants.types, *c.result_type);
    } else if (c.expected) {
        ty = TypeOfVal(constants.types, *c.expected);
    } else {
        ty = args[0]->Type();
    }
    Source source;
    Eval::Result result = (eval.*c.function)(ty, args, source);
    if (c.expected) {
        ASSERT_TRUE(result == Success) << Describe(diagnostics);
        EXPECT_EQ(Describe(result.Get()), Describe(expected));
    } else {
        EXPECT_FALSE(result == Success) << Describe(result.Get());
    }
    EXPECT_EQ(Describe(diagnostics), c.diagnostics);
}

inline void CheckAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Check(c);
    }
}

}  // namespace kest::core::constant::eval_test

#endif  // SRC_KEST_LANG_CORE_CONSTANT_EVAL_TEST_HELPERS_H_
