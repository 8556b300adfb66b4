// Tests of the extension and layer tables: registry names, promotion and dependencies.

#include "vorn/native/vulkan/vulkan_extensions.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn::native::vulkan {
namespace {

using IE = InstanceExtension;
using DE = DeviceExtension;

// Set has to be named by the caller, while Enum is deduced from the braced list. Enum cannot be
// deduced from empty braces, so the empty sets below are written InstanceExtensionSet() or {}. A
// member listed twice sets the same bit twice and counts once.
template <typename Set, typename Enum>
Set Of(std::initializer_list<Enum> members) {
    Set set;
    for (Enum member : members) {
        set.Set(member);
    }
    return set;
}

// The index is a map from name to enumerator, so two rows that share a registry name would
// collapse into one entry and the size would fall below the enumerator count. The lookups use
// at(), which throws for a missing name instead of inserting a default entry.
TEST(VulkanExtensions, TheIndicesFindEveryRowByItsRegistryName) {
    auto instance_index = BuildInstanceExtensionIndex();
    EXPECT_EQ(instance_index.size(), kInstanceExtensionCount);
    EXPECT_EQ(instance_index.at("VK_KHR_xlib_surface"), IE::XlibSurface);
    EXPECT_EQ(instance_index.at("VK_EXT_debug_utils"), IE::DebugUtils);
    auto device_index = BuildDeviceExtensionIndex();
    EXPECT_EQ(device_index.size(), kDeviceExtensionCount);
    EXPECT_EQ(device_index.at("VK_KHR_swapchain"), DE::Swapchain);
    EXPECT_EQ(device_index.at("VK_EXT_robustness2"), DE::Robustness2);
    EXPECT_EQ(BuildInstanceLayerIndex().at("VK_LAYER_KHRONOS_validation"),
              InstanceLayer::Validation);
    EXPECT_EQ(GetDeviceExtensionRow(DE::ShaderFloat16Int8).promotedIn, kVulkanVersion_1_2);
}

// The version bound is inclusive: extensions promoted in 1.1 are added for exactly 1.1. The
// dependency filter must then return the same set, because the two capabilities extensions arrive
// together with GetPhysicalDeviceProperties2.
TEST(VulkanExtensions, AVersion_1_1_InstanceWithoutExtensionsHasTheThreePromotedOnes) {
    InstanceExtensionSet extensions;
    AddPromotedInstanceExtensions(&extensions, kVulkanVersion_1_1);
    EXPECT_EQ(extensions, (Of<InstanceExtensionSet>({IE::GetPhysicalDeviceProperties2,
                                                     IE::ExternalMemoryCapabilities,
                                                     IE::ExternalSemaphoreCapabilities})));
    EXPECT_EQ(KeepUsableInstanceExtensions(extensions), extensions);

    // Never-promoted extensions are added only for the version that stands for "never".
    InstanceExtensionSet all;
    // kNeverPromoted is the largest uint32_t, so no row's promotedIn lies above it and the set
    // fills up to its 13 members.
    AddPromotedInstanceExtensions(&all, kNeverPromoted);
    EXPECT_EQ(all.Count(), kInstanceExtensionCount);
}

TEST(VulkanExtensions, InstanceExtensionsNeedTheirDependencies) {
    EXPECT_EQ(KeepUsableInstanceExtensions(Of<InstanceExtensionSet>({IE::XlibSurface})),
              InstanceExtensionSet());
    EXPECT_EQ(
        KeepUsableInstanceExtensions(Of<InstanceExtensionSet>({IE::Surface, IE::XlibSurface})),
        (Of<InstanceExtensionSet>({IE::Surface, IE::XlibSurface})));
    // ExternalMemoryCapabilities is dropped because GetPhysicalDeviceProperties2 is not advertised
    // with it. DebugUtils stays, so one unusable extension does not take unrelated ones with it.
    EXPECT_EQ(KeepUsableInstanceExtensions(
                  Of<InstanceExtensionSet>({IE::ExternalMemoryCapabilities, IE::DebugUtils})),
              Of<InstanceExtensionSet>({IE::DebugUtils}));
}

// Being core in the device's version does not satisfy a dependency on the instance.
// GetPhysicalDeviceProperties2 is absent from the seven expected members, while the cases of the
// next test keep it once the instance has its own extension of that name.
TEST(VulkanExtensions, AVersion_1_3_DeviceUnderABareInstanceKeepsOnlyIndependentOnes) {
    DeviceExtensionSet extensions;
    AddPromotedDeviceExtensions(&extensions, kVulkanVersion_1_3);
    EXPECT_EQ(KeepUsableDeviceExtensions(extensions, InstanceExtensionSet()),
              (Of<DeviceExtensionSet>({DE::BindMemory2, DE::Maintenance1, DE::Maintenance2,
                                       DE::StorageBufferStorageClass, DE::GetMemoryRequirements2,
                                       DE::DedicatedAllocation, DE::ImageFormatList})));
}

TEST(VulkanExtensions, DeviceExtensionsNeedTheirDependencies) {
    InstanceExtensionSet instance = Of<InstanceExtensionSet>({IE::GetPhysicalDeviceProperties2});
    struct Case {
        const char* name;
        DeviceExtensionSet advertised;
        DeviceExtensionSet usable;
    };
    // The instance here has GetPhysicalDeviceProperties2 alone, so in the last case the device's
    // ExternalMemoryCapabilities goes, and ExternalMemory with it, though both were advertised.
    const Case cases[] = {
        {"swapchain without the instance's surface", Of<DeviceExtensionSet>({DE::Swapchain}), {}},
        {"dma-buf without fd", Of<DeviceExtensionSet>({DE::ExternalMemoryDmaBuf}), {}},
        {"16-bit storage with its two",
         Of<DeviceExtensionSet>(
             {DE::StorageBufferStorageClass, DE::GetPhysicalDeviceProperties2, DE::Storage16Bit}),
         Of<DeviceExtensionSet>(
             {DE::StorageBufferStorageClass, DE::GetPhysicalDeviceProperties2, DE::Storage16Bit})},
        {"16-bit storage without the storage class",
         Of<DeviceExtensionSet>({DE::GetPhysicalDeviceProperties2, DE::Storage16Bit}),
         Of<DeviceExtensionSet>({DE::GetPhysicalDeviceProperties2})},
        {"external memory needs the instance's capabilities",
         Of<DeviceExtensionSet>({DE::GetPhysicalDeviceProperties2, DE::ExternalMemoryCapabilities,
                                 DE::ExternalMemory}),
         Of<DeviceExtensionSet>({DE::GetPhysicalDeviceProperties2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeepUsableDeviceExtensions(c.advertised, instance), c.usable);
    }
    // The copy leaves `instance` as it was and adds just the surface; the advertised set that came
    // back empty in the first case now survives.
    InstanceExtensionSet with_surface = instance;
    with_surface.Set(IE::Surface);
    EXPECT_EQ(KeepUsableDeviceExtensions(Of<DeviceExtensionSet>({DE::Swapchain}), with_surface),
              Of<DeviceExtensionSet>({DE::Swapchain}));
}

}  // namespace
}  // namespace vorn::native::vulkan
