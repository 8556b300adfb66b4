// The frontend half of a physical device: identity, supported features and limits, and hooks.

#include "vorn/native/physical_device.h"

#include <string>

#include "vorn/common/gpu_info.h"
#include "vorn/native/adapter.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/toggles.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

// Gathers what a physical device is and supports, then answers feature and limit questions from
// it. The constructor stores only the instance and backend, so Initialize must succeed before the
// other answers mean anything. It runs the backend's hooks in a fixed order: identity, names,
// features, limits. The feature queries all rest on one validation that combines the supported set
// with the toggles, and device creation goes straight to the backend's hook.
PhysicalDeviceBase::PhysicalDeviceBase(InstanceBase* instance, WGPUBackendType backend)
    : instance_(instance), backend_(backend) {}

PhysicalDeviceBase::~PhysicalDeviceBase() = default;

MaybeError PhysicalDeviceBase::Initialize() {
    // A failure returns here, before any feature is enabled. The message names only the backend,
    // which the constructor has already set.
    VORN_TRY_CONTEXT(InitializeImpl(), "initializing adapter (backend=%s)",
                     static_cast<wgpu::BackendType>(backend_));
    InitializeVendorArchitectureImpl();

    // These are enabled for every backend, ahead of the hook that adds the backend's own.
    EnableFeature(Feature::VornNative);
    EnableFeature(Feature::VornInternalUsages);
    EnableFeature(Feature::ImplicitDeviceSynchronization);
    EnableFeature(Feature::BrisalinExperimentalReadWriteStorageTexture);
    InitializeSupportedFeaturesImpl();

    // The width of 6 in %#06x includes the 0x prefix, so an id of 0x46 prints as 0x0046.
    VORN_TRY_CONTEXT(
        InitializeSupportedLimitsImpl(&limits_),
        "gathering supported limits for \"%s\" - \"%s\" (vendorId=%#06x deviceId=%#06x "
        "backend=%s type=%s)",
        name_, driver_description_, vendor_id_, device_id_,
        static_cast<wgpu::BackendType>(backend_), static_cast<wgpu::AdapterType>(adapter_type_));
    // Must follow the hook, since it adjusts the values the hook has just written.
    NormalizeLimits(&limits_.v1);
    return {};
}

void PhysicalDeviceBase::InitializeVendorArchitectureImpl() {
    vendor_name_ = std::string(gpu::GetVendorName(vendor_id_));
    architecture_name_ = std::string(gpu::GetArchitectureName(vendor_id_, device_id_));
}

MaybeError PhysicalDeviceBase::ValidateFeatureSupportedWithToggles(
    WGPUFeatureName feature,
    const TogglesState& toggles) const {
    // The order matters: the name is checked first, so an unknown value is rejected before it is
    // used for the lookups below. The backend's own check comes last and sees only features that
    // passed the general ones.
    VORN_TRY(ValidateFeatureName(feature));
    VORN_INVALID_IF(!supported_features_.IsEnabled(feature),
                    "Requested feature %s is not supported.",
                    static_cast<wgpu::FeatureName>(feature));
    const FeatureInfo* info = GetInstance()->GetFeatureInfo(feature);
    VORN_INVALID_IF(info->featureState == FeatureState::Experimental &&
                        !toggles.IsEnabled(Toggle::AllowUnsafeAPIs),
                    "Feature %s is guarded by toggle allow_unsafe_apis.", info->name);
    VORN_TRY(ValidateFeatureSupportedWithTogglesImpl(FromAPI(feature), toggles));
    return {};
}

bool PhysicalDeviceBase::IsFeatureSupportedWithToggles(WGPUFeatureName feature,
                                                       const TogglesState& toggles) const {
    // Keeps only the success flag; callers that need the reason use the validating form.
    return ValidateFeatureSupportedWithToggles(feature, toggles).IsSuccess();
}

bool PhysicalDeviceBase::SupportsAllRequiredFeatures(const std::vector<WGPUFeatureName>& features,
                                                     const TogglesState& toggles) const {
    // Stops at the first unsupported feature; an empty list is supported.
    for (WGPUFeatureName feature : features) {
        if (!IsFeatureSupportedWithToggles(feature, toggles)) {
            return false;
        }
    }
    return true;
}

void PhysicalDeviceBase::GetDefaultLimitsForSupportedFeatureLevel(WGPULimits* limits) const {
    GetDefaultLimits(limits, SupportsFeatureLevel(FeatureLevel::Core)
                                 ? FeatureLevel::Core
                                 : FeatureLevel::Compatibility);
}

ResultOrError<Ref<DeviceBase>> PhysicalDeviceBase::CreateDevice(
    AdapterBase* adapter,
    const WGPUDeviceDescriptor* descriptor,
    const TogglesState& device_toggles) {
    return CreateDeviceImpl(adapter, descriptor, device_toggles);
}

void PhysicalDeviceBase::EnableFeature(Feature feature) {
    supported_features_.EnableFeature(feature);
}

void PhysicalDeviceBase::SetSupportedFeaturesForTesting(
    const std::vector<WGPUFeatureName>& features) {
    // Replaces the set instead of adding to it, so even the features that Initialize enables for
    // every backend are gone unless listed.
    supported_features_ = FeaturesSet();
    for (WGPUFeatureName feature : features) {
        supported_features_.EnableFeature(feature);
    }
}

bool PhysicalDeviceBase::APIResetInternalDeviceForTesting() {
    return GetInstance()->ConsumedError(ResetInternalDeviceForTestingImpl());
}

// The default for backends that do not override the hook: it fails with an internal error.
MaybeError PhysicalDeviceBase::ResetInternalDeviceForTestingImpl() {
    return VORN_INTERNAL_ERROR(
        "ResetInternalDeviceForTesting should only be used with the D3D12 backend.");
}

}  // namespace vorn::native
