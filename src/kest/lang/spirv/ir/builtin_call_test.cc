// Tests of the SPIR-V dialect of the IR: its builtin calls checked against its table (with the
// dialect's own patterns), its literal operands and its sampled-image type.

#include "kest/lang/spirv/ir/builtin_call.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/spirv/ir/literal_operand.h"
#include "kest/lang/spirv/type/sampled_image.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::ir {
namespace {

using core::ir::Function;
using SpirvDialectTest = core::ir::IRTestHelper;

// The dialect's functions are numbered in a fixed order that ends with the value for none; every
// number past it is unknown.
TEST(SpirvBuiltinFnTest, NumbersAndNames) {
    // The value for none is 35, so 36 is the nearest unknown number and 255 the largest that a
    // uint8_t can hold. Both ends of the unknown range must give a name instead of reading past
    // the known ones.
    const struct {
        uint8_t number;
        const char* name;
    } cases[] = {{0, "array_length"}, {14, "dot"},       {34, "udot"},
                 {35, "<none>"},      {36, "<unknown>"}, {255, "<unknown>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(spirv::ToString(static_cast<BuiltinFn>(c.number)), c.name);
    }
}

// Besides the enumerators, this checks that the dialect's prefix reaches both FriendlyName and the
// disassembly, where a splat of three equal values is printed with its value once.
TEST_F(SpirvDialectTest, FriendlyNamesAndText) {
    EXPECT_STREQ(spirv::ToString(BuiltinFn::kSampledImage), "sampled_image");
    EXPECT_EQ(static_cast<int>(BuiltinFn::kSampledImage), 29);
    EXPECT_STREQ(spirv::ToString(BuiltinFn::kNone), "<none>");
    EXPECT_STREQ(spirv::ToString(static_cast<BuiltinFn>(36)), "<unknown>");
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        const auto* vec3 = ty_vec(ty_f32(), 3);
        auto* call =
            b.Call<BuiltinCall>(ty_f32(), BuiltinFn::kDot, b.Splat(vec3, core::f32(1.0f), 3),
                                b.Splat(vec3, core::f32(2.0f), 3));
        EXPECT_EQ(call->FriendlyName(), "spirv.dot");
        b.Return(f);
    });
    ExpectValid();
    EXPECT_NE(
        core::ir::Disassemble(mod).find("%2:f32 = spirv.dot vec3<f32>(1.0f), vec3<f32>(2.0f)\n"),
        std::string::npos)
        << core::ir::Disassemble(mod);
}

// The operands suit an overload of dot, but for f32 vectors that overload returns f32. Asking for
// i32 therefore gets past the lookup and fails at the comparison of result types, which is a
// different error from finding no overload.
TEST_F(SpirvDialectTest, CallsAreCheckedAgainstTheSpirvTable) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        const auto* vec3 = ty_vec(ty_f32(), 3);
        b.Call<BuiltinCall>(ty_i32(), BuiltinFn::kDot, b.Splat(vec3, core::f32(1.0f), 3),
                            b.Splat(vec3, core::f32(2.0f), 3));
        b.Return(f);
    });
    EXPECT_EQ(ValidationErrors(),
              "error: spirv.dot: call result type does not match builtin return type "
              "[spirv.dot]\n"
              "note: In block [%b1 = block]\n");
}

// The udot overload expected in the message takes three u32 operands, so a call with two finds no
// match.
TEST_F(SpirvDialectTest, AFailedLookupNamesTheDialectCall) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        b.Call<BuiltinCall>(ty_u32(), BuiltinFn::kUdot, core::u32(1), core::u32(2));
        b.Return(f);
    });
    auto result = core::ir::Validate(mod);
    ASSERT_NE(result, Success);
    const std::string& message = result.Failure().reason.begin()->message;
    // Searching backwards from position 0 can succeed only at the very start, so this is a prefix
    // check that leaves the rest of the message free.
    EXPECT_EQ(message.rfind("no matching call to spirv.udot(u32, u32)", 0), 0u) << message;
    // The text after the prefix must also offer the candidate overload, again under the dialect's
    // name.
    EXPECT_NE(message.find("spirv.udot(u32, u32, u32) -> u32"), std::string::npos) << message;
}

// Both i32 and bool stand behind other members of the set, so these calls are valid only if a
// member that does not fit is passed over and the next one tried.
TEST_F(SpirvDialectTest, TypeSetsTryTheirMembersInPrintOrder) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        // select's T is f32, f16, i32, u32 or bool.
        b.Call<BuiltinCall>(ty_i32(), BuiltinFn::kSelect, true, core::i32(1), core::i32(2));
        b.Call<BuiltinCall>(ty_bool(), BuiltinFn::kSelect, true, false, true);
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(SpirvDialectTest, SampledImagesOfTexturesAndSamplersOfBothKinds) {
    auto& types = mod.Types();
    const auto* texture =
        types.Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, ty_f32());
    const auto* depth = types.Get<core::type::DepthTexture>(core::type::TextureDimension::k2d);
    const auto* sampler = types.Get<core::type::Sampler>(core::type::SamplerKind::kSampler);
    const auto* comparison =
        types.Get<core::type::Sampler>(core::type::SamplerKind::kComparisonSampler);
    const auto* sampled = types.Get<type::SampledImage>(texture);
    const auto* sampled_depth = types.Get<type::SampledImage>(depth);
    // The type manager returns one object for equal types: asking again with the same texture
    // gives the same pointer, while the depth texture gives a distinct type. Types can thus be
    // compared by pointer.
    EXPECT_EQ(types.Get<type::SampledImage>(texture), sampled);
    EXPECT_NE(sampled, sampled_depth);
    EXPECT_FALSE(sampled->Equals(*sampled_depth));
    // The name does not include the image, so it cannot tell one sampled image type from another.
    EXPECT_EQ(sampled->FriendlyName(), "spirv.sampled_image");

    core::ir::FunctionParam* t = b.FunctionParam("t", texture);
    core::ir::FunctionParam* d = b.FunctionParam("d", depth);
    core::ir::FunctionParam* s = b.FunctionParam("s", sampler);
    core::ir::FunctionParam* c = b.FunctionParam("c", comparison);
    // Sampling with an implicit level of detail relies on derivatives, which a fragment shader
    // provides.
    Function* f = b.Function("f", ty_void(), Function::PipelineStage::kFragment);
    f->SetParams({t, d, s, c});
    b.Append(f->Block(), [&] {
        // This result is the operand of the sampling call below, so the sampled image type is
        // checked both as a result and as an argument. The depth pair only has to pass as a
        // result.
        auto* image = b.Call<BuiltinCall>(sampled, BuiltinFn::kSampledImage, t, s);
        b.Call<BuiltinCall>(sampled_depth, BuiltinFn::kSampledImage, d, c);
        b.Call<BuiltinCall>(ty_vec(ty_f32(), 4), BuiltinFn::kImageSampleImplicitLod, image,
                            b.Splat(ty_vec(ty_f32(), 2), core::f32(0.5f), 2), core::u32(0));
        b.Return(f);
    });
    ExpectValid();
}

