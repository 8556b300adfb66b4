// The native interface for programs that link the implementation directly.

#ifndef SRC_VORN_NATIVE_VORN_NATIVE_H_
#define SRC_VORN_NATIVE_VORN_NATIVE_H_

#include <cstdint>
#include <vector>

#include "vorn/native/features.h"
#include "vorn/native/instance.h"
#include "vorn/native/toggles.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"
#include "webgpu/webgpu_cpp.h"

// The native interface for programs that link the implementation directly: the instance and adapter
// wrappers, the native procedure table, and inspection of toggles, features, counters and labels.

namespace vorn::platform {
class Platform;
}  // namespace vorn::platform

namespace vorn::native {

class AdapterBase;

using ToggleInfoRecord = ToggleInfo;
using FeatureInfoRecord = FeatureInfo;

/// An adapter; each wrapper owns one reference.
class Adapter {
  public:
    Adapter() = default;
    /// Takes a reference of its own.
    explicit Adapter(AdapterBase* adapter);
    Adapter(const Adapter& other);
    Adapter& operator=(const Adapter& other);
    ~Adapter();

    explicit operator bool() const { return adapter_ != nullptr; }
    WGPUAdapter GetHandle() const { return reinterpret_cast<WGPUAdapter>(adapter_); }

    /// The texts are freed with `wgpuAdapterPropertiesFreeMembers`.
    void GetProperties(WGPUAdapterProperties* properties) const;
    void GetProperties(wgpu::AdapterProperties* properties) const;
    std::vector<const char*> GetSupportedFeatureNames() const;
    bool GetLimits(WGPUSupportedLimits* limits) const;
    void SetUseLimitTiers(bool use_tiers);
    bool SupportsExternalImages() const;
    /// The new device, which the caller owns, or null when it could not be made (the instance
    /// logged why).
    WGPUDevice CreateDevice(const WGPUDeviceDescriptor* descriptor = nullptr);
    WGPUDevice CreateDevice(const wgpu::DeviceDescriptor* descriptor);
    void RequestDevice(const WGPUDeviceDescriptor* descriptor,
                       WGPURequestDeviceCallback callback,
                       void* userdata);
    void RequestDevice(const wgpu::DeviceDescriptor* descriptor,
                       WGPURequestDeviceCallback callback,
                       void* userdata);
    /// True when the reset failed.
    bool ResetInternalDeviceForTesting();

  private:
    AdapterBase* adapter_ = nullptr;
};

/// The instance, created on construction and released on destruction. Not copyable.
class Instance {
  public:
    explicit Instance(const WGPUInstanceDescriptor* descriptor = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    WGPUInstance GetHandle() const { return reinterpret_cast<WGPUInstance>(instance_); }

    std::vector<Adapter> EnumerateAdapters(
        const WGPURequestAdapterOptions* options = nullptr) const;
    std::vector<Adapter> EnumerateAdapters(const wgpu::RequestAdapterOptions* options) const;
    /// The adapters of the older discovery; logs that it is deprecated on every call.
    std::vector<Adapter> GetAdapters() const;
    void DiscoverDefaultPhysicalDevices();
    void DiscoverAllAdapters() { DiscoverDefaultPhysicalDevices(); }
    bool DiscoverPhysicalDevices(const DiscoveryOptionsBase* options);
    bool DiscoverAdaptersWithOptions(const DiscoveryOptionsBase* options) {
        return DiscoverPhysicalDevices(options);
    }

    const ToggleInfoRecord* FindToggleInfo(const char* name) const;
    const FeatureInfoRecord* GetFeatureInfo(WGPUFeatureName feature) const;

    /// True sets the level to Full; false changes nothing.
    void EnableFullBackendValidation(bool enable);
    void SelectBackendValidationLevel(BackendValidationLevel level);
    void SetCaptureOnBackendStart(bool capture);
    platform::Platform* GetInstancePlatform() const;

  private:
    InstanceBase* instance_ = nullptr;
};

/// The kinds of external image that backends import.
enum class ExternalImageType : uint32_t {
    OpaqueFD,
    DmaBuf,
    IOSurface,
    DXGISharedHandle,
    D3D11Texture,
    EGLImage,
    GLTexture,
    AHardwareBuffer,
};

/// Base of the descriptors with which a backend imports an external image.
struct ExternalImageDescriptor {
    ExternalImageType GetType() const { return type_; }

    /// What the image is as a WebGPU texture; not owned.
    const WGPUTextureDescriptor* cTextureDescriptor = nullptr;
    /// Whether the image's content counts as initialised.
    bool isInitialized = false;

  protected:
    explicit ExternalImageDescriptor(ExternalImageType type) : type_(type) {}

  private:
    ExternalImageType type_;
};

struct ExternalImageExportState {
    explicit ExternalImageExportState(ExternalImageType type) : type_(type) {}
    ExternalImageType GetType() const { return type_; }

    bool isInitialized = false;

  private:
    ExternalImageType type_;
};

const CProcedureTable& GetNativeProcTable();
std::vector<const char*> GetEnabledToggleNames(WGPUDevice device);
uint64_t GetLazyClearCount(WGPUDevice device);
uint64_t GetDeprecationWarningCount(WGPUDevice device);
uint64_t GetPhysicalDeviceCount(WGPUInstance instance);
/// Whether every subresource of the range holds initialised content; false for an error texture.
bool IsTextureRangeInitialized(WGPUTexture texture,
                               uint32_t base_mip_level,
                               uint32_t mip_level_count,
                               uint32_t base_array_layer,
                               uint32_t array_layer_count,
                               WGPUTextureAspect aspect);
std::vector<const char*> ListNativeProcNames();
bool TickDevice(WGPUDevice device);
void ProcessInstanceEvents(WGPUInstance instance);
/// For the handle of any object a device makes, and for surfaces.
bool IsErrorObject(const void* object_handle);
/// For the handle of any object a device makes.
const char* GetObjectLabel(const void* object_handle);
uint64_t GetBufferAllocatedSize(WGPUBuffer buffer);
std::vector<const ToggleInfoRecord*> ListAllToggleInfos();
/// For a feature of the feature table; any other value gives an empty record.
FeatureInfoRecord CopyFeatureInfo(WGPUFeatureName feature);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_VORN_NATIVE_H_
