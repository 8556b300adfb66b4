// Tests of ir::transform::BinaryPolyfill.

#include "kest/lang/core/ir/transform/binary_polyfill.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

// Builds small functions around one binary instruction each, runs the pass on the fixture's module
// with a chosen pair of flags, and compares the module with what is expected. Build can be called
// several times in one test, with a new function name each time, so that a single Run sees all of
// the functions together. Most expectations are whole printed modules, which also fix the value
// numbers and the order of functions, with helpers placed after the functions that were there
// before the pass.
class BinaryPolyfillTest : public TransformTest {
  protected:
    /// A function `f(lhs, rhs)` returning `lhs op rhs`, the result named "x".
    Binary* Build(enum Binary::Operation op,
                  const core::type::Type* result,
                  const core::type::Type* lhs_type,
                  const core::type::Type* rhs_type,
                  const char* name = "f") {
        Function* f = b.Function(name, result);
        FunctionParam* lhs = b.FunctionParam("lhs", lhs_type);
        FunctionParam* rhs = b.FunctionParam("rhs", rhs_type);
        f->SetParams({lhs, rhs});
        Binary* binary = nullptr;
        b.Append(f->Block(), [&] {
            binary = b.Binary(op, result, lhs, rhs);
            // The expected texts rely on this name: `%x` on a shift or on a helper call shows that
            // the result kept its name although the instruction's operands or kind changed.
            mod.SetName(binary, "x");
            b.Return(f, binary);
        });
        return binary;
    }

    // A failed ASSERT_EQ leaves only this function, so the test body still goes on to its own
    // comparison.
    void Run(bool mask, bool guard) {
        ASSERT_EQ(BinaryPolyfill(mod, BinaryPolyfillConfig{mask, guard}), Success);
    }
};

// One instruction for each flag: the shift would react to masking and the division to the guard.
TEST_F(BinaryPolyfillTest, FlagsOffChangeNothing) {
    Build(Binary::Operation::kShiftLeft, ty_i32(), ty_i32(), ty_u32());
    Build(Binary::Operation::kDivide, ty_i32(), ty_i32(), ty_i32(), "g");
    const std::string before = Str();
    Run(false, false);
    EXPECT_EQ(Str(), before);
}

