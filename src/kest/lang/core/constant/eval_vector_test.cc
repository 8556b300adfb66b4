// The vector and matrix builtins.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// The product 3e38 * 2 is 6e38, above the largest f32 of about 3.4e38. The long number is the
// exact value of the f32 nearest to 3e38. The text carries no severity prefix, so that cases can
// put either "error: " or "warning: " before it. It also fixes the operand order: the large number
// must be on the left.
const std::string kOverflow =
    "'300000000549775575777803994281145270272.0 * 2.0' cannot be represented as 'f32'";

// The f16 case has three non-zero components, so it catches a wrong sign or swapped operands: 2 *
// 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
TEST(EvalVectorTest, Cross) {
    CheckAll({
        Ok("x cross y", &Eval::cross, {Vec({F(1), F(0), F(0)}), Vec({F(0), F(1), F(0)})},
           Vec({F(0), F(0), F(1)})),
        Ok("a cross a", &Eval::cross, {Vec({AF(1), AF(2), AF(3)}), Vec({AF(1), AF(2), AF(3)})},
           Vec({AF(0), AF(0), AF(0)})),
        Ok("f16", &Eval::cross, {Vec({H(1), H(2), H(3)}), Vec({H(4), H(5), H(6)})},
           Vec({H(-3), H(6), H(-3)})),
        // a1 * b2 overflows first; y and z are not computed, and no note follows.
        Fails("overflow", &Eval::cross, {Vec({F(0), F(3e38f), F(1)}), Vec({F(1), F(1), F(2)})},
              kOverflow),
    });
}

// Each Vec inside Mat is a column. The full 3x3 case expands along its first column as 2 * (3 * 2
// - 2 * 1) - 0 + 1 * (1 * 1 - 3 * 1) = 8 - 2 = 6. The second 4x4 case has two 2x2 blocks, each
// with determinant -2, so their product is 4.
TEST(EvalVectorTest, Determinant) {
    CheckAll({
        Ok("2x2", &Eval::determinant, {Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})})}, F(-2)),
        Ok("3x3", &Eval::determinant,
           {Mat({Vec({AF(1), AF(0), AF(0)}), Vec({AF(0), AF(2), AF(0)}),
                 Vec({AF(0), AF(0), AF(3)})})},
           AF(6)),
        Ok("3x3 full", &Eval::determinant,
           {Mat({Vec({F(2), F(0), F(1)}), Vec({F(1), F(3), F(2)}), Vec({F(1), F(1), F(2)})})},
           F(6)),
        Ok("4x4 identity", &Eval::determinant,
           {Mat({Vec({H(1), H(0), H(0), H(0)}), Vec({H(0), H(1), H(0), H(0)}),
                 Vec({H(0), H(0), H(1), H(0)}), Vec({H(0), H(0), H(0), H(1)})})},
           H(1)),
        Ok("4x4", &Eval::determinant,
           {Mat({Vec({F(1), F(2), F(0), F(0)}), Vec({F(3), F(4), F(0), F(0)}),
                 Vec({F(0), F(0), F(5), F(6)}), Vec({F(0), F(0), F(7), F(8)})})},
           F(4)),
    });
    // Only the fourth minor overflows: the first three minors and products succeed first.
    const Val m = Mat({Vec({F(1), F(3e38f), F(0), F(0)}), Vec({F(0), F(0), F(1), F(0)}),
                       Vec({F(0), F(0), F(0), F(2)}), Vec({F(0), F(0), F(0), F(0)})});
    // The same matrix is run in both modes. By default the overflow is an error and the note
    // follows. Under runtime semantics it is only a warning and evaluation succeeds, so no note is
    // added; the last column is all zero, which makes the expected value 0.
    CheckAll({
        Case{"overflow in the fourth minor",
             &Eval::determinant,
             {m},
             std::nullopt,
             "error: " + kOverflow + "\nnote: when calculating determinant\n"},
        Case{"overflow under runtime semantics",
             &Eval::determinant,
             {m},
             F(0),
             "warning: " + kOverflow + "\n",
             true},
    });
}

// The integer cases show that dot is not limited to floats: 4 + 10 + 18 = 32. In the u32 case
// 65536 * 65536 is 2^32, which wraps to 0, and adding 65536 * 1 leaves 65536 with no error. The
// overflow cases pin the step that fails: a product for dot, the square of the first element for
// length, and the subtraction for distance, before any length is taken.
TEST(EvalVectorTest, DotLengthDistance) {
    CheckAll({
        Ok("dot", &Eval::dot, {Vec({I(1), I(2), I(3)}), Vec({I(4), I(5), I(6)})}, I(32)),
        Ok("dot u32 wraps", &Eval::dot, {Vec({U(65536), U(65536)}), Vec({U(65536), U(1)})},
           U(65536)),
        Case{"dot overflow",
             &Eval::dot,
             {Vec({F(3e38f), F(1)}), Vec({F(2), F(1)})},
             std::nullopt,
             "error: " + kOverflow + "\nnote: when calculating dot\n"},
        Ok("length of a scalar", &Eval::length, {AF(-3)}, AF(3)),
        Ok("length of a vector", &Eval::length, {Vec({F(3), F(4)})}, F(5)),
        Case{"length overflow",
             &Eval::length,
             {Vec({F(3e38f), F(2)})},
             std::nullopt,
             "error: '300000000549775575777803994281145270272.0 * "
             "300000000549775575777803994281145270272.0' cannot be represented as 'f32'\n"
             "note: when calculating length\n"},
        Ok("distance of vectors", &Eval::distance, {Vec({F(0), F(0)}), Vec({F(3), F(4)})}, F(5)),
        Ok("distance of scalars", &Eval::distance, {AF(2), AF(-1)}, AF(3)),
        Case{"distance overflow",
             &Eval::distance,
             {F(3e38f), F(-3e38f)},
             std::nullopt,
             "error: '300000000549775575777803994281145270272.0 - "
             "-300000000549775575777803994281145270272.0' cannot be represented as 'f32'\n"
             "note: when calculating distance\n"},
    });
}

