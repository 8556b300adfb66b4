// The data-packing builtins and quantizeToF16.

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Checks the packing and unpacking builtins and quantizeToF16 against words and vectors worked out
// by hand. Packing cases fix the bit layout, with component 0 in the lowest bits, as well as
// clamping and rounding; unpacking cases start from chosen bit patterns, including codes that
// packing doesn't produce. Values without a finite result are tried as failures and, for some,
// under runtime semantics, where a warning is expected and the bad component becomes 0.
TEST(EvalPackingTest, PackNormalised) {
    // The 16-bit words read the same way: (-1, 1) gives 0x8001 below 0x7fff, which is 2147450881.
    // -7 is clamped to -1 and gives 0x8001 alone, or 32769. For unorm, 0.25 gives 16384 and 1.5 is
    // clamped to 65535 in the high half.
    CheckAll({
        // Codes 0, 128 (0.5 * 255 + 0.5 floors to 128), 255 and 255 (clamped).
        Ok("pack4x8unorm", &Eval::pack4x8unorm, {Vec({F(0), F(0.5f), F(1), F(2)})}, U(4294934528u)),
        // Codes 129 (-127), 193 (-63.5 + 0.5 floors to -63), 64 and 127.
        Ok("pack4x8snorm", &Eval::pack4x8snorm, {Vec({F(-1), F(-0.5f), F(0.5f), F(1)})},
           U(2134950273u)),
        Ok("pack2x16snorm", &Eval::pack2x16snorm, {Vec({F(-1), F(1)})}, U(2147450881u)),
        Ok("pack2x16snorm clamps", &Eval::pack2x16snorm, {Vec({F(-7), F(0)})}, U(32769u)),
        Ok("pack2x16unorm", &Eval::pack2x16unorm, {Vec({F(0.25f), F(1.5f)})}, U(4294918144u)),
    });
}

TEST(EvalPackingTest, PackHalves) {
    // In the warning case the bad low component packs as 0 while 1 still fills the high half with
    // 15360. The value 1.0009 is closer to the next half, 1.0009765625, than to 1, so the expected
    // 0x3c00 tells cutting toward zero from rounding to nearest. The tiny values are below the
    // smallest subnormal, 2^-24, and keep only their sign.
    CheckAll({
        Ok("1 and -2", &Eval::pack2x16float, {Vec({F(1), F(-2)})}, U(3221240832u)),
        Ok("largest half", &Eval::pack2x16float, {Vec({F(65504), F(0)})}, U(0x7bffu)),
        Fails("above the largest half", &Eval::pack2x16float, {Vec({F(65504.1015625f), F(0)})},
              "value 65504.1015625 cannot be represented as 'f16'"),
        Fails("second component", &Eval::pack2x16float, {Vec({F(1), F(-70000)})},
              "value -70000.0 cannot be represented as 'f16'"),
        Warns("above the largest half under runtime semantics", &Eval::pack2x16float,
              {Vec({F(70000), F(1)})}, U(15360u << 16),
              "warning: value 70000.0 cannot be represented as 'f16'\n"),
        Ok("tiny positive", &Eval::pack2x16float, {Vec({F(1e-8f), F(0)})}, U(0)),
        // Quantized toward zero, a tiny negative value is the negative zero of f16.
        Ok("tiny negative", &Eval::pack2x16float, {Vec({F(-1e-8f), F(0)})}, U(32768)),
        Ok("rounded toward zero", &Eval::pack2x16float, {Vec({F(1.0009f), F(0)})}, U(0x3c00u)),
    });
}

TEST(EvalPackingTest, Unpack) {
    // The word 0x7f80c140 is read from its low byte up: 0x40 is 64, 0xc1 is -63, 0x80 is -128 and
    // stops at -1, and 0x7f is 127, giving 1. The code 21845 is exactly a third of 65535.
    CheckAll({
        Ok("unpack2x16snorm of the lowest code", &Eval::unpack2x16snorm, {U(32768)},
           Vec({F(-1), F(0)})),
        Ok("unpack2x16snorm", &Eval::unpack2x16snorm, {U(0x7fff8001u)}, Vec({F(-1), F(1)})),
        Ok("unpack2x16unorm", &Eval::unpack2x16unorm, {U(0xffff0000u)}, Vec({F(0), F(1)})),
        Ok("unpack4x8unorm", &Eval::unpack4x8unorm, {U(4278190335u)},
           Vec({F(1), F(0), F(0), F(1)})),
        Ok("unpack4x8snorm", &Eval::unpack4x8snorm, {U(0x7f80c140u)},
           Vec({F(64.0f / 127.0f), F(-63.0f / 127.0f), F(-1), F(1)})),
        Ok("unpack2x16unorm thirds", &Eval::unpack2x16unorm, {U(21845)},
           Vec({F(21845.0f / 65535.0f), F(0)})),
    });
}

TEST(EvalPackingTest, UnpackHalves) {
    // A pattern with exponent bits all set has no finite value: 0x7c00 and 0xfc00 are the
    // infinities and 0x7e00 is a NaN. One such half fails the call even when the other is fine, as
    // with 0xfc003c00, whose low half is 1.
    CheckAll({
        Ok("one", &Eval::unpack2x16float, {U(15360)}, Vec({F(1), F(0)})),
        Ok("negative zero", &Eval::unpack2x16float, {U(0x3c008000u)}, Vec({F(-0.0f), F(1)})),
        Ok("smallest subnormal", &Eval::unpack2x16float, {U(1)}, Vec({F(0x1p-24f), F(0)})),
        FailsAs("infinity", &Eval::unpack2x16float, {U(31744)}, Vec({F(0), F(0)}),
                "value inf cannot be represented as 'f32'"),
        FailsAs("negative infinity high", &Eval::unpack2x16float, {U(0xfc003c00u)},
                Vec({F(0), F(0)}), "value -inf cannot be represented as 'f32'"),
        FailsAs("not a number", &Eval::unpack2x16float, {U(0x7e00)}, Vec({F(0), F(0)}),
                "value nan cannot be represented as 'f32'"),
        Warns("infinity under runtime semantics", &Eval::unpack2x16float, {U(0x3c007c00u)},
              Vec({F(0), F(1)}), "warning: value inf cannot be represented as 'f32'\n"),
    });
}

TEST(EvalPackingTest, QuantizeToF16) {
    // The first half above 1 is 1 + 2^-10 = 1.0009765625, so it stays exact while 1.0004 drops to
    // 1. In the vector, 0.1 becomes 1638/16384 = 0.0999755859375.
    CheckAll({
        Ok("exact", &Eval::quantizeToF16, {F(1.0009765625f)}, F(1.0009765625f)),
        Ok("toward zero", &Eval::quantizeToF16, {F(1.0004f)}, F(1)),
        Ok("largest", &Eval::quantizeToF16, {F(65504)}, F(65504)),
        Fails("too large", &Eval::quantizeToF16, {F(65505)},
              "value 65505.0 cannot be represented as 'f16'"),
        Warns("too large under runtime semantics", &Eval::quantizeToF16, {F(-65505)}, F(0),
              "warning: value -65505.0 cannot be represented as 'f16'\n"),
        Ok("tiny negative", &Eval::quantizeToF16, {F(-1e-9f)}, F(-0.0f)),
        Ok("vector", &Eval::quantizeToF16, {Vec({F(0.1f), F(3)})},
           Vec({F(0.0999755859375f), F(3)})),
    });
}

}  // namespace
}  // namespace kest::core::constant