TEST_F(BinaryPolyfillTest, ShiftAmountIsMaskedInPlace) {
    Build(Binary::Operation::kShiftLeft, ty_i32(), ty_i32(), ty_u32());
    Run(true, false);
    // The mask is 32 - 1 = 31, so an amount of 33 becomes 33 & 31 = 1, while amounts from 0 to 31
    // pass through unchanged.
    EXPECT_EQ(Str(), Text(R"(
%f = func(%lhs:i32, %rhs:u32):i32 -> %b1 {
  %b1 = block {
    %4:u32 = and %rhs, 31u
    %x:i32 = shiftl %lhs, %4
    ret %x
  }
}
)"));
}

TEST_F(BinaryPolyfillTest, VectorShiftGetsSplatMask) {
    Build(Binary::Operation::kShiftRight, ty_vec(ty_u32(), 4), ty_vec(ty_u32(), 4),
          ty_vec(ty_u32(), 4));
    // Both flags are on, yet a shift gets only the mask: no helper function shows up in the text.
    Run(true, true);
    EXPECT_EQ(Str(), Text(R"(
%f = func(%lhs:vec4<u32>, %rhs:vec4<u32>):vec4<u32> -> %b1 {
  %b1 = block {
    %4:vec4<u32> = and %rhs, vec4<u32>(31u)
    %x:vec4<u32> = shiftr %lhs, %4
    ret %x
  }
}
)"));
}

TEST_F(BinaryPolyfillTest, SignedDivisionCallsGuardedHelper) {
    Build(Binary::Operation::kDivide, ty_i32(), ty_i32(), ty_i32());
    Run(false, true);
    // Traced through the helper: 7 / 0 makes %8 true, so the divisor becomes 1 and the result is
    // 7. For -2147483648 / -1 the quotient would not fit in an i32; %11 is true, the divisor
    // becomes 1 and the result is -2147483648. For 7 / -1 only %10 is true, the divisor stays -1
    // and the result is -7.
    EXPECT_EQ(Str(), Text(R"(
%f = func(%lhs:i32, %rhs:i32):i32 -> %b1 {
  %b1 = block {
    %x:i32 = call %kest_div_i32, %lhs, %rhs
    ret %x
  }
}
%kest_div_i32 = func(%lhs_1:i32, %rhs_1:i32):i32 -> %b2 {  # %lhs_1: 'lhs', %rhs_1: 'rhs'
  %b2 = block {
    %8:bool = eq %rhs_1, 0i
    %9:bool = eq %lhs_1, -2147483648i
    %10:bool = eq %rhs_1, -1i
    %11:bool = and %9, %10
    %12:bool = or %8, %11
    %13:i32 = select %rhs_1, 1i, %12
    %14:i32 = div %lhs_1, %13
    ret %14
  }
}
)"));
}

TEST_F(BinaryPolyfillTest, UnsignedModuloUsesDivisionForm) {
    Build(Binary::Operation::kModulo, ty_u32(), ty_u32(), ty_u32());
    Run(true, true);
    // The remainder is lhs - (lhs / d) * d with the guarded divisor d: 7 and 3 give 7 - 2 * 3 = 1.
    // With a zero divisor d is 1, giving 7 - 7 = 0; multiplying by the raw zero instead would give
    // 7. Unsigned types need no test for the lowest value and -1.
    EXPECT_EQ(Str(), Text(R"(
%f = func(%lhs:u32, %rhs:u32):u32 -> %b1 {
  %b1 = block {
    %x:u32 = call %kest_mod_u32, %lhs, %rhs
    ret %x
  }
}
%kest_mod_u32 = func(%lhs_1:u32, %rhs_1:u32):u32 -> %b2 {  # %lhs_1: 'lhs', %rhs_1: 'rhs'
  %b2 = block {
    %8:bool = eq %rhs_1, 0u
    %9:u32 = select %rhs_1, 1u, %8
    %10:u32 = div %lhs_1, %9
    %11:u32 = mul %10, %9
    %12:u32 = sub %lhs_1, %11
    ret %12
  }
}
)"));
}

TEST_F(BinaryPolyfillTest, ScalarOperandIsSplattedToTheVectorType) {
    const auto* vec3i = ty_vec(ty_i32(), 3);
    Build(Binary::Operation::kDivide, vec3i, vec3i, ty_i32());
    // The scalar is on the left here and on the right in `f`, so both operand positions are
    // covered. Each gets a `construct` before the call, which lets the helper take two vectors in
    // either case.
    Build(Binary::Operation::kModulo, vec3i, ty_i32(), vec3i, "g");
    Run(false, true);
    // The conditions are vectors, so each component is guarded on its own: dividing (6, 5, 4) by
    // (2, 0, -1) uses the divisors (2, 1, -1) and gives (3, 5, -4).
    EXPECT_EQ(Str(), Text(R"(
%f = func(%lhs:vec3<i32>, %rhs:i32):vec3<i32> -> %b1 {
  %b1 = block {
    %4:vec3<i32> = construct %rhs
    %x:vec3<i32> = call %kest_div_v3i32, %lhs, %4
    ret %x
  }
}
%g = func(%lhs_1:i32, %rhs_1:vec3<i32>):vec3<i32> -> %b2 {  # %lhs_1: 'lhs', %rhs_1: 'rhs'
  %b2 = block {
    %10:vec3<i32> = construct %lhs_1
    %x_1:vec3<i32> = call %kest_mod_v3i32, %10, %rhs_1  # %x_1: 'x'
    ret %x_1
  }
}
%kest_div_v3i32 = func(%lhs_2:vec3<i32>, %rhs_2:vec3<i32>):vec3<i32> -> %b3 {  # %lhs_2: 'lhs', %rhs_2: 'rhs'
  %b3 = block {
    %15:vec3<bool> = eq %rhs_2, vec3<i32>(0i)
    %16:vec3<bool> = eq %lhs_2, vec3<i32>(-2147483648i)
    %17:vec3<bool> = eq %rhs_2, vec3<i32>(-1i)
    %18:vec3<bool> = and %16, %17
    %19:vec3<bool> = or %15, %18
    %20:vec3<i32> = select %rhs_2, vec3<i32>(1i), %19
    %21:vec3<i32> = div %lhs_2, %20
    ret %21
  }
}
%kest_mod_v3i32 = func(%lhs_3:vec3<i32>, %rhs_3:vec3<i32>):vec3<i32> -> %b4 {  # %lhs_3: 'lhs', %rhs_3: 'rhs'
  %b4 = block {
    %24:vec3<bool> = eq %rhs_3, vec3<i32>(0i)
    %25:vec3<bool> = eq %lhs_3, vec3<i32>(-2147483648i)
    %26:vec3<bool> = eq %rhs_3, vec3<i32>(-1i)
    %27:vec3<bool> = and %25, %26
    %28:vec3<bool> = or %24, %27
    %29:vec3<i32> = select %rhs_3, vec3<i32>(1i), %28
    %30:vec3<i32> = div %lhs_3, %29
    %31:vec3<i32> = mul %30, %29
    %32:vec3<i32> = sub %lhs_3, %31
    ret %32
  }
}
)"));
}

TEST_F(BinaryPolyfillTest, OneHelperPerOperationAndType) {
    Build(Binary::Operation::kDivide, ty_i32(), ty_i32(), ty_i32(), "a");
    Build(Binary::Operation::kDivide, ty_i32(), ty_i32(), ty_i32(), "b");
    Build(Binary::Operation::kModulo, ty_i32(), ty_i32(), ty_i32(), "c");
    const auto* vec2i = ty_vec(ty_i32(), 2);
    Build(Binary::Operation::kDivide, vec2i, vec2i, vec2i, "d");
    Build(Binary::Operation::kDivide, ty_f32(), ty_f32(), ty_f32(), "e");
    Run(false, true);
    std::string names;
    // Joining the names in module order checks the number of helpers and their order in one
    // comparison.
    for (Function* func : mod.functions) {
        names += mod.NameOf(func).Name() + " ";
    }
    // `a` and `b` share kest_div_i32, while another operation or a vector type brings a helper of
    // its own. `e` adds none because it divides floats.
    EXPECT_EQ(names, "a b c d e kest_div_i32 kest_mod_i32 kest_div_v2i32 ");
    // The floating-point division stays.
    EXPECT_NE(Str().find("%x_4:f32 = div %lhs_4, %rhs_4"), std::string::npos) << Str();
}

TEST_F(BinaryPolyfillTest, ExistingFunctionOfTheHelpersNameIsNotReused) {
    Function* existing = b.Function("kest_div_u32", ty_u32());
    // This function takes no parameters and returns 0, so a call that picked it up by name would
    // be wrong in both signature and result.
    b.Append(existing->Block(), [&] { b.Return(existing, core::u32(0)); });
    Build(Binary::Operation::kDivide, ty_u32(), ty_u32(), ty_u32());
    Run(false, true);
    // The three are `existing`, the built function `f` and the new helper, which is therefore at
    // index 2.
    ASSERT_EQ(mod.functions.Length(), 3u);
    EXPECT_EQ(mod.NameOf(mod.functions[2]).Name(), "kest_div_u32");
    // The helper has the same name as `existing`, so only the pointers tell the two apart.
    EXPECT_NE(mod.functions[2], existing);
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir::transform
