// The features whose names may cross the wire.
#include "vorn/wire/supported_features.h"

namespace vorn::wire {

// The answer comes from an allow-list: a feature named in the switch gives true, and everything
// else, even a number that matches no enumerator, ends in the default and gives false. The
// function keeps no state, so two callers built from the same list get the same answer for the
// same value.
bool IsFeatureSupported(WGPUFeatureName feature) {
    switch (feature) {
        case WGPUFeatureName_DepthClipControl:
        case WGPUFeatureName_Depth32FloatStencil8:
        case WGPUFeatureName_TimestampQuery:
        case WGPUFeatureName_PipelineStatisticsQuery:
        case WGPUFeatureName_TextureCompressionBC:
        case WGPUFeatureName_TextureCompressionETC2:
        case WGPUFeatureName_TextureCompressionASTC:
        case WGPUFeatureName_IndirectFirstInstance:
        case WGPUFeatureName_ShaderF16:
        case WGPUFeatureName_RG11B10UfloatRenderable:
        case WGPUFeatureName_BGRA8UnormStorage:
        case WGPUFeatureName_Float32Filterable:
        case WGPUFeatureName_VornInternalUsages:
        case WGPUFeatureName_VornMultiPlanarFormats:
        case WGPUFeatureName_BrisalinExperimentalDp4a:
        case WGPUFeatureName_TimestampQueryInsidePasses:
        case WGPUFeatureName_TransientAttachments:
        case WGPUFeatureName_MSAARenderToSingleSampled:
        case WGPUFeatureName_DualSourceBlending:
        case WGPUFeatureName_OLVANTextureSharing:
        case WGPUFeatureName_BrisalinExperimentalSubgroups:
        case WGPUFeatureName_BrisalinExperimentalSubgroupUniformControlFlow:
        case WGPUFeatureName_BrisalinExperimentalReadWriteStorageTexture:
        case WGPUFeatureName_PixelLocalStorageCoherent:
        case WGPUFeatureName_PixelLocalStorageNonCoherent:
        case WGPUFeatureName_Norm16TextureFormats:
        case WGPUFeatureName_MultiPlanarFormatExtendedUsages:
        case WGPUFeatureName_MultiPlanarFormatP010:
        case WGPUFeatureName_MultiPlanarRenderTargets:
            return true;
        // A feature newly added to webgpu.h is refused until it gets a case above. With a default
        // present, the usual compiler warning about unhandled enumerators stays silent, so nothing
        // points out the omission.
        default:
            return false;
    }
}

}  // namespace vorn::wire
