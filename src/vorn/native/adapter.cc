// The adapter: a physical device seen at one feature level with its own toggles.

#include "vorn/native/adapter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/limits.h"
#include "vorn/native/physical_device.h"

namespace vorn::native {

namespace {

// Presents a physical device to the application as an adapter and makes devices from it. The
// constructor settles once which features the adapter offers, and later feature queries read that
// set, while limits and properties come from the physical device on each call. Both device entry
// points go through CreateDevice, which fixes the toggles first, then checks required features
// against them, then required limits, and only then asks the physical device for a device. Sorting
// compares the two ranks defined first, where a lower number is better.
int AdapterTypeRank(WGPUAdapterType type, bool high_performance) {
    switch (type) {
        case WGPUAdapterType_DiscreteGPU:
            return high_performance ? 0 : 1;
        case WGPUAdapterType_IntegratedGPU:
            return high_performance ? 1 : 0;
        case WGPUAdapterType_CPU:
            return 2;
        default:
            return 3;
    }
}

// Breaks ties between adapters of one type. D3D12 and Metal share rank 0, so two such adapters of
// the same type compare equal; a backend without a case, such as Null, gets 6 and comes last.
int BackendRank(WGPUBackendType type) {
    switch (type) {
        case WGPUBackendType_D3D12:
        case WGPUBackendType_Metal:
            return 0;
        case WGPUBackendType_Vulkan:
            return 1;
        case WGPUBackendType_D3D11:
            return 2;
        case WGPUBackendType_OpenGLES:
            return 3;
        case WGPUBackendType_OpenGL:
            return 4;
        case WGPUBackendType_WebGPU:
            return 5;
        default:
            return 6;
    }
}

}  // namespace

AdapterBase::AdapterBase(Ref<PhysicalDeviceBase> physical_device,
                         FeatureLevel level,
                         const TogglesState& adapter_toggles,
                         WGPUPowerPreference power_preference)
    : physical_device_(std::move(physical_device)),
      feature_level_(level),
      toggles_(adapter_toggles),
      power_preference_(power_preference) {
    // Only what the adapter's own toggles allow is reported; a device's toggles may allow more.
    const FeaturesSet& supported = physical_device_->GetSupportedFeatures();
    for (size_t index = 0; index < kFeatureCount; ++index) {
        Feature feature = static_cast<Feature>(index);
        // Both conditions must hold. Since toggles_ does not change after construction, the
        // resulting set stays valid for the adapter's lifetime.
        if (supported.IsEnabled(feature) &&
            physical_device_->IsFeatureSupportedWithToggles(ToAPI(feature), toggles_)) {
            supported_features_.EnableFeature(feature);
        }
    }
}

AdapterBase::~AdapterBase() = default;

InstanceBase* AdapterBase::GetInstance() const {
    return physical_device_->GetInstance();
}

InstanceBase* AdapterBase::APIGetInstance() const {
    InstanceBase* instance = GetInstance();
    instance->APIReference();
    return instance;
}

bool AdapterBase::APIHasFeature(WGPUFeatureName feature) const {
    return supported_features_.IsEnabled(feature);
}

size_t AdapterBase::APIEnumerateFeatures(WGPUFeatureName* features) const {
    return supported_features_.EnumerateFeatures(features);
}

// Returns false, with limits untouched, for a null pointer or for a chained struct other than the
// subgroup limits; the latter is also reported to the instance. CreateDevice calls this too, so
// required limits are checked against the same numbers, tiers included, that the application reads
// here.
bool AdapterBase::APIGetLimits(WGPUSupportedLimits* limits) const {
    if (limits == nullptr) {
        return false;
    }
    InstanceBase* instance = GetInstance();
    if (instance->ConsumedError(
            ValidateSTypes(limits->nextInChain, {{WGPUSType_VornExperimentalSubgroupLimits}}))) {
        return false;
    }
    const CombinedLimits& supported = physical_device_->GetLimits();
    limits->limits = use_tiered_limits_ ? ApplyLimitTiers(supported.v1) : supported.v1;
    for (WGPUChainedStructOut* chain = limits->nextInChain; chain != nullptr; chain = chain->next) {
        auto* subgroups = reinterpret_cast<WGPUVornExperimentalSubgroupLimits*>(chain);
        if (toggles_.IsEnabled(Toggle::AllowUnsafeAPIs)) {
            subgroups->minSubgroupSize = supported.experimentalSubgroupLimits.minSubgroupSize;
            subgroups->maxSubgroupSize = supported.experimentalSubgroupLimits.maxSubgroupSize;
        } else {
            subgroups->minSubgroupSize = WGPU_LIMIT_U32_UNDEFINED;
            subgroups->maxSubgroupSize = WGPU_LIMIT_U32_UNDEFINED;
        }
    }
    return true;
}

void AdapterBase::APIGetProperties(WGPUAdapterProperties* properties) const {
    if (properties == nullptr) {
        return;
    }
    InstanceBase* instance = GetInstance();
    if (instance->ConsumedError(ValidateSingleSType(
            properties->nextInChain, WGPUSType_VornAdapterPropertiesPowerPreference))) {
        return;
    }
    if (properties->nextInChain != nullptr) {
        reinterpret_cast<WGPUVornAdapterPropertiesPowerPreference*>(properties->nextInChain)
            ->powerPreference = power_preference_;
    }
    properties->vendorID = physical_device_->GetVendorId();
    properties->deviceID = physical_device_->GetDeviceId();
    properties->adapterType = physical_device_->GetAdapterType();
    properties->backendType = physical_device_->GetBackendType();
    properties->compatibilityMode = feature_level_ == FeatureLevel::Compatibility;

    // The four texts share one allocation, which starts at the vendor name.
    const std::string* texts[] = {
        &physical_device_->GetVendorName(), &physical_device_->GetArchitectureName(),
        &physical_device_->GetName(), &physical_device_->GetDriverDescription()};
    // Counts a terminator for each text, so an empty one still takes a byte and gets a valid
    // pointer. For "", "", "Null backend" and "" that is 1 + 1 + 13 + 1 = 16 bytes, with the texts
    // starting at offsets 0, 1, 2 and 15.
    size_t total = 0;
    for (const std::string* text : texts) {
        total += text->size() + 1;
    }
    char* block = new char[total];
    const char* starts[4];
    char* cursor = block;
    for (size_t i = 0; i < 4; ++i) {
        std::memcpy(cursor, texts[i]->c_str(), texts[i]->size() + 1);
        starts[i] = cursor;
        cursor += texts[i]->size() + 1;
    }
    properties->vendorName = starts[0];
    properties->architecture = starts[1];
    properties->name = starts[2];
    properties->driverDescription = starts[3];
}

// A null descriptor stands for a zeroed one. On failure the error goes to the instance and the
// result is null; on success Detach passes the reference on to the caller, who must release it.
DeviceBase* AdapterBase::APICreateDevice(const WGPUDeviceDescriptor* descriptor) {
    WGPUDeviceDescriptor defaults = {};
    ResultOrError<Ref<DeviceBase>> result =
        CreateDevice(descriptor != nullptr ? descriptor : &defaults);
    if (result.IsError()) {
        GetInstance()->ConsumedError(std::move(result));
        return nullptr;
    }
    return result.TakeValue().Detach();
}

// Creates the device and runs the callback before returning, so userdata need only live until
// then. A failure is told to the callback and not to the instance.
void AdapterBase::APIRequestDevice(const WGPUDeviceDescriptor* descriptor,
                                   WGPURequestDeviceCallback callback,
                                   void* userdata) {
    WGPUDeviceDescriptor defaults = {};
    ResultOrError<Ref<DeviceBase>> result =
        CreateDevice(descriptor != nullptr ? descriptor : &defaults);
    if (callback == nullptr) {
        // Nobody takes the device: release it, as the application would.
        if (result.IsSuccess()) {
            result.TakeValue().Detach()->APIRelease();
        }
        return;
    }
    if (result.IsError()) {
        // The text lives in this local string, so a callback that needs it later must copy it.
        std::string message = result.TakeError()->GetFormattedMessage();
        callback(WGPURequestDeviceStatus_Error, nullptr, message.c_str(), userdata);
        return;
    }
    Ref<DeviceBase> device = result.TakeValue();
    if (device == nullptr) {
        callback(WGPURequestDeviceStatus_Unknown, nullptr, nullptr, userdata);
        return;
    }
    callback(WGPURequestDeviceStatus_Success, reinterpret_cast<WGPUDevice>(device.Detach()),
             nullptr, userdata);
}

ResultOrError<Ref<DeviceBase>> AdapterBase::CreateDevice(const WGPUDeviceDescriptor* descriptor) {
    const auto* toggles_descriptor = FindChainedStruct<WGPUVornTogglesDescriptor>(
        descriptor->nextInChain, WGPUSType_VornTogglesDescriptor);
    TogglesState device_toggles =
        TogglesState::CreateFromTogglesDescriptor(toggles_descriptor, ToggleStage::Device);
    // Cuts the descriptor's request for unsafe APIs back to what the instance allows, before the
    // adapter's toggles are merged in.
    device_toggles.KeepUnsafeAPIsWithin(GetInstance()->GetTogglesState());
    device_toggles.InheritFrom(toggles_);
    // Defaults do not override an explicit choice: a descriptor that disables lazy clearing keeps
    // it disabled. The backend comes last and can adjust the settled values.
    device_toggles.Default(Toggle::LazyClearResourceOnFirstUse, true);
    device_toggles.Default(Toggle::TimestampQuantization, true);
    physical_device_->SetupBackendDeviceToggles(&device_toggles);

    // Needs the final toggles, because a toggle can guard a feature.
    for (size_t i = 0; i < descriptor->requiredFeatureCount; ++i) {
        VORN_TRY(physical_device_->ValidateFeatureSupportedWithToggles(
            descriptor->requiredFeatures[i], device_toggles));
    }

    if (descriptor->requiredLimits != nullptr) {
        VORN_INVALID_IF(descriptor->requiredLimits->nextInChain != nullptr,
                        "can not chain after requiredLimits.");
        WGPUSupportedLimits supported = {};
        supported.limits = UndefinedLimits();
        APIGetLimits(&supported);
        VORN_TRY_CONTEXT(ValidateLimits(supported.limits, descriptor->requiredLimits->limits),
                         "validating required limits");
    }

    VORN_TRY_ASSIGN(Ref<DeviceBase> device,
                    physical_device_->CreateDevice(this, descriptor, device_toggles));
    return device;
}

void SortAdapters(std::vector<Ref<AdapterBase>>* adapters,
                  const WGPURequestAdapterOptions* options) {
    bool high_performance =
        options != nullptr && options->powerPreference == WGPUPowerPreference_HighPerformance;
    // Pairs compare by type first and backend second. Integrated D3D12 is (0, 0) and discrete
    // Vulkan (1, 1) by default, so integrated wins; with high performance they become (1, 0) and
    // (0, 1), and discrete wins despite its weaker backend rank.
    auto key = [&](const Ref<AdapterBase>& adapter) {
        PhysicalDeviceBase* physical = adapter->GetPhysicalDevice();
        return std::make_pair(AdapterTypeRank(physical->GetAdapterType(), high_performance),
                              BackendRank(physical->GetBackendType()));
    };
    std::sort(
        adapters->begin(), adapters->end(),
        [&](const Ref<AdapterBase>& a, const Ref<AdapterBase>& b) { return key(a) < key(b); });
}

// Frees all four texts through the vendor name, which must therefore stay the first text in the
// block; none of them may be read afterwards. A zeroed struct is accepted, as delete[] on null
// does nothing.
void FreeAdapterPropertiesMembers(WGPUAdapterProperties properties) {
    delete[] properties.vendorName;
}

}  // namespace vorn::native
