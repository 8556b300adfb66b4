// The instance extensions, device extensions and layers that the Vulkan backend knows.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_EXTENSIONS_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_EXTENSIONS_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// The instance extensions, device extensions and layers that the Vulkan backend knows, each named
// by an enumerator with a constant row (registry name, and the version that made an extension
// core), their bit sets, and the two rules that turn what a driver advertises into what the
// backend may use: promotion to core and dependencies.

namespace vorn::native::vulkan {

/// A packed Vulkan version (VK_MAKE_API_VERSION with variant 0).
constexpr uint32_t kVulkanVersion_1_1 = 0x401000;
constexpr uint32_t kVulkanVersion_1_2 = 0x402000;
constexpr uint32_t kVulkanVersion_1_3 = 0x403000;
/// The `promotedIn` of an extension that never became core.
constexpr uint32_t kNeverPromoted = 0xFFFFFFFF;

// When adding an extension: append its enumerator (the values are bit positions of the sets),
// its row in vulkan_extensions.cc, and its dependencies in KeepUsable*Extensions.
enum class InstanceExtension : uint32_t {
    GetPhysicalDeviceProperties2,
    ExternalMemoryCapabilities,
    ExternalSemaphoreCapabilities,
    Surface,
    ImagePipeSurface,
    MetalSurface,
    WaylandSurface,
    Win32Surface,
    XcbSurface,
    XlibSurface,
    NativeWindowSurface,
    DebugUtils,
    ValidationFeatures,
    EnumCount,
};

enum class DeviceExtension : uint32_t {
    BindMemory2,
    Maintenance1,
    Maintenance2,
    Maintenance3,
    StorageBufferStorageClass,
    GetPhysicalDeviceProperties2,
    GetMemoryRequirements2,
    DedicatedAllocation,
    ExternalMemoryCapabilities,
    ExternalSemaphoreCapabilities,
    ExternalMemory,
    ExternalSemaphore,
    Storage16Bit,
    SamplerYCbCrConversion,
    DriverProperties,
    ImageFormatList,
    ShaderFloat16Int8,
    ShaderIntegerDotProduct,
    ZeroInitializeWorkgroupMemory,
    Maintenance4,
    SubgroupSizeControl,
    DepthClipEnable,
    ImageDrmFormatModifier,
    Swapchain,
    QueueFamilyForeign,
    Robustness2,
    ShaderSubgroupUniformControlFlow,
    ExternalMemoryHardwareBuffer,
    ExternalMemoryFD,
    ExternalMemoryDmaBuf,
    ExternalMemoryOtherPlatform,
    ExternalMemoryHost,
    ExternalSemaphoreFD,
    ExternalSemaphoreOtherPlatform,
    EnumCount,
};

enum class InstanceLayer : uint32_t {
    Validation,
    VkTrace,
    RenderDocCapture,
    ImagePipeSwapchain,
    EnumCount,
};

constexpr size_t kInstanceExtensionCount = static_cast<size_t>(InstanceExtension::EnumCount);
constexpr size_t kDeviceExtensionCount = static_cast<size_t>(DeviceExtension::EnumCount);
constexpr size_t kInstanceLayerCount = static_cast<size_t>(InstanceLayer::EnumCount);

/// A set of enumerators, bit i standing for the enumerator of value i.
template <typename Enum, size_t kCount>
class EnumSet {
  public:
    bool Has(Enum value) const { return bits_.test(static_cast<size_t>(value)); }
    void Set(Enum value, bool on = true) { bits_.set(static_cast<size_t>(value), on); }
    bool Any() const { return bits_.any(); }
    size_t Count() const { return bits_.count(); }
    EnumSet& operator|=(const EnumSet& other) {
        bits_ |= other.bits_;
        return *this;
    }
    bool operator==(const EnumSet& other) const = default;

    /// Calls `visit` with each member, in ascending order.
    template <typename F>
    void ForEach(F&& visit) const {
        for (size_t index = 0; index < kCount; ++index) {
            if (bits_.test(index)) {
                visit(static_cast<Enum>(index));
            }
        }
    }

  private:
    std::bitset<kCount> bits_;
};

using InstanceExtensionSet = EnumSet<InstanceExtension, kInstanceExtensionCount>;
using DeviceExtensionSet = EnumSet<DeviceExtension, kDeviceExtensionCount>;
using InstanceLayerSet = EnumSet<InstanceLayer, kInstanceLayerCount>;

struct InstanceExtensionRow {
    InstanceExtension index;
    const char* name;
    uint32_t promotedIn;
};

struct DeviceExtensionRow {
    DeviceExtension index;
    const char* name;
    uint32_t promotedIn;
};

struct InstanceLayerRow {
    InstanceLayer index;
    const char* name;
};

const InstanceExtensionRow& GetInstanceExtensionRow(InstanceExtension extension);
const DeviceExtensionRow& GetDeviceExtensionRow(DeviceExtension extension);
const InstanceLayerRow& GetInstanceLayerRow(InstanceLayer layer);

/// Registry name to enumerator, over every row.
std::unordered_map<std::string, InstanceExtension> BuildInstanceExtensionIndex();
std::unordered_map<std::string, DeviceExtension> BuildDeviceExtensionIndex();
std::unordered_map<std::string, InstanceLayer> BuildInstanceLayerIndex();

/// Adds every extension that became core at or below `version`.
void AddPromotedInstanceExtensions(InstanceExtensionSet* extensions, uint32_t version);
void AddPromotedDeviceExtensions(DeviceExtensionSet* extensions, uint32_t version);

/// The advertised extensions whose dependencies are usable too.
InstanceExtensionSet KeepUsableInstanceExtensions(const InstanceExtensionSet& advertised);
/// As above; device extensions may also depend on the instance's enabled extensions.
DeviceExtensionSet KeepUsableDeviceExtensions(const DeviceExtensionSet& advertised,
                                              const InstanceExtensionSet& instance_extensions);

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_EXTENSIONS_H_
