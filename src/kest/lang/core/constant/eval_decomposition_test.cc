// modf, frexp and ldexp.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/lang/core/type/builtin_structs.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Folds modf or frexp of `arg` into its result structure and compares both members exactly.
void CheckSplit(Eval::Function function,
                const Val& arg,
                const Val& first,
                const Val& second,
                bool is_modf) {
    Manager constants;
    diag::List diagnostics;
    SymbolTable symbols(GenerationID::New());
    Eval eval(constants, diagnostics);
    const Value* value = Make(constants, arg);
    // The result structure depends on the argument's type, so it is created from the value just
    // made and not written out in each case.
    const core::type::Struct* ty =
        is_modf ? core::type::CreateModfResult(constants.types, symbols, value->Type())
                : core::type::CreateFrexpResult(constants.types, symbols, value->Type());
    // The type is dereferenced during evaluation, so a null one has to stop the case here.
    ASSERT_NE(ty, nullptr);
    Eval::Result result = (eval.*function)(ty, Vector<const Value*, 1>{value}, Source{});
    ASSERT_TRUE(result == Success) << Describe(diagnostics);
    EXPECT_EQ(result.Get()->Type(), ty);
    // The expected values live in a manager of their own, so they cannot share objects with the
    // result. That is why the comparison goes through descriptions and not pointers.
    Manager expected;
    EXPECT_EQ(Describe(result.Get()->Index(0)), Describe(Make(expected, first)));
    EXPECT_EQ(Describe(result.Get()->Index(1)), Describe(Make(expected, second)));
    // A split that succeeds must also be silent, without even a warning.
    EXPECT_EQ(Describe(diagnostics), "");
}

TEST(EvalDecompositionTest, Modf) {
    struct Case {
        Val arg, fract, whole;
    };
    // Adding the last two columns gives back the first: -3.75 splits into -0.75 and -3, both with
    // the sign of the argument.
    const std::vector<Case> cases = {
        {AF(-1.5), AF(-0.5), AF(-1.0)},
        {AF(2.0), AF(0.0), AF(2.0)},
        // x - x is +0, so a negative whole number still has the fraction +0.
        {F(-2.0f), F(0.0f), F(-2.0f)},
        {H(-2.0f), H(0.0f), H(-2.0f)},
        {Vec({F(1.25f), F(-3.75f)}), Vec({F(0.25f), F(-0.75f)}), Vec({F(1), F(-3)})},
        {H(3.5f), H(0.5f), H(3)},
    };
    for (const Case& c : cases) {
        // Names the argument in any failure, since all cases share the same assertions inside
        // CheckSplit.
        SCOPED_TRACE(Describe(c.arg));
        CheckSplit(&Eval::modf, c.arg, c.fract, c.whole, true);
    }
}

TEST(EvalDecompositionTest, Frexp) {
    struct Case {
        Val arg, fract, exp;
    };
    // Each row satisfies arg = fract * 2^exp, with the magnitude of fract in [0.5, 1) unless it is
    // zero: 8 is 0.5 * 2^4 and -3 is -0.75 * 2^2. Zero has the exponent 0 and keeps its sign. The
    // exponents are abstract ints for abstract arguments and i32 otherwise.
    const std::vector<Case> cases = {
        {AF(8.0), AF(0.5), AI(4)},
        {F(-3.0f), F(-0.75f), I(2)},
        {AF(0.0), AF(0.0), AI(0)},
        {F(-0.0f), F(-0.0f), I(0)},
        // Subnormals split exactly, whatever their type.
        {H(0x1p-24f), H(0.5f), I(-23)},
        {F(0x1p-149f), F(0.5f), I(-148)},
        {AF(0x1p-1074), AF(0.5), AI(-1073)},
        {Vec({F(1.0f), F(8.0f)}), Vec({F(0.5f), F(0.5f)}), Vec({I(1), I(4)})},
        {Vec({AF(3.0), AF(-0.25)}), Vec({AF(0.75), AF(-0.5)}), Vec({AI(2), AI(-1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.arg));
        CheckSplit(&Eval::frexp, c.arg, c.fract, c.exp, false);
    }
}

TEST(EvalDecompositionTest, Ldexp) {
    // Each type is tried at its exponent limit with 0.5, which fits, and with 1.0, which passes
    // the limit but overflows: 1.0 * 2^16 is 65536, above the largest f16. The two failures carry
    // different messages because one comes from the exponent check and the other from the check of
    // the result. In the subnormal case, 1.75 * 2^-148 is 3.5 steps of 2^-149, halfway between two
    // f32 values, and rounds to the even one, 4 steps or 2^-147. With vector exponents the
    // elements pair up: 3 * 2^3 is 24.
    CheckAll({
        Ok("abstract 0.5 * 2^1024", &Eval::ldexp, {AF(0.5), AI(1024)}, AF(0x1p1023)),
        Fails("abstract above the bound", &Eval::ldexp, {AF(1.0), AI(1025)},
              "e2 must be less than or equal to 1024"),
        Fails("abstract overflow", &Eval::ldexp, {AF(1.0), AI(1024)},
              "value inf cannot be represented as 'abstract-float'"),
        Ok("f32 0.5 * 2^128", &Eval::ldexp, {F(0.5f), I(128)}, F(0x1p127f)),
        Fails("f32 above the bound", &Eval::ldexp, {F(0.5f), I(129)},
              "e2 must be less than or equal to 128"),
        Warns("f32 above the bound under runtime semantics", &Eval::ldexp, {F(1.0f), I(200)}, F(0),
              "warning: e2 must be less than or equal to 128\n"),
        Ok("f16 0.5 * 2^16", &Eval::ldexp, {H(0.5f), I(16)}, H(32768)),
        Fails("f16 overflow", &Eval::ldexp, {H(1.0f), I(16)},
              "value inf cannot be represented as 'f16'"),
        Fails("f16 above the bound", &Eval::ldexp, {H(1.0f), I(17)},
              "e2 must be less than or equal to 16"),
        // A huge negative exponent underflows to a zero of the value's sign.
        Ok("abstract underflow", &Eval::ldexp, {AF(1.5), AI(-5000000000)}, AF(0.0)),
        Ok("abstract negative underflow", &Eval::ldexp, {AF(-1.5), AI(-5000000000)}, AF(-0.0)),
        Ok("f32 underflow", &Eval::ldexp, {F(-1.5f), I(std::numeric_limits<int32_t>::min())},
           F(-0.0f)),
        // One rounding, from the exact product to f32: a subnormal result.
        Ok("f32 subnormal", &Eval::ldexp, {F(1.75f), I(-148)}, F(std::ldexp(1.75f, -148))),
        Ok("vector with a scalar exponent", &Eval::ldexp, {Vec({F(1), F(3)}), I(2)},
           Vec({F(4), F(12)})),
        Ok("vector with a vector exponent", &Eval::ldexp,
           {Vec({AF(1), AF(3)}), Vec({AI(-1), AI(3)})}, Vec({AF(0.5), AF(24)})),
        Warns("one bad element under runtime semantics", &Eval::ldexp,
              {Vec({F(1), F(3)}), Vec({I(1), I(300)})}, Vec({F(2), F(0)}),
              "warning: e2 must be less than or equal to 128\n"),
    });
}

}  // namespace
}  // namespace kest::core::constant
