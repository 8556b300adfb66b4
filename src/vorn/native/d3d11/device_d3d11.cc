// Device: the Direct3D 11 device: the native device, the shared fence that counts serials, and
// the immediate context everything records on.

#include "vorn/native/d3d11/device_d3d11.h"

#include <algorithm>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d/external_image_dxgi_impl.h"
#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/native/d3d/fence_event.h"
#include "vorn/native/d3d/info_queue_messages_d3d.h"
#include "vorn/native/d3d/texture_d3d.h"
#include "vorn/native/d3d11/bind_group_d3d11.h"
#include "vorn/native/d3d11/bind_group_layout_d3d11.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_buffer_d3d11.h"
#include "vorn/native/d3d11/compute_pipeline_d3d11.h"
#include "vorn/native/d3d11/fence_d3d11.h"
#include "vorn/native/d3d11/physical_device_d3d11.h"
#include "vorn/native/d3d11/pipeline_layout_d3d11.h"
#include "vorn/native/d3d11/query_set_d3d11.h"
#include "vorn/native/d3d11/queue_d3d11.h"
#include "vorn/native/d3d11/render_pipeline_d3d11.h"
#include "vorn/native/d3d11/sampler_d3d11.h"
#include "vorn/native/d3d11/shader_module_d3d11.h"
#include "vorn/native/d3d11/shared_texture_memory_d3d11.h"
#include "vorn/native/d3d11/swap_chain_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/error_data.h"
#include "vorn/native/features.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/swap_chain.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::d3d11 {
namespace {

// Implements a WebGPU device on a single Direct3D 11 immediate context. Work is recorded on the
// context that GetPendingCommandContext hands out, which also marks it as needing a submit.
// TickImpl then executes that work and calls NextSerial, which signals the next serial on a shared
// fence, so completed work can be found by reading or waiting on that fence. The Create*Impl
// methods mostly pass the descriptor to the matching backend class, while the import methods check
// features, devices and formats before they wrap foreign handles or textures. Once the context is
// released, recording and signalling return a device lost error.
PhysicalDevice* PhysicalDeviceOf(const DeviceBase* device) {
    return static_cast<PhysicalDevice*>(device->GetPhysicalDevice());
}

}  // namespace

ResultOrError<Ref<DeviceBase>> Device::Create(AdapterBase* adapter,
                                              const WGPUDeviceDescriptor* descriptor,
                                              const TogglesState& device_toggles) {
    // AcquireRef takes over the reference the new object starts with. If Initialize fails, the
    // macro returns early and this Ref drops the half-built device, so the destructor has to cope
    // with members that were never set.
    Ref<Device> device = AcquireRef(new Device(adapter, descriptor, device_toggles));
    VORN_TRY(device->Initialize(descriptor));
    return Ref<DeviceBase>(std::move(device));
}

Device::Device(AdapterBase* adapter,
               const WGPUDeviceDescriptor* descriptor,
               const TogglesState& device_toggles)
    : d3d::Device(adapter, descriptor, device_toggles) {}

Device::~Device() {
    // Destroy has to be called here and not left to a base destructor: while this body runs,
    // virtual calls from the base still reach the overrides of this class such as DestroyImpl, and
    // later they no longer would.
    Destroy();
    // The context goes before the device interfaces, and the native fence goes last. DestroyImpl
    // releases the context too, so Release must accept being called twice.
    pending_commands_.Release();
    d3d11_device5_.Reset();
    d3d11_device_.Reset();
    fence_.ReleaseNativeFence();
}

