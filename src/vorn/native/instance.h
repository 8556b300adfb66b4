// The instance: backends, adapters, surfaces, the live devices and the services they share.

#ifndef SRC_VORN_NATIVE_INSTANCE_H_
#define SRC_VORN_NATIVE_INSTANCE_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "vorn/native/blob_cache.h"
#include "vorn/native/error.h"
#include "vorn/native/event_manager.h"
#include "vorn/native/features.h"
#include "vorn/native/ref_counted_with_external_count.h"
#include "vorn/native/toggles.h"
#include "webgpu/webgpu.h"

namespace vorn::platform {
class Platform;
}  // namespace vorn::platform

namespace vorn::native {

class AdapterBase;
class BackendConnection;
class CallbackTaskManager;
class DeviceBase;
class PhysicalDeviceBase;
class Surface;

/// The chained instance descriptor of this system (sType VornInstanceDescriptor): additional
/// places to look for the platform libraries, and the embedder's platform.
struct VornInstanceDescriptor {
    VornInstanceDescriptor();
    /// Compares everything but the sType; paths compare by the address of their array.
    bool operator==(const VornInstanceDescriptor& other) const;

    WGPUChainedStruct chain;
    uint32_t additionalRuntimeSearchPathsCount = 0;
    const char* const* additionalRuntimeSearchPaths = nullptr;
    platform::Platform* platform = nullptr;
};

/// Options of the older, backend-specific discovery; backends derive their own options from it.
struct DiscoveryOptionsBase {
    explicit DiscoveryOptionsBase(WGPUBackendType type) : backendType(type) {}
    virtual ~DiscoveryOptionsBase();

    WGPUBackendType backendType;
};

/// How hard the backends' own validation layers check: the instance starts at Disabled.
enum class BackendValidationLevel : int32_t {
    Full = 0,
    Partial = 1,
    Disabled = 2,
};

/// The root object. It connects backends on first need, wraps their physical devices in
/// adapters, creates surfaces, keeps the set of live devices to drive their callbacks, and owns
/// the platform, the blob caches, a callback task manager and the event manager.
class InstanceBase : public RefCountedWithExternalCount {
  public:
    /// A new instance with one (external) reference, or null when it could not be initialised
    /// (the error is logged).
    static InstanceBase* Create(const WGPUInstanceDescriptor* descriptor);

    // Adapters.
    std::vector<Ref<AdapterBase>> EnumerateAdapters(const WGPURequestAdapterOptions* options);
    void APIRequestAdapter(const WGPURequestAdapterOptions* options,
                           WGPURequestAdapterCallback callback,
                           void* userdata);
    std::vector<Ref<AdapterBase>> GetAdapters() const;
    void DiscoverDefaultPhysicalDevices();
    bool DiscoverPhysicalDevices(const DiscoveryOptionsBase& options);

    // Events, devices and surfaces.
    void AddDevice(DeviceBase* device);
    void RemoveDevice(DeviceBase* device);
    void APIProcessEvents();
    WGPUWaitStatus APIWaitAny(size_t count, WGPUFutureWaitInfo* futures, uint64_t timeout_ns);
    Surface* APICreateSurface(const WGPUSurfaceDescriptor* descriptor);

    // Services and lookups.
    platform::Platform* GetPlatform();
    void SetPlatformForTesting(platform::Platform* platform);
    /// The blob cache, or the one that caches nothing when `enabled` is false.
    BlobCache* GetBlobCache(bool enabled = true);
    const std::vector<std::string>& GetRuntimeSearchPaths() const { return runtime_search_paths_; }
    CallbackTaskManager* GetCallbackTaskManager() const { return callback_task_manager_.Get(); }
    EventManager* GetEventManager() { return &event_manager_; }
    const TogglesState& GetTogglesState() const { return toggles_; }
    Toggle ToggleNameToEnum(const char* name);
    const ToggleInfo* GetToggleInfo(const char* name);
    const FeatureInfo* GetFeatureInfo(WGPUFeatureName feature) const;
    uint64_t GetPhysicalDeviceCountForTesting();
    size_t GetDeviceCountForTesting();

