// Tests of ir::transform::Robustness.

#include "kest/lang/core/ir/transform/robustness.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir::transform {
namespace {

// Builds small IR functions, runs the robustness transform on them and checks the module's printed
// text, so an expectation fixes both the clamps added and their order. A test first declares its
// types and root variables, then calls Func, whose body reads the fixture's parameters i and u,
// then Run. The signed i and unsigned u are the usual non-constant indices: a clamp of i shows a
// conversion or a signed clamp, while a clamp of u is a plain min. The cases cover values,
// pointers by address space, runtime-sized arrays, textures and the unsupported set of ignored
// bindings.
class RobustnessTest : public TransformTest {
  protected:
    // Clears each clamp_ switch so that a test can turn on one and see its effect alone. The
    // switch for runtime-sized arrays keeps its default, which has no effect here: it is read only
    // for accesses that a clamp_ switch has let through.
    RobustnessConfig Off() {
        RobustnessConfig config;
        config.clamp_value = config.clamp_texture = config.clamp_function = false;
        config.clamp_private = config.clamp_push_constant = config.clamp_storage = false;
        config.clamp_uniform = config.clamp_workgroup = false;
        return config;
    }

    // The default argument clamps everything. A failed ASSERT here leaves only this helper, not
    // the test that called it, so the text comparison after it still runs.
    void Run(const RobustnessConfig& config = {}) { ASSERT_EQ(Robustness(mod, config), Success); }

    /// A function with the parameters `i` (i32) and `u` (u32) whose body `body` fills.
    template <typename F>
    void Func(F&& body) {
        Function* f = b.Function("f", ty_void());
        // The parameters are assigned before body is called, because the test lambdas read them
        // through the fixture.
        i = b.FunctionParam("i", ty_i32());
        u = b.FunctionParam("u", ty_u32());
        f->SetParams({i, u});
        b.Append(f->Block(), [&] {
            body();
            // The return comes after whatever body appended, so a body must not end the block
            // itself. It carries no value, so a test whose function returns one has to build that
            // function by hand.
            b.Return(f);
        });
    }

    // Declares the variable in the root block, where the transform looks for handle-space
    // variables before it walks any texture call. The group is fixed at 0, so each handle of a
    // test needs its own binding number.
    Var* Handle(const char* name, const core::type::Type* type, uint32_t binding) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            var = b.Var(name, ty_ptr(core::AddressSpace::kHandle, type));
            var->SetBindingPoint(0, binding);
        });
        return var;
    }

    // Null until Func has run, so these are for use inside its body.
    FunctionParam* i = nullptr;
    FunctionParam* u = nullptr;
};