MaybeError Device::Initialize(const WGPUDeviceDescriptor* descriptor) {
    // The native device comes first because the later steps query it for ID3D11Device5, create the
    // fence on it or set up the recording context from it. Each step returns at its first failure
    // and leaves the remaining members empty.
    VORN_TRY_ASSIGN(d3d11_device_, PhysicalDeviceOf(this)->CreateD3D11Device());
    VORN_TRY(DeviceBase::Initialize(Queue::Create(this, &descriptor->defaultQueue)));
    // ID3D11Device5 is required: a runtime that does not offer the interface fails the query, and
    // device creation fails with it. Fence creation, shared fences and shared resources all go
    // through this interface.
    VORN_TRY(
        d3d::CheckHRESULTImpl(d3d11_device_.As(&d3d11_device5_), "D3D11: getting ID3D11Device5"));
    ComPtr<ID3D11Fence> fence;
    // The fence starts at value 0, meaning that no serial has completed. Without the shared flag,
    // the CreateSharedHandle call below would fail.
    VORN_TRY(d3d::CheckHRESULTImpl(
        d3d11_device5_->CreateFence(0, D3D11_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence)),
        "D3D11: creating fence"));
    fence_.SetNativeFence(std::move(fence));
    HANDLE fence_handle = nullptr;
    // Null attributes give the handle default security and keep child processes from inheriting
    // it. As no name is given either, the fence can be opened only through the handle itself.
    VORN_TRY(d3d::CheckHRESULTImpl(
        fence_.Get()->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &fence_handle),
        "D3D11: creating fence shared handle"));
    // The handle is passed to the base device before the next step that can fail, so an early
    // return below does not lose it.
    SetFenceHandle(fence_handle);
    VORN_TRY_ASSIGN(std::unique_ptr<d3d::FenceEvent> fence_event, d3d::FenceEvent::Create());
    fence_.SetWaitEvent(std::move(fence_event));
    VORN_TRY(pending_commands_.Intialize(this));
    return {};
}

const DeviceInfo& Device::GetDeviceInfo() const {
    return PhysicalDeviceOf(this)->GetDeviceInfo();
}

uint32_t Device::GetUAVSlotCount() const {
    return PhysicalDeviceOf(this)->GetUAVSlotCount();
}

// Asking for the context is what marks it, even if the caller then records nothing, so the next
// tick will spend a serial on it. The pointer refers to a member of this device and must not
// outlive it.
ResultOrError<CommandRecordingContext*> Device::GetPendingCommandContext() {
    if (!pending_commands_.IsOpen()) {
        return VORN_DEVICE_LOST_ERROR("The immediate context is gone with the device.");
    }
    pending_commands_.SetNeedsSubmit();
    return &pending_commands_;
}

MaybeError Device::ExecutePendingCommandContext() {
    return pending_commands_.ExecuteCommandList(this);
}

MaybeError Device::NextSerial() {
    // A closed context has nothing to signal on. The queue's serial still moves, say from 5 to 6,
    // but the fence does not, so a caller must take the error and not go on to wait for 6.
    if (!pending_commands_.IsOpen()) {
        // The serial is spent even so, as when the signal fails.
        GetQueue()->IncrementSubmittedSerial();
        return VORN_DEVICE_LOST_ERROR("The immediate context is gone with the device.");
    }
    // Signal exists only from ID3D11DeviceContext4 on. It is queued behind the commands already on
    // the context, so the fence reaches the new value only after the GPU has finished those
    // commands.
    return fence_.NextSerial(GetQueue(), pending_commands_.GetD3D11DeviceContext4(), GetPlatform());
}

MaybeError Device::WaitForSerial(ExecutionSerial serial) {
    return fence_.WaitForSerial(GetQueue(), serial);
}

ResultOrError<ExecutionSerial> Device::CheckAndUpdateCompletedSerials() {
    // The native device goes along because a removed device makes the fence read UINT64_MAX
    // instead of a real serial, and the reason for the removal can be asked only of the device.
    return fence_.CheckAndUpdateCompletedSerials(GetQueue(), d3d11_device_.Get());
}

// Signals a fresh serial first, so that the wait covers everything recorded so far. With 5 as the
// last submitted serial, NextSerial makes it 6 and the wait ends when the fence reaches 6. If the
// context is closed or the signal fails, the error returns before any wait.
MaybeError Device::WaitForIdleForDestruction() {
    VORN_TRY(NextSerial());
    VORN_TRY(WaitForSerial(GetQueue()->GetLastSubmittedSerial()));
    return {};
}

