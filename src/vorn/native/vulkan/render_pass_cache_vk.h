// RenderPassCache: one VkRenderPass per distinct set of attachments and load and store
// operations, kept for the device's lifetime.

#ifndef SRC_VORN_NATIVE_VULKAN_RENDER_PASS_CACHE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_RENDER_PASS_CACHE_VK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "vorn/common/constants.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/error.h"
#include "vorn/native/stream/stream.h"
#include "vorn/native/vulkan/vulkan_platform.h"
#include "webgpu/webgpu.h"

namespace vorn::native::vulkan {

class Device;

/// What a render pass is made of. Per-slot values count only for the slots of `colorMask`, and
/// the depth-stencil values only when `hasDepthStencil` is set; the rest is ignored by equality,
/// hashing and cache keys.
struct RenderPassCacheQuery {
    void SetColor(uint8_t slot,
                  WGPUTextureFormat format,
                  WGPULoadOp load_op,
                  WGPUStoreOp store_op,
                  bool has_resolve_target);
    void SetDepthStencil(WGPUTextureFormat format,
                         WGPULoadOp depth_load_op,
                         WGPUStoreOp depth_store_op,
                         WGPULoadOp stencil_load_op,
                         WGPUStoreOp stencil_store_op,
                         bool read_only);
    void SetSampleCount(uint32_t sample_count);

    ColorAttachmentMask colorMask;
    ColorAttachmentMask resolveTargetMask;
    std::array<WGPUTextureFormat, kMaxColorAttachments> colorFormats = {};
    std::array<WGPULoadOp, kMaxColorAttachments> colorLoadOp = {};
    std::array<WGPUStoreOp, kMaxColorAttachments> colorStoreOp = {};

    bool hasDepthStencil = false;
    WGPUTextureFormat depthStencilFormat = WGPUTextureFormat_Undefined;
    WGPULoadOp depthLoadOp = WGPULoadOp_Undefined;
    WGPUStoreOp depthStoreOp = WGPUStoreOp_Undefined;
    WGPULoadOp stencilLoadOp = WGPULoadOp_Undefined;
    WGPUStoreOp stencilStoreOp = WGPUStoreOp_Undefined;
    bool readOnlyDepthStencil = false;

    uint32_t sampleCount = 0;
};

/// Operations are compared as given: a clear and an undefined load make different queries,
/// though both become a Vulkan clear.
bool operator==(const RenderPassCacheQuery& a, const RenderPassCacheQuery& b);

struct RenderPassCacheQueryHash {
    size_t operator()(const RenderPassCacheQuery& query) const;
};

/// Render pipelines ask for a pass compatible with their attachments, the command recorder for
/// the exact pass it begins, possibly at the same time from different threads.
///
/// A pass's attachments are, in order: the colour attachments in ascending slot order, the
/// depth-stencil attachment, then the resolve targets in ascending slot order. Every attachment
/// starts and ends the pass in its attachment layout (`VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL`,
/// `VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL`, or the read-only depth-stencil layout).
/// A read-only depth-stencil attachment is not stored where the device has
/// `VK_ATTACHMENT_STORE_OP_NONE`: a store writes, and the pass may sample the attachment.
class RenderPassCache {
  public:
    explicit RenderPassCache(Device* device);
    /// Destroys every pass at once: the device is idle by then.
    ~RenderPassCache();
    RenderPassCache(const RenderPassCache&) = delete;
    RenderPassCache& operator=(const RenderPassCache&) = delete;

    ResultOrError<VkRenderPass> GetRenderPass(const RenderPassCacheQuery& query);

  private:
    ResultOrError<VkRenderPass> CreateRenderPassForQuery(const RenderPassCacheQuery& query) const;

    Device* device_;
    bool has_store_op_none_;
    std::mutex mutex_;
    std::unordered_map<RenderPassCacheQuery, VkRenderPass, RenderPassCacheQueryHash> cache_;
};

}  // namespace vorn::native::vulkan

namespace vorn::native::stream {

/// The masks and the sample count (4 bytes each), each used colour slot's format, load and store
/// operation (4 each), the depth-stencil flag (1 byte) and, when set, the depth-stencil format
/// and operations (4 each) and the read-only flag (1 byte).
template <>
class Stream<vulkan::RenderPassCacheQuery> {
  public:
    static void Write(Sink* sink, const vulkan::RenderPassCacheQuery& t);
};

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_VULKAN_RENDER_PASS_CACHE_VK_H_
