// The floating-point math builtins, checked against the C library at each precision.

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Runs the float builtins of Eval on constant arguments and compares results and diagnostics with
// expected ones. The first test takes its reference values from the C library at run time, while
// the later ones use fixed values and messages around domain edges, overflow and angle conversion.
// Arguments come as abstract floats (AF), f32 (F) and f16 (H), because range, rounding and the
// type named in a message depend on the precision. Where a failing call is repeated under runtime
// semantics, the same message is expected as a warning and the bad result becomes 0.
constexpr double kPi = 3.141592653589793;

TEST(EvalMathTest, MatchesTheCLibrary) {
    struct Builtin {
        const char* name;
        Eval::Function function;
        // The type of the pointer selects the double or the float overload when the global name is
        // overloaded, so one initializer form works for the whole table.
        double (*f64)(double);
        float (*f32)(float);
        // Kept as a double so that the abstract case sees full precision. The value and 0.75 times
        // the value must both lie in the builtin's domain, because the vector case uses both:
        // acosh gets 1.7 and 1.275, still at least 1.
        double argument;
    };
    const Builtin builtins[] = {
        {"acos", &Eval::acos, ::acos, ::acosf, 0.3},
        {"acosh", &Eval::acosh, ::acosh, ::acoshf, 1.7},
        {"asin", &Eval::asin, ::asin, ::asinf, -0.6},
        {"asinh", &Eval::asinh, ::asinh, ::asinhf, 2.5},
        {"atan", &Eval::atan, ::atan, ::atanf, 0.75},
        {"atanh", &Eval::atanh, ::atanh, ::atanhf, 0.5},
        {"cos", &Eval::cos, ::cos, ::cosf, 1.25},
        {"cosh", &Eval::cosh, ::cosh, ::coshf, 1.1},
        {"exp", &Eval::exp, ::exp, ::expf, 2.5},
        {"exp2", &Eval::exp2, ::exp2, ::exp2f, 3.3},
        {"log", &Eval::log, ::log, ::logf, 7.0},
        {"log2", &Eval::log2, ::log2, ::log2f, 10.0},
        {"sin", &Eval::sin, ::sin, ::sinf, 0.5},
        {"sinh", &Eval::sinh, ::sinh, ::sinhf, -2.0},
        {"sqrt", &Eval::sqrt, ::sqrt, ::sqrtf, 3.0},
        {"tan", &Eval::tan, ::tan, ::tanf, 1.0},
        {"tanh", &Eval::tanh, ::tanh, ::tanhf, 0.4},
    };
    for (const Builtin& b : builtins) {
        // The case labels repeat for every builtin, so the trace is what tells which table row
        // failed.
        SCOPED_TRACE(b.name);
        const float x32 = static_cast<float>(b.argument);
        // The f16 conversion cuts toward zero, so 0.3 becomes 0.2998046875. Builtin and reference
        // must start from this same value, or the f16 results could differ in the last bits.
        const float x16 = f16(x32).value;
        CheckAll({
            Ok("abstract", b.function, {AF(b.argument)}, AF(b.f64(b.argument))),
            Ok("f32", b.function, {F(x32)}, F(b.f32(x32))),
            // An f16 is computed in f32 on its f16 value and quantized after.
            Ok("f16", b.function, {H(x16)}, H(f16(b.f32(x16)).value)),
            Ok("vector", b.function, {Vec({F(x32), F(x32 * 0.75f)})},
               Vec({F(b.f32(x32)), F(b.f32(x32 * 0.75f))})),
        });
    }
    // These builtins take two arguments and so don't fit the unary pointers of the table. The pair
    // (1, 0) exposes swapped operands: atan2(1, 0) is half of pi, while atan2(0, 1) is 0.
    CheckAll({
        Ok("atan2", &Eval::atan2, {AF(1), AF(2)}, AF(std::atan2(1.0, 2.0))),
        Ok("atan2 takes y first", &Eval::atan2, {F(1), F(0)}, F(std::atan2(1.0f, 0.0f))),
        Ok("atan2 of zeros", &Eval::atan2, {F(0), F(0)}, F(std::atan2(0.0f, 0.0f))),
        Ok("pow", &Eval::pow, {F(2.5f), F(1.5f)}, F(std::pow(2.5f, 1.5f))),
        Ok("pow abstract", &Eval::pow, {AF(10), AF(-2)}, AF(std::pow(10.0, -2.0))),
    });
}