TEST_F(RobustnessTest, ValueIndices) {
    const auto* vec4f = ty_vec(ty_f32(), 4);
    const auto* arr = mod.Types().array(ty_f32(), 8);
    // Four columns of three rows: an index into the matrix selects a column, so its limit is 3 and
    // not 2.
    const auto* mat = mod.Types().GetMat(ty_f32(), 4, 3);
    Func([&] {
        Var* v = b.Var("v", ty_function_ptr(vec4f));
        Var* a = b.Var("a", ty_function_ptr(arr));
        Var* m = b.Var("m", ty_function_ptr(mat));
        Load* lv = b.Load(v);
        // A constant index is folded without a min instruction: the smaller of 5 and the last
        // index 3 gives 3u.
        b.Access(ty_f32(), lv, core::i32(5));
        // The low 32 bits of -1 are 4294967295 as a u32, so a negative index ends at the last
        // element, 3u, and not at 0.
        b.Access(ty_f32(), lv, core::i32(-1));
        Load* la = b.Load(a);
        // The signed index is converted to u32 before the min with 7, so one comparison bounds
        // both ends. The unsigned index of the next access needs only the min.
        b.Access(ty_f32(), la, i);
        b.Access(ty_f32(), la, u);
        Load* lm = b.Load(m);
        b.Access(ty_vec(ty_f32(), 3), lm, u);
    });
    RobustnessConfig config = Off();
    config.clamp_value = true;
    Run(config);
    EXPECT_EQ(Str(), Text(R"(
%f = func(%i:i32, %u:u32):void -> %b1 {
  %b1 = block {
    %v:ptr<function, vec4<f32>, read_write> = var
    %a:ptr<function, array<f32, 8>, read_write> = var
    %m:ptr<function, mat4x3<f32>, read_write> = var
    %7:vec4<f32> = load %v
    %8:f32 = access %7, 3u
    %9:f32 = access %7, 3u
    %10:array<f32, 8> = load %a
    %11:u32 = convert %i
    %12:u32 = min %11, 7u
    %13:f32 = access %10, %12
    %14:u32 = min %u, 7u
    %15:f32 = access %10, %14
    %16:mat4x3<f32> = load %m
    %17:u32 = min %u, 3u
    %18:vec3<f32> = access %16, %17
    ret
  }
}
)"));
}

TEST_F(RobustnessTest, IndicesAfterAnOutOfRangeConstantAreStillClamped) {
    const auto* arr = mod.Types().array(mod.Types().array(ty_f32(), 4), 8);
    Func([&] {
        Var* a = b.Var("a", ty_function_ptr(arr));
        // The constant 20 becomes 7u in the outer array of 8. The walk steps to the element type
        // whatever the index's value, so u still meets the inner array of 4 and is clamped to 3.
        b.Access(ty_function_ptr(ty_f32()), a, core::u32(20), u);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%f = func(%i:i32, %u:u32):void -> %b1 {
  %b1 = block {
    %a:ptr<function, array<array<f32, 4>, 8>, read_write> = var
    %5:u32 = min %u, 3u
    %6:ptr<function, f32, read_write> = access %a, 7u, %5
    ret
  }
}
)"));
}

TEST_F(RobustnessTest, AllSwitchesOffChangeNothing) {
    const auto* arr = mod.Types().array(ty_f32(), 8);
    Var* t = Handle(
        "t",
        mod.Types().Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, ty_f32()),
        0);
    // The body holds a pointer access, a value access and a texture load, all with the unclamped
    // i, so a switch that still worked would add instructions and change the text.
    Func([&] {
        Var* a = b.Var("a", ty_function_ptr(arr));
        b.Access(ty_function_ptr(ty_f32()), a, i);
        b.Access(ty_f32(), b.Load(a), i);
        b.Call(ty_vec(ty_f32(), 4), core::BuiltinFn::kTextureLoad, b.Load(t),
               b.Splat(ty_vec(ty_i32(), 2), core::i32(9), 2), i);
    });
    const std::string before = Str();
    Run(Off());
    EXPECT_EQ(Str(), before);
}

TEST_F(RobustnessTest, PointerAccessesByAddressSpace) {
    const auto* arr = mod.Types().array(mod.Types().array(ty_f32(), 4), 8);
    Var* p = nullptr;
    Var* w = nullptr;
    b.Append(mod.root_block, [&] {
        p = b.Var("p", ty_ptr(core::AddressSpace::kPrivate, arr));
        w = b.Var("w", ty_ptr(core::AddressSpace::kWorkgroup, arr));
    });
    Func([&] {
        // With the private space switched off, i and u stay as they are, without even a
        // conversion. The workgroup access below has the same array type and does get its clamps.
        b.Access(ty_ptr(core::AddressSpace::kPrivate, ty_f32()), p, i, u);
        b.Access(ty_ptr(core::AddressSpace::kWorkgroup, ty_f32()), w, core::u32(20), u);
        Var* v = b.Var("v", ty_function_ptr(ty_vec(ty_u32(), 4)));
        b.LoadVectorElement(v, i);
        // Only the element index, operand 1, is clamped, from 7 to 3u. The stored value 1 is a
        // later operand and is left alone.
        b.StoreVectorElement(v, core::u32(7), core::u32(1));
    });
    RobustnessConfig config;
    config.clamp_private = false;
    Run(config);
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %p:ptr<private, array<array<f32, 4>, 8>, read_write> = var
  %w:ptr<workgroup, array<array<f32, 4>, 8>, read_write> = var
}

%f = func(%i:i32, %u:u32):void -> %b2 {
  %b2 = block {
    %6:ptr<private, f32, read_write> = access %p, %i, %u
    %7:u32 = min %u, 3u
    %8:ptr<workgroup, f32, read_write> = access %w, 7u, %7
    %v:ptr<function, vec4<u32>, read_write> = var
    %10:u32 = convert %i
    %11:u32 = min %10, 3u
    %12:u32 = load_vector_element %v, %11
    store_vector_element %v, 3u, 1u
    ret
  }
}
)"));
}