// The two structures differ in their last member: Buffer ends in a runtime-sized array, Fixed in
// an array of four elements. The same builtin must accept a pointer to the first and reject a
// pointer to the second.
TEST_F(SpirvDialectTest, ArrayLengthTakesAStructureEndingInARuntimeArray) {
    auto& types = mod.Types();
    const auto* runtime = types.GetRuntimeArray(ty_u32());
    const core::type::Struct* buffer = types.GetStruct(
        mod.symbol_table.Register("Buffer"), {{mod.symbol_table.Register("count"), ty_u32()},
                                              {mod.symbol_table.Register("data"), runtime}});
    const core::type::Struct* fixed =
        types.GetStruct(mod.symbol_table.Register("Fixed"),
                        {{mod.symbol_table.Register("data"), types.array(ty_u32(), 4)}});
    // Declared out here because the variables are created in the root block but used later, in the
    // function's body.
    core::ir::Var* with_runtime = nullptr;
    core::ir::Var* without = nullptr;
    b.Append(mod.root_block, [&] {
        with_runtime = b.Var(
            "b", types.GetPtr(core::AddressSpace::kStorage, buffer, core::Access::kReadWrite));
        with_runtime->SetBindingPoint(0, 0);
        without =
            b.Var("c", types.GetPtr(core::AddressSpace::kStorage, fixed, core::Access::kReadWrite));
        without->SetBindingPoint(0, 1);
    });
    Function* f = b.Function("f", ty_void(), Function::PipelineStage::kCompute,
                             std::array<uint32_t, 3>{1, 1, 1});
    b.Append(f->Block(), [&] {
        // The literal 1 is the index of data, the runtime-sized member, which follows count at
        // index 0.
        b.Call<BuiltinCall>(ty_u32(), BuiltinFn::kArrayLength, with_runtime, core::u32(1));
        b.Return(f);
    });
    // Validating before the second call is added shows that the failure below comes from that call
    // alone.
    ExpectValid();
    // The block already ends in its return, so the new call goes in front of it to keep the return
    // last.
    b.InsertBefore(f->Block()->Back(), [&] {
        // The last member of Fixed has a constant count, so the structure pattern returns nullptr
        // and no overload is left.
        b.Call<BuiltinCall>(ty_u32(), BuiltinFn::kArrayLength, without, core::u32(0));
    });
    auto result = core::ir::Validate(mod);
    ASSERT_NE(result, Success);
    EXPECT_EQ(
        result.Failure().reason.begin()->message.rfind(
            "no matching call to spirv.array_length(ptr<storage, Fixed, read_write>, u32)", 0),
        0u)
        << result.Failure().reason.begin()->message;
}

TEST_F(SpirvDialectTest, LiteralOperandsAreSharedByCopies) {
    auto* literal = mod.value_arena.Create<LiteralOperand>(mod.constant_manager.Get(core::u32(4)));
    core::ir::CloneContext ctx(mod);
    // Cloning gives back the same pointer, so a copied instruction refers to the original literal
    // instead of a new one.
    EXPECT_EQ(ctx.Clone(literal), literal);
    EXPECT_EQ(literal->Type(), ty_u32());
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        // The let gives the literal a user in the function, so that validation and disassembly
        // both come across it.
        b.Let("x", literal);
        b.Return(f);
    });
    ExpectValid();
    EXPECT_NE(core::ir::Disassemble(mod).find("%x:u32 = let 4u"), std::string::npos);
}

TEST_F(SpirvDialectTest, NoFunctionIsAnInternalError) {
    // The capture has to exist before the call is made, because the assertion fires inside the
    // constructor.
    ICECaptureForTesting capture;
    // This separate builder is given no insertion point, so the faulty call is created without
    // entering a block of the module.
    core::ir::Builder unplaced(mod);
    auto* call = unplaced.Call<BuiltinCall>(ty_u32(), BuiltinFn::kNone);
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"KEST_ASSERT(func != BuiltinFn::kNone)"});
    // With the failure captured, construction runs to its end, and the object can still be asked
    // for its name.
    EXPECT_EQ(call->FriendlyName(), "spirv.<none>");
    // The call belongs to no block, so the test destroys it by hand before checking that the
    // module is still valid.
    call->Destroy();
    ExpectValid();
}

}  // namespace
}  // namespace kest::spirv::ir