MaybeError Device::CheckDebugLayerAndGenerateErrors() {
    if (!GetInstance()->IsBackendValidationEnabled()) {
        return {};
    }
    ComPtr<ID3D11InfoQueue> info_queue;
    // The info queue interface exists only on devices made with the debug layer. With validation
    // on, failing to get it is therefore reported as an error here, while AppendDebugLayerMessages
    // ignores it.
    VORN_TRY(d3d::CheckHRESULTImpl(d3d11_device_.As(&info_queue),
                                   "D3D11 QueryInterface ID3D11Device to ID3D11InfoQueue"));
    // Only messages that pass the retrieval filter count, so a store holding nothing but filtered
    // messages is a success. With seven errors stored, the resulting error prints the first five
    // and adds that 2 messages were silenced.
    uint64_t count = info_queue->GetNumStoredMessagesAllowedByRetrievalFilter();
    if (count == 0) {
        return {};
    }
    std::unique_ptr<ErrorData> error =
        VORN_INTERNAL_ERROR("The D3D11 debug layer reported uncaught errors.");
    d3d::AppendInfoQueueMessages<D3D11_MESSAGE>(info_queue.Get(), "ID3D11InfoQueue", count,
                                                error.get());
    return error;
}

// Adds the stored messages to an error that is already being reported. It returns nothing and
// gives up quietly, so that trouble with the debug layer cannot replace the original error. The
// null check covers errors raised before Initialize has obtained the native device.
void Device::AppendDebugLayerMessages(ErrorData* error) {
    if (!GetInstance()->IsBackendValidationEnabled() || d3d11_device_ == nullptr) {
        return;
    }
    ComPtr<ID3D11InfoQueue> info_queue;
    if (FAILED(d3d11_device_.As(&info_queue))) {
        return;
    }
    uint64_t count = info_queue->GetNumStoredMessagesAllowedByRetrievalFilter();
    if (count > 0) {
        d3d::AppendInfoQueueMessages<D3D11_MESSAGE>(info_queue.Get(), "ID3D11InfoQueue", count,
                                                    error);
    }
}

MaybeError Device::TickImpl() {
    // This first check reports messages left by calls made since the last tick, before more work
    // is sent. The check at the end picks up what the execution and the signal themselves
    // provoked.
    VORN_TRY(CheckDebugLayerAndGenerateErrors());
    // Without marked work no serial is spent, so idle ticks leave the last submitted serial as it
    // is. When there is work, it is executed before NextSerial, because a signal placed ahead of
    // it would report the serial complete too early.
    if (pending_commands_.IsOpen() && pending_commands_.NeedsSubmit()) {
        VORN_TRY(ExecutePendingCommandContext());
        VORN_TRY(NextSerial());
    }
    VORN_TRY(CheckDebugLayerAndGenerateErrors());
    return {};
}

// Runs the base teardown first, while the wait event and the context still exist. The native
// device and fence are kept until the destructor, so their getters stay usable on a destroyed
// device that is still referenced.
void Device::DestroyImpl() {
    d3d::Device::DestroyImpl();
    fence_.ReleaseWaitEvent();
    pending_commands_.Release();
}

ResultOrError<Ref<CommandBufferBase>> Device::CreateCommandBuffer(
    CommandEncoder* encoder,
    const WGPUCommandBufferDescriptor* descriptor) {
    return Ref<CommandBufferBase>(CommandBuffer::Create(encoder, descriptor));
}

ResultOrError<Ref<BufferBase>> Device::CreateBufferImpl(const WGPUBufferDescriptor* descriptor) {
    return Buffer::Create(this, descriptor);
}

MaybeError Device::CopyFromStagingToBufferImpl(BufferBase* source,
                                               uint64_t source_offset,
                                               BufferBase* destination,
                                               uint64_t destination_offset,
                                               uint64_t size) {
    // Direct3D 11 does not let the GPU copy from a resource that is mapped, so the source is
    // unmapped first. If that fails, the context has not been marked and no empty serial follows.
    VORN_TRY(source->Unmap());
    VORN_TRY_ASSIGN(CommandRecordingContext * context, GetPendingCommandContext());
    return Buffer::Copy(context, static_cast<Buffer*>(source), source_offset,
                        static_cast<size_t>(size), static_cast<Buffer*>(destination),
                        destination_offset);
}

