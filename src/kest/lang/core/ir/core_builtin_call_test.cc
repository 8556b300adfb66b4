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

TEST_F(CoreBuiltinCallTest, ACallTakingOverArgumentsKeepsEveryUseInItsPlace) {
    // Two arguments fit inline; six live on the heap. Each value is also used before and after
    // the call, so that a use moved to the end of a list would show.
    for (size_t count : {size_t{2}, size_t{6}}) {
        SCOPED_TRACE(count);
        Vector<Value*, 6> args;
        for (size_t i = 0; i < count; i++) {
            args.Push(b.FunctionParam(ty_f32()));
        }
        Let* before = b.Let("before", args[0]);
        for (size_t i = 1; i < count; i++) {
            before->AddOperand(i, args[i]);
        }
        auto* old_call = mod.instruction_arena.Create<CoreBuiltinCall>(
            b.InstructionResult(ty_f32()), core::BuiltinFn::kMax, args);
        Let* after = b.Let("after", args[count - 1]);
        for (size_t i = 0; i + 1 < count; i++) {
            after->AddOperand(i + 1, args[i]);
        }
        auto* call = mod.instruction_arena.Create<CoreBuiltinCall>(
            b.InstructionResult(ty_f32()), core::BuiltinFn::kMin, *old_call);
        EXPECT_TRUE(old_call->Operands().IsEmpty());
        ASSERT_EQ(call->Operands().Length(), count);
        for (size_t i = 0; i < count; i++) {
            EXPECT_EQ(call->Operands()[i], args[i]);
            const uint32_t after_slot = static_cast<uint32_t>((i + 1) % count);
            const std::vector<Usage> expected{{before, static_cast<uint32_t>(i)},
                                              {call, static_cast<uint32_t>(i)},
                                              {after, after_slot}};
            const UsageView uses = args[i]->Usages();
            EXPECT_EQ(std::vector<Usage>(uses.begin(), uses.end()), expected);
        }
        // The hints moved with the slots: dropping the call's uses leaves the others in order.
        call->ClearOperands();
        for (size_t i = 0; i < count; i++) {
            EXPECT_EQ(args[i]->Usages().Length(), 2u);
            EXPECT_EQ(args[i]->Usages()[0].instruction, before);
            EXPECT_EQ(args[i]->Usages()[1].instruction, after);
        }
    }
}

}  // namespace
}  // namespace kest::core::ir
