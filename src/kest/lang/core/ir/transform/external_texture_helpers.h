// ExternalTextureHelpers: the parameter structures and the helper functions that stand in for
// the texture builtins of an external texture once it is split into planes.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_EXTERNAL_TEXTURE_HELPERS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_EXTERNAL_TEXTURE_HELPERS_H_

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core::ir::transform {

/// Creates, at most once per module and object, the structure of an external texture's
/// conversion parameters (the layout of the buffer that the runtime fills, 208 bytes) and the
/// functions kest_GammaCorrection, kest_TextureLoadExternal and kest_TextureSampleExternal.
class ExternalTextureHelpers {
  public:
    explicit ExternalTextureHelpers(Module& mod);

    /// kest_ExternalTextureParams.
    const core::type::Struct* ExternalTextureParamsType();
    /// kest_GammaTransferParams.
    const core::type::Struct* GammaTransferParamsType();
    /// kest_GammaCorrection(v: vec3<f32>, params: kest_GammaTransferParams) -> vec3<f32>.
    Function* GammaCorrectionFunction();
    /// kest_TextureLoadExternal(plane_0, plane_1, params, coords: vec2<u32>) -> vec4<f32>.
    Function* TextureLoadExternalFunction();
    /// kest_TextureSampleExternal(plane_0, plane_1, params, sampler, coords: vec2<f32>)
    /// -> vec4<f32>.
    Function* TextureSampleExternalFunction();

  private:
    /// The transfer functions and gamut conversion applied to `rgb` unless the parameters ask
    /// for the YUV conversion only; appended at the builder's insertion point.
    Value* ColourConversion(Value* params, Value* only, Value* rgb);
    /// Reads one texel (`sample` false) or one sample at level 0 of each plane, then converts.
    Function* MakeTextureFunction(bool sample);

    Module& ir_;
    Builder b_;
    core::type::Manager& ty_;
    const core::type::Struct* params_type_ = nullptr;
    const core::type::Struct* gamma_params_type_ = nullptr;
    Function* gamma_correction_ = nullptr;
    Function* texture_load_ = nullptr;
    Function* texture_sample_ = nullptr;
};

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_EXTERNAL_TEXTURE_HELPERS_H_
