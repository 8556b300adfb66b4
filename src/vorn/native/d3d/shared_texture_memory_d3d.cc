// SharedTextureMemory: texture memory shared through a DXGI resource, with its keyed mutex.

#include "vorn/native/d3d/shared_texture_memory_d3d.h"

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/device_d3d.h"
#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/native/device.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/features.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::d3d {
namespace {

// Brackets an access to the shared texture. The begin checks the fences and then takes the keyed
// mutex; the end releases the mutex and returns a fence with the value to wait for. The mutex is
// optional, and both sides skip it when the constructor found none. The begin code here checks the
// fences but does not wait on them.
constexpr DWORD kInfinite = 0xFFFFFFFF;

}  // namespace

SharedTextureMemory::SharedTextureMemory(DeviceBase* device,
                                         const char* label,
                                         const Properties& properties,
                                         IUnknown* resource)
    : SharedTextureMemoryBase(device, label, properties) {
    // A failed query leaves the pointer null, which the begin and the end of access read as no
    // mutex to hold.
    if (resource != nullptr && FAILED(resource->QueryInterface(IID_PPV_ARGS(&keyed_mutex_)))) {
        keyed_mutex_.Reset();
    }
}

SharedTextureMemory::~SharedTextureMemory() = default;

MaybeError SharedTextureMemory::BeginAccessImpl(
    TextureBase*,
    const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) {
    // The fences are checked before the mutex is acquired, so a rejected fence returns without
    // leaving the mutex held.
    for (size_t i = 0; i < descriptor->fenceCount; ++i) {
        auto* fence = reinterpret_cast<SharedFenceBase*>(descriptor->fences[i]);
        WGPUSharedFenceExportInfo info = {};
        VORN_TRY(fence->ExportInfo(&info));
        VORN_INVALID_IF(info.type != WGPUSharedFenceType_DXGISharedHandle,
                        "Unsupported fence type %s.",
                        static_cast<wgpu::SharedFenceType>(info.type));
        VORN_INVALID_IF(!GetDevice()->HasFeature(Feature::SharedFenceDXGISharedHandle),
                        "Required feature (%s) for %s is missing.",
                        wgpu::FeatureName::SharedFenceDXGISharedHandle,
                        wgpu::SharedFenceType::DXGISharedHandle);
    }
    if (keyed_mutex_ != nullptr) {
        // A timed-out or abandoned wait is no failure code, yet the mutex is not held: the
        // access must not go ahead without it.
        const HRESULT acquired = keyed_mutex_->AcquireSync(0, kInfinite);
        // FAILED catches only negative codes. WAIT_ABANDONED, 0x80, is neither S_OK nor FAILED and
        // so becomes E_FAIL, while real failure codes pass through unchanged.
        VORN_TRY(CheckHRESULTImpl(acquired == S_OK || FAILED(acquired) ? acquired : E_FAIL,
                                  "Acquire keyed mutex"));
    }
    return {};
}

ResultOrError<FenceAndValue> SharedTextureMemory::EndAccessImpl(TextureBase*) {
    VORN_INVALID_IF(!GetDevice()->HasFeature(Feature::SharedFenceDXGISharedHandle),
                    "Required feature (%s) is missing.",
                    wgpu::FeatureName::SharedFenceDXGISharedHandle);
    // Key 0 matches the key of the begin; releasing with another key would leave the next
    // AcquireSync(0) waiting.
    if (keyed_mutex_ != nullptr) {
        // A failed release leaves nothing to undo.
        keyed_mutex_->ReleaseSync(0);
    }
    WGPUSharedFenceDXGISharedHandleDescriptor descriptor = {};
    descriptor.chain.sType = WGPUSType_SharedFenceDXGISharedHandleDescriptor;
    descriptor.handle = static_cast<Device*>(GetDevice())->GetFenceHandle();
    VORN_TRY_ASSIGN(Ref<SharedFence> fence, CreateSharedFence(&descriptor));
    FenceAndValue result;
    result.object = std::move(fence);
    // A serial serves as the fence value, so a consumer waits for the last use of these contents
    // and not for later work of the device.
    result.signaledValue = static_cast<uint64_t>(GetContents()->GetLastUsageSerial());
    return result;
}

}  // namespace vorn::native::d3d
