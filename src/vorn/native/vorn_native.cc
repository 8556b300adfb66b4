// The native interface for programs that link the implementation directly.

#include "vorn/native/vorn_native.h"

#include <string>

#include "kest/lang/wgsl/writer/program_printer.h"
#include "vorn/common/log.h"
#include "vorn/native/adapter.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/object_base.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/proc_names.h"
#include "vorn/native/texture.h"

namespace vorn::native {

// Connects the public WebGPU handles with the implementation's own objects, mostly by forwarding a
// call to the object behind the handle. An Adapter takes a reference when built from a pointer or
// copied, and gives it back when destroyed or reassigned, so it keeps its AdapterBase alive.
// Instance owns the object made in its constructor, and its enumeration methods hand out adapters
// through Wrap. Adapter's forwarding methods dereference the pointer, so test a
// default-constructed Adapter with its bool conversion first. The free functions cast their handle
// without a check, so it must be non-null and come from this implementation.
Adapter::Adapter(AdapterBase* adapter) : adapter_(adapter) {
    if (adapter_ != nullptr) {
        adapter_->Reference();
    }
}

// Delegates to the pointer constructor, so the copy holds its own reference and a copy of an empty
// adapter is empty too.
Adapter::Adapter(const Adapter& other) : Adapter(other.adapter_) {}

Adapter& Adapter::operator=(const Adapter& other) {
    if (&other != this) {
        // The new reference is taken before the old one is given back, so the count never dips
        // when both wrappers hold the same AdapterBase: with just these two references it goes 2,
        // 3, 2.
        if (other.adapter_ != nullptr) {
            other.adapter_->Reference();
        }
        if (adapter_ != nullptr) {
            adapter_->Release();
        }
        adapter_ = other.adapter_;
    }
    return *this;
}

Adapter::~Adapter() {
    if (adapter_ != nullptr) {
        adapter_->Release();
        adapter_ = nullptr;
    }
}

void Adapter::GetProperties(WGPUAdapterProperties* properties) const {
    adapter_->APIGetProperties(properties);
}

void Adapter::GetProperties(wgpu::AdapterProperties* properties) const {
    // The cast relies on the C++ struct having the same layout as its C counterpart. The other
    // overloads that take wgpu:: types rely on the same.
    GetProperties(reinterpret_cast<WGPUAdapterProperties*>(properties));
}

std::vector<const char*> Adapter::GetSupportedFeatureNames() const {
    return adapter_->GetSupportedFeatures().GetEnabledFeatureNames();
}

bool Adapter::GetLimits(WGPUSupportedLimits* limits) const {
    return adapter_->APIGetLimits(limits);
}

void Adapter::SetUseLimitTiers(bool use_tiers) {
    adapter_->SetUseTieredLimits(use_tiers);
}

bool Adapter::SupportsExternalImages() const {
    return adapter_->GetPhysicalDevice()->SupportsExternalImages();
}

WGPUDevice Adapter::CreateDevice(const WGPUDeviceDescriptor* descriptor) {
    return reinterpret_cast<WGPUDevice>(adapter_->APICreateDevice(descriptor));
}

WGPUDevice Adapter::CreateDevice(const wgpu::DeviceDescriptor* descriptor) {
    return CreateDevice(reinterpret_cast<const WGPUDeviceDescriptor*>(descriptor));
}

void Adapter::RequestDevice(const WGPUDeviceDescriptor* descriptor,
                            WGPURequestDeviceCallback callback,
                            void* userdata) {
    adapter_->APIRequestDevice(descriptor, callback, userdata);
}

void Adapter::RequestDevice(const wgpu::DeviceDescriptor* descriptor,
                            WGPURequestDeviceCallback callback,
                            void* userdata) {
    RequestDevice(reinterpret_cast<const WGPUDeviceDescriptor*>(descriptor), callback, userdata);
}

bool Adapter::ResetInternalDeviceForTesting() {
    return adapter_->GetPhysicalDevice()->APIResetInternalDeviceForTesting();
}

Instance::Instance(const WGPUInstanceDescriptor* descriptor)
    : instance_(InstanceBase::Create(descriptor)) {
    // Runs again for each further Instance a program makes, so it has to tolerate repeated calls.
    kest::InstallProgramPrinter();
}

Instance::~Instance() {
    // Gives back the reference held since construction. Adapters handed out earlier hold
    // references of their own, which this leaves alone.
    if (instance_ != nullptr) {
        instance_->APIRelease();
        instance_ = nullptr;
    }
}

namespace {

// Each wrapper adds a reference, and the by-value parameter drops the original ones when it is
// destroyed. An adapter held by this vector alone goes from 1 to 2 and back to 1, now owned by its
// wrapper.
std::vector<Adapter> Wrap(std::vector<Ref<AdapterBase>> adapters) {
    std::vector<Adapter> wrapped;
    // Adapter has no move constructor, so growing the vector would copy the wrappers and move
    // every count up and down again.
    wrapped.reserve(adapters.size());
    for (const Ref<AdapterBase>& adapter : adapters) {
        wrapped.emplace_back(adapter.Get());
    }
    return wrapped;
}

}  // namespace

std::vector<Adapter> Instance::EnumerateAdapters(const WGPURequestAdapterOptions* options) const {
    return Wrap(instance_->EnumerateAdapters(options));
}

std::vector<Adapter> Instance::EnumerateAdapters(const wgpu::RequestAdapterOptions* options) const {
    return EnumerateAdapters(reinterpret_cast<const WGPURequestAdapterOptions*>(options));
}

std::vector<Adapter> Instance::GetAdapters() const {
    WarningLog() << "GetAdapters() is deprecated. Call EnumerateAdapters(options) instead.";
    return Wrap(instance_->GetAdapters());
}

void Instance::DiscoverDefaultPhysicalDevices() {
    instance_->DiscoverDefaultPhysicalDevices();
}

bool Instance::DiscoverPhysicalDevices(const DiscoveryOptionsBase* options) {
    // Dereferences the options, so they must not be null, unlike those of EnumerateAdapters, which
    // are passed on as a pointer.
    return instance_->DiscoverPhysicalDevices(*options);
}

const ToggleInfoRecord* Instance::FindToggleInfo(const char* name) const {
    return instance_->GetToggleInfo(name);
}

const FeatureInfoRecord* Instance::GetFeatureInfo(WGPUFeatureName feature) const {
    return instance_->GetFeatureInfo(feature);
}

void Instance::EnableFullBackendValidation(bool enable) {
    // A call with false does not undo an earlier true; SelectBackendValidationLevel is the way to
    // lower the level.
    if (enable) {
        instance_->SetBackendValidationLevel(BackendValidationLevel::Full);
    }
}

void Instance::SelectBackendValidationLevel(BackendValidationLevel level) {
    instance_->SetBackendValidationLevel(level);
}

void Instance::SetCaptureOnBackendStart(bool capture) {
    instance_->SetBeginCaptureOnStartup(capture);
}

platform::Platform* Instance::GetInstancePlatform() const {
    return instance_->GetPlatform();
}

std::vector<const char*> GetEnabledToggleNames(WGPUDevice device) {
    return reinterpret_cast<DeviceBase*>(device)->GetTogglesUsed();
}

uint64_t GetLazyClearCount(WGPUDevice device) {
    return reinterpret_cast<DeviceBase*>(device)->GetLazyClearCount();
}

uint64_t GetDeprecationWarningCount(WGPUDevice device) {
    return reinterpret_cast<DeviceBase*>(device)->GetDeprecationWarningCount();
}

uint64_t GetPhysicalDeviceCount(WGPUInstance instance) {
    return reinterpret_cast<InstanceBase*>(instance)->GetPhysicalDeviceCountForTesting();
}

bool IsTextureRangeInitialized(WGPUTexture texture,
                               uint32_t base_mip_level,
                               uint32_t mip_level_count,
                               uint32_t base_array_layer,
                               uint32_t array_layer_count,
                               WGPUTextureAspect aspect) {
    const auto* base = reinterpret_cast<const TextureBase*>(texture);
    // Answers for an error texture before its format is used to select aspects.
    if (base->IsError()) {
        return false;
    }
    // The range takes layers before mip levels, the reverse of this function's parameters, and
    // swapped integers would still compile. Mips 1 to 2 of six layers arrive as (1, 2, 0, 6) and
    // are passed on as (0, 6, 1, 2).
    SubresourceRange range(SelectFormatAspects(base->GetFormat(), aspect), base_array_layer,
                           array_layer_count, base_mip_level, mip_level_count);
    return base->IsSubresourceContentInitialized(range);
}

std::vector<const char*> ListNativeProcNames() {
    return GetNativeProcNames();
}

bool TickDevice(WGPUDevice device) {
    return reinterpret_cast<DeviceBase*>(device)->APITick();
}

void ProcessInstanceEvents(WGPUInstance instance) {
    reinterpret_cast<InstanceBase*>(instance)->APIProcessEvents();
}

bool IsErrorObject(const void* object_handle) {
    // A cast from a void pointer adjusts no address, so the ErrorMonad part must lie exactly where
    // the handle points.
    return static_cast<const ErrorMonad*>(object_handle)->IsError();
}

const char* GetObjectLabel(const void* object_handle) {
    // The same address rule holds here for ApiObjectBase. Surfaces, which IsErrorObject accepts,
    // are not among the handles the header allows here.
    return static_cast<const ApiObjectBase*>(object_handle)->GetLabel().c_str();
}

uint64_t GetBufferAllocatedSize(WGPUBuffer buffer) {
    return reinterpret_cast<BufferBase*>(buffer)->GetAllocatedSize();
}

std::vector<const ToggleInfoRecord*> ListAllToggleInfos() {
    return AllToggleInfos();
}

FeatureInfoRecord CopyFeatureInfo(WGPUFeatureName feature) {
    const FeatureInfo* info = native::GetFeatureInfo(feature);
    // The fallback record is marked Stable, so the state alone does not show that the feature was
    // found.
    return info != nullptr ? *info : FeatureInfoRecord{"", "", "", FeatureState::Stable};
}

}  // namespace vorn::native