// Probes each limit from the accepted or the refused side. The interval of acos is closed, so 1
// and -1 give results, while atanh is open because it is infinite at both ends.
TEST(EvalMathTest, DomainChecks) {
    // Held in a string because the same text is expected bare from a failing call, and with a
    // "warning: " prefix and a newline under runtime semantics.
    const std::string kAcos = "acos must be called with a value in the range [-1 .. 1] (inclusive)";
    const std::string kAtanh =
        "atanh must be called with a value in the range (-1 .. 1) (exclusive)";
    // A limit of "> 0" refuses both zeros, since -0.0 compares equal to 0.0, whereas sqrt only
    // refuses values below 0. In the f16 inverseSqrt case the divisor 1.4140625 is sqrt(2) cut to
    // f16, that is 1448/1024.
    CheckAll({
        Ok("acos(1)", &Eval::acos, {AF(1)}, AF(0)),
        Ok("acos(-1)", &Eval::acos, {AF(-1)}, AF(kPi)),
        Fails("acos(1.5)", &Eval::acos, {F(1.5f)}, kAcos),
        Warns("acos(1.5) under runtime semantics", &Eval::acos, {F(1.5f)}, F(0),
              "warning: " + kAcos + "\n"),
        Fails("asin(-1.5)", &Eval::asin, {H(-1.5f)},
              "asin must be called with a value in the range [-1 .. 1] (inclusive)"),
        Fails("atanh(1)", &Eval::atanh, {AF(1)}, kAtanh),
        Fails("atanh(-1)", &Eval::atanh, {F(-1)}, kAtanh),
        Ok("acosh(1)", &Eval::acosh, {F(1)}, F(0)),
        Fails("acosh(0.5)", &Eval::acosh, {AF(0.5)}, "acosh must be called with a value >= 1.0"),
        Fails("log(0)", &Eval::log, {AF(0)}, "log must be called with a value > 0"),
        Fails("log(-0)", &Eval::log, {F(-0.0f)}, "log must be called with a value > 0"),
        Fails("log2(-1)", &Eval::log2, {H(-1)}, "log2 must be called with a value > 0"),
        Ok("log2(8)", &Eval::log2, {F(8)}, F(3)),
        Fails("inverseSqrt(0)", &Eval::inverseSqrt, {F(0)},
              "inverseSqrt must be called with a value > 0"),
        Ok("inverseSqrt(4)", &Eval::inverseSqrt, {AF(4)}, AF(0.5)),
        Ok("inverseSqrt(2) f16", &Eval::inverseSqrt, {H(2)}, H(1.0f / 1.4140625f)),
        Fails("sqrt(-1)", &Eval::sqrt, {AF(-1)}, "sqrt must be called with a value >= 0"),
        Warns("sqrt(-1) under runtime semantics", &Eval::sqrt, {AF(-1)}, AF(0),
              "warning: sqrt must be called with a value >= 0\n"),
        // The whole call fails on one bad element; under runtime semantics it becomes 0.
        Fails("acos vector", &Eval::acos, {Vec({F(0.5f), F(2), F(1)})}, kAcos),
        Warns("acos vector under runtime semantics", &Eval::acos, {Vec({F(1), F(2), F(1)})},
              Vec({F(0), F(0), F(0)}), "warning: " + kAcos + "\n"),
    });
}

