// Tests of the Vulkan physical device's driver versions.

#include "vorn/native/vulkan/physical_device_vk.h"

#include "gtest/gtest.h"

namespace vorn::native::vulkan {
namespace {

// Runs DecodeVulkanDriverVersion over a table of vendor, driver and packed number, and compares
// the printed version with the expected text. The vendor alone does not settle the packing: vendor
// 0x8086 appears twice, read as two fields for its Windows driver and as three for Mesa.
TEST(VulkanPhysicalDevice, DriverVersionsAreDecodedAsTheirDriversPackThem) {
    struct Case {
        const char* name;
        uint32_t vendor;
        VkDriverId driver;
        uint32_t packed;
        const char* text;
    };
    const Case cases[] = {
        {"Nvidia", 0x10DE, VK_DRIVER_ID_NVIDIA_PROPRIETARY,
         (539u << 22) | (132u << 14) | (0u << 6) | 0u, "539.132.0.0"},
        {"Intel on Windows", 0x8086, VK_DRIVER_ID_INTEL_PROPRIETARY_WINDOWS, (101u << 14) | 2111u,
         "101.2111"},
        // Mesa's Intel driver packs the Mesa release like every Mesa driver.
        {"Intel under Mesa", 0x8086, VK_DRIVER_ID_INTEL_OPEN_SOURCE_MESA,
         VK_MAKE_API_VERSION(0, 23, 1, 3), "23.1.3"},
        {"lavapipe", 0x10005, VK_DRIVER_ID_MESA_LLVMPIPE, VK_MAKE_API_VERSION(0, 0, 0, 1), "0.0.1"},
        {"another vendor", 0x1002, VK_DRIVER_ID_AMD_PROPRIETARY, VK_MAKE_API_VERSION(0, 2, 0, 279),
         "2.0.279"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace puts the failing case's name in the
        // message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeVulkanDriverVersion(c.vendor, c.driver, c.packed).ToString(), c.text);
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
