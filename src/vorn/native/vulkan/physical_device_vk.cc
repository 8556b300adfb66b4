// The Vulkan physical device: adapter identity, requirements, features, limits and toggles.

#include "vorn/native/vulkan/physical_device_vk.h"

#include <algorithm>
#include <string>

#include "vorn/common/gpu_info.h"
#include "vorn/native/features.h"
#include "vorn/native/instance.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/external_memory_service_vk.h"
#include "vorn/native/vulkan/external_semaphore_service_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_instance.h"
#include "vorn/platform/platform.h"

namespace vorn::native::vulkan {
namespace {

// Turns one Vulkan physical device into an adapter. `InitializeImpl` gathers the device info,
// refuses devices that lack a required feature and fills in the identity; the feature and limit
// steps then read the same `device_info_`, so they depend on its having succeeded. Limits start
// from the WebGPU defaults and take Vulkan's values, with an error where a default cannot be met.
// The device toggles are chosen from the same info, the decoded driver version and format queries,
// and `CreateDeviceImpl` hands the final toggles to the backend device.
constexpr uint32_t kNvidiaVendorId = 0x10DE;

// The oldest Intel Windows driver that the backend accepts, by its build number.
const DriverVersion kOldestIntelWindowsDriver = {30, 0, 101, 2111};

// The Mesa releases that bound the Intel Gen12 workarounds.
const DriverVersion kMesa_21_2_0 = {21, 2, 0};
const DriverVersion kMesa_21_3_6 = {21, 3, 6};
const DriverVersion kMesa_23_1_0 = {23, 1, 0};
const DriverVersion kMesa_23_1_3 = {23, 1, 3};

}  // namespace

// Works from a fixed list, so a Mesa driver missing from it counts as not Mesa, and its version
// may then be decoded with a vendor's own packing.
bool IsMesaDriver(VkDriverId driver_id) {
    switch (driver_id) {
        case VK_DRIVER_ID_MESA_RADV:
        case VK_DRIVER_ID_INTEL_OPEN_SOURCE_MESA:
        case VK_DRIVER_ID_MESA_LLVMPIPE:
        case VK_DRIVER_ID_MESA_TURNIP:
        case VK_DRIVER_ID_MESA_V3DV:
        case VK_DRIVER_ID_MESA_PANVK:
        case VK_DRIVER_ID_MESA_VENUS:
        case VK_DRIVER_ID_MESA_DOZEN:
        case VK_DRIVER_ID_MESA_NVK:
        case VK_DRIVER_ID_IMAGINATION_OPEN_SOURCE_MESA:
            return true;
        // A zero id, which `InitializeImpl` passes when the driver properties are not available,
        // also ends here.
        default:
            return false;
    }
}

// The packed number has no fixed layout across drivers, so the driver id is looked at first and
// the vendor second.
DriverVersion DecodeVulkanDriverVersion(uint32_t vendor_id,
                                        VkDriverId driver_id,
                                        uint32_t packed_version) {
    uint32_t v = packed_version;
    // Mesa uses Vulkan's standard packing on Intel and NVIDIA hardware as well, so the vendor
    // layouts must be skipped for it.
    if (!IsMesaDriver(driver_id)) {
        if (gpu::IsIntel(vendor_id)) {
            // The low 14 bits are the second part. For example, 1656895 is 101 * 16384 + 2111 and
            // decodes to {101, 2111}.
            return {static_cast<uint16_t>(v >> 14), static_cast<uint16_t>(v & 0x3fff)};
        }
        if (vendor_id == kNvidiaVendorId) {
            // The 32 bits split into fields of 10, 8, 8 and 6 bits, from the top.
            return {static_cast<uint16_t>(v >> 22), static_cast<uint16_t>((v >> 14) & 0xff),
                    static_cast<uint16_t>((v >> 6) & 0xff), static_cast<uint16_t>(v & 0x3f)};
        }
    }
    // Standard packing, with 12 bits of patch, 10 of minor and the rest for major: 96473091 is (23
    // << 22) + (1 << 12) + 3 and decodes to {23, 1, 3}.
    return {static_cast<uint16_t>(v >> 22), static_cast<uint16_t>((v >> 12) & 0x3ff),
            static_cast<uint16_t>(v & 0xfff)};
}

// Only stores the handles. The device info, driver version and names are not filled in until
// `InitializeImpl` runs.
PhysicalDevice::PhysicalDevice(InstanceBase* instance,
                               VulkanInstance* vulkan_instance,
                               VkPhysicalDevice handle)
    : PhysicalDeviceBase(instance, WGPUBackendType_Vulkan),
      vk_physical_device_(handle),
      vulkan_instance_(vulkan_instance) {}

PhysicalDevice::~PhysicalDevice() = default;

// Asks the driver on every call. The result is true only when all the requested bits are present:
// asking for attachment and blend on a format that offers attachment alone gives false. An
// unsupported format reports no bits and so fails for any non-zero request.
bool PhysicalDevice::HasOptimalTilingFeatures(VkFormat format,
                                              VkFormatFeatureFlags features) const {
    VkFormatProperties properties = {};
    vulkan_instance_->GetFunctions().GetPhysicalDeviceFormatProperties(vk_physical_device_, format,
                                                                       &properties);
    return (properties.optimalTilingFeatures & features) == features;
}

bool PhysicalDevice::IsDepthStencilFormatSupported(VkFormat format) const {
    return HasOptimalTilingFeatures(format, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

bool PhysicalDevice::IsIntelMesa() const {
    // The extension is tested first because `driverID` means nothing without it. A Mesa driver
    // that lacks the extension is therefore not recognised, and the workarounds that depend on
    // this stay off.
    return device_info_.HasExtension(DeviceExtension::DriverProperties) &&
           device_info_.driverProperties.driverID == VK_DRIVER_ID_INTEL_OPEN_SOURCE_MESA;
}

bool PhysicalDevice::SupportsExternalImages() const {
    // Both services are required, since shared images also need semaphores to synchronise them.
    // The semaphore service answers false on this platform, so the result is false whatever the
    // memory service says.
    return ExternalMemoryService::CheckSupport(device_info_) &&
           ExternalSemaphoreService::CheckSupport(device_info_, vk_physical_device_,
                                                  vulkan_instance_->GetFunctions());
}

bool PhysicalDevice::SupportsFeatureLevel(FeatureLevel level) const {
    // Devices that fall short are turned away during initialization, by the feature and limit
    // checks, not by level here.
    return true;
}

void PhysicalDevice::SetupBackendAdapterToggles(TogglesState* adapter_toggles) const {}

// For several toggles a `ForceSet` for missing hardware support is followed by a `Default` of
// true. That order relies on a default leaving an already forced value alone.
void PhysicalDevice::SetupBackendDeviceToggles(TogglesState* device_toggles) const {
    device_toggles->Default(Toggle::UseTemporaryBufferInCompressedTextureToTextureCopy, true);
    device_toggles->Default(Toggle::UseKestIR, GetInstance()->GetPlatform()->IsFeatureEnabled(
                                                   platform::PlatformFeature::kVulkanUseKestIR));

    // The version comparisons below are against Mesa releases, so they make sense only after the
    // driver is known to be Mesa's; on Intel's own driver the same field holds a build number.
    if (IsIntelMesa()) {
        if (gpu::IsIntelGen12LP(vendor_id_, device_id_)) {
            // This range and the next overlap: release 22.0.0 gets both toggles, 21.2.0 only the
            // clear on creation, and 23.1.0 only the change to sub-allocation.
            if (gpu::CompareThreePartDriverVersion(driver_version_, kMesa_21_3_6) >= 0) {
                device_toggles->Default(
                    Toggle::DisableSubAllocationFor2DTextureWithCopyDstOrRenderAttachment, true);
            }
            if (gpu::CompareThreePartDriverVersion(driver_version_, kMesa_23_1_0) < 0) {
                device_toggles->Default(Toggle::VulkanClearGen12TextureWithCCSAmbiguateOnCreation,
                                        true);
            }
        }
        // Unlike the block above, this one covers the HP parts as well as the LP ones.
        if (gpu::IsIntelGen12LP(vendor_id_, device_id_) ||
            gpu::IsIntelGen12HP(vendor_id_, device_id_)) {
            // The lower bound is included and the upper one is not: 21.2.0 and 23.1.2 get the
            // toggle, 23.1.3 does not.
            if (gpu::CompareThreePartDriverVersion(driver_version_, kMesa_21_2_0) >= 0 &&
                gpu::CompareThreePartDriverVersion(driver_version_, kMesa_23_1_3) < 0) {
                device_toggles->Default(Toggle::ClearBufferBeforeResolveQueries, true);
            }
        }
    }

    bool supports_d32s8 = IsDepthStencilFormatSupported(VK_FORMAT_D32_SFLOAT_S8_UINT);
    bool supports_d24s8 = IsDepthStencilFormatSupported(VK_FORMAT_D24_UNORM_S8_UINT);
    bool supports_s8 = IsDepthStencilFormatSupported(VK_FORMAT_S8_UINT);
    // Vulkan guarantees one of D24S8 and D32S8; the second force wins when neither is there.
    if (!supports_d24s8) {
        // With D32S8 as the only one present the toggle is forced to true, with D24S8 as the only
        // one it is forced to false below, and with both the default of true applies while leaving
        // room for an explicit choice.
        device_toggles->ForceSet(Toggle::VulkanUseD32S8, true);
    }
    if (!supports_d32s8) {
        device_toggles->ForceSet(Toggle::VulkanUseD32S8, false);
    }
    device_toggles->Default(Toggle::VulkanUseD32S8, true);
    // Stencil-only textures have no guaranteed format, so the toggle is forced off where S8 is
    // missing and otherwise defaults to on.
    if (!supports_s8) {
        device_toggles->ForceSet(Toggle::VulkanUseS8, false);
    }
    device_toggles->Default(Toggle::VulkanUseS8, true);

    // The feature bit is looked at only when the extension is present, as its structure carries no
    // answer otherwise.
    if (!device_info_.HasExtension(DeviceExtension::ZeroInitializeWorkgroupMemory) ||
        device_info_.zeroInitializeWorkgroupMemoryFeatures.shaderZeroInitializeWorkgroupMemory ==
            VK_FALSE) {
        device_toggles->ForceSet(Toggle::UseVulkanZeroInitializeWorkgroupMemoryExtension, false);
    }
    device_toggles->Default(Toggle::UseVulkanZeroInitializeWorkgroupMemoryExtension, true);

    device_toggles->Default(Toggle::UsePlaceholderFragmentInVertexOnlyPipeline, true);

    // One extension brings two separate features, so each toggle is decided by its own bit: a
    // device may have robust image access and still have the buffer toggle forced off.
    bool has_robustness2 = device_info_.HasExtension(DeviceExtension::Robustness2);
    if (!has_robustness2 || device_info_.robustness2Features.robustImageAccess2 == VK_FALSE) {
        device_toggles->ForceSet(Toggle::VulkanUseImageRobustAccess2, false);
    }
    device_toggles->Default(Toggle::VulkanUseImageRobustAccess2, true);
    if (!has_robustness2 || device_info_.robustness2Features.robustBufferAccess2 == VK_FALSE) {
        device_toggles->ForceSet(Toggle::VulkanUseBufferRobustAccess2, false);
    }
    device_toggles->Default(Toggle::VulkanUseBufferRobustAccess2, true);
}

ResultOrError<Ref<DeviceBase>> PhysicalDevice::CreateDeviceImpl(
    AdapterBase* adapter,
    const WGPUDeviceDescriptor* descriptor,
    const TogglesState& device_toggles) {
    // A failed creation returns its error from here, before the conversion to the frontend's base
    // type.
    VORN_TRY_ASSIGN(Ref<Device> device, Device::Create(adapter, descriptor, device_toggles));
    return Ref<DeviceBase>(device);
}

// The order matters: the info comes first, then the driver version, since the Intel check needs
// it, then the identity, and last the required features. An error from those last checks leaves
// the identity fields already filled in.
MaybeError PhysicalDevice::InitializeImpl() {
    VORN_TRY_ASSIGN(device_info_, GatherDeviceInfo(*this));
    const VkPhysicalDeviceProperties& properties = device_info_.properties;
    // Without the extension the driver id falls back to zero, which `IsMesaDriver` does not list,
    // so Intel and NVIDIA devices are then decoded with their vendor packing.
    bool has_driver_properties = device_info_.HasExtension(DeviceExtension::DriverProperties);
    VkDriverId driver_id =
        has_driver_properties ? device_info_.driverProperties.driverID : VkDriverId{};

    driver_version_ =
        DecodeVulkanDriverVersion(properties.vendorID, driver_id, properties.driverVersion);
    std::string version_text = driver_version_.ToString();
    // Intel's Windows drivers are numbered by build; Mesa's Intel driver is numbered by release.
    if (gpu::IsIntel(properties.vendorID) && !IsMesaDriver(driver_id) &&
        gpu::CompareWindowsBuildNumber(properties.vendorID, driver_version_,
                                       kOldestIntelWindowsDriver) < 0) {
        return VORN_INTERNAL_ERROR(
            "Disable Intel Vulkan adapter on Windows driver version %s. See "
            "https://bugs.vorn.dev/issue/1338.",
            version_text);
    }

    if (has_driver_properties) {
        driver_description_ = device_info_.driverProperties.driverName;
        // `driverInfo` is a fixed array that may hold an empty string; the test avoids a trailing
        // colon in that case.
        if (device_info_.driverProperties.driverInfo[0] != '\0') {
            driver_description_ += ": ";
            driver_description_ += device_info_.driverProperties.driverInfo;
        }
        // Drivers often put their version in the info text. With a version text of 23.1.3 and an
        // info of "Mesa 23.1.3" nothing is added, so the version is not shown twice.
        if (driver_description_.find(version_text) == std::string::npos) {
            driver_description_ += " " + version_text;
        }
    } else {
        driver_description_ = "Vulkan driver version " + version_text;
    }

    vendor_id_ = properties.vendorID;
    device_id_ = properties.deviceID;
    name_ = properties.deviceName;
    switch (properties.deviceType) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            adapter_type_ = WGPUAdapterType_IntegratedGPU;
            break;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            adapter_type_ = WGPUAdapterType_DiscreteGPU;
            break;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            adapter_type_ = WGPUAdapterType_CPU;
            break;
        // Virtual GPUs and devices of the type "other" have no counterpart among the WebGPU types
        // and are reported as unknown.
        default:
            adapter_type_ = WGPUAdapterType_Unknown;
            break;
    }

    const VkPhysicalDeviceFeatures& features = device_info_.features;
    // Maintenance1 became core in Vulkan 1.1, hence the two routes named in the message.
    if (!device_info_.HasExtension(DeviceExtension::Maintenance1)) {
        return VORN_INTERNAL_ERROR("Vulkan 1.1 or Vulkan 1.0 with KHR_Maintenance1 required.");
    }
    // From here on each check returns at once, so the error names only the first feature found
    // missing.
    if (!features.robustBufferAccess) {
        return VORN_INTERNAL_ERROR("Vulkan robustBufferAccess feature required.");
    }
    // Either BC alone or the pair ETC2 and ASTC is enough. A device with only ETC2 is refused, as
    // is one with only ASTC.
    if (!features.textureCompressionBC &&
        !(features.textureCompressionETC2 && features.textureCompressionASTC_LDR)) {
        return VORN_INTERNAL_ERROR(
            "Vulkan textureCompressionBC feature required or both textureCompressionETC2 and "
            "textureCompressionASTC required.");
    }
    if (!features.depthBiasClamp) {
        return VORN_INTERNAL_ERROR("Vulkan depthBiasClamp feature required.");
    }
    if (!features.fragmentStoresAndAtomics) {
        return VORN_INTERNAL_ERROR("Vulkan fragmentStoresAndAtomics feature required.");
    }
    if (!features.fullDrawIndexUint32) {
        return VORN_INTERNAL_ERROR("Vulkan fullDrawIndexUint32 feature required.");
    }
    if (!features.imageCubeArray) {
        return VORN_INTERNAL_ERROR("Vulkan imageCubeArray feature required.");
    }
    if (!features.independentBlend) {
        return VORN_INTERNAL_ERROR("Vulkan independentBlend feature required.");
    }
    if (!features.sampleRateShading) {
        return VORN_INTERNAL_ERROR("Vulkan sampleRateShading feature required.");
    }
    return {};
}

// Reads `device_info_` and queries formats, so it needs `InitializeImpl` to have filled in the
// info. A missing capability here just leaves a feature off and is not an error.
void PhysicalDevice::InitializeSupportedFeaturesImpl() {
    const VkPhysicalDeviceFeatures& features = device_info_.features;
    if (features.textureCompressionBC) {
        EnableFeature(Feature::TextureCompressionBC);
    }
    if (features.textureCompressionETC2) {
        EnableFeature(Feature::TextureCompressionETC2);
    }
    if (features.textureCompressionASTC_LDR) {
        EnableFeature(Feature::TextureCompressionASTC);
    }
    if (features.pipelineStatisticsQuery) {
        EnableFeature(Feature::PipelineStatisticsQuery);
    }
    // One limit covers both timestamp features: it says that graphics and compute queues all
    // support timestamps.
    if (device_info_.properties.limits.timestampComputeAndGraphics) {
        EnableFeature(Feature::TimestampQuery);
        EnableFeature(Feature::TimestampQueryInsidePasses);
    }
    // Uses the same format query as the D32S8 toggle, so on a given device the feature and the
    // forced toggle agree.
    if (IsDepthStencilFormatSupported(VK_FORMAT_D32_SFLOAT_S8_UINT)) {
        EnableFeature(Feature::Depth32FloatStencil8);
    }
    if (features.drawIndirectFirstInstance) {
        EnableFeature(Feature::IndirectFirstInstance);
    }
    if (features.dualSrcBlend) {
        EnableFeature(Feature::DualSourceBlending);
    }
    // The extension tests come first because the feature structures are filled in only for
    // extensions that are present. Arithmetic support alone is not enough: 16-bit values must also
    // be usable in storage buffers, uniform buffers and stage inputs and outputs.
    if (device_info_.HasExtension(DeviceExtension::ShaderFloat16Int8) &&
        device_info_.HasExtension(DeviceExtension::Storage16Bit) &&
        device_info_.shaderFloat16Int8Features.shaderFloat16 &&
        device_info_.storage16BitFeatures.storageBuffer16BitAccess &&
        device_info_.storage16BitFeatures.storageInputOutput16 &&
        device_info_.storage16BitFeatures.uniformAndStorageBuffer16BitAccess) {
        EnableFeature(Feature::ShaderF16);
    }
    // Asks for the packed 4x8 products to be accelerated, both signed and unsigned, and not just
    // available.
    if (device_info_.HasExtension(DeviceExtension::ShaderIntegerDotProduct) &&
        device_info_.shaderIntegerDotProductFeatures.shaderIntegerDotProduct &&
        device_info_.shaderIntegerDotProductProperties
            .integerDotProduct4x8BitPackedSignedAccelerated &&
        device_info_.shaderIntegerDotProductProperties
            .integerDotProduct4x8BitPackedUnsignedAccelerated) {
        EnableFeature(Feature::BrisalinExperimentalDp4a);
    }
    if (features.depthClamp) {
        EnableFeature(Feature::DepthClipControl);
    }
    // The format has to be blendable as well as usable as a colour attachment; one without the
    // other leaves the feature off.
    if (HasOptimalTilingFeatures(VK_FORMAT_B10G11R11_UFLOAT_PACK32,
                                 VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                     VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT)) {
        EnableFeature(Feature::RG11B10UfloatRenderable);
    }
    if (HasOptimalTilingFeatures(VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) {
        EnableFeature(Feature::BGRA8UnormStorage);
    }
    constexpr VkFormatFeatureFlags kNorm16Features = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                                     VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                                     VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    bool norm16 = true;
    for (VkFormat format :
         {VK_FORMAT_R16_UNORM, VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16B16A16_UNORM,
          VK_FORMAT_R16_SNORM, VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16B16A16_SNORM}) {
        // All six formats must pass. Once one fails the value stays false, and the `&&` skips the
        // remaining driver queries.
        norm16 = norm16 && HasOptimalTilingFeatures(format, kNorm16Features);
    }
    if (norm16) {
        EnableFeature(Feature::Norm16TextureFormats);
    }
    bool float32_filterable = true;
    for (VkFormat format :
         {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT}) {
        // Three formats have to be filterable together, with the same short cut after the first
        // failure.
        float32_filterable =
            float32_filterable &&
            HasOptimalTilingFeatures(format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
    }
    if (float32_filterable) {
        EnableFeature(Feature::Float32Filterable);
    }
    // Both multi-planar features hang on this single format, which must be sampled, filtered and
    // copied in both directions.
    if (HasOptimalTilingFeatures(VK_FORMAT_G8_B8R8_2PLANE_420_UNORM,
                                 VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                     VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                                     VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
                                     VK_FORMAT_FEATURE_TRANSFER_DST_BIT)) {
        EnableFeature(Feature::VornMultiPlanarFormats);
        EnableFeature(Feature::MultiPlanarFormatExtendedUsages);
    }
    // These two depend on nothing the device reports.
    EnableFeature(Feature::SurfaceCapabilities);
    EnableFeature(Feature::TransientAttachments);

    const VkPhysicalDeviceSubgroupProperties& subgroups = device_info_.subgroupProperties;
    // The version test comes first, since the subgroup properties entered core Vulkan with 1.1.
    // Compute shaders need ballot operations, and size control has to offer full subgroups too.
    if (device_info_.properties.apiVersion >= kVulkanVersion_1_1 &&
        (subgroups.supportedStages & VK_SHADER_STAGE_COMPUTE_BIT) != 0 &&
        (subgroups.supportedOperations & VK_SUBGROUP_FEATURE_BALLOT_BIT) != 0 &&
        device_info_.HasExtension(DeviceExtension::SubgroupSizeControl) &&
        device_info_.subgroupSizeControlFeatures.subgroupSizeControl &&
        device_info_.subgroupSizeControlFeatures.computeFullSubgroups) {
        EnableFeature(Feature::BrisalinExperimentalSubgroups);
    }
    if (device_info_.HasExtension(DeviceExtension::ShaderSubgroupUniformControlFlow) &&
        device_info_.shaderSubgroupUniformControlFlowFeatures.shaderSubgroupUniformControlFlow) {
        EnableFeature(Feature::BrisalinExperimentalSubgroupUniformControlFlow);
    }
    // The alignment is a power of two, so with a value of 4096 or less any pointer aligned to 4096
    // bytes meets it. A device that asks for 65536 does not get the feature.
    if (device_info_.HasExtension(DeviceExtension::ExternalMemoryHost) &&
        device_info_.externalMemoryHostProperties.minImportedHostPointerAlignment <= 4096) {
        EnableFeature(Feature::HostMappedPointer);
    }
}

MaybeError PhysicalDevice::InitializeSupportedLimitsImpl(CombinedLimits* limits) {
    // Starts from the defaults, so a limit that nothing below assigns keeps its default value.
    GetDefaultLimitsForSupportedFeatureLevel(&limits->v1);
    WGPULimits& out = limits->v1;
    // A copy is needed because `out` refers to the limits being overwritten, while the checks must
    // go on comparing with the untouched defaults.
    const WGPULimits defaults = out;
    const VkPhysicalDeviceLimits& vk = device_info_.properties.limits;

// "at least": the Vulkan limit must reach the WebGPU default; the WebGPU limit takes it.
#define VORN_CHECK_AT_LEAST(WGPU_LIMIT, VK_VALUE, VK_NAME)                                      \
    if ((VK_VALUE) < defaults.WGPU_LIMIT) {                                                     \
        return VORN_INTERNAL_ERROR("Insufficient Vulkan limits for " #WGPU_LIMIT                \
                                   ". VkPhysicalDeviceLimits::" VK_NAME " must be at least %u", \
                                   static_cast<uint64_t>(defaults.WGPU_LIMIT));                 \
    }
// With a default of 8192, a Vulkan value of 16384 is taken as it is and 4096 ends the method with
// an error.
#define VORN_SET_AT_LEAST(WGPU_LIMIT, VK_LIMIT)             \
    VORN_CHECK_AT_LEAST(WGPU_LIMIT, vk.VK_LIMIT, #VK_LIMIT) \
    out.WGPU_LIMIT = vk.VK_LIMIT;
// For alignments smaller is better, so the test is reversed: with a default of 256, a value of 64
// is taken and 512 is an error. The narrowing cast comes after the check, when the value is known
// to be no larger than the default.
#define VORN_SET_AT_MOST(WGPU_LIMIT, VK_LIMIT)                                                   \
    if (vk.VK_LIMIT > defaults.WGPU_LIMIT) {                                                     \
        return VORN_INTERNAL_ERROR("Insufficient Vulkan limits for " #WGPU_LIMIT                 \
                                   ". VkPhysicalDeviceLimits::" #VK_LIMIT " must be at most %u", \
                                   static_cast<uint64_t>(defaults.WGPU_LIMIT));                  \
    }                                                                                            \
    out.WGPU_LIMIT = static_cast<uint32_t>(vk.VK_LIMIT);

    VORN_SET_AT_LEAST(maxTextureDimension1D, maxImageDimension1D);

    // One WebGPU limit stands for several Vulkan ones, since a 2D texture may also be a cube face,
    // an attachment or the target of a full-size viewport. Each is checked by itself so that the
    // error can name the one that falls short.
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.maxImageDimension2D, "maxImageDimension2D");
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.maxImageDimensionCube, "maxImageDimensionCube");
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.maxFramebufferWidth, "maxFramebufferWidth");
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.maxFramebufferHeight, "maxFramebufferHeight");
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.maxViewportDimensions[0],
                        "maxViewportDimensions[0]");
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.maxViewportDimensions[1],
                        "maxViewportDimensions[1]");
    VORN_CHECK_AT_LEAST(maxTextureDimension2D, vk.viewportBoundsRange[1], "viewportBoundsRange[1]");
    // The smallest of the seven wins. The viewport bound is a float in Vulkan and is cast because
    // `std::min` needs a single type.
    out.maxTextureDimension2D =
        std::min({vk.maxImageDimension2D, vk.maxImageDimensionCube, vk.maxFramebufferWidth,
                  vk.maxFramebufferHeight, vk.maxViewportDimensions[0], vk.maxViewportDimensions[1],
                  static_cast<uint32_t>(vk.viewportBoundsRange[1])});

    VORN_SET_AT_LEAST(maxTextureDimension3D, maxImageDimension3D);
    VORN_SET_AT_LEAST(maxTextureArrayLayers, maxImageArrayLayers);
    VORN_SET_AT_LEAST(maxBindGroups, maxBoundDescriptorSets);
    VORN_SET_AT_LEAST(maxDynamicUniformBuffersPerPipelineLayout,
                      maxDescriptorSetUniformBuffersDynamic);
    VORN_SET_AT_LEAST(maxDynamicStorageBuffersPerPipelineLayout,
                      maxDescriptorSetStorageBuffersDynamic);
    VORN_SET_AT_LEAST(maxSampledTexturesPerShaderStage, maxPerStageDescriptorSampledImages);
    VORN_SET_AT_LEAST(maxSamplersPerShaderStage, maxPerStageDescriptorSamplers);
    VORN_SET_AT_LEAST(maxStorageBuffersPerShaderStage, maxPerStageDescriptorStorageBuffers);
    VORN_SET_AT_LEAST(maxStorageTexturesPerShaderStage, maxPerStageDescriptorStorageImages);
    VORN_SET_AT_LEAST(maxUniformBuffersPerShaderStage, maxPerStageDescriptorUniformBuffers);
    VORN_SET_AT_LEAST(maxUniformBufferBindingSize, maxUniformBufferRange);
    VORN_SET_AT_LEAST(maxStorageBufferBindingSize, maxStorageBufferRange);
    VORN_SET_AT_LEAST(maxColorAttachments, maxColorAttachments);

    // The fragment stage's outputs share one budget; a surplus above the three defaults is
    // shared among colour attachments, storage textures and storage buffers, in that order.
    uint32_t budget = defaults.maxStorageBuffersPerShaderStage +
                      defaults.maxStorageTexturesPerShaderStage + defaults.maxColorAttachments;
    uint32_t fragment_outputs = vk.maxFragmentCombinedOutputResources;
    uint32_t sum = out.maxStorageBuffersPerShaderStage + out.maxStorageTexturesPerShaderStage +
                   out.maxColorAttachments;
    // Nothing is cut when the device's total already covers the sum of the three limits, nor when
    // it is no larger than the sum of the defaults.
    if (fragment_outputs > budget && fragment_outputs < sum) {
        // Say the defaults are 8 attachments, 4 textures and 8 buffers, and the device allows 32
        // outputs but only 8 attachments. The surplus is 12: attachments stay at 8, textures get 4
        // + 6 = 10 and buffers 8 + 6 = 14, 32 in all.
        uint32_t surplus = fragment_outputs - budget;
        out.maxColorAttachments =
            std::min(vk.maxColorAttachments, defaults.maxColorAttachments + surplus / 3);
        // Only what was really handed out is subtracted, so a share cut short by the device's own
        // limit passes on to the next kind.
        surplus -= out.maxColorAttachments - defaults.maxColorAttachments;
        out.maxStorageTexturesPerShaderStage =
            std::min(vk.maxPerStageDescriptorStorageImages,
                     defaults.maxStorageTexturesPerShaderStage + surplus / 2);
        surplus -= out.maxStorageTexturesPerShaderStage - defaults.maxStorageTexturesPerShaderStage;
        // Buffers come last and may take all that remains, so the three limits together cannot
        // exceed the device's total.
        out.maxStorageBuffersPerShaderStage =
            std::min(vk.maxPerStageDescriptorStorageBuffers,
                     defaults.maxStorageBuffersPerShaderStage + surplus);
    }

    VORN_SET_AT_MOST(minUniformBufferOffsetAlignment, minUniformBufferOffsetAlignment);
    VORN_SET_AT_MOST(minStorageBufferOffsetAlignment, minStorageBufferOffsetAlignment);
    VORN_SET_AT_LEAST(maxVertexBuffers, maxVertexInputBindings);
    VORN_SET_AT_LEAST(maxVertexAttributes, maxVertexInputAttributes);

    // The last byte of a vertex lies at offset stride - 1, so a default stride of 2048 needs
    // attribute offsets up to 2047.
    if (vk.maxVertexInputBindingStride < defaults.maxVertexBufferArrayStride ||
        vk.maxVertexInputAttributeOffset < defaults.maxVertexBufferArrayStride - 1) {
        return VORN_INTERNAL_ERROR("Insufficient Vulkan limits for maxVertexBufferArrayStride");
    }
    // The stride is held to what attribute offsets can reach: a binding stride of 4096 with a
    // largest offset of 2047 gives 2048.
    out.maxVertexBufferArrayStride =
        std::min(vk.maxVertexInputBindingStride, vk.maxVertexInputAttributeOffset + 1);

    // What the vertex stage writes must fit what the fragment stage reads, so both are checked and
    // the smaller becomes the limit.
    if (vk.maxVertexOutputComponents < defaults.maxInterStageShaderComponents ||
        vk.maxFragmentInputComponents < defaults.maxInterStageShaderComponents) {
        return VORN_INTERNAL_ERROR("Insufficient Vulkan limits for maxInterStageShaderComponents");
    }
    out.maxInterStageShaderComponents =
        std::min(vk.maxVertexOutputComponents, vk.maxFragmentInputComponents);

    VORN_SET_AT_LEAST(maxComputeWorkgroupStorageSize, maxComputeSharedMemorySize);
    VORN_SET_AT_LEAST(maxComputeInvocationsPerWorkgroup, maxComputeWorkGroupInvocations);
    VORN_SET_AT_LEAST(maxComputeWorkgroupSizeX, maxComputeWorkGroupSize[0]);
    VORN_SET_AT_LEAST(maxComputeWorkgroupSizeY, maxComputeWorkGroupSize[1]);
    VORN_SET_AT_LEAST(maxComputeWorkgroupSizeZ, maxComputeWorkGroupSize[2]);
    // WebGPU has one limit for all three dimensions, so each must reach the default and the
    // smallest is taken below.
    VORN_CHECK_AT_LEAST(maxComputeWorkgroupsPerDimension, vk.maxComputeWorkGroupCount[0],
                        "maxComputeWorkGroupCount[0]");
    VORN_CHECK_AT_LEAST(maxComputeWorkgroupsPerDimension, vk.maxComputeWorkGroupCount[1],
                        "maxComputeWorkGroupCount[1]");
    VORN_CHECK_AT_LEAST(maxComputeWorkgroupsPerDimension, vk.maxComputeWorkGroupCount[2],
                        "maxComputeWorkGroupCount[2]");
    out.maxComputeWorkgroupsPerDimension =
        std::min({vk.maxComputeWorkGroupCount[0], vk.maxComputeWorkGroupCount[1],
                  vk.maxComputeWorkGroupCount[2]});