ResultOrError<Ref<BindGroupBase>> Device::CreateBindGroupImpl(
    const WGPUBindGroupDescriptor* descriptor) {
    return Ref<BindGroupBase>(BindGroup::Create(this, descriptor));
}

ResultOrError<Ref<BindGroupLayoutInternalBase>> Device::CreateBindGroupLayoutImpl(
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    return Ref<BindGroupLayoutInternalBase>(BindGroupLayout::Create(this, descriptor));
}

ResultOrError<Ref<PipelineLayoutBase>> Device::CreatePipelineLayoutImpl(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    return PipelineLayout::Create(this, descriptor);
}

ResultOrError<Ref<QuerySetBase>> Device::CreateQuerySetImpl(
    const WGPUQuerySetDescriptor* descriptor) {
    return QuerySet::Create(this, descriptor);
}

ResultOrError<Ref<SamplerBase>> Device::CreateSamplerImpl(const WGPUSamplerDescriptor* descriptor) {
    return Sampler::Create(this, descriptor);
}

ResultOrError<Ref<ShaderModuleBase>> Device::CreateShaderModuleImpl(
    const WGPUShaderModuleDescriptor* descriptor,
    ShaderParseOutput* parse_result,
    CompilationMessages* compilation_messages) {
    return ShaderModule::Create(this, descriptor, parse_result, compilation_messages);
}

ResultOrError<Ref<SwapChainBase>> Device::CreateSwapChainImpl(
    Surface* surface,
    SwapChainBase* previous,
    const WGPUSwapChainDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SwapChain> swap_chain,
                    SwapChain::Create(this, surface, previous, descriptor));
    return Ref<SwapChainBase>(std::move(swap_chain));
}

ResultOrError<Ref<TextureBase>> Device::CreateTextureImpl(const WGPUTextureDescriptor* descriptor) {
    return Texture::Create(this, descriptor);
}

ResultOrError<Ref<TextureViewBase>> Device::CreateTextureViewImpl(
    TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    return Ref<TextureViewBase>(TextureView::Create(texture, descriptor));
}

// Only builds the pipeline object. Initialization is a separate step, which the two
// Initialize...AsyncImpl methods below start for pipelines requested asynchronously.
ResultOrError<Ref<ComputePipelineBase>> Device::CreateUninitializedComputePipelineImpl(
    const WGPUComputePipelineDescriptor* descriptor) {
    return Ref<ComputePipelineBase>(ComputePipeline::Create(this, descriptor));
}

ResultOrError<Ref<RenderPipelineBase>> Device::CreateUninitializedRenderPipelineImpl(
    const WGPURenderPipelineDescriptor* descriptor) {
    return Ref<RenderPipelineBase>(RenderPipeline::Create(this, descriptor));
}

void Device::InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                                WGPUCreateComputePipelineAsyncCallback callback,
                                                void* userdata) {
    // The reference is moved into the asynchronous initialization together with the callback and
    // its userdata. This method keeps nothing, so the result reaches the caller through the
    // callback alone.
    ComputePipeline::InitializeAsync(std::move(pipeline), callback, userdata);
}

void Device::InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                               WGPUCreateRenderPipelineAsyncCallback callback,
                                               void* userdata) {
    RenderPipeline::InitializeAsync(std::move(pipeline), callback, userdata);
}

