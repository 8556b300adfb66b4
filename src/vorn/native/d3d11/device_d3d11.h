// Device: the Direct3D 11 device: the native device, the shared fence that counts serials, and
// the immediate context everything records on.

#ifndef SRC_VORN_NATIVE_D3D11_DEVICE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_DEVICE_D3D11_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/native/d3d/device_d3d.h"
#include "vorn/native/d3d/serial_fence_d3d.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

// Declares the Direct3D 11 device and the traits that fit the common serial fence to Direct3D 11
// types. The device owns one recording context and one fence. Backend code records on the context,
// and each call to NextSerial closes the work so far under a new serial signalled on the fence.
// Creation goes through the static Create, which constructs the object and then runs the fallible
// Initialize.
struct DeviceInfo;
class PlatformFunctions;

/// The native fence and its calls: the device fence is signalled on the immediate context, and a
/// shared fence is opened by the device.
struct FenceTraits {
    using NativeFence = ID3D11Fence;
    using Signaller = ID3D11DeviceContext4;
    using NativeDevice = ID3D11Device;
    using SharedFenceOpener = ID3D11Device5;
    // Opens a fence from a shared handle, which needs ID3D11Device5 and not the base device
    // interface. IID_PPV_ARGS takes the interface identifier from the type of the pointer, so the
    // two cannot disagree.
    static HRESULT OpenSharedFence(ID3D11Device5* device,
                                   HANDLE handle,
                                   ComPtr<ID3D11Fence>& fence) {
        return device->OpenSharedFence(handle, IID_PPV_ARGS(&fence));
    }
    // Texts for the fence code shared between backends. They name the Direct3D 11 step, so that a
    // trace or a failed HRESULT shows which call it came from.
    static constexpr const char* kSignalTraceName = "D3D11Device::SignalFence";
    static constexpr const char* kSignalContext = "D3D11 command queue signal fence";
    static constexpr const char* kSetEventContext = "D3D11 set event on completion";
    static constexpr const char* kRemovedReasonContext = "ID3D11Device::GetDeviceRemovedReason";
    static constexpr const char* kDuplicateHandleContext = "D3D11 fence dup handle";
    static constexpr const char* kOpenHandleContext = "D3D11 fence open handle";
};

// The class is final, so the Destroy call in its destructor cannot miss an override further down.
// The constructor is private and the destructor protected, so outside code obtains a device
// through Create and gives it up through its reference count.
class Device final : public d3d::Device {
  public:
    static ResultOrError<Ref<DeviceBase>> Create(AdapterBase* adapter,
                                                 const WGPUDeviceDescriptor* descriptor,
                                                 const TogglesState& device_toggles);

    // These getters lend plain pointers without adding a reference. A caller that keeps one beyond
    // the life of this device has to take its own reference.
    ID3D11Device* GetD3D11Device() const { return d3d11_device_.Get(); }
    ID3D11Device5* GetD3D11Device5() const { return d3d11_device5_.Get(); }
    ID3D11Fence* GetFence() const { return fence_.Get(); }
    const DeviceInfo& GetDeviceInfo() const;
    // UAV registers are given out downwards from this count, while colour attachments take the
    // same slots from 0 upwards. With 8 slots, two storage buffers take registers 7 and 6, which
    // leaves room for 6 colour attachments; a seventh makes the pipeline an error.
    uint32_t GetUAVSlotCount() const;

    /// The immediate context, marked as holding work for the next serial.
    ResultOrError<CommandRecordingContext*> GetPendingCommandContext();
    // Executes the recorded work but signals no serial. Follow it with NextSerial, as TickImpl
    // does, or nothing on the fence will tell when this work is done.
    MaybeError ExecutePendingCommandContext();
    // Reports the mark set by GetPendingCommandContext, not whether any command was really
    // recorded.
    bool HasPendingCommands() const { return pending_commands_.NeedsSubmit(); }

    /// Advances the last submitted serial and signals it on the fence.
    MaybeError NextSerial();
    // The serial should already have been submitted through NextSerial, since the fence never
    // reaches a value that nobody signals. A successful wait also brings the queue's completed
    // serial up to date.
    MaybeError WaitForSerial(ExecutionSerial serial);
    /// The fence's value when it moved on since the last reading, else 0.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials();
    MaybeError WaitForIdleForDestruction();
    /// With backend validation on, the debug layer's stored messages as an internal error.
    MaybeError CheckDebugLayerAndGenerateErrors();
    void AppendDebugLayerMessages(ErrorData* error) override;

    ResultOrError<Ref<CommandBufferBase>> CreateCommandBuffer(
        CommandEncoder* encoder,
        const WGPUCommandBufferDescriptor* descriptor) override;
    // Rows in buffer and texture copies start 256 bytes apart at least. A row of four RGBA8 texels
    // holds 16 bytes, but the next row still begins at byte 256.
    uint32_t GetCopyBytesPerRowAlignment() const override { return 256; }
    // An alignment of 1 divides every offset, so the backend itself puts no limit on where copy
    // data starts in a buffer.
    uint64_t GetCopyOffsetAlignment() const override { return 1; }
    // A period of 1 leaves timestamp values unchanged when they are scaled.
    float GetTimestampPeriod() const override { return 1.0f; }
    bool NeedsPassResourceUsage() const override { return true; }
    // In Direct3D 11, SV_VertexID and SV_InstanceID leave out the start offsets of a draw. For an
    // indirect draw those offsets are in a GPU buffer, so a shader that needs them may require
    // them to be copied to where it can read them.
    bool MayNeedDrawParametersCopyForDrawIndirect() const override { return true; }

