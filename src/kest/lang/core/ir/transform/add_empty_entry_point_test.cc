// Tests of ir::transform::AddEmptyEntryPoint.

#include "kest/lang/core/ir/transform/add_empty_entry_point.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

using AddEmptyEntryPointTest = TransformTest;

// Both runs in the first test are compared with this text, so it also shows that the second run
// changes nothing.
constexpr const char* kAdded = R"(
%unused_entry_point = @compute @workgroup_size(1, 1, 1) func():void -> %b1 {
  %b1 = block {
    ret
  }
}
)";

TEST_F(AddEmptyEntryPointTest, EmptyModuleGainsOneAndOnlyOnce) {
    ASSERT_EQ(AddEmptyEntryPoint(mod), Success);
    EXPECT_EQ(Str(), Text(kAdded));
    // The compute function added by the first run now counts as an entry point and ends the search
    // early.
    ASSERT_EQ(AddEmptyEntryPoint(mod), Success);
    EXPECT_EQ(Str(), Text(kAdded));
    EXPECT_EQ(mod.functions.Length(), 1u);
}

TEST_F(AddEmptyEntryPointTest, OrdinaryFunctionsOnly) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] { b.Return(f); });
    // A function without a stage is no entry point, so one is added, behind the existing function.
    ASSERT_EQ(AddEmptyEntryPoint(mod), Success);
    EXPECT_EQ(Str(), Text(R"(
%f = func():void -> %b1 {
  %b1 = block {
    ret
  }
}
%unused_entry_point = @compute @workgroup_size(1, 1, 1) func():void -> %b2 {
  %b2 = block {
    ret
  }
}
)"));
}

TEST_F(AddEmptyEntryPointTest, FragmentEntryPointIsKept) {
    // Any stage will do: a module with only a fragment entry point gets no compute one.
    Function* f = b.Function("main", ty_void(), Function::PipelineStage::kFragment);
    b.Append(f->Block(), [&] { b.Return(f); });
    const std::string before = Str();
    ASSERT_EQ(AddEmptyEntryPoint(mod), Success);
    EXPECT_EQ(Str(), before);
    EXPECT_EQ(mod.functions.Length(), 1u);
}

}  // namespace
}  // namespace kest::core::ir::transform
