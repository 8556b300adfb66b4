// ExternalTextureHelpers: the parameter structures and the helper functions that stand in for
// the texture builtins of an external texture once it is split into planes.

#include "kest/lang/core/ir/transform/external_texture_helpers.h"

#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/u32.h"

#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core::ir::transform {

// Builds, on demand, the IR for reading an external texture held in one or two planes and
// returning its colour as a vec4f. The load and sample functions come from one builder, which
// fetches the texels, turns YUV into RGB where there are two planes, and then hands the colour to
// a conversion step that may call the gamma function twice. The parameter structures tie these
// together: the bodies read their members by constant index. Types and functions are kept in
// members after the first request, so repeated requests to one object return the same pointer and
// add nothing more to the module.
ExternalTextureHelpers::ExternalTextureHelpers(Module& mod) : ir_(mod), b_(mod), ty_(mod.Types()) {}

// The order of the members is a contract with GammaCorrectionFunction, which reads them as indices
// 0 to 6; moving one here without changing the index there would silently swap curve constants.
// The last member is not read by the function: with it the eight four-byte members fill 32 bytes
// instead of 28.
const core::type::Struct* ExternalTextureHelpers::GammaTransferParamsType() {
    if (gamma_params_type_ == nullptr) {
        auto& symbols = ir_.symbol_table;
        const core::type::Type* f32 = ty_.GetF32();
        gamma_params_type_ = ty_.GetStruct(symbols.Register("kest_GammaTransferParams"),
                                           {{symbols.Register("G"), f32},
                                            {symbols.Register("A"), f32},
                                            {symbols.Register("B"), f32},
                                            {symbols.Register("C"), f32},
                                            {symbols.Register("D"), f32},
                                            {symbols.Register("E"), f32},
                                            {symbols.Register("F"), f32},
                                            {symbols.Register("padding"), ty_.GetU32()}});
    }
    return gamma_params_type_;
}

// Member positions matter here too: MakeTextureFunction reads indices 0, 1, 2 and 6, and
// ColourConversion reads 3, 4 and 5. The matrix sizes are columns, then rows, so the 3 by 4 matrix
// takes a vec4f on its left and yields a vec3f, while the 3 by 2 one takes a vec3f on its right
// and yields a vec2f.
const core::type::Struct* ExternalTextureHelpers::ExternalTextureParamsType() {
    if (params_type_ == nullptr) {
        auto& symbols = ir_.symbol_table;
        const core::type::Type* f32 = ty_.GetF32();
        const core::type::Struct* gamma = GammaTransferParamsType();
        params_type_ =
            ty_.GetStruct(symbols.Register("kest_ExternalTextureParams"),
                          {{symbols.Register("numPlanes"), ty_.GetU32()},
                           {symbols.Register("doYuvToRgbConversionOnly"), ty_.GetU32()},
                           {symbols.Register("yuvToRgbConversionMatrix"), ty_.GetMat(f32, 3, 4)},
                           {symbols.Register("gammaDecodeParams"), gamma},
                           {symbols.Register("gammaEncodeParams"), gamma},
                           {symbols.Register("gamutConversionMatrix"), ty_.GetMat(f32, 3, 3)},
                           {symbols.Register("coordTransformationMatrix"), ty_.GetMat(f32, 3, 2)}});
    }
    return params_type_;
}