    ResultOrError<Ref<d3d::Fence>> CreateFence(
        const d3d::ExternalImageFenceDesc& descriptor) override;
    // Returns null on failure, after the error has been passed to the device. The wait fences must
    // come from this device's CreateFence, because they are cast to the Direct3D 11 type without a
    // check.
    Ref<d3d::Texture> CreateD3DExternalTexture(const WGPUTextureDescriptor* descriptor,
                                               ComPtr<IUnknown> native_texture,
                                               std::vector<Ref<d3d::Fence>> wait_fences,
                                               bool is_swap_chain_texture,
                                               bool is_initialized) override;
    ResultOrError<std::unique_ptr<d3d::ExternalImageDXGIImpl>> CreateExternalImageDXGIImplImpl(
        const ExternalImageDescriptor* descriptor) override;

  protected:
    ~Device() override;

  private:
    Device(AdapterBase* adapter,
           const WGPUDeviceDescriptor* descriptor,
           const TogglesState& device_toggles);

    // Kept apart from the constructor because it can fail and has to return an error. No other
    // method should be used before it has succeeded.
    MaybeError Initialize(const WGPUDeviceDescriptor* descriptor);

    ResultOrError<Ref<BindGroupBase>> CreateBindGroupImpl(
        const WGPUBindGroupDescriptor* descriptor) override;
    ResultOrError<Ref<BindGroupLayoutInternalBase>> CreateBindGroupLayoutImpl(
        const WGPUBindGroupLayoutDescriptor* descriptor) override;
    ResultOrError<Ref<BufferBase>> CreateBufferImpl(
        const WGPUBufferDescriptor* descriptor) override;
    ResultOrError<Ref<PipelineLayoutBase>> CreatePipelineLayoutImpl(
        const WGPUPipelineLayoutDescriptor* descriptor) override;
    ResultOrError<Ref<QuerySetBase>> CreateQuerySetImpl(
        const WGPUQuerySetDescriptor* descriptor) override;
    ResultOrError<Ref<SamplerBase>> CreateSamplerImpl(
        const WGPUSamplerDescriptor* descriptor) override;
    ResultOrError<Ref<ShaderModuleBase>> CreateShaderModuleImpl(
        const WGPUShaderModuleDescriptor* descriptor,
        ShaderParseOutput* parse_result,
        CompilationMessages* compilation_messages) override;
    ResultOrError<Ref<SwapChainBase>> CreateSwapChainImpl(
        Surface* surface,
        SwapChainBase* previous,
        const WGPUSwapChainDescriptor* descriptor) override;
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override;
    ResultOrError<Ref<TextureViewBase>> CreateTextureViewImpl(
        TextureBase* texture,
        const WGPUTextureViewDescriptor* descriptor) override;
    ResultOrError<Ref<ComputePipelineBase>> CreateUninitializedComputePipelineImpl(
        const WGPUComputePipelineDescriptor* descriptor) override;
    ResultOrError<Ref<RenderPipelineBase>> CreateUninitializedRenderPipelineImpl(
        const WGPURenderPipelineDescriptor* descriptor) override;
    void InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                            WGPUCreateComputePipelineAsyncCallback callback,
                                            void* userdata) override;
    void InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                           WGPUCreateRenderPipelineAsyncCallback callback,
                                           void* userdata) override;
    ResultOrError<Ref<SharedTextureMemoryBase>> ImportSharedTextureMemoryImpl(
        const WGPUSharedTextureMemoryDescriptor* descriptor) override;
    ResultOrError<Ref<SharedFenceBase>> CreateSharedFence(
        const char* label,
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) override;
    MaybeError TickImpl() override;
    void DestroyImpl() override;
    MaybeError CopyFromStagingToBufferImpl(BufferBase* source,
                                           uint64_t source_offset,
                                           BufferBase* destination,
                                           uint64_t destination_offset,
                                           uint64_t size) override;
    MaybeError CopyFromStagingToTextureImpl(const BufferBase* source,
                                            const WGPUTextureDataLayout& source_layout,
                                            const TextureCopy& destination,
                                            const WGPUExtent3D& copy_size) override;

    // Members are destroyed in reverse order of declaration: context, device interfaces, then
    // fence. The destructor releases them explicitly in the same order, so keep the two in step
    // when adding a member.
    d3d::SerialFence<FenceTraits> fence_;
    ComPtr<ID3D11Device> d3d11_device_;
    // A second interface of the same native device as d3d11_device_, with its own reference. Both
    // must be reset before the native device can go away.
    ComPtr<ID3D11Device5> d3d11_device5_;
    // The only recording context of this device, so work from every caller goes into one ordered
    // stream. It is initialized last and released in DestroyImpl, and users check IsOpen before
    // they touch it.
    CommandRecordingContext pending_commands_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_DEVICE_D3D11_H_