// The first case divides by the length 5, giving 0.6 and 0.8. A zero vector is an error by
// default, but a warning with a zero result under runtime semantics. In the last case the length
// itself overflows, and the note must name normalize, the builtin that was called, not length.
TEST(EvalVectorTest, Normalize) {
    CheckAll({
        Ok("3, 4", &Eval::normalize, {Vec({F(3), F(4)})}, Vec({F(0.6f), F(0.8f)})),
        Fails("zero", &Eval::normalize, {Vec({F(0), F(0)})},
              "zero length vector can not be normalized"),
        Warns("zero under runtime semantics", &Eval::normalize, {Vec({AF(0), AF(0)})},
              Vec({AF(0), AF(0)}), "warning: zero length vector can not be normalized\n"),
        Case{"length overflow",
             &Eval::normalize,
             {Vec({F(3e38f), F(2)})},
             std::nullopt,
             "error: '300000000549775575777803994281145270272.0 * "
             "300000000549775575777803994281145270272.0' cannot be represented as 'f32'\n"
             "note: when calculating normalize\n"},
    });
}

// The faceForward cases cover a dot product of -1, which keeps e1, and one of exactly 0, which
// negates it. In the straight-through refract cases e1 runs directly against e2, so the dot
// product is -1 and k is 1 whatever e3 is, and the direction comes back unchanged.
TEST(EvalVectorTest, FaceForwardReflectRefract) {
    const Val e1 = Vec({F(1), F(2)});
    CheckAll({
        Ok("negative dot keeps e1", &Eval::faceForward, {e1, Vec({F(1), F(0)}), Vec({F(-1), F(0)})},
           e1),
        Ok("zero dot negates e1", &Eval::faceForward, {e1, Vec({F(1), F(0)}), Vec({F(0), F(1)})},
           Vec({F(-1), F(-2)})),
        Case{"dot overflow",
             &Eval::faceForward,
             {e1, Vec({F(3e38f), F(0)}), Vec({F(2), F(0)})},
             std::nullopt,
             "error: " + kOverflow + "\nnote: when calculating faceForward\n"},
        Ok("reflect", &Eval::reflect, {Vec({F(1), F(-1)}), Vec({F(0), F(1)})}, Vec({F(1), F(1)})),
        Ok("reflect f16", &Eval::reflect, {Vec({H(1), H(-1)}), Vec({H(0), H(1)})},
           Vec({H(1), H(1)})),
        Case{"reflect overflow",
             &Eval::reflect,
             {Vec({F(1), F(1)}), Vec({F(3e38f), F(0)})},
             std::nullopt,
             // The doubled dot product is not checked; the scalar creation refuses it.
             "error: value inf cannot be represented as 'f32'\n"
             "note: when calculating reflect\n"},
        // k = 1 - 4 * (1 - 0) = -3: total internal reflection, and nothing reported.
        Ok("refract reflects totally", &Eval::refract, {Vec({F(1), F(0)}), Vec({F(0), F(1)}), F(2)},
           Vec({F(0), F(0)})),
        Ok("refract straight through", &Eval::refract,
           {Vec({F(0), F(-1)}), Vec({F(0), F(1)}), F(1)}, Vec({F(0), F(-1)})),
        Ok("refract abstract", &Eval::refract, {Vec({AF(0), AF(-1)}), Vec({AF(0), AF(1)}), AF(0.5)},
           Vec({AF(0), AF(-1)})),
    });
}

TEST(EvalVectorTest, Transpose) {
    // The matrix is not square, so mixing up rows and columns would give the wrong shape and not
    // just the wrong values.
    const Val m = Mat({Vec({F(1), F(2), F(3)}), Vec({F(4), F(5), F(6)})});
    const Val t = Mat({Vec({F(1), F(4)}), Vec({F(2), F(5)}), Vec({F(3), F(6)})});
    // Transposing twice must give the starting matrix back, so the second case feeds in the
    // expected result of the first.
    CheckAll({
        Ok("mat2x3", &Eval::transpose, {m}, t),
        Ok("back", &Eval::transpose, {t}, m),
    });
}

}  // namespace
}  // namespace kest::core::constant