#undef VORN_SET_AT_MOST
#undef VORN_SET_AT_LEAST
#undef VORN_CHECK_AT_LEAST

    constexpr VkSampleCountFlags kRequiredSampleCounts =
        VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    // Compares with the whole mask, since a plain non-zero test would accept a device that has
    // only one of the two sample counts.
    if ((vk.framebufferColorSampleCounts & kRequiredSampleCounts) != kRequiredSampleCounts) {
        return VORN_INTERNAL_ERROR("Insufficient Vulkan limits for framebufferColorSampleCounts");
    }
    if ((vk.framebufferDepthSampleCounts & kRequiredSampleCounts) != kRequiredSampleCounts) {
        return VORN_INTERNAL_ERROR("Insufficient Vulkan limits for framebufferDepthSampleCounts");
    }

    // Used when neither extension is there to report a size: 2^31 bytes, or 2 GiB.
    uint64_t max_buffer_size = uint64_t{1} << 31;
    if (device_info_.HasExtension(DeviceExtension::Maintenance4)) {
        // Maintenance4 states the buffer limit itself, so it is preferred; Maintenance3 gives only
        // the largest memory allocation, which serves as a bound in its place.
        max_buffer_size = device_info_.maintenance4Properties.maxBufferSize;
    } else if (device_info_.HasExtension(DeviceExtension::Maintenance3)) {
        max_buffer_size = device_info_.maintenance3Properties.maxMemoryAllocationSize;
    }
    if (max_buffer_size < defaults.maxBufferSize) {
        return VORN_INTERNAL_ERROR("Insufficient Vulkan maxBufferSize limit");
    }
    out.maxBufferSize = max_buffer_size;

    const VkPhysicalDeviceSubgroupSizeControlProperties& subgroup_sizes =
        device_info_.subgroupSizeControlProperties;
    // Without the extension no default subgroup size is chosen here and the invocation limit stays
    // as set above.
    if (device_info_.HasExtension(DeviceExtension::SubgroupSizeControl)) {
        uint32_t min_size = subgroup_sizes.minSubgroupSize;
        uint32_t max_size = subgroup_sizes.maxSubgroupSize;
        // A fixed size needs no request; otherwise twice the smallest, when it fits.
        if (min_size == max_size) {
            default_compute_subgroup_size_ = 0;
        } else if (2 * min_size <= max_size) {
            // Sizes from 8 to 32 give 16. Vulkan's subgroup sizes are powers of two, so whenever
            // the two differ, twice the smallest fits, and the last branch is only a fallback.
            default_compute_subgroup_size_ = 2 * min_size;
        } else {
            default_compute_subgroup_size_ = min_size;
        }
        // Vulkan bounds a workgroup with a required subgroup size by that size times the subgroups
        // allowed per workgroup: 16 * 64 caps the invocations at 1024. Zero means that no size is
        // requested, so no cap applies.
        if (default_compute_subgroup_size_ != 0) {
            out.maxComputeInvocationsPerWorkgroup = std::min(
                out.maxComputeInvocationsPerWorkgroup,
                default_compute_subgroup_size_ * subgroup_sizes.maxComputeWorkgroupSubgroups);
        }
    }
    limits->experimentalSubgroupLimits.minSubgroupSize = subgroup_sizes.minSubgroupSize;
    limits->experimentalSubgroupLimits.maxSubgroupSize = subgroup_sizes.maxSubgroupSize;
    return {};
}

MaybeError PhysicalDevice::ValidateFeatureSupportedWithTogglesImpl(
    Feature feature,
    const TogglesState& toggles) const {
    // No toggle takes a feature away in this backend, so each combination is accepted.
    return {};
}

}  // namespace vorn::native::vulkan