// Applies a two-part transfer curve to each component on its own. Below D the result is sign(v) *
// (C * |v| + F), otherwise sign(v) * ((A * |v| + B) ^ G + E). For example, with A = 1, B = 0, C =
// 2, D = 0.5, E = 0, F = 0 and G = 2, an input of -0.25 gives -0.5 and one of -0.75 gives -0.5625.
Function* ExternalTextureHelpers::GammaCorrectionFunction() {
    if (gamma_correction_ != nullptr) {
        return gamma_correction_;
    }
    const core::type::Type* f32 = ty_.GetF32();
    const core::type::Type* vec3f = ty_.GetVec3(f32);
    Function* func = b_.Function("kest_GammaCorrection", vec3f);
    FunctionParam* v = b_.FunctionParam("v", vec3f);
    FunctionParam* params = b_.FunctionParam("params", GammaTransferParamsType());
    func->SetParams({v, params});
    b_.Append(func->Block(), [&] {
        Value* g = b_.Access(f32, params, core::u32(0))->Result();
        Value* a = b_.Access(f32, params, core::u32(1))->Result();
        Value* bb = b_.Access(f32, params, core::u32(2))->Result();
        Value* c = b_.Access(f32, params, core::u32(3))->Result();
        Value* d = b_.Access(f32, params, core::u32(4))->Result();
        Value* e = b_.Access(f32, params, core::u32(5))->Result();
        Value* f = b_.Access(f32, params, core::u32(6))->Result();
        // The comparison and the power builtin take operands of one type, so the scalars D and G
        // are widened to three equal components first.
        Value* gv = b_.Construct(vec3f, g)->Result();
        Value* dv = b_.Construct(vec3f, d)->Result();
        // The curve works on the magnitude and gets the sign back at the end, which makes it
        // symmetric about zero and maps a zero component to zero whatever the offsets are.
        Value* absv = b_.Call(vec3f, core::BuiltinFn::kAbs, v)->Result();
        Value* sgn = b_.Call(vec3f, core::BuiltinFn::kSign, v)->Result();
        Value* cond = b_.LessThan(ty_.GetVec3(ty_.GetBool()), absv, dv)->Result();
        Value* t1 = b_.Multiply(vec3f, c, absv)->Result();
        Value* t2 = b_.Add(vec3f, t1, f)->Result();
        Value* t = b_.Multiply(vec3f, sgn, t2)->Result();
        Value* f1 = b_.Multiply(vec3f, a, absv)->Result();
        Value* f2 = b_.Add(vec3f, f1, bb)->Result();
        Value* f3 = b_.Call(vec3f, core::BuiltinFn::kPow, f2, gv)->Result();
        Value* f4 = b_.Add(vec3f, f3, e)->Result();
        Value* pf = b_.Multiply(vec3f, sgn, f4)->Result();
        // Select takes the value for false first, so the power part comes before the linear one.
        // Both parts are computed for each component and the condition picks per component; a
        // magnitude equal to D takes the power part.
        b_.Return(func, b_.Call(vec3f, core::BuiltinFn::kSelect, pf, t, cond));
    });
    gamma_correction_ = func;
    return func;
}

// Emits its instructions at the builder's current insertion point, so it has to be called while a
// function body is being appended. The returned value is the result of the emitted if: the
// converted colour when `only` is zero, and `rgb` untouched for any other value.
Value* ExternalTextureHelpers::ColourConversion(Value* params, Value* only, Value* rgb) {
    const core::type::Type* vec3f = ty_.GetVec3(ty_.GetF32());
    InstructionResult* rgb2 = b_.InstructionResult(vec3f);
    Value* c2 = b_.Equal(ty_.GetBool(), only, core::u32(0))->Result();
    If* if_ = b_.If(c2);
    if_->SetResults(Vector<InstructionResult*, 1>{rgb2});
    b_.Append(if_->True(), [&] {
        Value* dec = b_.Access(GammaTransferParamsType(), params, core::u32(3))->Result();
        Value* enc = b_.Access(GammaTransferParamsType(), params, core::u32(4))->Result();
        Value* gamut = b_.Access(ty_.GetMat(ty_.GetF32(), 3, 3), params, core::u32(5))->Result();
        // The order is fixed: decode with the first set of constants, apply the gamut matrix to
        // the decoded colour, then encode with the second set. The curves are not linear, so
        // exchanging the steps would change the colours.
        Value* d = b_.Call(vec3f, GammaCorrectionFunction(), rgb, dec)->Result();
        Value* g = b_.Multiply(vec3f, gamut, d)->Result();
        Value* e = b_.Call(vec3f, GammaCorrectionFunction(), g, enc)->Result();
        b_.ExitIf(if_, e);
    });
    b_.Append(if_->False(), [&] { b_.ExitIf(if_, rgb); });
    return rgb2;
}