// Staging buffers are mappable, so their bytes go up from the mapping.
MaybeError Device::CopyFromStagingToTextureImpl(const BufferBase* source,
                                                const WGPUTextureDataLayout& source_layout,
                                                const TextureCopy& destination,
                                                const WGPUExtent3D& copy_size) {
    // The copy only reads the source, but mapping changes the state of the buffer object, hence
    // the const_cast.
    auto* staging = static_cast<Buffer*>(const_cast<BufferBase*>(source));
    VORN_TRY_ASSIGN(CommandRecordingContext * context, GetPendingCommandContext());
    // The mapping has to stay in scope until Write returns, since Write reads straight from the
    // mapped pointer.
    VORN_TRY_ASSIGN(Buffer::ScopedMap scoped_map, Buffer::ScopedMap::Create(context, staging));
    // This must be checked before the layout offset is added below, which would turn a null
    // pointer into a wild one.
    if (scoped_map.GetMappedData() == nullptr) {
        return VORN_INTERNAL_ERROR("The staging buffer of a texture upload cannot be mapped.");
    }
    auto* texture = static_cast<Texture*>(destination.texture.Get());
    VORN_TRY(CommandBuffer::SynchronizeTextureBeforeUse(texture, context));
    // The offset is applied to the pointer here, so Write sees data that starts at the first texel
    // row. With offset 512, 256 bytes per row and 4 rows per image, row 1 starts at byte 768 of
    // the mapping and the second layer at 512 + 4 * 256 = 1536.
    return texture->Write(context, GetSubresourcesAffectedByCopy(destination, copy_size),
                          destination.origin, copy_size,
                          scoped_map.GetMappedData() + source_layout.offset,
                          source_layout.bytesPerRow, source_layout.rowsPerImage);
}

ResultOrError<Ref<d3d::Fence>> Device::CreateFence(const d3d::ExternalImageFenceDesc& descriptor) {
    // The fence comes back as the common d3d::Fence type, but it is a Direct3D 11 Fence
    // underneath. CreateD3DExternalTexture relies on that when it casts wait fences back.
    VORN_TRY_ASSIGN(Ref<Fence> fence,
                    Fence::CreateFromHandle(d3d11_device5_.Get(), descriptor.fenceHandle,
                                            descriptor.fenceValue));
    return Ref<d3d::Fence>(std::move(fence));
}

ResultOrError<Ref<SharedTextureMemoryBase>> Device::ImportSharedTextureMemoryImpl(
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    VORN_TRY_ASSIGN(UnpackedSharedTextureMemoryDescriptorChain unpacked,
                    ValidateAndUnpackChain(descriptor));
    // The branch has to be known before features are checked, since each kind of memory has its
    // own feature. Whatever else the branch list admits besides the DXGI handle lands in the else
    // below and is read as a Texture2D descriptor, so a new kind needs its own case.
    VORN_TRY_ASSIGN(WGPUSType branch, ValidateBranches<D3D11SharedTextureMemoryBranches>(unpacked));
    Ref<SharedTextureMemory> memory;
    if (branch == WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor) {
        // A missing feature is a validation error: the import is refused, but the device is not
        // lost.
        VORN_INVALID_IF(!HasFeature(Feature::SharedTextureMemoryDXGISharedHandle),
                        "%s is not enabled.",
                        wgpu::FeatureName::SharedTextureMemoryDXGISharedHandle);
        VORN_TRY_ASSIGN(memory, SharedTextureMemory::Create(
                                    this, descriptor->label,
                                    unpacked.sharedTextureMemoryDXGISharedHandleDescriptor));
    } else {
        VORN_INVALID_IF(!HasFeature(Feature::SharedTextureMemoryD3D11Texture2D),
                        "%s is not enabled.", wgpu::FeatureName::SharedTextureMemoryD3D11Texture2D);
        VORN_TRY_ASSIGN(memory,
                        SharedTextureMemory::Create(
                            this, descriptor->label,
                            reinterpret_cast<const SharedTextureMemoryD3D11Texture2DDescriptor*>(
                                unpacked.sharedTextureMemoryD3D11Texture2DDescriptor)));
    }
    return Ref<SharedTextureMemoryBase>(std::move(memory));
}

ResultOrError<Ref<SharedFenceBase>> Device::CreateSharedFence(
    const char* label,
    const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SharedFence> fence, SharedFence::Create(this, label, descriptor));
    return Ref<SharedFenceBase>(std::move(fence));
}

