// Tests of ir::CoreBuiltinCall: its checks, and its lookups in the core dialect's table, whose
// builtin ranges are numbered by the core values.

#include "kest/lang/core/ir/core_builtin_call.h"

#include <string>
#include <vector>

#include "kest/lang/core/intrinsic/core_table.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using CoreBuiltinCallTest = IRTestHelper;

TEST_F(CoreBuiltinCallTest, TextureBarrierIsFoundByItsCoreValue) {
    // The core dialect lacks workgroupUniformLoad, so the functions after it have values one
    // lower than in WGSL.
    EXPECT_EQ(static_cast<int>(core::BuiltinFn::kTextureBarrier), 86);
    EXPECT_EQ(intrinsic::CoreTable.builtin_ranges.Length(), 116u);
    Function* f = b.Function("f", ty_void(), Function::PipelineStage::kCompute,
                             std::array<uint32_t, 3>{1, 1, 1});
    b.Append(f->Block(), [&] {
        b.Call(ty_void(), core::BuiltinFn::kTextureBarrier);
        b.Call(ty_void(), core::BuiltinFn::kWorkgroupBarrier);
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(CoreBuiltinCallTest, AFailedLookupNamesThePlainBuiltin) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        b.Call(ty_void(), core::BuiltinFn::kTextureBarrier, core::i32(1));
        b.Return(f);
    });
    auto result = Validate(mod);
    ASSERT_NE(result, Success);
    const std::string& message = result.Failure().reason.begin()->message;
    EXPECT_EQ(message.rfind("no matching call to textureBarrier(i32)", 0), 0u) << message;
}

TEST_F(CoreBuiltinCallTest, NoFunctionAndTheMaterializePseudoFunctionAreInternalErrors) {
    ICECaptureForTesting capture;
    Builder unplaced(mod);
    unplaced.Call(ty_f32(), core::BuiltinFn::kNone)->Destroy();
    unplaced.Call(ty_f32(), core::BuiltinFn::kKestMaterialize, core::f32(1.0f))->Destroy();
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(func != core::BuiltinFn::kNone)",
                                        "KEST_ASSERT(func != core::BuiltinFn::kKestMaterialize)"}));
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