// Makes a new function on each call; the two public getters below do the caching. With `sample`
// set, the function takes a sampler and float coordinates, which are transformed and clamped.
// Without it, the function takes unsigned texel coordinates and uses them as given, with neither
// transform nor clamp.
Function* ExternalTextureHelpers::MakeTextureFunction(bool sample) {
    const core::type::Type* f32 = ty_.GetF32();
    const core::type::Type* vec2f = ty_.GetVec2(f32);
    const core::type::Type* vec3f = ty_.GetVec3(f32);
    const core::type::Type* vec4f = ty_.GetVec4(f32);
    const core::type::Type* vec2u = ty_.GetVec2(ty_.GetU32());
    const core::type::Type* t2d =
        ty_.Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, f32);
    const core::type::Struct* params_type = ExternalTextureParamsType();
    // Made before the function, so that a helper it calls comes first in the module.
    GammaCorrectionFunction();

    Function* func =
        b_.Function(sample ? "kest_TextureSampleExternal" : "kest_TextureLoadExternal", vec4f);
    FunctionParam* plane_0 = b_.FunctionParam("plane_0", t2d);
    FunctionParam* plane_1 = b_.FunctionParam("plane_1", t2d);
    FunctionParam* params = b_.FunctionParam("params", params_type);
    FunctionParam* sampler = nullptr;
    FunctionParam* coords = nullptr;
    if (sample) {
        sampler = b_.FunctionParam("sampler",
                                   ty_.Get<core::type::Sampler>(core::type::SamplerKind::kSampler));
        coords = b_.FunctionParam("coords", vec2f);
        func->SetParams({plane_0, plane_1, params, sampler, coords});
    } else {
        coords = b_.FunctionParam("coords", vec2u);
        func->SetParams({plane_0, plane_1, params, coords});
    }
    b_.Append(func->Block(), [&] {
        Value* only = b_.Access(ty_.GetU32(), params, core::u32(1))->Result();
        Value* yuvm = b_.Access(ty_.GetMat(f32, 3, 4), params, core::u32(2))->Result();
        Value* cc0 = nullptr;
        Value* cc1 = nullptr;
        if (sample) {
            Value* ctm = b_.Access(ty_.GetMat(f32, 3, 2), params, core::u32(6))->Result();
            // The appended 1 lets the third column of the matrix act as a translation: with
            // columns (1, 0), (0, -1) and (0, 1), the coordinates (0.25, 0.25) become (0.25,
            // 0.75), a vertical flip.
            Value* h = b_.Construct(vec3f, coords, core::f32(1.0f))->Result();
            Value* mc = b_.Multiply(vec2f, ctm, h)->Result();
            // Keeps the coordinates at least half a texel from each edge, so that linear filtering
            // does not blend in texels from beyond the edge. A 4 by 2 plane gives a half texel of
            // (0.125, 0.25) and so a range from there to (0.875, 0.75). The planes can differ in
            // size, so each needs its own range.
            const auto clamp_to = [&](Value* plane) {
                Value* dims = b_.Call(vec2u, core::BuiltinFn::kTextureDimensions, plane)->Result();
                Value* fdims = b_.Convert(vec2f, dims)->Result();
                Value* half =
                    b_.Divide(vec2f, b_.Splat(vec2f, core::f32(0.5f), 2), fdims)->Result();
                Value* top = b_.Subtract(vec2f, core::f32(1.0f), half)->Result();
                return b_.Call(vec2f, core::BuiltinFn::kClamp, mc, half, top)->Result();
            };
            cc0 = clamp_to(plane_0);
            // Emitted ahead of the branch on the plane count, so the size of the second plane is
            // queried even when there is only one; a texture must be passed for it in either case.
            cc1 = clamp_to(plane_1);
        }
        InstructionResult* rgb = b_.InstructionResult(vec3f);
        InstructionResult* alpha = b_.InstructionResult(f32);
        Value* n = b_.Access(ty_.GetU32(), params, core::u32(0))->Result();
        Value* c1 = b_.Equal(ty_.GetBool(), n, core::u32(1))->Result();
        // Only a count of exactly 1 takes the single-plane branch; any other value, zero included,
        // is read as two planes. Both branches must exit with the colour first and alpha second,
        // matching the order of the results set here.
        If* if_ = b_.If(c1);
        if_->SetResults(Vector<InstructionResult*, 2>{rgb, alpha});
        // Both modes read mip level 0. Sampling names the level explicitly, so it needs no
        // derivatives and is not tied to the fragment stage.
        const auto read = [&](Value* plane, Value* at) -> Value* {
            if (sample) {
                return b_
                    .Call(vec4f, core::BuiltinFn::kTextureSampleLevel, plane, sampler, at,
                          core::f32(0.0f))
                    ->Result();
            }
            return b_.Call(vec4f, core::BuiltinFn::kTextureLoad, plane, at, core::u32(0))->Result();
        };
        b_.Append(if_->True(), [&] {
            Value* tex = read(plane_0, sample ? cc0 : coords);
            Value* t3 = b_.Swizzle(vec3f, tex, {0u, 1u, 2u})->Result();
            Value* ta = b_.Access(f32, tex, core::u32(3))->Result();
            b_.ExitIf(if_, t3, ta);
        });
        b_.Append(if_->False(), [&] {
            Value* y4 = read(plane_0, sample ? cc0 : coords);
            Value* y = b_.Access(f32, y4, core::u32(0))->Result();
            Value* uv_at = cc1;
            if (!sample) {
                // The second plane is addressed at half the resolution in each direction, so one
                // of its texels serves a 2 by 2 block of the first: coordinates (5, 3) read texel
                // (2, 1). Sampling needs no such step, because its coordinates are normalised.
                uv_at = b_.ShiftRight(vec2u, coords, b_.Splat(vec2u, core::u32(1), 2))->Result();
            }
            Value* uv4 = read(plane_1, uv_at);
            Value* uv = b_.Swizzle(vec2f, uv4, {0u, 1u})->Result();
            // The constant 1 makes the fourth row of the matrix an offset. With the vector on the
            // left, each output channel is the dot product with one column: y = 0.5, u = 0.5, v =
            // 0.5 and a column (1, 0, 1.5, -0.75) give 0.5 + 0.75 - 0.75 = 0.5.
            Value* yuv = b_.Construct(vec4f, y, uv, core::f32(1.0f))->Result();
            Value* c = b_.Multiply(vec3f, yuv, yuvm)->Result();
            // Two-plane input carries no alpha, so the result is opaque.
            b_.ExitIf(if_, c, core::f32(1.0f));
        });
        Value* rgb2 = ColourConversion(params, only, rgb);
        // Alpha goes around the colour conversion and is returned as it was read.
        b_.Return(func, b_.Construct(vec4f, rgb2, alpha));
    });
    return func;
}

Function* ExternalTextureHelpers::TextureLoadExternalFunction() {
    if (texture_load_ == nullptr) {
        texture_load_ = MakeTextureFunction(false);
    }
    return texture_load_;
}

Function* ExternalTextureHelpers::TextureSampleExternalFunction() {
    if (texture_sample_ == nullptr) {
        texture_sample_ = MakeTextureFunction(true);
    }
    return texture_sample_;
}

}  // namespace kest::core::ir::transform