Ref<d3d::Texture> Device::CreateD3DExternalTexture(const WGPUTextureDescriptor* descriptor,
                                                   ComPtr<IUnknown> native_texture,
                                                   std::vector<Ref<d3d::Fence>> wait_fences,
                                                   bool is_swap_chain_texture,
                                                   bool is_initialized) {
    // Every fence of this device's images was made by its own CreateFence.
    std::vector<Ref<Fence>> d3d11_fences;
    d3d11_fences.reserve(wait_fences.size());
    for (Ref<d3d::Fence>& fence : wait_fences) {
        // Builds a new reference from the raw pointer instead of moving the old one, because the
        // element type changes from the common fence to this backend's. The clear after the loop
        // drops the references held under the old type.
        d3d11_fences.push_back(Ref<Fence>(static_cast<Fence*>(fence.Get())));
    }
    wait_fences.clear();
    auto texture = Texture::CreateExternalImage(this, descriptor, std::move(native_texture),
                                                std::move(d3d11_fences), is_swap_chain_texture,
                                                is_initialized);
    // The interface has no way to return an error, so it is handed to the device here and the
    // caller sees only null.
    if (texture.IsError()) {
        ConsumeError(texture.TakeError());
        return nullptr;
    }
    return texture.TakeValue();
}

ResultOrError<std::unique_ptr<d3d::ExternalImageDXGIImpl>> Device::CreateExternalImageDXGIImplImpl(
    const ExternalImageDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    ComPtr<ID3D11Resource> resource;
    const bool from_shared_handle = descriptor->GetType() == ExternalImageType::DXGISharedHandle;
    switch (descriptor->GetType()) {
        case ExternalImageType::DXGISharedHandle: {
            HANDLE handle =
                static_cast<const d3d::SharedHandleImageDescriptor*>(descriptor)->sharedHandle;
            // The resource is opened on this very device, so this path needs no ownership check
            // like the one for a texture passed in directly.
            VORN_TRY(d3d::CheckHRESULTImpl(
                d3d11_device5_->OpenSharedResource1(handle, IID_PPV_ARGS(&resource)),
                "D3D11 OpenSharedResource1"));
            break;
        }
        case ExternalImageType::D3D11Texture: {
            IUnknown* texture =
                static_cast<const d3d::TextureImageDescriptor*>(descriptor)->texture;
            VORN_INVALID_IF(texture == nullptr, "D3D11 texture is missing.");
            VORN_TRY(d3d::CheckHRESULTImpl(texture->QueryInterface(IID_PPV_ARGS(&resource)),
                                           "Cannot get ID3D11Resource from texture"));
            ComPtr<ID3D11Device> owner;
            // A Direct3D 11 resource can be used only with the device that created it, so a
            // texture of another device is refused even if both run on the same GPU. GetDevice
            // adds a reference, which the ComPtr gives back.
            resource->GetDevice(&owner);
            VORN_INVALID_IF(owner.Get() != d3d11_device_.Get(),
                            "The D3D11 device of the texture and the D3D11 device of the WebGPU "
                            "device must be same.");
            break;
        }
        default:
            return VORN_VALIDATION_ERROR("descriptor type (%d) is not supported",
                                         static_cast<int>(descriptor->GetType()));
    }

    const WGPUTextureDescriptor* texture_descriptor = descriptor->cTextureDescriptor;
    // The checks below build on each other: the descriptor must exist, be valid for this device
    // and be of a kind that can be wrapped, before it is compared with the actual resource.
    VORN_INVALID_IF(texture_descriptor == nullptr, "The external image has no texture descriptor.");
    VORN_TRY(ValidateTextureDescriptor(this, texture_descriptor, true, std::nullopt));
    VORN_TRY_CONTEXT(d3d::ValidateTextureDescriptorCanBeWrapped(texture_descriptor),
                     "validating that a D3D11 external image can be wrapped with %s",
                     texture_descriptor);
    VORN_TRY(ValidateTextureCanBeWrapped(resource.Get(), texture_descriptor));
    // Sharing support for multi-planar video formats matters only when the texture arrives through
    // a shared handle. A texture passed in directly already lives on this device.
    if (from_shared_handle && GetValidInternalFormat(texture_descriptor->format).IsMultiPlanar()) {
        VORN_TRY(ValidateVideoTextureCanBeShared(
            this, d3d::DXGITextureFormat(texture_descriptor->format)));
    }
    return std::make_unique<d3d::ExternalImageDXGIImpl>(this, ComPtr<IUnknown>(resource),
                                                        texture_descriptor);
}

}  // namespace vorn::native::d3d11