TEST_F(RobustnessTest, RuntimeSizedArrays) {
    const core::type::Struct* s =
        mod.Types().GetStruct(mod.symbol_table.Register("S"),
                              {{mod.symbol_table.Register("n"), ty_u32()},
                               {mod.symbol_table.Register("data"),
                                mod.Types().GetRuntimeArray(mod.Types().array(ty_f32(), 4))}});
    Var* sb = nullptr;
    b.Append(mod.root_block, [&] {
        sb = b.Var("sb", ty_ptr(core::AddressSpace::kStorage, s));
        sb->SetBindingPoint(0, 0);
    });
    // The first index names the structure's member and is never clamped. The second selects in the
    // runtime-sized array, so the transform adds an access to that member, takes its arrayLength
    // less 1 and uses this as the limit for i. The third is bounded by the constant count 4,
    // giving 3.
    Func([&] { b.Access(ty_ptr(core::AddressSpace::kStorage, ty_f32()), sb, core::u32(1), i, u); });
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4) {
  n:u32 @offset(0)
  data:array<array<f32, 4>> @offset(4)
}

%b1 = block {  # root
  %sb:ptr<storage, S, read_write> = var @binding_point(0, 0)
}

%f = func(%i:i32, %u:u32):void -> %b2 {
  %b2 = block {
    %5:ptr<storage, array<array<f32, 4>>, read_write> = access %sb, 1u
    %6:u32 = arrayLength %5
    %7:u32 = sub %6, 1u
    %8:u32 = convert %i
    %9:u32 = min %8, %7
    %10:u32 = min %u, 3u
    %11:ptr<storage, f32, read_write> = access %sb, 1u, %9, %10
    ret
  }
}
)"));
}

TEST_F(RobustnessTest, RuntimeSizedArrayClampingCanBeDisabled) {
    const auto* arr = mod.Types().GetRuntimeArray(mod.Types().array(ty_f32(), 4));
    Var* sb = nullptr;
    b.Append(mod.root_block, [&] {
        sb = b.Var("sb", ty_ptr(core::AddressSpace::kStorage, arr));
        sb->SetBindingPoint(0, 0);
    });
    Func([&] { b.Access(ty_ptr(core::AddressSpace::kStorage, ty_f32()), sb, i, i); });
    RobustnessConfig config;
    // Only the index into the runtime-sized array is left alone. The same i used again for the
    // inner array of 4 is still converted and clamped to 3, and no arrayLength call is added.
    config.disable_runtime_sized_array_index_clamping = true;
    Run(config);
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %sb:ptr<storage, array<array<f32, 4>>, read_write> = var @binding_point(0, 0)
}

%f = func(%i:i32, %u:u32):void -> %b2 {
  %b2 = block {
    %5:u32 = convert %i
    %6:u32 = min %5, 3u
    %7:ptr<storage, f32, read_write> = access %sb, %i, %6
    ret
  }
}
)"));
}

