// What a device answers: its adapter and queue, limits, features, toggles, formats and checks.

#include "vorn/native/device.h"

#include "vorn/native/adapter.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/object_base.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/queue.h"

namespace vorn::native {

// --- Queries -------------------------------------------------------------------------------------

AdapterBase* DeviceBase::APIGetAdapter() {
    // The returned pointer carries a reference of its own, which the caller must release; the one
    // in adapter_ stays with the device.
    adapter_->Reference();
    return adapter_.Get();
}

PhysicalDeviceBase* DeviceBase::GetPhysicalDevice() const {
    return adapter_->GetPhysicalDevice();
}

InstanceBase* DeviceBase::GetInstance() const {
    // Instance and platform are both reached through the adapter, so these getters need adapter_
    // to be set.
    return adapter_->GetInstance();
}

platform::Platform* DeviceBase::GetPlatform() const {
    return GetInstance()->GetPlatform();
}

QueueBase* DeviceBase::APIGetQueue() {
    if (queue_ == nullptr) {
        // After the application's last reference the device has no queue; hand out an error one
        // rather than nothing.
        return QueueBase::MakeError(this, nullptr).Detach();
    }
    // As with the error queue above, whose ownership Detach() hands over, the caller receives one
    // reference and must release it.
    queue_->Reference();
    return queue_.Get();
}

// Nothing is written to the caller's struct until its chain has passed validation, so a false
// result leaves it as it was.
bool DeviceBase::APIGetLimits(WGPUSupportedLimits* limits) const {
    if (limits == nullptr) {
        return false;
    }
    // A bad chain is reported to the instance, not to the device, so no error scope of the device
    // sees it. The loop below relies on this check when it casts each entry to the subgroup struct
    // without looking at its type.
    if (GetInstance()->ConsumedError(
            ValidateSTypes(limits->nextInChain, {{WGPUSType_VornExperimentalSubgroupLimits}}))) {
        return false;
    }
    limits->limits = limits_.v1;
    for (WGPUChainedStructOut* chain = limits->nextInChain; chain != nullptr;) {
        auto* subgroups = reinterpret_cast<WGPUVornExperimentalSubgroupLimits*>(chain);
        // The struct assignment below overwrites the chain header too, so the link and the type
        // are saved first and put back after it. Without that the walk would lose its next entry
        // and the caller its chain.
        WGPUChainedStructOut* next = chain->next;
        WGPUSType type = chain->sType;
        if (IsToggleEnabled(Toggle::AllowUnsafeAPIs)) {
            *subgroups = limits_.experimentalSubgroupLimits;
        } else {
            // Without the toggle the query still succeeds, and the undefined marker tells the
            // caller that the sizes are not given.
            subgroups->minSubgroupSize = WGPU_LIMIT_U32_UNDEFINED;
            subgroups->maxSubgroupSize = WGPU_LIMIT_U32_UNDEFINED;
        }
        chain->next = next;
        chain->sType = type;
        chain = next;
    }
    return true;
}

bool DeviceBase::APIHasFeature(WGPUFeatureName feature) const {
    return enabled_features_.IsEnabled(feature);
}

size_t DeviceBase::APIEnumerateFeatures(WGPUFeatureName* features) const {
    return enabled_features_.EnumerateFeatures(features);
}

void DeviceBase::APISetLabel(const char* label) {
    // A null label clears the name. The text is stored before the hook runs, so SetLabelImpl can
    // already read the new label.
    label_ = label != nullptr ? label : "";
    SetLabelImpl();
}

ApiObjectList* DeviceBase::GetObjectTrackingList(ObjectType type) {
    // The list is borrowed from the device. The enum value is the index, so object_lists_ needs a
    // slot for each type passed here.
    return &object_lists_[static_cast<size_t>(type)];
}

uint64_t DeviceBase::GetLastSubmittedCommandSerial() const {
    // Without a queue the serial is 0, so callers need no check of their own.
    return queue_ != nullptr ? queue_->GetLastSubmittedSerial() : 0;
}

uint64_t DeviceBase::GetPendingCommandSerial() const {
    return queue_ != nullptr ? queue_->GetPendingCommandSerial() : 0;
}

std::vector<const char*> DeviceBase::GetTogglesUsed() const {
    return toggles_.GetEnabledToggleNames();
}

std::unordered_set<std::string> DeviceBase::GetWGSLExtensionAllowList() const {
    // The set is returned by value, so changes a caller makes to it do not reach the device.
    return wgsl_extension_allow_list_;
}

// --- Features and toggles ------------------------------------------------------------------------

void DeviceBase::BuildWGSLExtensionAllowList() {
    // Entries are added and none removed, so features and toggles must be settled before this
    // runs.
    if (HasFeature(Feature::BrisalinExperimentalDp4a)) {
        wgsl_extension_allow_list_.insert("brisalin_experimental_dp4a");
    }
    if (HasFeature(Feature::ShaderF16)) {
        wgsl_extension_allow_list_.insert("f16");
    }
    if (HasFeature(Feature::BrisalinExperimentalSubgroups)) {
        wgsl_extension_allow_list_.insert("brisalin_experimental_subgroups");
    }
    if (HasFeature(Feature::BrisalinExperimentalReadWriteStorageTexture)) {
        wgsl_extension_allow_list_.insert("brisalin_experimental_read_write_storage_texture");
    }
    // This entry depends on a toggle, not on a feature of the device.
    if (IsToggleEnabled(Toggle::AllowUnsafeAPIs)) {
        wgsl_extension_allow_list_.insert("brisalin_disable_uniformity_analysis");
    }
    if (HasFeature(Feature::DualSourceBlending)) {
        wgsl_extension_allow_list_.insert("brisalin_internal_dual_source_blending");
    }
    // Either kind of pixel local storage is enough, as both share one extension name.
    if (HasFeature(Feature::PixelLocalStorageNonCoherent) ||
        HasFeature(Feature::PixelLocalStorageCoherent)) {
        wgsl_extension_allow_list_.insert("brisalin_experimental_pixel_local");
    }
}

bool DeviceBase::IsToggleEnabled(Toggle toggle) const {
    return toggles_.IsEnabled(toggle);
}

void DeviceBase::ForceSetToggleForTesting(Toggle toggle, bool enabled) {
    // This changes the toggle alone. The WGSL allow list is not rebuilt, so an entry that came
    // from a toggle stays as it was.
    toggles_.ForceSet(toggle, enabled);
}

bool DeviceBase::HasFeature(Feature feature) const {
    return enabled_features_.IsEnabled(feature);
}

bool DeviceBase::HasFeature(uint32_t feature_index) const {
    // The range is checked before the cast, so an index of kFeatureCount or more answers false and
    // never reaches the feature set.
    return feature_index < kFeatureCount && HasFeature(static_cast<Feature>(feature_index));
}

bool DeviceBase::IsValidationEnabled() const {
    return !IsToggleEnabled(Toggle::SkipValidation);
}

bool DeviceBase::IsRobustnessEnabled() const {
    return !IsToggleEnabled(Toggle::DisableRobustness);
}

bool DeviceBase::IsCompatibilityMode() const {
    return adapter_->GetFeatureLevel() == FeatureLevel::Compatibility;
}

// --- Formats and checks --------------------------------------------------------------------------

ResultOrError<const Format*> DeviceBase::GetInternalFormat(WGPUTextureFormat format) const {
    FormatIndex index = ComputeFormatIndex(format);
    // The bound is tested before the table is read, so an unknown format becomes a validation
    // error and not a read past the end.
    VORN_INVALID_IF(index >= format_table_.size(), "Unknown texture format %s.",
                    static_cast<wgpu::TextureFormat>(format));
    const Format& entry = format_table_[index];
    VORN_INVALID_IF(!entry.IsSupported(), "Unsupported texture format %s, reason: %s.",
                    static_cast<wgpu::TextureFormat>(format), entry.unsupportedReason);
    // The pointer leads into the device's own table; the caller must not free it or keep it longer
    // than the device.
    return &entry;
}

const Format& DeviceBase::GetValidInternalFormat(WGPUTextureFormat format) const {
    return GetValidInternalFormat(ComputeFormatIndex(format));
}

const Format& DeviceBase::GetValidInternalFormat(FormatIndex index) const {
    // Support is not checked here: an unsupported format yields its table entry, and an index past
    // the table yields the placeholder. Callers that need an error use GetInternalFormat.
    return index < format_table_.size() ? format_table_[index] : GetPlaceholderFormat();
}

MaybeError DeviceBase::ValidateIsAlive() const {
    VORN_INVALID_IF(GetState() != State::Alive, "%s is lost.", this);
    return {};
}

MaybeError DeviceBase::ValidateObject(const ApiObjectBase* object) const {
    // A null handle in a descriptor is the application's mistake, never dereferenced.
    VORN_INVALID_IF(object == nullptr, "%s is invalid.", object);
    // The owner is compared before the error state, so an error object of another device is
    // reported as belonging elsewhere.
    VORN_INVALID_IF(object->GetDevice() != this,
                    "%s is associated with %s, and cannot be used with %s.", object,
                    object->GetDevice(), this);
    VORN_INVALID_IF(object->IsError(), "%s is invalid.", object);
    return {};
}

uint64_t DeviceBase::GetNextPipelineCompatibilityToken() {
    // fetch_add returns the value before the addition: a counter at 5 gives token 5 and moves to
    // 6. Threads therefore never share a token, and relaxed order is enough because no other data
    // is published with it.
    return next_pipeline_compatibility_token_.fetch_add(1, std::memory_order_relaxed);
}

void DeviceBase::IncrementLazyClearCount() {
    ++lazy_clear_count_;
}

// --- Defaults of backend hooks -------------------------------------------------------------------

bool DeviceBase::NeedsNumWorkgroupsCopyForDispatchIndirect(
    const ComputePipelineBase* pipeline) const {
    // The default answers false whatever the pipeline, so a backend that needs the copy must
    // override it.
    return false;
}

bool DeviceBase::NeedsDrawParametersCopyForDrawIndirect(const RenderPipelineBase* pipeline) const {
    return false;
}

}  // namespace vorn::native
