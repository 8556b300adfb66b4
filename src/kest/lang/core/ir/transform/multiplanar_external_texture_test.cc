// Tests of ir::transform::MultiplanarExternalTexture and the helpers it adds.

#include "kest/lang/core/ir/transform/multiplanar_external_texture.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/transform/external_texture_helpers.h"
#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir::transform {
namespace {

/// `text` without the function kest_GammaCorrection.
std::string WithoutGammaCorrection(std::string text) {
    // The search begins at the definition of the function, not at a call: a call prints the name
    // without the " = func" that follows it here.
    const size_t begin = text.find("%kest_GammaCorrection = func");
    // Text that never defines the function comes back as it was, so the caller then sees the
    // mismatch in its own comparison.
    if (begin == std::string::npos) {
        return text;
    }
    // Braces of nested blocks are indented, so the first closing brace that stands alone at the
    // start of a line is the one that ends the function.
    const size_t end = text.find("\n}\n", begin);
    // The 3 covers the newline, the brace and the newline after it, so the next function follows
    // directly. With no closing brace found, everything from `begin` on goes. The cut is made
    // after printing, so numbers are not closed up: the expected text of the sampling test jumps
    // from %18 to %48 and from %b3 to %b5.
    return text.erase(begin, end == std::string::npos ? std::string::npos : end + 3 - begin);
}

// Builds modules that hold external textures and runs the transform on them. A test must finish
// building before it calls Run, and it compares the printed module afterwards.
class MultiplanarExternalTextureTest : public TransformTest {
  protected:
    // Returns void because ASSERT_EQ needs that. A failure leaves only this method, so the checks
    // that follow in the test still run.
    void Run(const MultiplanarOptions& options) {
        ASSERT_EQ(MultiplanarExternalTexture(mod, options), Success);
    }

    // Holds one entry, for binding point (0, 1). A test that wants its texture replaced must
    // declare it with binding 1; any other binding has no entry.
    MultiplanarOptions Options() {
        MultiplanarOptions options;
        // Plane 1 goes to (0, 2) and the parameter buffer to (0, 3), while plane 0 keeps the key's
        // own (0, 1). All three show up in the expected root blocks.
        options.bindings_map[{0, 1}] = ExternalTextureBindings{{0, 2}, {0, 3}};
        return options;
    }

    const core::type::Type* External() { return mod.Types().Get<core::type::ExternalTexture>(); }

    // Declares an external texture variable in the root block, in group 0. The lambda captures
    // `var` by reference to hand the new variable out to the return.
    Var* Texture(const char* name, uint32_t binding) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            const auto* type = ty_ptr(core::AddressSpace::kHandle, External());
            // A null name leaves the variable unnamed. The replacements then print as %1, %2 and
            // %3, where a variable named "t" gives %t_plane0, %t_plane1 and %t_params.
            var = name != nullptr ? b.Var(name, type) : b.Var(type);
            var->SetBindingPoint(0, binding);
        });
        return var;
    }
};

// Pins the byte layout of the parameter structures. Whatever fills the uniform buffer has to write
// these offsets, so a changed number here means a changed buffer format.
TEST_F(MultiplanarExternalTextureTest, ParameterBufferLayoutMatchesTheRuntimes) {
    ExternalTextureHelpers helpers(mod);
    const core::type::Struct* params = helpers.ExternalTextureParamsType();
    // The last member starts at 176 and takes 24 bytes, three columns of two floats, which ends at
    // 200; rounding up to the alignment of 16 gives 208.
    EXPECT_EQ(params->Size(), 208u);
    EXPECT_EQ(params->Align(), 16u);
    std::vector<uint32_t> offsets;
    for (const core::type::StructMember* member : params->Members()) {
        offsets.push_back(member->Offset());
    }
    // The two leading u32 values end at 8, and the 16-byte alignment of the first matrix moves it
    // to 16. Its 48 bytes end at 64, two gamma structures of 32 bytes lead to 96 and 128, and the
    // 48 bytes of the mat3x3 lead to 176.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 16, 64, 96, 128, 176}));
    EXPECT_EQ(params->SizeNoPadding(), 200u);
    // Seven floats and one u32 of padding, 4 bytes each.
    EXPECT_EQ(helpers.GammaTransferParamsType()->Size(), 32u);
    // Compares pointers: a second request must give the same structure and not declare another.
    EXPECT_EQ(helpers.ExternalTextureParamsType(), params);
}

