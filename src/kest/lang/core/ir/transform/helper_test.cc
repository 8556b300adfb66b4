// Tests of the transform helpers that rewrite instructions.

#include "kest/lang/core/ir/transform/helper.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

using HelperTest = TransformTest;

// A multiply whose result is made in the instruction itself, used twice, becomes a call that
// holds the same value: its name and both uses stay, and the multiply is gone.
TEST_F(HelperTest, ReplaceTakingResultKeepsTheValueItsUsesAndName) {
    Function* f = b.Function("f", ty_i32());
    FunctionParam* x = b.FunctionParam("x", ty_i32());
    f->SetParams({x});
    Binary* product = nullptr;
    b.Append(f->Block(), [&] {
        product = b.Multiply(ty_i32(), x, x);
        mod.SetName(product, "p");
        Binary* sum = b.Add(ty_i32(), product, product);
        b.Return(f, sum);
    });
    InstructionResult* value = product->Result();

    CoreBuiltinCall* call = ReplaceTakingResult<CoreBuiltinCall>(
        mod, product, core::BuiltinFn::kAbs, Vector<Value*, 1>{x});

    EXPECT_FALSE(product->Alive());
    EXPECT_EQ(call->Result(), value);
    EXPECT_EQ(value->Source(), call);
    EXPECT_EQ(value->Usages().Length(), 2u);
    EXPECT_EQ(Str(), Text(R"(
%f = func(%x:i32):i32 -> %b1 {
  %b1 = block {
    %p:i32 = abs %x
    %4:i32 = add %p, %p
    ret %4
  }
}
)"));
}

}  // namespace
}  // namespace kest::core::ir::transform
