// The instance: backends, adapters, surfaces, the live devices and the services they share.

#include "vorn/native/instance.h"

#include <utility>

#include "vorn/common/log.h"
#include "vorn/common/system_utils.h"
#include "vorn/native/adapter.h"
#include "vorn/native/backend_connection.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/surface.h"
#include "vorn/native/validation_utils_autogen.h"
#include "vorn/platform/platform.h"

namespace vorn::native {

namespace {

// The formatted message, which ends with a line feed, as the text of one log line.
std::string LogText(const ErrorData& error) {
    // GetFormattedMessage gives text that may end in a line feed. One trailing feed is dropped, so
    // "a\n" becomes "a" and "a\n\n" becomes "a\n". The empty check must come first, because back()
    // on an empty string is undefined.
    std::string text = error.GetFormattedMessage();
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// The sType set here is what FindChainedStruct looks for in Initialize, so a caller only has to
// link `chain` into the instance descriptor's nextInChain.
VornInstanceDescriptor::VornInstanceDescriptor()
    : chain{nullptr, WGPUSType_VornInstanceDescriptor} {}

bool VornInstanceDescriptor::operator==(const VornInstanceDescriptor& other) const {
    return chain.next == other.chain.next &&
           additionalRuntimeSearchPathsCount == other.additionalRuntimeSearchPathsCount &&
           additionalRuntimeSearchPaths == other.additionalRuntimeSearchPaths &&
           platform == other.platform;
}

DiscoveryOptionsBase::~DiscoveryOptionsBase() = default;

// A null descriptor is replaced by a zeroed one on the stack, so Initialize can dereference its
// argument without a check. The toggles are read before the instance exists because the
// constructor takes them. Initialization can fail, so it is a separate step after construction.
InstanceBase* InstanceBase::Create(const WGPUInstanceDescriptor* descriptor) {
    WGPUInstanceDescriptor defaults = {};
    if (descriptor == nullptr) {
        descriptor = &defaults;
    }
    const auto* toggles_descriptor = FindChainedStruct<WGPUVornTogglesDescriptor>(
        descriptor->nextInChain, WGPUSType_VornTogglesDescriptor);
    TogglesState toggles =
        TogglesState::CreateFromTogglesDescriptor(toggles_descriptor, ToggleStage::Instance);
    toggles.Default(Toggle::AllowUnsafeAPIs, false);

    auto* instance = new InstanceBase(toggles);
    // The new instance has one external reference, and giving it up ends the half-initialised
    // object. Teardown therefore has to cope with members that Initialize never reached, such as a
    // callback task manager that is still null when the chain is refused.
    if (instance->ConsumedError(instance->Initialize(descriptor))) {
        instance->APIRelease();
        return nullptr;
    }
    return instance;
}

InstanceBase* CreateInstance(const WGPUInstanceDescriptor* descriptor) {
    return InstanceBase::Create(descriptor);
}

InstanceBase::InstanceBase(const TogglesState& toggles)
    : pass_through_blob_cache_(nullptr), toggles_(toggles) {}

// Teardown order matters: the event manager stops before the services go, and physical devices are
// let go before the backend connections they came from. The device set holds plain pointers, so
// clearing it releases no device.
InstanceBase::~InstanceBase() {
    {
        std::lock_guard<std::mutex> lock(devices_mutex_);
        devices_.clear();
    }
    event_manager_.ShutDown();
    callback_task_manager_ = nullptr;
    deprecated_physical_devices_.clear();
    // The backends go highest type first.
    for (size_t type = backends_.size(); type-- > 0;) {
        // With nine slots the index runs from 8 down to 0. The loop test reads the value before
        // decrementing it, so the body is never entered with a wrapped unsigned index.
        backends_[type].reset();
    }
    // The cache may have been built on the default platform's caching interface, so it goes before
    // that platform.
    blob_cache_.reset();
    default_platform_.reset();
}

// The descriptor must not be null; Create sees to that. An error at any step returns at once and
// leaves the later members unset.
MaybeError InstanceBase::Initialize(const WGPUInstanceDescriptor* descriptor) {
    VORN_TRY(ValidateSTypes(descriptor->nextInChain, {{WGPUSType_VornInstanceDescriptor},
                                                      {WGPUSType_VornTogglesDescriptor}}));
    const auto* vorn_descriptor = FindChainedStruct<VornInstanceDescriptor>(
        descriptor->nextInChain, WGPUSType_VornInstanceDescriptor);
    if (vorn_descriptor != nullptr) {
        for (uint32_t i = 0; i < vorn_descriptor->additionalRuntimeSearchPathsCount; ++i) {
            // Each path is copied into a std::string, so the caller's array need not outlive this
            // call. The list keeps this order: the caller's paths, the module's directory, the
            // executable's directory, then the empty path. Two additional paths thus give at most
            // five entries.
            runtime_search_paths_.push_back(vorn_descriptor->additionalRuntimeSearchPaths[i]);
        }
    }
    if (std::optional<std::string> module_directory = GetModuleDirectory()) {
        runtime_search_paths_.push_back(std::move(*module_directory));
    }
    if (std::optional<std::string> executable_directory = GetExecutableDirectory()) {
        runtime_search_paths_.push_back(std::move(*executable_directory));
    }
    // The empty path leaves the search to the system's library loader.
    runtime_search_paths_.push_back("");

    callback_task_manager_ = AcquireRef(new CallbackTaskManager());
    // The default platform must exist before SetPlatform runs, which falls back on it when the
    // chained descriptor carries a null platform.
    default_platform_ = std::make_unique<platform::Platform>();
    SetPlatform(vorn_descriptor != nullptr ? vorn_descriptor->platform : default_platform_.get());
    VORN_TRY(event_manager_.Initialize(descriptor));
    return {};
}

// The instance does not own a platform passed in, so that platform must outlive its use here. Null
// selects the default platform with a blob cache that has no caching interface. Either way the
// previous cache is destroyed, which invalidates pointers that GetBlobCache returned for it.
void InstanceBase::SetPlatform(platform::Platform* platform) {
    std::lock_guard<std::mutex> lock(platform_mutex_);
    if (platform == nullptr) {
        platform_ = default_platform_.get();
        blob_cache_ = std::make_unique<BlobCache>(nullptr);
    } else {
        platform_ = platform;
        blob_cache_ = std::make_unique<BlobCache>(platform->GetCachingInterface());
    }
}

void InstanceBase::SetPlatformForTesting(platform::Platform* platform) {
    SetPlatform(platform);
}

platform::Platform* InstanceBase::GetPlatform() {
    std::lock_guard<std::mutex> lock(platform_mutex_);
    return platform_;
}

// The pass-through cache is a direct member that SetPlatform never replaces, so returning its
// address needs no lock. The other cache is read under the mutex that SetPlatform holds while
// swapping it.
BlobCache* InstanceBase::GetBlobCache(bool enabled) {
    if (!enabled) {
        return &pass_through_blob_cache_;
    }
    std::lock_guard<std::mutex> lock(platform_mutex_);
    return blob_cache_.get();
}

// The connections themselves stay in `backends_` until the destructor; only their physical devices
// are dropped here.
void InstanceBase::OnLastExternalRelease() {
    // Physical devices hold the instance; letting go of them lets the instance go once the
    // adapters and devices that still hold it are gone.
    event_manager_.ShutDown();
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    deprecated_physical_devices_.clear();
    for (std::unique_ptr<BackendConnection>& backend : backends_) {
        if (backend != nullptr) {
            backend->ClearPhysicalDevices();
        }
    }
}

// Returns null both for a type outside the nine slots and for a backend that did not connect. The
// mutex is recursive because EnumeratePhysicalDevices already holds it when it calls this.
BackendConnection* InstanceBase::EnsureBackendConnection(WGPUBackendType type) {
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    size_t index = static_cast<size_t>(type);
    if (index >= backends_.size()) {
        return nullptr;
    }
    if (!backends_tried_[index]) {
        // A backend that fails to connect is never tried again.
        backends_tried_.set(index);
        // The slot is marked as tried before connecting, so a nested request for the same type
        // from this thread would get null instead of connecting a second time.
        backends_[index] = ConnectBackend(this, type);
    }
    return backends_[index].get();
}

// A named backend is validated first, and a refused one gives an empty list and a warning. With
// Undefined, the candidates are those of the nine types that IsChosenWithoutAsking accepts, in
// ascending order. Backends without a connection are skipped, so an empty result is a normal
// outcome.
std::vector<Ref<PhysicalDeviceBase>> InstanceBase::EnumeratePhysicalDevices(
    const WGPURequestAdapterOptions& options) {
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    std::vector<WGPUBackendType> types;
    if (options.backendType != WGPUBackendType_Undefined) {
        if (ConsumedErrorAndWarnOnce(ValidateBackendType(options.backendType))) {
            return {};
        }
        types.push_back(options.backendType);
    } else {
        for (size_t type = 0; type < backends_.size(); ++type) {
            if (IsChosenWithoutAsking(static_cast<WGPUBackendType>(type))) {
                types.push_back(static_cast<WGPUBackendType>(type));
            }
        }
    }
    std::vector<Ref<PhysicalDeviceBase>> found;
    for (WGPUBackendType type : types) {
        if (BackendConnection* backend = EnsureBackendConnection(type)) {
            for (Ref<PhysicalDeviceBase>& physical_device :
                 backend->DiscoverPhysicalDevices(options)) {
                found.push_back(std::move(physical_device));
            }
        }
    }
    return found;
}

// The adapter's own toggles are read first, then limited and completed by the instance's. The
// backend adjusts them last, so it sees the merged state. `toggles` may come in as null, as
// GetAdapters does.
Ref<AdapterBase> InstanceBase::CreateAdapter(Ref<PhysicalDeviceBase> physical_device,
                                             FeatureLevel level,
                                             const WGPUVornTogglesDescriptor* toggles,
                                             WGPUPowerPreference power_preference) const {
    TogglesState adapter_toggles =
        TogglesState::CreateFromTogglesDescriptor(toggles, ToggleStage::Adapter);
    adapter_toggles.KeepUnsafeAPIsWithin(toggles_);
    adapter_toggles.InheritFrom(toggles_);
    physical_device->SetupBackendAdapterToggles(&adapter_toggles);
    return AcquireRef(
        new AdapterBase(std::move(physical_device), level, adapter_toggles, power_preference));
}

// Null options act as zeroed ones, which ask for the Core level. Every physical device found
// yields one adapter at the requested level, and SortAdapters then settles the order, from which
// APIRequestAdapter takes the first.
std::vector<Ref<AdapterBase>> InstanceBase::EnumerateAdapters(
    const WGPURequestAdapterOptions* options) {
    WGPURequestAdapterOptions defaults = {};
    if (options == nullptr) {
        options = &defaults;
    }
    const auto* toggles = FindChainedStruct<WGPUVornTogglesDescriptor>(
        options->nextInChain, WGPUSType_VornTogglesDescriptor);
    FeatureLevel level =
        options->compatibilityMode ? FeatureLevel::Compatibility : FeatureLevel::Core;
    std::vector<Ref<AdapterBase>> adapters;
    for (Ref<PhysicalDeviceBase>& physical_device : EnumeratePhysicalDevices(*options)) {
        adapters.push_back(
            CreateAdapter(std::move(physical_device), level, toggles, options->powerPreference));
    }
    SortAdapters(&adapters, options);
    return adapters;
}

// The callback runs on the calling thread before this function returns.
void InstanceBase::APIRequestAdapter(const WGPURequestAdapterOptions* options,
                                     WGPURequestAdapterCallback callback,
                                     void* userdata) {
    std::vector<Ref<AdapterBase>> adapters = EnumerateAdapters(options);
    if (callback == nullptr) {
        return;
    }
    if (adapters.empty()) {
        callback(WGPURequestAdapterStatus_Unavailable, nullptr, "No supported adapters.", userdata);
        return;
    }
    // Detach hands the adapter's reference over to the callback, which then has to release it. The
    // other adapters lose their references when the vector goes out of scope.
    callback(WGPURequestAdapterStatus_Success,
             reinterpret_cast<WGPUAdapter>(adapters.front().Detach()), nullptr, userdata);
}

// Covers only what the two deprecated discovery calls have collected, so it is empty before either
// has run. A device that supports both levels yields two adapters, Compatibility first: three such
// devices give six. The list is not sorted.
std::vector<Ref<AdapterBase>> InstanceBase::GetAdapters() const {
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    std::vector<Ref<AdapterBase>> adapters;
    for (const Ref<PhysicalDeviceBase>& physical_device : deprecated_physical_devices_) {
        for (FeatureLevel level : {FeatureLevel::Compatibility, FeatureLevel::Core}) {
            if (physical_device->SupportsFeatureLevel(level)) {
                adapters.push_back(
                    CreateAdapter(physical_device, level, nullptr, WGPUPowerPreference_Undefined));
            }
        }
    }
    return adapters;
}

// Callers hold `backends_mutex_`. Devices already in the list are skipped, so repeated discovery
// does not make GetAdapters return them twice.
void InstanceBase::AddDeprecatedPhysicalDevices(const std::vector<Ref<PhysicalDeviceBase>>& found) {
    for (const Ref<PhysicalDeviceBase>& physical_device : found) {
        bool known = false;
        for (const Ref<PhysicalDeviceBase>& existing : deprecated_physical_devices_) {
            known |= existing == physical_device;
        }
        if (!known) {
            deprecated_physical_devices_.push_back(physical_device);
        }
    }
}

void InstanceBase::DiscoverDefaultPhysicalDevices() {
    WarningLog() << "DiscoverDefaultPhysicalDevices is deprecated. Call EnumerateAdapters or "
                    "RequestAdapter instead.";
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    if (discovered_default_) {
        return;
    }
    // Later calls still log the warning but do not enumerate again, even if the first found
    // nothing.
    discovered_default_ = true;
    WGPURequestAdapterOptions options = {};
    options.compatibilityMode = 1;
    AddDeprecatedPhysicalDevices(EnumeratePhysicalDevices(options));
}

// Unlike the default discovery, this enumerates on each call. The result is true even when no
// device was found; GetAdapters shows what was collected.
bool InstanceBase::DiscoverPhysicalDevices(const DiscoveryOptionsBase& discovery_options) {
    WarningLog() << "DiscoverPhysicalDevices is deprecated. Call EnumerateAdapters or "
                    "RequestAdapter instead.";
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    WGPURequestAdapterOptions options = {};
    options.backendType = discovery_options.backendType;
    AddDeprecatedPhysicalDevices(EnumeratePhysicalDevices(options));
    return true;
}

// The set takes no reference, so a device has to be removed before it is destroyed.
void InstanceBase::AddDevice(DeviceBase* device) {
    std::lock_guard<std::mutex> lock(devices_mutex_);
    devices_.insert(device);
}

void InstanceBase::RemoveDevice(DeviceBase* device) {
    std::lock_guard<std::mutex> lock(devices_mutex_);
    devices_.erase(device);
}

// Devices are ticked first, then queued callback tasks are flushed, then polled events are
// processed.
void InstanceBase::APIProcessEvents() {
    std::vector<Ref<DeviceBase>> devices;
    {
        std::lock_guard<std::mutex> lock(devices_mutex_);
        for (DeviceBase* device : devices_) {
            // References are taken under the lock, but ticking happens after it is released.
            // `devices_mutex_` is not recursive, so a callback that creates or destroys a device
            // during a tick would deadlock in AddDevice or RemoveDevice if it were still held.
            devices.emplace_back(device);
        }
    }
    for (Ref<DeviceBase>& device : devices) {
        device->APITick();
        // Each reference is dropped right after its tick rather than at the end of the loop, so a
        // device kept alive only by this list goes at once.
        device = nullptr;
    }
    callback_task_manager_->Flush();
    event_manager_.ProcessPollEvents();
}

WGPUWaitStatus InstanceBase::APIWaitAny(size_t count,
                                        WGPUFutureWaitInfo* futures,
                                        uint64_t timeout_ns) {
    return event_manager_.WaitAny(count, futures, timeout_ns);
}

// The result is never null: a refused descriptor gives an error surface that carries the message.
// The caller receives one reference in both cases.
Surface* InstanceBase::APICreateSurface(const WGPUSurfaceDescriptor* descriptor) {
    MaybeError validation = ValidateSurfaceDescriptor(this, descriptor);
    if (validation.IsError()) {
        std::unique_ptr<ErrorData> error = validation.TakeError();
        // The message is copied out before the error is moved into LogError.
        std::string refusal = error->GetMessage();
        LogError(std::move(error));
        return Surface::MakeError(this, std::move(refusal)).Detach();
    }
    return new Surface(this, descriptor);
}

Toggle InstanceBase::ToggleNameToEnum(const char* name) {
    return toggles_info_.ToggleNameToEnum(name);
}

const ToggleInfo* InstanceBase::GetToggleInfo(const char* name) {
    return toggles_info_.GetToggleInfo(name);
}

const FeatureInfo* InstanceBase::GetFeatureInfo(WGPUFeatureName feature) const {
    // The qualifier is needed: an unqualified call would find this member function and recurse.
    return native::GetFeatureInfo(feature);
}

// Adds the deprecated list to the backends' own counts, so a device present in both is counted
// twice.
uint64_t InstanceBase::GetPhysicalDeviceCountForTesting() {
    std::lock_guard<std::recursive_mutex> lock(backends_mutex_);
    uint64_t count = deprecated_physical_devices_.size();
    for (const std::unique_ptr<BackendConnection>& backend : backends_) {
        if (backend != nullptr) {
            count += backend->GetPhysicalDeviceCountForTesting();
        }
    }
    return count;
}

size_t InstanceBase::GetDeviceCountForTesting() {
    std::lock_guard<std::mutex> lock(devices_mutex_);
    return devices_.size();
}

void InstanceBase::LogError(std::unique_ptr<ErrorData> error) {
    ErrorLog() << LogText(*error);
}

// The whole text is the key, so messages that differ only in a name or number are each logged
// once. The set is never trimmed and grows with every distinct text. The lock covers only the
// lookup, not the logging.
void InstanceBase::WarnOnce(std::unique_ptr<ErrorData> error) {
    std::string text = LogText(*error);
    {
        std::lock_guard<std::mutex> lock(warned_messages_mutex_);
        if (!warned_messages_.insert(text).second) {
            return;
        }
    }
    WarningLog() << text;
}

}  // namespace vorn::native
