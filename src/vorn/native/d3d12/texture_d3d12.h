// Texture: a WebGPU texture over one Direct3D 12 resource, its clears and its per-subresource
// states.

#ifndef SRC_VORN_NATIVE_D3D12_TEXTURE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_TEXTURE_D3D12_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/native/d3d/texture_d3d.h"
#include "vorn/native/d3d12/heap_d3d12.h"
#include "vorn/native/pass_resource_usage.h"
#include "vorn/native/subresource_storage.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class CommandRecordingContext;
class Device;
class SharedTextureMemory;

/// The internal usage of a swap-chain texture handed to presentation.
inline constexpr WGPUTextureUsageFlags kPresentTextureUsage = 0x40000000;

/// What clears write: zero, or (for testing) one in every channel.
enum class ClearValue : uint32_t {
    Zero = 0,
    NonZero = 1,
};

/// The state a subresource was last put in, and whether the platform promoted it implicitly
/// from the common state (it then decays back to common once the list that used it finished).
struct SubresourceStateRecord {
    D3D12_RESOURCE_STATES lastState = D3D12_RESOURCE_STATE_COMMON;
    ExecutionSerial lastDecaySerial = ~ExecutionSerial{0};
    bool isValidToDecay = false;

    bool operator==(const SubresourceStateRecord&) const = default;
};

/// The states that a texture usage (with the internal bits) needs.
D3D12_RESOURCE_STATES ResourceStatesForUsage(WGPUTextureUsageFlags usage, const Format& format);

class Texture final : public d3d::Texture {
  public:
    static ResultOrError<Ref<Texture>> Create(Device* device,
                                              const WGPUTextureDescriptor* descriptor);
    /// Wraps a swap-chain back buffer; the texture takes a reference to it.
    static ResultOrError<Ref<Texture>> Create(Device* device,
                                              const WGPUTextureDescriptor* descriptor,
                                              ComPtr<ID3D12Resource> swap_chain_buffer);
    /// Wraps an imported resource, which the queue waits for `wait_fences` before first using.
    static ResultOrError<Ref<Texture>> CreateExternalImage(Device* device,
                                                           const WGPUTextureDescriptor* descriptor,
                                                           ComPtr<IUnknown> d3d_texture,
                                                           std::vector<Ref<d3d::Fence>> wait_fences,
                                                           bool is_swap_chain_texture,
                                                           bool is_initialized);
    /// Wraps the resource of shared texture memory; each use waits for the fences that the
    /// memory's accesses began with.
    static ResultOrError<Ref<Texture>> CreateFromSharedTextureMemory(
        SharedTextureMemory* memory,
        ID3D12Resource* resource,
        const WGPUTextureDescriptor* descriptor);
    /// A wrapped resource is one 2D subresource of the descriptor's size and format.
    static MaybeError ValidateTextureCanBeWrapped(ID3D12Resource* resource,
                                                  const WGPUTextureDescriptor* descriptor);
    static MaybeError ValidateVideoTextureCanBeShared(Device* device, DXGI_FORMAT format);

    ID3D12Resource* GetD3D12Resource() const { return resource_.Get(); }
    DXGI_FORMAT GetD3D12Format() const;
    D3D12_RESOURCE_FLAGS GetD3D12ResourceFlags() const { return resource_flags_; }
    /// Depth and stencil of the combined formats are copied as 32-bit floats and bytes.
    DXGI_FORMAT GetCopyableSubresourceFormat(Aspect aspect) const;
    D3D12_RENDER_TARGET_VIEW_DESC MakeRenderTargetViewDesc(WGPUTextureFormat format,
                                                           uint32_t mip_level,
                                                           uint32_t first_slice,
                                                           uint32_t slice_count) const;
    D3D12_DEPTH_STENCIL_VIEW_DESC MakeDepthStencilViewDesc(uint32_t mip_level,
                                                           uint32_t first_layer,
                                                           uint32_t layer_count,
                                                           Aspect aspects,
                                                           bool depth_read_only,
                                                           bool stencil_read_only) const;

    MaybeError ClearTexture(CommandRecordingContext* context,
                            const SubresourceRange& range,
                            ClearValue value);
    /// Zeroes what is uninitialised in the range when lazy clearing is on.
    MaybeError EnsureSubresourceContentInitialized(CommandRecordingContext* context,
                                                   const SubresourceRange& range);

    // State tracking.
    void TransitionNow(CommandRecordingContext* context,
                       D3D12_RESOURCE_STATES new_state,
                       const SubresourceRange& range);
    void TransitionNow(CommandRecordingContext* context,
                       WGPUTextureUsageFlags usage,
                       const SubresourceRange& range);
    void CollectTransitionBarriers(CommandRecordingContext* context,
                                   std::vector<D3D12_RESOURCE_BARRIER>* barriers,
                                   D3D12_RESOURCE_STATES new_state,
                                   const SubresourceRange& range);
    void CollectPassBarriers(CommandRecordingContext* context,
                             std::vector<D3D12_RESOURCE_BARRIER>* barriers,
                             const TextureSubresourceUsage& pass_usages);
    void ResetSubresourceStates();
    const SubresourceStateRecord& GetStateForTesting(Aspect aspect,
                                                     uint32_t layer,
                                                     uint32_t mip) const {
        return subresource_states_.Get(aspect, layer, mip);
    }

    /// Around the execution of a list that used an imported texture: the waits for the other
    /// side's fences, then the serial that will signal the end of this use.
    MaybeError SynchronizeImportedTextureBeforeUse();
    void SynchronizeImportedTextureAfterUse();
    ResultOrError<ExecutionSerial> EndAccess() override;

  private:
    Texture(Device* device, const WGPUTextureDescriptor* descriptor);
    Texture(Device* device,
            const WGPUTextureDescriptor* descriptor,
            Ref<SharedTextureMemoryContents> contents);
    ~Texture() override;

    MaybeError InitializeAsInternalTexture();
    void InitializeAsSwapChainTexture(ComPtr<ID3D12Resource> buffer);
    MaybeError InitializeAsExternalTexture(ComPtr<IUnknown> d3d_texture,
                                           std::vector<Ref<d3d::Fence>> wait_fences,
                                           bool is_swap_chain_texture);
    void NameNativeResource(const char* prefix);
    void TransitionRange(std::vector<D3D12_RESOURCE_BARRIER>* barriers,
                         const SubresourceRange& range,
                         SubresourceStateRecord* record,
                         D3D12_RESOURCE_STATES new_state,
                         ExecutionSerial pending_serial);
    MaybeError ClearThroughUpload(CommandRecordingContext* context,
                                  const SubresourceRange& range,
                                  bool zero);

    void DestroyImpl() override;
    void SetLabelImpl() override;

    /// Reports the use of the texture's heap, for residency, unless its memory is not its own.
    void RecordHeapUse(CommandRecordingContext* context);

    D3D12_RESOURCE_FLAGS resource_flags_ = D3D12_RESOURCE_FLAG_NONE;
    ResourceHeapAllocation allocation_;
    ComPtr<ID3D12Resource> resource_;
    // Wrapped resources (swap-chain buffers, imported resources) are not the texture's own
    // memory.
    bool is_external_ = false;
    std::vector<Ref<d3d::Fence>> wait_fences_;
    std::optional<ExecutionSerial> signal_serial_;
    bool is_swap_chain_texture_ = false;
    SubresourceStorage<SubresourceStateRecord> subresource_states_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_TEXTURE_D3D12_H_