TEST_F(RobustnessTest, TextureLoadsAndDimensions) {
    const auto* t2da = mod.Types().Get<core::type::SampledTexture>(
        core::type::TextureDimension::k2dArray, ty_f32());
    const auto* ms = mod.Types().Get<core::type::MultisampledTexture>(
        core::type::TextureDimension::k2d, ty_f32());
    Var* ta = Handle("ta", t2da, 0);
    Var* tm = Handle("tm", ms, 1);
    Func([&] {
        Load* a = b.Load(ta);
        // After the coordinates come the layer i and the level u. The level is clamped first
        // because textureDimensions is then asked for the size of that level, which bounds the
        // coordinates; the layer comes last.
        b.Call(ty_vec(ty_f32(), 4), core::BuiltinFn::kTextureLoad, a,
               b.Splat(ty_vec(ty_i32(), 2), core::i32(1), 2), i, u);
        Load* m = b.Load(tm);
        // A multisampled texture is not among the types with levels, so no level clamp is added
        // and i is passed on unchanged. The unsigned coordinates need only a min.
        b.Call(ty_vec(ty_f32(), 4), core::BuiltinFn::kTextureLoad, m,
               b.Splat(ty_vec(ty_u32(), 2), core::u32(1), 2), i);
        // Without a level argument there is nothing to clamp, and the call stays as it is.
        b.Call(ty_vec(ty_u32(), 2), core::BuiltinFn::kTextureDimensions, a);
        // The level is converted to u32 before the min, so a negative i gives the last level.
        b.Call(ty_vec(ty_u32(), 2), core::BuiltinFn::kTextureDimensions, a, i);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %ta:ptr<handle, texture_2d_array<f32>, read_write> = var @binding_point(0, 0)
  %tm:ptr<handle, texture_multisampled_2d<f32>, read_write> = var @binding_point(0, 1)
}

%f = func(%i:i32, %u:u32):void -> %b2 {
  %b2 = block {
    %6:texture_2d_array<f32> = load %ta
    %7:u32 = textureNumLevels %6
    %8:u32 = sub %7, 1u
    %9:u32 = min %u, %8
    %10:vec2<u32> = textureDimensions %6, %9
    %11:vec2<u32> = sub %10, vec2<u32>(1u)
    %12:vec2<i32> = convert %11
    %13:vec2<i32> = clamp vec2<i32>(1i), vec2<i32>(0i), %12
    %14:u32 = textureNumLayers %6
    %15:u32 = sub %14, 1u
    %16:i32 = convert %15
    %17:i32 = clamp %i, 0i, %16
    %18:vec4<f32> = textureLoad %6, %13, %17, %9
    %19:texture_multisampled_2d<f32> = load %tm
    %20:vec2<u32> = textureDimensions %19
    %21:vec2<u32> = sub %20, vec2<u32>(1u)
    %22:vec2<u32> = min vec2<u32>(1u), %21
    %23:vec4<f32> = textureLoad %19, %22, %i
    %24:vec2<u32> = textureDimensions %6
    %25:u32 = textureNumLevels %6
    %26:u32 = sub %25, 1u
    %27:u32 = convert %i
    %28:u32 = min %27, %26
    %29:vec2<u32> = textureDimensions %6, %28
    ret
  }
}
)"));
}

