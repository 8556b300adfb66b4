// Tests of the WGSL raise: core builtin calls in, WGSL-dialect calls out, and the folding of the
// barrier, load, barrier sequence.

#include "kest/lang/wgsl/writer/raise/raise.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"

namespace kest::wgsl::writer::raise {
namespace {

namespace ir = core::ir;

// The expected listings are raw strings whose first character is the line break after the opening
// parenthesis, so exactly one leading newline is dropped. An empty string comes back empty, since
// raw[0] is then the terminator.
std::string Text(const char* raw) {
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

// GoogleTest builds a new fixture for each test, so `mod` and the builder `b` start afresh and
// value numbers in one listing do not depend on another test.
class RaiseTest : public core::ir::IRTestHelper {
  protected:
    /// A compute function whose body `build` fills, and the module's text after the raise.
    template <typename F>
    std::string RaiseBody(F&& build) {
        ir::Function* f = b.Function("f", ty_void());
        b.Append(f->Block(), [&] {
            build();
            // The return ends the block, so `build` must not add a terminator of its own.
            b.Return(f);
        });
        // Checking before the raise as well as after it tells a badly built input from a raise
        // that breaks a good module.
        ExpectValid();
        EXPECT_EQ(Raise(mod), Success);
        ExpectValid();
        return ir::Disassemble(mod);
    }

    ir::Var* WorkgroupVar() {
        ir::Var* w = nullptr;
        b.Append(mod.root_block,
                 [&] { w = b.Var("w", ty_ptr(core::AddressSpace::kWorkgroup, ty_i32())); });
        return w;
    }
    // The call lands at the builder's current insertion point, so use this inside the function
    // passed to RaiseBody.
    ir::Instruction* Barrier() { return b.Call(ty_void(), core::BuiltinFn::kWorkgroupBarrier); }
};

TEST_F(RaiseTest, CallsKeepTheirArgumentsAndResults) {
    ir::FunctionParam* p = b.FunctionParam("p", ty_f32());
    std::string text = RaiseBody([&] {
        ir::CoreBuiltinCall* abs = b.Call(ty_f32(), core::BuiltinFn::kAbs, p);
        ir::CoreBuiltinCall* max = b.Call(ty_f32(), core::BuiltinFn::kMax, abs, p);
        b.Let("m", max);
    });
    mod.functions[0]->SetParams({p});
    EXPECT_EQ(ir::Disassemble(mod), Text(R"(
%f = func(%p:f32):void -> %b1 {
  %b1 = block {
    %3:f32 = wgsl.abs %p
    %4:f32 = wgsl.max %3, %p
    %m:f32 = let %4
    ret
  }
}
)"));
    // The arena is walked rather than the block, so a core call that is still alive but no longer
    // listed in the function is caught too. Destroyed instructions are passed over.
    for (ir::Instruction* inst : mod.instruction_arena.Objects()) {
        EXPECT_FALSE(inst->Alive() && inst->Is<ir::CoreBuiltinCall>()) << inst->FriendlyName();
    }
}

TEST_F(RaiseTest, CallsAfterWorkgroupBarrierMapByName) {
    // textureBarrier's WGSL value is one above its core value.
    std::string text = RaiseBody([&] {
        // Another call follows directly instead of a load, so this barrier stays a plain call.
        Barrier();
        b.Call(ty_void(), core::BuiltinFn::kTextureBarrier);
        b.Call(ty_void(), core::BuiltinFn::kStorageBarrier);
    });
    EXPECT_EQ(text, Text(R"(
%f = func():void -> %b1 {
  %b1 = block {
    %2:void = wgsl.workgroupBarrier
    %3:void = wgsl.textureBarrier
    %4:void = wgsl.storageBarrier
    ret
  }
}
)"));
}

TEST_F(RaiseTest, BarrierLoadBarrierBecomesWorkgroupUniformLoad) {
    ir::Var* w = WorkgroupVar();
    std::string text = RaiseBody([&] {
        Barrier();
        ir::Load* load = b.Load(w);
        Barrier();
        // Using the load twice shows that each use moves to the new call: both operands of the add
        // become %3. The count includes named values, so %w is 1, %f is 2 and the folded call is
        // 3.
        b.Let("v", b.Add(ty_i32(), load, load));
    });
    EXPECT_EQ(text, Text(R"(
%b1 = block {  # root
  %w:ptr<workgroup, i32, read_write> = var
}

%f = func():void -> %b2 {
  %b2 = block {
    %3:i32 = wgsl.workgroupUniformLoad %w
    %4:i32 = add %3, %3
    %v:i32 = let %4
    ret
  }
}
)"));
}

TEST_F(RaiseTest, SequencesThatDoNotMatchStayApart) {
    ir::Var* w = WorkgroupVar();
    ir::Var* p = nullptr;
    b.Append(mod.root_block,
             [&] { p = b.Var("p", ty_ptr(core::AddressSpace::kPrivate, ty_i32())); });
    std::string text = RaiseBody([&] {
        // A private pointer is not folded.
        Barrier();
        b.Load(p);
        // This barrier ends the private attempt and also starts the next one with `w`. Neither may
        // fold, so it appears once, as %6.
        Barrier();
        // Something between the load and the second barrier.
        b.Load(w);
        // Even an instruction that touches no memory breaks the pattern, which needs the second
        // barrier right after the load.
        b.Let("x", core::i32(1));
        Barrier();
    });
    EXPECT_EQ(text, Text(R"(
%b1 = block {  # root
  %w:ptr<workgroup, i32, read_write> = var
  %p:ptr<private, i32, read_write> = var
}

%f = func():void -> %b2 {
  %b2 = block {
    %4:void = wgsl.workgroupBarrier
    %5:i32 = load %p
    %6:void = wgsl.workgroupBarrier
    %7:i32 = load %w
    %x:i32 = let 1i
    %9:void = wgsl.workgroupBarrier
    ret
  }
}
)"));
}

// The first fold uses up the middle barrier, so the second load has none before it and stays as it
// is. Five instructions become three: the folded call, a load and the last barrier.
TEST_F(RaiseTest, TwoSequencesSharingABarrierFoldOnlyTheFirst) {
    ir::Var* w = WorkgroupVar();
    std::string text = RaiseBody([&] {
        Barrier();
        b.Load(w);
        Barrier();
        b.Load(w);
        Barrier();
    });
    EXPECT_EQ(text, Text(R"(
%b1 = block {  # root
  %w:ptr<workgroup, i32, read_write> = var
}

%f = func():void -> %b2 {
  %b2 = block {
    %3:i32 = wgsl.workgroupUniformLoad %w
    %4:i32 = load %w
    %5:void = wgsl.workgroupBarrier
    ret
  }
}
)"));
}

TEST(GenerateFromIRTest, WgslToIRAndBackPrintsTheShader) {
    // The expected text differs from this source only in spelling: 64 becomes 64u, the workgroup
    // size gains its two default ones, the index 0 becomes 0i, and nested expressions gain
    // parentheses.
    Source::File file("shader.wgsl",
                      "var<workgroup> tile : array<u32, 64>;\n"
                      "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
                      "@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) i "
                      ": u32) {\n"
                      "  tile[i] = i * 2u;\n"
                      "  let total = workgroupUniformLoad(&tile[0]) + max(i, 3u);\n"
                      "  out[i] = total;\n"
                      "}\n");
    auto ir = reader::WgslToIR(&file);
    // This has to be an ASSERT, because the test goes on to dereference `ir`.
    ASSERT_EQ(ir, Success) << ir.Failure().reason.Str();
    auto text = GenerateFromIR(*ir);
    ASSERT_EQ(text, Success) << text.Failure().reason.Str();
    EXPECT_EQ(text->wgsl, Text(R"(
var<workgroup> tile : array<u32, 64u>;

@group(0) @binding(0) var<storage, read_write> out : array<u32>;

@compute @workgroup_size(64, 1, 1)
fn main(@builtin(local_invocation_index) i : u32) {
  tile[i] = (i * 2u);
  let total = (workgroupUniformLoad(&(tile[0i])) + max(i, 3u));
  out[i] = total;
}
)"));
}

TEST(GenerateFromIRTest, ProgramThatDoesNotResolveIsTheFailure) {
    core::ir::IRModuleForTesting m;
    // A call of dpdx outside a fragment shader does not resolve.
    ir::Function* f = m.b.Function("f", m.ty_f32());
    // WGSL applies the stage rule to code reached from an entry point, so `f` needs a stage for
    // the dpdx call to be rejected.
    f->SetStage(ir::Function::PipelineStage::kCompute);
    f->SetWorkgroupSize(1, 1, 1);
    m.b.Append(f->Block(), [&] {
        m.b.Return(f, m.b.Call(m.ty_f32(), core::BuiltinFn::kDpdx, core::f32(1.0f)));
    });
    auto text = GenerateFromIR(m.mod);
    ASSERT_NE(text, Success);
    // Just the word "error" is looked for, so the resolver's wording can change without breaking
    // the test.
    EXPECT_NE(text.Failure().reason.Str().find("error"), std::string::npos)
        << text.Failure().reason.Str();
}

}  // namespace
}  // namespace kest::wgsl::writer::raise
