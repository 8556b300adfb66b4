// The resource usage records of passes and command buffers, read by validation and backends.

#ifndef SRC_VORN_NATIVE_PASS_RESOURCE_USAGE_H_
#define SRC_VORN_NATIVE_PASS_RESOURCE_USAGE_H_

#include <vector>

#include "vorn/native/subresource_storage.h"
#include "webgpu/webgpu.h"

// The resource usage records of passes and command buffers. Every list of objects is in
// ascending object address, one entry per object; usage lists run parallel to their object
// lists. The records hold plain pointers: the recorded commands keep the objects alive.

namespace vorn::native {

class BufferBase;
class ExternalTextureBase;
class QuerySetBase;
class TextureBase;

/// Usage bits that only usage records carry (the texture's other internal bits are in
/// texture.h): a texture bound for the resolve sampling of a blit, and an attachment bound
/// read-only.
inline constexpr WGPUTextureUsageFlags kResolveAttachmentLoadingUsage = 0x04000000;
inline constexpr WGPUTextureUsageFlags kReadOnlyRenderAttachment = 0x20000000;
/// Marks a subresource used twice as an attachment in one scope; it reads as writable.
inline constexpr WGPUTextureUsageFlags kAttachmentReuseMarker = 0x80000001;

using TextureSubresourceUsage = SubresourceStorage<WGPUTextureUsageFlags>;

/// One synchronization scope: a render pass, a render bundle, or one dispatch.
struct SyncScopeResourceUsage {
    std::vector<BufferBase*> buffers;
    std::vector<WGPUBufferUsageFlags> bufferUsages;
    std::vector<TextureBase*> textures;
    std::vector<TextureSubresourceUsage> textureUsages;
    std::vector<ExternalTextureBase*> externalTextures;
};

struct RenderPassResourceUsage : SyncScopeResourceUsage {
    std::vector<QuerySetBase*> querySets;
    /// One bit per query of the set: written in this pass.
    std::vector<std::vector<bool>> queryAvailabilities;
};

struct ComputePassResourceUsage {
    /// One scope per dispatch, in recording order.
    std::vector<SyncScopeResourceUsage> dispatchUsages;
    /// Everything the pass references, dispatched or not.
    std::vector<BufferBase*> referencedBuffers;
    std::vector<TextureBase*> referencedTextures;
    std::vector<ExternalTextureBase*> referencedExternalTextures;
};

struct CommandBufferResourceUsage {
    std::vector<RenderPassResourceUsage> renderPasses;
    std::vector<ComputePassResourceUsage> computePasses;
    /// What commands outside passes use, and every query set written or resolved.
    std::vector<BufferBase*> topLevelBuffers;
    std::vector<TextureBase*> topLevelTextures;
    std::vector<QuerySetBase*> usedQuerySets;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PASS_RESOURCE_USAGE_H_
