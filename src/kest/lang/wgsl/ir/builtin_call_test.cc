// Tests of wgsl::ir::BuiltinCall: its name, its checks through the WGSL table, and its copy.

#include "kest/lang/wgsl/ir/builtin_call.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::ir {
namespace {

using core::ir::Function;
using WgslBuiltinCallTest = core::ir::IRTestHelper;

TEST_F(WgslBuiltinCallTest, NameAndText) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        auto* call = b.Call<BuiltinCall>(ty_f32(), wgsl::BuiltinFn::kAbs, core::f32(-1.0f));
        EXPECT_EQ(call->FriendlyName(), "wgsl.abs");
        EXPECT_EQ(call->Func(), wgsl::BuiltinFn::kAbs);
        b.Return(f);
    });
    ExpectValid();
    // Searches for one line of the text, so the rest of the module's dump may change freely; a
    // failure prints the whole dump.
    EXPECT_NE(core::ir::Disassemble(mod).find("%2:f32 = wgsl.abs -1.0f\n"), std::string::npos)
        << core::ir::Disassemble(mod);
}

TEST_F(WgslBuiltinCallTest, WorkgroupUniformLoadIsCheckedAgainstTheWgslTable) {
    core::ir::Var* tile = nullptr;
    // The variable sits in the root block so that both functions below can pass it to their calls.
    b.Append(mod.root_block,
             [&] { tile = b.Var("tile", ty_ptr(core::AddressSpace::kWorkgroup, ty_u32())); });
    Function* f = b.Function("f", ty_void(), Function::PipelineStage::kCompute,
                             std::array<uint32_t, 3>{1, 1, 1});
    b.Append(f->Block(), [&] {
        b.Call<BuiltinCall>(ty_u32(), wgsl::BuiltinFn::kWorkgroupUniformLoad, tile);
        b.Return(f);
    });
    // Has to run before g is added, because g makes the module invalid.
    ExpectValid();
    // The same call with a result of another type is rejected.
    Function* g = b.Function("g", ty_void());
    b.Append(g->Block(), [&] {
        // The pointer is to a u32, so the WGSL table gives u32 as the return type, and the i32
        // asked for here does not match it.
        b.Call<BuiltinCall>(ty_i32(), wgsl::BuiltinFn::kWorkgroupUniformLoad, tile);
        b.Return(g);
    });
    // The block is %b3 because the root block and the body of f come before the body of g.
    EXPECT_EQ(ValidationErrors(),
              "error: wgsl.workgroupUniformLoad: call result type does not match builtin return "
              "type [wgsl.workgroupUniformLoad]\n"
              "note: In block [%b3 = block]\n");
}

TEST_F(WgslBuiltinCallTest, NoFunctionIsAnInternalError) {
    // Has to be in place before the call is built, since the constructor raises the error.
    ICECaptureForTesting capture;
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        auto* call = b.Call<BuiltinCall>(ty_f32(), wgsl::BuiltinFn::kNone);
        // The failed assertion still leaves a call in the block. Destroying it lets the module
        // pass ExpectValid at the end.
        call->Destroy();
        b.Return(f);
    });
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(fn != BuiltinFn::kNone)"});
    ExpectValid();
}

TEST_F(WgslBuiltinCallTest, ACopyKeepsArgumentsFromOutsideTheCopiedCode) {
    Function* f = b.Function("f", ty_void());
    core::ir::Let* outside = nullptr;
    BuiltinCall* call = nullptr;
    b.Append(f->Block(), [&] {
        outside = b.Let("x", core::f32(2.0f));
        call = b.Call<BuiltinCall>(ty_f32(), wgsl::BuiltinFn::kSqrt, outside);
        b.Return(f);
    });
    // Nothing is cloned through this context before the call, so it has no replacement for the
    // let's result and Remap hands back the original value.
    core::ir::CloneContext ctx(mod);
    BuiltinCall* copy = call->Clone(ctx);
    EXPECT_EQ(copy->Args()[0], outside->Result());
    // Unlike the argument, the result must be new: it points back to the copy as its source.
    EXPECT_NE(copy->Result(), call->Result());
    EXPECT_EQ(copy->Result()->Source(), copy);
    EXPECT_EQ(copy->Func(), wgsl::BuiltinFn::kSqrt);
    // Clone leaves the copy outside the block. Placing it before the last instruction, the return,
    // keeps the terminator last and puts the copy after the let it uses.
    copy->InsertBefore(f->Block()->Back());
    ExpectValid();
}

}  // namespace
}  // namespace kest::wgsl::ir