TEST(EvalMathTest, PowAndExponentials) {
    // The arguments sit just past each type's limit. The largest f32 is just below 2^128 and its
    // logarithm is about 88.7, so exp(89) fails; for doubles the limit is about 709.8. The largest
    // f16 is 65504, so 2^15 = 32768 fits and 2^16 = 65536 doesn't. sinh is roughly e^x / 2, so it
    // still fits f32 at 89 and needs 90 to overflow. A negative base is refused even with the
    // whole exponent 2.
    CheckAll({
        Ok("pow(0, 2)", &Eval::pow, {F(0), F(2)}, F(0)),
        Fails("pow(0, 0)", &Eval::pow, {F(0), F(0)}, "'0.0 ^ 0.0' cannot be represented as 'f32'"),
        Fails("pow(0, -1)", &Eval::pow, {AF(0), AF(-1)},
              "'0.0 ^ -1.0' cannot be represented as 'abstract-float'"),
        Fails("pow(-2, 2)", &Eval::pow, {H(-2), H(2)},
              "'-2.0 ^ 2.0' cannot be represented as 'f16'"),
        Fails("pow(2, 128)", &Eval::pow, {F(2), F(128)},
              "'2.0 ^ 128.0' cannot be represented as 'f32'"),
        Warns("pow(2, 128) under runtime semantics", &Eval::pow, {F(2), F(128)}, F(0),
              "warning: '2.0 ^ 128.0' cannot be represented as 'f32'\n"),
        Fails("exp(89) f32", &Eval::exp, {F(89)}, "e^89.0 cannot be represented as 'f32'"),
        Fails("exp(710)", &Eval::exp, {AF(710)},
              "e^710.0 cannot be represented as 'abstract-float'"),
        Fails("exp(12) f16", &Eval::exp, {H(12)}, "e^12.0 cannot be represented as 'f16'"),
        Fails("exp2(16) f16", &Eval::exp2, {H(16)}, "2^16.0 cannot be represented as 'f16'"),
        Warns("exp2(16) f16 under runtime semantics", &Eval::exp2, {H(16)}, H(0),
              "warning: 2^16.0 cannot be represented as 'f16'\n"),
        Ok("exp2(15) f16", &Eval::exp2, {H(15)}, H(32768)),
        // cosh has no check of its own: the scalar creation refuses the quantized infinity.
        Fails("cosh(12) f16", &Eval::cosh, {H(12)}, "value inf cannot be represented as 'f16'"),
        Ok("cosh(11) f16", &Eval::cosh, {H(11)}, H(f16(std::cosh(11.0f)).value)),
        Fails("sinh(90) f32", &Eval::sinh, {F(90)}, "value inf cannot be represented as 'f32'"),
    });
}

TEST(EvalMathTest, DegreesAndRadians) {
    // The f32 factor 57.2957763671875 is 180 divided by pi already rounded to f32; rounding the
    // exact quotient instead would give the next float up, about 57.2957802. For f16, 180 /
    // 3.140625 is about 57.3134 and is cut to 57.3125, and 3.140625 / 180 is cut to 1143/65536.
    // The note follows only the error: under runtime semantics the call goes on with 0 and doesn't
    // fail.
    CheckAll({
        Ok("degrees(pi)", &Eval::degrees, {AF(kPi)}, AF(180)),
        Ok("radians(180)", &Eval::radians, {AF(180)}, AF(kPi)),
        Ok("degrees(1) f32", &Eval::degrees, {F(1)}, F(57.2957763671875f)),
        Ok("radians(1) f32", &Eval::radians, {F(1)}, F(0.01745329238474369049f)),
        // f16 computes with pi quantized to 3.140625.
        Ok("degrees(1) f16", &Eval::degrees, {H(1)}, H(57.3125f)),
        Ok("radians(1) f16", &Eval::radians, {H(1)}, H(0.0174407958984375f)),
        Case{"degrees overflows",
             &Eval::degrees,
             {F(3e38f)},
             std::nullopt,
             "error: '300000000549775575777803994281145270272.0 * 57.2957763671875' cannot be "
             "represented as 'f32'\nnote: when calculating degrees\n"},
        Warns("degrees overflows under runtime semantics", &Eval::degrees, {F(3e38f)}, F(0),
              "warning: '300000000549775575777803994281145270272.0 * 57.2957763671875' cannot "
              "be represented as 'f32'\n"),
    });
}

}  // namespace
}  // namespace kest::core::constant
