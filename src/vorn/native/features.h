// The optional features: their table, the conversions to and from the API's values, and sets.

#ifndef SRC_VORN_NATIVE_FEATURES_H_
#define SRC_VORN_NATIVE_FEATURES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "webgpu/webgpu.h"

namespace vorn::native {

/// The feature level of an adapter and its devices.
enum class FeatureLevel : uint32_t {
    // The lower number, and what a value-initialised FeatureLevel holds. Enumerators of one scoped
    // enum compare by value, so Compatibility < Core is true.
    Compatibility = 0,
    Core = 1,
};

// X(enumerator, name, API value, state). The order gives the internal numbers, which are fixed.
#define VORN_FEATURES(X)                                                                           \
    X(DepthClipControl, "depth-clip-control", DepthClipControl, Stable)                            \
    X(Depth32FloatStencil8, "depth32-float-stencil8", Depth32FloatStencil8, Stable)                \
    X(TimestampQuery, "timestamp-query", TimestampQuery, Experimental)                             \
    X(PipelineStatisticsQuery, "pipeline-statistics-query", PipelineStatisticsQuery, Experimental) \
    X(TextureCompressionBC, "texture-compression-BC", TextureCompressionBC, Stable)                \
    X(TextureCompressionETC2, "texture-compression-ETC2", TextureCompressionETC2, Stable)          \
    X(TextureCompressionASTC, "texture-compression-ASTC", TextureCompressionASTC, Stable)          \
    X(IndirectFirstInstance, "indirect-first-instance", IndirectFirstInstance, Stable)             \
    X(ShaderF16, "shader-f16", ShaderF16, Experimental)                                            \
    X(RG11B10UfloatRenderable, "RG11B10-ufloat-renderable", RG11B10UfloatRenderable, Stable)       \
    X(BGRA8UnormStorage, "BGRA8-unorm-storage", BGRA8UnormStorage, Stable)                         \
    X(Float32Filterable, "float32-filterable", Float32Filterable, Stable)                          \
    X(VornInternalUsages, "vorn-internal-usages", VornInternalUsages, Stable)                      \
    X(VornMultiPlanarFormats, "vorn-multi-planar-formats", VornMultiPlanarFormats, Stable)         \
    X(VornNative, "vorn-native", VornNative, Stable)                                               \
    X(BrisalinExperimentalDp4a, "brisalin-experimental-dp4a", BrisalinExperimentalDp4a,            \
      Experimental)                                                                                \
    X(TimestampQueryInsidePasses, "timestamp-query-inside-passes", TimestampQueryInsidePasses,     \
      Experimental)                                                                                \
    X(ImplicitDeviceSynchronization, "implicit-device-synchronization",                            \
      ImplicitDeviceSynchronization, Stable)                                                       \
    X(SurfaceCapabilities, "surface-capabilities", SurfaceCapabilities, Stable)                    \
    X(TransientAttachments, "transient-attachments", TransientAttachments, Stable)                 \
    X(MSAARenderToSingleSampled, "MSAA-render-to-single-sampled", MSAARenderToSingleSampled,       \
      Stable)                                                                                      \
    X(DualSourceBlending, "dual-source-blending", DualSourceBlending, Experimental)                \
    X(D3D11MultithreadProtected, "D3D11-multithread-protected", D3D11MultithreadProtected, Stable) \
    X(OLVANTextureSharing, "OLVAN-texture-sharing", OLVANTextureSharing, Stable)                   \
    X(BrisalinExperimentalSubgroups, "brisalin-experimental-subgroups",                            \
      BrisalinExperimentalSubgroups, Experimental)                                                 \
    X(BrisalinExperimentalSubgroupUniformControlFlow,                                              \
      "brisalin-experimental-subgroup-uniform-control-flow",                                       \
      BrisalinExperimentalSubgroupUniformControlFlow, Experimental)                                \
    X(BrisalinExperimentalReadWriteStorageTexture,                                                 \
      "brisalin-experimental-read-write-storage-texture",                                          \
      BrisalinExperimentalReadWriteStorageTexture, Experimental)                                   \
    X(PixelLocalStorageCoherent, "pixel-local-storage-coherent", PixelLocalStorageCoherent,        \
      Experimental)                                                                                \
    X(PixelLocalStorageNonCoherent, "pixel-local-storage-non-coherent",                            \
      PixelLocalStorageNonCoherent, Experimental)                                                  \
    X(Norm16TextureFormats, "norm16-texture-formats", Norm16TextureFormats, Stable)                \
    X(MultiPlanarFormatExtendedUsages, "multi-planar-format-extended-usages",                      \
      MultiPlanarFormatExtendedUsages, Experimental)                                               \
    X(MultiPlanarFormatP010, "multi-planar-format-p010", MultiPlanarFormatP010, Stable)            \
    X(HostMappedPointer, "host-mapped-pointer", HostMappedPointer, Experimental)                   \
    X(MultiPlanarRenderTargets, "multi-planar-render-targets", MultiPlanarRenderTargets, Stable)   \
    X(SharedTextureMemoryVkDedicatedAllocation, "shared-texture-memory-vk-dedicated-allocation",   \
      SharedTextureMemoryVkDedicatedAllocation, Experimental)                                      \
    X(SharedTextureMemoryAHardwareBuffer, "shared-texture-memory-a-hardware-buffer",               \
      SharedTextureMemoryAHardwareBuffer, Experimental)                                            \
    X(SharedTextureMemoryDmaBuf, "shared-texture-memory-dma-buf", SharedTextureMemoryDmaBuf,       \
      Experimental)                                                                                \
    X(SharedTextureMemoryOpaqueFD, "shared-texture-memory-opaque-FD", SharedTextureMemoryOpaqueFD, \
      Experimental)                                                                                \
    X(SharedTextureMemoryTarnixHandle, "shared-texture-memory-tavrel-handle",                      \
      SharedTextureMemoryTarnixHandle, Experimental)                                               \
    X(SharedTextureMemoryDXGISharedHandle, "shared-texture-memory-DXGI-shared-handle",             \
      SharedTextureMemoryDXGISharedHandle, Experimental)                                           \
    X(SharedTextureMemoryD3D11Texture2D, "shared-texture-memory-D3D11-texture-2D",                 \
      SharedTextureMemoryD3D11Texture2D, Experimental)                                             \
    X(SharedTextureMemoryIOSurface, "shared-texture-memory-IO-surface",                            \
      SharedTextureMemoryIOSurface, Experimental)                                                  \
    X(SharedTextureMemoryEGLImage, "shared-texture-memory-EGL-image", SharedTextureMemoryEGLImage, \
      Experimental)                                                                                \
    X(SharedFenceVkSemaphoreOpaqueFD, "shared-fence-vk-semaphore-opaque-FD",                       \
      SharedFenceVkSemaphoreOpaqueFD, Experimental)                                                \
    X(SharedFenceVkSemaphoreSyncFD, "shared-fence-vk-semaphore-sync-FD",                           \
      SharedFenceVkSemaphoreSyncFD, Experimental)                                                  \
    X(SharedFenceVkSemaphoreTarnixHandle, "shared-fence-vk-semaphore-tavrel-handle",               \
      SharedFenceVkSemaphoreTarnixHandle, Experimental)                                            \
    X(SharedFenceDXGISharedHandle, "shared-fence-DXGI-shared-handle", SharedFenceDXGISharedHandle, \
      Experimental)                                                                                \
    X(SharedFenceMTLSharedEvent, "shared-fence-MTL-shared-event", SharedFenceMTLSharedEvent,       \
      Experimental)

/// The features, numbered in table order. `InvalidEnum` is what a failed conversion gives.
enum class Feature : uint32_t {
// All four parameters are listed although only the first is used, because VORN_FEATURES passes
// four arguments for each row. A new column therefore means changing this macro as well as the two
// in features.cc that expand the same list. The comma belongs to the macro, so the rows need no
// separators and EnumCount can follow directly.
#define VORN_FEATURE_ENUMERATOR(enumerator, name, api, state) enumerator,
    // No row gets an explicit value, so the numbers start at 0 and rise by one: DepthClipControl
    // is 0, TimestampQuery is 2 and the last row, SharedFenceMTLSharedEvent, is 47. A row inserted
    // in the middle would shift every later number, and with it the meaning of the bits that
    // GetBits returns and the match with the descriptions in features.cc.
    VORN_FEATURES(VORN_FEATURE_ENUMERATOR)
#undef VORN_FEATURE_ENUMERATOR
        EnumCount,
    // The same value as EnumCount, 48 with the present table, and so one past the last valid
    // index. Test for it before indexing with a converted feature. Because both names share one
    // value, a switch cannot have a case for each.
    InvalidEnum = EnumCount,
};

// Follows the enum, so a new row in VORN_FEATURES resizes the tables in features.cc and the loops
// over them. It must not exceed 64, the width of FeaturesSet::bits_: a 65th feature would have
// number 64, and shifting a uint64_t by 64 is undefined. With 48 rows there is room for 16 more.
inline constexpr size_t kFeatureCount = static_cast<size_t>(Feature::EnumCount);

// The last column of VORN_FEATURES is pasted after FeatureState:: in features.cc, so these
// enumerators must be spelt as they are in the table. The state is information for the reader of a
// FeatureInfo: FeaturesSet enables and reports an experimental feature exactly as it does a stable
// one.
enum class FeatureState : uint32_t {
    Stable = 0,
    Experimental = 1,
};

/// One row of the feature table.
struct FeatureInfo {
    // The string literal from the table, which GetEnabledFeatureNames hands out as the same
    // pointer. Some names contain capitals, as in "texture-compression-BC", which matters to a
    // case-sensitive comparison.
    const char* name;
    // Taken from kDescriptions by the feature's number, not by its name, so it is right only while
    // that list keeps the table's order.
    const char* description;
    const char* url;
    FeatureState featureState;
};

/// The feature of an API value, or `Feature::InvalidEnum` for any value outside the table.
Feature FromAPI(WGPUFeatureName feature);
// There is no result that reports failure: InvalidEnum, or any number outside the table, stops the
// process. Check what FromAPI returned before passing it on to this function.
WGPUFeatureName ToAPI(Feature feature);
/// The table row of the feature of an API value, or null.
const FeatureInfo* GetFeatureInfo(WGPUFeatureName feature);
/// The table row of a feature; a value outside the table is a programming error that stops the
/// process.
const FeatureInfo& GetFeatureInfo(Feature feature);

/// A set of features, one bit per feature.
class FeaturesSet {
  public:
    // Sets one bit and leaves the others, so enabling a feature twice changes nothing. No related
    // feature is added: TimestampQueryInsidePasses does not bring in TimestampQuery. No member
    // clears a bit again, so a smaller set has to be built anew. InvalidEnum stops the process.
    void EnableFeature(Feature feature);
    /// The value must be one of the table's.
    void EnableFeature(WGPUFeatureName feature);
    // InvalidEnum stops the process here instead of giving false, which differs from the overload
    // for API values.
    bool IsEnabled(Feature feature) const;
    /// False for a value outside the table.
    bool IsEnabled(WGPUFeatureName feature) const;

    /// The number of features in the set; when `features` is not null, also writes their API
    /// values there, in feature order.
    size_t EnumerateFeatures(WGPUFeatureName* features) const;
    /// The table names of the features in the set, in feature order.
    std::vector<const char*> GetEnabledFeatureNames() const;

    /// Bit f stands for feature f.
    uint64_t GetBits() const { return bits_; }

  private:
    // The mask of one feature. EnableFeature and IsEnabled both get their mask here, so the range
    // check behind it covers writing and reading alike.
    static uint64_t Bit(Feature feature);

    // Empty at first. Bits at kFeatureCount and above stay zero, since Bit aborts before it could
    // make a mask for them; two sets thus hold the same features exactly when these words are
    // equal. For example, TimestampQuery (2) and ShaderF16 (8) together give 4 + 256 = 260.
    uint64_t bits_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_FEATURES_H_