// A texture given as a parameter, with no handle variable in the module, is clamped too.
TEST_F(RobustnessTest, TextureParametersAreClamped) {
    const auto* ms = mod.Types().Get<core::type::MultisampledTexture>(
        core::type::TextureDimension::k2d, ty_f32());
    // Built without Func, since it takes a texture and returns a vector. The module has no root
    // variable, so the texture calls are walked only because a parameter of texture type is found.
    Function* f = b.Function("f", ty_vec(ty_f32(), 4));
    FunctionParam* t = b.FunctionParam("t", ms);
    FunctionParam* c = b.FunctionParam("c", ty_vec(ty_u32(), 2));
    f->SetParams({t, c});
    b.Append(f->Block(), [&] {
        b.Return(f, b.Call(ty_vec(ty_f32(), 4), core::BuiltinFn::kTextureLoad, t, c, core::i32(0)));
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%f = func(%t:texture_multisampled_2d<f32>, %c:vec2<u32>):vec4<f32> -> %b1 {
  %b1 = block {
    %4:vec2<u32> = textureDimensions %t
    %5:vec2<u32> = sub %4, vec2<u32>(1u)
    %6:vec2<u32> = min %c, %5
    %7:vec4<f32> = textureLoad %t, %6, 0i
    ret %7
  }
}
)"));
}

// A negative signed coordinate or layer goes to 0, not to the far edge.
TEST_F(RobustnessTest, SignedTexelsOfStoresStaySigned) {
    // A storage texture has no level argument, so its dimensions are asked for without one. Being
    // arrayed, it has its layer clamped as well.
    const auto* t2da = mod.Types().Get<core::type::StorageTexture>(
        core::type::TextureDimension::k2dArray, core::TexelFormat::kR32Uint, core::Access::kWrite,
        ty_u32());
    Var* ta = Handle("ta", t2da, 0);
    Func([&] {
        // The limit is converted to i32 and the value clamped between 0 and it, which takes -1 to
        // 0. A conversion to u32 with a min would have given the last texel instead. The constant
        // vector is not folded, so the clamp call appears in the text.
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, b.Load(ta),
               b.Splat(ty_vec(ty_i32(), 2), core::i32(-1), 2), i,
               b.Splat(ty_vec(ty_u32(), 4), core::u32(7), 4));
        // Unsigned coordinates and layers cannot be below 0, so min alone is enough and nothing is
        // converted.
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, b.Load(ta),
               b.Splat(ty_vec(ty_u32(), 2), core::u32(5), 2), u,
               b.Splat(ty_vec(ty_u32(), 4), core::u32(7), 4));
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %ta:ptr<handle, texture_storage_2d_array<r32uint, write>, read_write> = var @binding_point(0, 0)
}

%f = func(%i:i32, %u:u32):void -> %b2 {
  %b2 = block {
    %5:texture_storage_2d_array<r32uint, write> = load %ta
    %6:vec2<u32> = textureDimensions %5
    %7:vec2<u32> = sub %6, vec2<u32>(1u)
    %8:vec2<i32> = convert %7
    %9:vec2<i32> = clamp vec2<i32>(-1i), vec2<i32>(0i), %8
    %10:u32 = textureNumLayers %5
    %11:u32 = sub %10, 1u
    %12:i32 = convert %11
    %13:i32 = clamp %i, 0i, %12
    %14:void = textureStore %5, %9, %13, vec4<u32>(7u)
    %15:texture_storage_2d_array<r32uint, write> = load %ta
    %16:vec2<u32> = textureDimensions %15
    %17:vec2<u32> = sub %16, vec2<u32>(1u)
    %18:vec2<u32> = min vec2<u32>(5u), %17
    %19:u32 = textureNumLayers %15
    %20:u32 = sub %19, 1u
    %21:u32 = min %u, %20
    %22:void = textureStore %15, %18, %21, vec4<u32>(7u)
    ret
  }
}
)"));
}

TEST_F(RobustnessTest, IgnoredBindingsAreReportedAndEverythingIsClamped) {
    Func([&] {
        Var* v = b.Var("v", ty_function_ptr(ty_vec(ty_f32(), 2)));
        b.LoadVectorElement(v, u);
    });
    RobustnessConfig config;
    // Any entry triggers the report, since only the set's count is looked at; no variable here has
    // this binding.
    config.bindings_ignored.Add(BindingPoint{0, 1});
    // Has to be in place before Run so that the report is collected and can be compared below.
    ICECaptureForTesting capture;
    // Success is still expected: after the report the transform carries on and clamps.
    Run(config);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_UNIMPLEMENTED "});
    // The vector has two elements, so the limit is 1. Finding this min shows that the report did
    // not stop the clamping.
    EXPECT_NE(Str().find("min %u, 1u"), std::string::npos) << Str();
}

}  // namespace
}  // namespace kest::core::ir::transform