    // Settings that backends read.
    void SetBackendValidationLevel(BackendValidationLevel level) { validation_level_ = level; }
    BackendValidationLevel GetBackendValidationLevel() const { return validation_level_; }
    bool IsBackendValidationEnabled() const {
        return validation_level_ != BackendValidationLevel::Disabled;
    }
    void SetBeginCaptureOnStartup(bool begin) { begin_capture_on_startup_ = begin; }
    bool IsBeginCaptureOnStartupEnabled() const { return begin_capture_on_startup_; }
    void EnableAdapterBlocklist(bool enable) { adapter_blocklist_ = enable; }
    bool IsAdapterBlocklistEnabled() const { return adapter_blocklist_; }

    /// Logs the error of a failed result as an error line; true when there was one.
    template <typename T>
    bool ConsumedError(vorn::Result<T, ErrorData> result) {
        if (result.IsError()) {
            LogError(result.TakeError());
            return true;
        }
        return false;
    }
    /// As `ConsumedError`, as a warning line, and only the first time this instance sees the
    /// text.
    template <typename T>
    bool ConsumedErrorAndWarnOnce(vorn::Result<T, ErrorData> result) {
        if (result.IsError()) {
            WarnOnce(result.TakeError());
            return true;
        }
        return false;
    }

  protected:
    ~InstanceBase() override;
    void OnLastExternalRelease() override;

  private:
    explicit InstanceBase(const TogglesState& toggles);

    MaybeError Initialize(const WGPUInstanceDescriptor* descriptor);
    void SetPlatform(platform::Platform* platform);
    BackendConnection* EnsureBackendConnection(WGPUBackendType type);
    std::vector<Ref<PhysicalDeviceBase>> EnumeratePhysicalDevices(
        const WGPURequestAdapterOptions& options);
    Ref<AdapterBase> CreateAdapter(Ref<PhysicalDeviceBase> physical_device,
                                   FeatureLevel level,
                                   const WGPUVornTogglesDescriptor* toggles,
                                   WGPUPowerPreference power_preference) const;
    void AddDeprecatedPhysicalDevices(const std::vector<Ref<PhysicalDeviceBase>>& found);
    void LogError(std::unique_ptr<ErrorData> error);
    void WarnOnce(std::unique_ptr<ErrorData> error);

    std::mutex warned_messages_mutex_;
    std::unordered_set<std::string> warned_messages_;
    std::vector<std::string> runtime_search_paths_;
    bool begin_capture_on_startup_ = false;
    bool adapter_blocklist_ = false;
    BackendValidationLevel validation_level_ = BackendValidationLevel::Disabled;

    // The platform in use and its blob cache; changed only while the instance is set up.
    std::mutex platform_mutex_;
    platform::Platform* platform_ = nullptr;
    std::unique_ptr<platform::Platform> default_platform_;
    std::unique_ptr<BlobCache> blob_cache_;
    BlobCache pass_through_blob_cache_;

    // Backend connection and discovery, serialised so that two threads enumerating at once see
    // one connection and one set of physical devices.
    mutable std::recursive_mutex backends_mutex_;
    std::array<std::unique_ptr<BackendConnection>, 9> backends_;
    std::bitset<9> backends_tried_;
    bool discovered_default_ = false;
    std::vector<Ref<PhysicalDeviceBase>> deprecated_physical_devices_;

    TogglesState toggles_;
    TogglesInfo toggles_info_;
    Ref<CallbackTaskManager> callback_task_manager_;
    EventManager event_manager_;

    std::mutex devices_mutex_;
    std::set<DeviceBase*> devices_;
};

/// Behind `wgpuCreateInstance`.
InstanceBase* CreateInstance(const WGPUInstanceDescriptor* descriptor);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_INSTANCE_H_