// Covers a named variable whose loaded value feeds two builtins, one handled in place and one
// through a helper.
TEST_F(MultiplanarExternalTextureTest, LoadsAndDimensions) {
    Var* t = Texture("t", 1);
    Function* f = b.Function("f", ty_vec(ty_f32(), 4));
    // The coordinates are signed on purpose. The helper takes vec2<u32>, so the expected text has
    // the conversion %10 before the call.
    FunctionParam* coords = b.FunctionParam("coords", ty_vec(ty_i32(), 2));
    f->SetParams({coords});
    b.Append(f->Block(), [&] {
        // One load serves both calls, and it turns into three loads, of the two planes and the
        // parameters, that both calls share.
        Load* load = b.Load(t);
        // The size of an external texture is that of plane 0, so this stays a plain
        // textureDimensions on %6 and needs no helper.
        b.Call(ty_vec(ty_u32(), 2), core::BuiltinFn::kTextureDimensions, load);
        // Becomes a call of kest_TextureLoadExternal. With two planes, that helper reads plane 1
        // at the coordinates shifted right by one, so texel (5, 3) takes its second plane from (2,
        // 1), and alpha is 1.
        CoreBuiltinCall* texel =
            b.Call(ty_vec(ty_f32(), 4), core::BuiltinFn::kTextureLoad, load, coords);
        b.Return(f, texel);
    });
    Run(Options());
    // The whole text must match, including value numbers and the order of functions. In the gamma
    // function, a component whose magnitude is below D takes the linear part C * |v| + F, and any
    // other takes pow(A * |v| + B, G) + E; the sign is multiplied back, so negative components
    // mirror positive ones.
    EXPECT_EQ(Str(), Text(R"(
kest_GammaTransferParams = struct @align(4) {
  G:f32 @offset(0)
  A:f32 @offset(4)
  B:f32 @offset(8)
  C:f32 @offset(12)
  D:f32 @offset(16)
  E:f32 @offset(20)
  F:f32 @offset(24)
  padding:u32 @offset(28)
}

kest_ExternalTextureParams = struct @align(16) {
  numPlanes:u32 @offset(0)
  doYuvToRgbConversionOnly:u32 @offset(4)
  yuvToRgbConversionMatrix:mat3x4<f32> @offset(16)
  gammaDecodeParams:kest_GammaTransferParams @offset(64)
  gammaEncodeParams:kest_GammaTransferParams @offset(96)
  gamutConversionMatrix:mat3x3<f32> @offset(128)
  coordTransformationMatrix:mat3x2<f32> @offset(176)
}

%b1 = block {  # root
  %t_plane0:ptr<handle, texture_2d<f32>, read_write> = var @binding_point(0, 1)
  %t_plane1:ptr<handle, texture_2d<f32>, read_write> = var @binding_point(0, 2)
  %t_params:ptr<uniform, kest_ExternalTextureParams, read_write> = var @binding_point(0, 3)
}

%f = func(%coords:vec2<i32>):vec4<f32> -> %b2 {
  %b2 = block {
    %6:texture_2d<f32> = load %t_plane0
    %7:texture_2d<f32> = load %t_plane1
    %8:kest_ExternalTextureParams = load %t_params
    %9:vec2<u32> = textureDimensions %6
    %10:vec2<u32> = convert %coords
    %11:vec4<f32> = call %kest_TextureLoadExternal, %6, %7, %8, %10
    ret %11
  }
}
%kest_GammaCorrection = func(%v:vec3<f32>, %params:kest_GammaTransferParams):vec3<f32> -> %b3 {
  %b3 = block {
    %16:f32 = access %params, 0u
    %17:f32 = access %params, 1u
    %18:f32 = access %params, 2u
    %19:f32 = access %params, 3u
    %20:f32 = access %params, 4u
    %21:f32 = access %params, 5u
    %22:f32 = access %params, 6u
    %23:vec3<f32> = construct %16
    %24:vec3<f32> = construct %20
    %25:vec3<f32> = abs %v
    %26:vec3<f32> = sign %v
    %27:vec3<bool> = lt %25, %24
    %28:vec3<f32> = mul %19, %25
    %29:vec3<f32> = add %28, %22
    %30:vec3<f32> = mul %26, %29
    %31:vec3<f32> = mul %17, %25
    %32:vec3<f32> = add %31, %18
    %33:vec3<f32> = pow %32, %23
    %34:vec3<f32> = add %33, %21
    %35:vec3<f32> = mul %26, %34
    %36:vec3<f32> = select %35, %30, %27
    ret %36
  }
}
%kest_TextureLoadExternal = func(%plane_0:texture_2d<f32>, %plane_1:texture_2d<f32>, %params_1:kest_ExternalTextureParams, %coords_1:vec2<u32>):vec4<f32> -> %b4 {  # %params_1: 'params', %coords_1: 'coords'
  %b4 = block {
    %41:u32 = access %params_1, 1u
    %42:mat3x4<f32> = access %params_1, 2u
    %43:u32 = access %params_1, 0u
    %44:bool = eq %43, 1u
    %45:vec3<f32>, %46:f32 = if %44 [t: %b5, f: %b6] {  # if_1
      %b5 = block {  # true
        %47:vec4<f32> = textureLoad %plane_0, %coords_1, 0u
        %48:vec3<f32> = swizzle %47, xyz
        %49:f32 = access %47, 3u
        exit_if %48, %49  # if_1
      }
      %b6 = block {  # false
        %50:vec4<f32> = textureLoad %plane_0, %coords_1, 0u
        %51:f32 = access %50, 0u
        %52:vec2<u32> = shiftr %coords_1, vec2<u32>(1u)
        %53:vec4<f32> = textureLoad %plane_1, %52, 0u
        %54:vec2<f32> = swizzle %53, xy
        %55:vec4<f32> = construct %51, %54, 1.0f
        %56:vec3<f32> = mul %55, %42
        exit_if %56, 1.0f  # if_1
      }
    }
    %57:bool = eq %41, 0u
    %58:vec3<f32> = if %57 [t: %b7, f: %b8] {  # if_2
      %b7 = block {  # true
        %59:kest_GammaTransferParams = access %params_1, 3u
        %60:kest_GammaTransferParams = access %params_1, 4u
        %61:mat3x3<f32> = access %params_1, 5u
        %62:vec3<f32> = call %kest_GammaCorrection, %45, %59
        %63:vec3<f32> = mul %61, %62
        %64:vec3<f32> = call %kest_GammaCorrection, %63, %60
        exit_if %64  # if_2
      }
      %b8 = block {  # false
        exit_if %45  # if_2
      }
    }
    %65:vec4<f32> = construct %58, %46
    ret %65
  }
}
)"));
}

// Covers an unnamed variable, an external texture passed to a user function, and sampling in place
// of loading.
TEST_F(MultiplanarExternalTextureTest, SamplesAndParameters) {
    Var* t = Texture(nullptr, 1);
    Var* s = nullptr;
    b.Append(mod.root_block, [&] {
        s = b.Var("s", ty_ptr(core::AddressSpace::kHandle, mod.Types().Get<core::type::Sampler>(
                                                               core::type::SamplerKind::kSampler)));
        s->SetBindingPoint(0, 0);
    });
    const auto* vec2f = ty_vec(ty_f32(), 2);
    const auto* vec4f = ty_vec(ty_f32(), 4);
    Function* helper = b.Function("helper", vec4f);
    FunctionParam* first = b.FunctionParam("first", ty_f32());
    FunctionParam* tex = b.FunctionParam("tex", External());
    FunctionParam* uv = b.FunctionParam("uv", vec2f);
    // The texture stands between two other parameters to show that its three replacements take its
    // place in order: `uv` moves from index 1 past `first` to index 4, and `first` stays at 0.
    helper->SetParams({first, tex, uv});
    b.Append(helper->Block(), [&] {
        Load* sampler = b.Load(s);
        b.Return(helper,
                 b.Call(vec4f, core::BuiltinFn::kTextureSampleBaseClampToEdge, tex, sampler, uv));
    });
    Function* f = b.Function("f", vec4f);
    b.Append(f->Block(), [&] {
        Load* load = b.Load(t);
        // The argument list must grow in step with the parameters of `helper`: three arguments
        // become five, with the loaded planes and parameters between 1.0 and the coordinates.
        b.Return(f,
                 b.Call(vec4f, helper, core::f32(1.0f), load, b.Splat(vec2f, core::f32(0.5f), 2)));
    });
    // The sampling helper transforms the coordinates, then clamps them half a texel inside each
    // plane by that plane's own size. A plane 4 texels wide gives the range 0.125 to 0.875, and
    // one 2 wide gives 0.25 to 0.75.
    Run(Options());
    // kest_GammaCorrection is the same as in the test of loads.
    EXPECT_EQ(WithoutGammaCorrection(Str()), Text(R"(
kest_GammaTransferParams = struct @align(4) {
  G:f32 @offset(0)
  A:f32 @offset(4)
  B:f32 @offset(8)
  C:f32 @offset(12)
  D:f32 @offset(16)
  E:f32 @offset(20)
  F:f32 @offset(24)
  padding:u32 @offset(28)
}

kest_ExternalTextureParams = struct @align(16) {
  numPlanes:u32 @offset(0)
  doYuvToRgbConversionOnly:u32 @offset(4)
  yuvToRgbConversionMatrix:mat3x4<f32> @offset(16)
  gammaDecodeParams:kest_GammaTransferParams @offset(64)
  gammaEncodeParams:kest_GammaTransferParams @offset(96)
  gamutConversionMatrix:mat3x3<f32> @offset(128)
  coordTransformationMatrix:mat3x2<f32> @offset(176)
}

%b1 = block {  # root
  %1:ptr<handle, texture_2d<f32>, read_write> = var @binding_point(0, 1)
  %2:ptr<handle, texture_2d<f32>, read_write> = var @binding_point(0, 2)
  %3:ptr<uniform, kest_ExternalTextureParams, read_write> = var @binding_point(0, 3)
  %s:ptr<handle, sampler, read_write> = var @binding_point(0, 0)
}

%helper = func(%first:f32, %tex_plane0:texture_2d<f32>, %tex_plane1:texture_2d<f32>, %tex_params:kest_ExternalTextureParams, %uv:vec2<f32>):vec4<f32> -> %b2 {
  %b2 = block {
    %11:sampler = load %s
    %12:vec4<f32> = call %kest_TextureSampleExternal, %tex_plane0, %tex_plane1, %tex_params, %11, %uv
    ret %12
  }
}
%f = func():vec4<f32> -> %b3 {
  %b3 = block {
    %15:texture_2d<f32> = load %1
    %16:texture_2d<f32> = load %2
    %17:kest_ExternalTextureParams = load %3
    %18:vec4<f32> = call %helper, 1.0f, %15, %16, %17, vec2<f32>(0.5f)
    ret %18
  }
}
%kest_TextureSampleExternal = func(%plane_0:texture_2d<f32>, %plane_1:texture_2d<f32>, %params_1:kest_ExternalTextureParams, %sampler:sampler, %coords:vec2<f32>):vec4<f32> -> %b5 {  # %params_1: 'params'
  %b5 = block {
    %48:u32 = access %params_1, 1u
    %49:mat3x4<f32> = access %params_1, 2u
    %50:mat3x2<f32> = access %params_1, 6u
    %51:vec3<f32> = construct %coords, 1.0f
    %52:vec2<f32> = mul %50, %51
    %53:vec2<u32> = textureDimensions %plane_0
    %54:vec2<f32> = convert %53
    %55:vec2<f32> = div vec2<f32>(0.5f), %54
    %56:vec2<f32> = sub 1.0f, %55
    %57:vec2<f32> = clamp %52, %55, %56
    %58:vec2<u32> = textureDimensions %plane_1
    %59:vec2<f32> = convert %58
    %60:vec2<f32> = div vec2<f32>(0.5f), %59
    %61:vec2<f32> = sub 1.0f, %60
    %62:vec2<f32> = clamp %52, %60, %61
    %63:u32 = access %params_1, 0u
    %64:bool = eq %63, 1u
    %65:vec3<f32>, %66:f32 = if %64 [t: %b6, f: %b7] {  # if_1
      %b6 = block {  # true
        %67:vec4<f32> = textureSampleLevel %plane_0, %sampler, %57, 0.0f
        %68:vec3<f32> = swizzle %67, xyz
        %69:f32 = access %67, 3u
        exit_if %68, %69  # if_1
      }
      %b7 = block {  # false
        %70:vec4<f32> = textureSampleLevel %plane_0, %sampler, %57, 0.0f
        %71:f32 = access %70, 0u
        %72:vec4<f32> = textureSampleLevel %plane_1, %sampler, %62, 0.0f
        %73:vec2<f32> = swizzle %72, xy
        %74:vec4<f32> = construct %71, %73, 1.0f
        %75:vec3<f32> = mul %74, %49
        exit_if %75, 1.0f  # if_1
      }
    }
    %76:bool = eq %48, 0u
    %77:vec3<f32> = if %76 [t: %b8, f: %b9] {  # if_2
      %b8 = block {  # true
        %78:kest_GammaTransferParams = access %params_1, 3u
        %79:kest_GammaTransferParams = access %params_1, 4u
        %80:mat3x3<f32> = access %params_1, 5u
        %81:vec3<f32> = call %kest_GammaCorrection, %65, %78
        %82:vec3<f32> = mul %80, %81
        %83:vec3<f32> = call %kest_GammaCorrection, %82, %79
        exit_if %83  # if_2
      }
      %b9 = block {  # false
        exit_if %65  # if_2
      }
    }
    %84:vec4<f32> = construct %77, %66
    ret %84
  }
}
)"));
}

// An entry in the options that matches no variable is no error, and neither structures nor helpers
// may appear in a module that has no use for them.
TEST_F(MultiplanarExternalTextureTest, WithoutExternalTexturesNothingChanges) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] { b.Return(f); });
    const std::string before = Str();
    Run(Options());
    EXPECT_EQ(Str(), before);
}

TEST_F(MultiplanarExternalTextureTest, MissingBindingsAreReportedAndTheVariableKept) {
    // Binding 5 has no entry in Options, which makes the lookup of the bindings fail.
    Texture("t", 5);
    const std::string before = Str();
    // Must be in place before Run, so that the failed assertion is collected as a message.
    ICECaptureForTesting capture;
    // Run still expects Success here: the missing entry shows in the captured message, not in the
    // result.
    Run(Options());
    // The message quotes the asserted condition word for word, so renaming `itr` or `options` in
    // the transform changes this string too.
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"KEST_ASSERT(itr != options.bindings_map.end())"});
    EXPECT_EQ(Str(), before);
}

}  // namespace
}  // namespace kest::core::ir::transform
