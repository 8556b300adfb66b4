// Tests of ir::transform::Bgra8UnormPolyfill.

#include "kest/lang/core/ir/transform/bgra8unorm_polyfill.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/storage_texture.h"

namespace kest::core::ir::transform {
namespace {

// Builds small modules around storage textures, runs the polyfill on them and compares the printed
// IR with the expected text. Texture makes a type, bgra8unorm unless told otherwise, and Handle
// puts a variable of it in the root block under binding group 0. Each test fills in functions that
// use those variables and then calls Run, which requires the transform to succeed. The expected
// text shows where swizzles appear, and also where they must not.
class Bgra8UnormPolyfillTest : public TransformTest {
  protected:
    void Run() { ASSERT_EQ(Bgra8UnormPolyfill(mod), Success); }

    const core::type::StorageTexture* Texture(
        core::type::TextureDimension dim,
        core::Access access,
        core::TexelFormat format = core::TexelFormat::kBgra8Unorm) {
        return mod.Types().Get<core::type::StorageTexture>(dim, format, access, ty_f32());
    }

    // Callers give each variable in a module its own binding number, which has to come through the
    // transform unchanged.
    Var* Handle(const char* name, const core::type::Type* type, uint32_t binding) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            var = b.Var(name, ty_ptr(core::AddressSpace::kHandle, type));
            var->SetBindingPoint(0, binding);
        });
        return var;
    }
};

// Covers a plain and an arrayed store, a load whose texel is stored again, and a query that
// touches no texel.
TEST_F(Bgra8UnormPolyfillTest, StoresLoadsAndQueries) {
    Var* t = Handle("t", Texture(core::type::TextureDimension::k2d, core::Access::kWrite), 1);
    Var* a = Handle("a", Texture(core::type::TextureDimension::k2dArray, core::Access::kWrite), 2);
    Var* r = Handle("r", Texture(core::type::TextureDimension::k2d, core::Access::kRead), 3);
    const auto* vec2i = ty_vec(ty_i32(), 2);
    const auto* vec4f = ty_vec(ty_f32(), 4);
    Function* f = b.Function("f", ty_void());
    FunctionParam* value = b.FunctionParam("value", vec4f);
    f->SetParams({value});
    b.Append(f->Block(), [&] {
        // Without an array index the value to swizzle is operand 2 of the call.
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, b.Load(t),
               b.Splat(vec2i, core::i32(1), 2), value);
        // Here the array index 3 is operand 2, so the value moves to operand 3; the swizzle must
        // be applied to it and not to the index.
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, b.Load(a),
               b.Splat(vec2i, core::i32(1), 2), core::i32(3), value);
        // This one load serves both the textureLoad and the textureDimensions below, so both must
        // end up on the same new load, %12 in the expected text.
        Load* lr = b.Load(r);
        CoreBuiltinCall* texel =
            b.Call(vec4f, core::BuiltinFn::kTextureLoad, lr, b.Splat(vec2i, core::i32(0), 2));
        // The texel is swapped once after its load, as %14, and once more before this store, as
        // %16. The two swaps undo each other, and the transform leaves both in place.
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, b.Load(t),
               b.Splat(vec2i, core::i32(2), 2), texel);
        // A size does not depend on the order of channels, so this call only gets the new texture.
        b.Call(ty_vec(ty_u32(), 2), core::BuiltinFn::kTextureDimensions, lr);
        b.Return(f);
    });
    Run();
    // The names and binding points of the old variables must reappear on the new ones. The
    // read_write at the end of each pointer type belongs to the handle and not to the texture,
    // whose access stays write or read.
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %t:ptr<handle, texture_storage_2d<rgba8unorm, write>, read_write> = var @binding_point(0, 1)
  %a:ptr<handle, texture_storage_2d_array<rgba8unorm, write>, read_write> = var @binding_point(0, 2)
  %r:ptr<handle, texture_storage_2d<rgba8unorm, read>, read_write> = var @binding_point(0, 3)
}

%f = func(%value:vec4<f32>):void -> %b2 {
  %b2 = block {
    %6:texture_storage_2d<rgba8unorm, write> = load %t
    %7:vec4<f32> = swizzle %value, zyxw
    %8:void = textureStore %6, vec2<i32>(1i), %7
    %9:texture_storage_2d_array<rgba8unorm, write> = load %a
    %10:vec4<f32> = swizzle %value, zyxw
    %11:void = textureStore %9, vec2<i32>(1i), 3i, %10
    %12:texture_storage_2d<rgba8unorm, read> = load %r
    %13:vec4<f32> = textureLoad %12, vec2<i32>(0i)
    %14:vec4<f32> = swizzle %13, zyxw
    %15:texture_storage_2d<rgba8unorm, write> = load %t
    %16:vec4<f32> = swizzle %14, zyxw
    %17:void = textureStore %15, vec2<i32>(2i), %16
    %18:vec2<u32> = textureDimensions %12
    ret
  }
}
)"));
}

// The texture reaches the store through a parameter, so both the parameter's type and the caller's
// argument have to change for the call to match.
TEST_F(Bgra8UnormPolyfillTest, ParametersOfHelpersAreReplaced) {
    const auto* tex = Texture(core::type::TextureDimension::k2d, core::Access::kWrite);
    Var* t = Handle("t", tex, 0);
    Function* helper = b.Function("helper", ty_void());
    FunctionParam* p = b.FunctionParam("p", tex);
    helper->SetParams({p});
    b.Append(helper->Block(), [&] {
        // The stored value is a constant and is not folded: a swizzle of it, %4, is still expected
        // ahead of the store.
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, p,
               b.Splat(ty_vec(ty_u32(), 2), core::u32(0), 2),
               b.Splat(ty_vec(ty_f32(), 4), core::f32(0.5f), 4));
        b.Return(helper);
    });
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        // The caller hands on the new load as it is; the swap belongs to the store inside the
        // helper, and a second one here would undo it.
        b.Call(ty_void(), helper, b.Load(t));
        b.Return(f);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %t:ptr<handle, texture_storage_2d<rgba8unorm, write>, read_write> = var @binding_point(0, 0)
}

%helper = func(%p:texture_storage_2d<rgba8unorm, write>):void -> %b2 {
  %b2 = block {
    %4:vec4<f32> = swizzle vec4<f32>(0.5f), zyxw
    %5:void = textureStore %p, vec2<u32>(0u), %4
    ret
  }
}
%f = func():void -> %b3 {
  %b3 = block {
    %7:texture_storage_2d<rgba8unorm, write> = load %t
    %8:void = call %helper, %7
    ret
  }
}
)"));
}

TEST_F(Bgra8UnormPolyfillTest, OtherFormatsStay) {
    // The format is already rgba8unorm, so neither the variable nor the store may change; a
    // swizzle here would exchange channels that are in the right order.
    Var* t = Handle("t",
                    Texture(core::type::TextureDimension::k2d, core::Access::kWrite,
                            core::TexelFormat::kRgba8Unorm),
                    0);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        b.Call(ty_void(), core::BuiltinFn::kTextureStore, b.Load(t),
               b.Splat(ty_vec(ty_u32(), 2), core::u32(0), 2),
               b.Splat(ty_vec(ty_f32(), 4), core::f32(0.5f), 4));
        b.Return(f);
    });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

}  // namespace
}  // namespace kest::core::ir::transform
