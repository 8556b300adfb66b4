// Tests of Vulkan discovery on this machine: the adapter and its limits against vulkaninfo.

#include "vorn/native/vulkan/backend_vk.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// The output of a command, with its standard error discarded.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    // A failed popen gives the same empty text as a command that printed nothing. The exit status
    // is not looked at either, so callers must search the output for what they need.
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t read;
    // Appends by count, so a short last block is kept exactly. Zero ends the loop on end of file
    // and on a read error alike.
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, read);
    }
    pclose(pipe);
    return output;
}

// Blank text has no first character to keep and gives an empty string. A lone "\r" gives one too:
// begin is 0 and end is npos, so the length npos - 0 + 1 wraps to 0.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// vulkaninfo's "key = value" lines, the first of each key; `start` selects where to begin.
std::map<std::string, std::string> KeyValues(const std::string& text, const std::string& start) {
    std::map<std::string, std::string> values;
    // When `start` is absent, find returns npos, which is cut to the text's size and gives an
    // empty map; substr would throw on npos itself.
    std::istringstream lines(text.substr(std::min(text.find(start), text.size())));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first equals sign, so a value may contain others.
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Reading goes on to the end of the text, past the section that `start` opens. Since
        // emplace keeps the earlier entry, repeats in later sections change nothing, but a key
        // missing from the wanted section can still be picked up from a later one.
        values.emplace(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    return values;
}

// Base 0 reads the prefix, so "0x1f" gives 31 and "16384" gives 16384. Text without a leading
// number throws, and so does the empty string that a map's operator[] supplies for a missing key.
uint64_t Number(const std::string& text) {
    return std::stoull(text, nullptr, 0);
}

// Adds nothing of its own: adapter_, instance_ and physical_device_ come from VulkanTest.
class BackendTest : public testing::VulkanTest {};

TEST_F(BackendTest, TheAdapterIsTheDeviceThatVulkaninfoReports) {
    std::string summary = RunCommand("vulkaninfo --summary");
    ASSERT_NE(summary.find("GPU0:"), std::string::npos) << "vulkaninfo found no device";
    // Only GPU0's values are compared below, which is sure to describe the fixture's adapter only
    // if there is no second device.
    EXPECT_EQ(summary.find("GPU1:"), std::string::npos) << "this test expects one device";
    std::map<std::string, std::string> gpu = KeyValues(summary, "GPU0:");

    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(adapter_.GetHandle(), &properties);
    EXPECT_EQ(properties.backendType, WGPUBackendType_Vulkan);
    EXPECT_EQ(properties.vendorID, Number(gpu["vendorID"]));
    EXPECT_EQ(properties.deviceID, Number(gpu["deviceID"]));
    EXPECT_EQ(std::string(properties.name), gpu["deviceName"]);
    const std::map<std::string, WGPUAdapterType> kTypes = {
        {"PHYSICAL_DEVICE_TYPE_CPU", WGPUAdapterType_CPU},
        {"PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU", WGPUAdapterType_IntegratedGPU},
        {"PHYSICAL_DEVICE_TYPE_DISCRETE_GPU", WGPUAdapterType_DiscreteGPU},
    };
    // Stops here with the unknown type's name, because at() below would throw for a type the table
    // lacks.
    ASSERT_EQ(kTypes.count(gpu["deviceType"]), 1u) << gpu["deviceType"];
    EXPECT_EQ(properties.adapterType, kTypes.at(gpu["deviceType"]));

    // Mesa packs its driver versions as Vulkan packs versions, which vulkaninfo decodes.
    std::string description = gpu["driverName"] + ": " + gpu["driverInfo"];
    // The version is added only if the text does not hold it yet: "drv: build 7" with version
    // 1.2.3 becomes "drv: build 7 1.2.3", while "drv: build 1.2.3" stays as it is.
    if (description.find(gpu["driverVersion"]) == std::string::npos) {
        description += " " + gpu["driverVersion"];
    }
    EXPECT_EQ(std::string(properties.driverDescription), description);
    EXPECT_EQ(physical_device_->GetDriverVersion().ToString(), gpu["driverVersion"]);
    // Comes last because the comparisons above still read the texts that this frees.
    wgpuAdapterPropertiesFreeMembers(properties);
}

TEST_F(BackendTest, LimitsAreTheDeviceLimitsThatVulkaninfoReports) {
    std::string report = RunCommand("vulkaninfo");
    ASSERT_NE(report.find("VkPhysicalDeviceLimits:"), std::string::npos);
    std::map<std::string, std::string> vk = KeyValues(report, "VkPhysicalDeviceLimits:");

    WGPUSupportedLimits supported = {};
    ASSERT_TRUE(wgpuAdapterGetLimits(adapter_.GetHandle(), &supported));
    const WGPULimits& limits = supported.limits;

    struct Case {
        const char* name;
        uint64_t value;
        const char* vulkan_name;
        uint64_t cap;  // the runtime's own cap of the limit
    };
    // All bits set, so std::min always picks the device's own value.
    const uint64_t kNoCap = ~uint64_t{0};
    const Case cases[] = {
        {"maxTextureDimension1D", limits.maxTextureDimension1D, "maxImageDimension1D", kNoCap},
        {"maxTextureDimension3D", limits.maxTextureDimension3D, "maxImageDimension3D", kNoCap},
        {"maxTextureArrayLayers", limits.maxTextureArrayLayers, "maxImageArrayLayers", kNoCap},
        {"maxBindGroups", limits.maxBindGroups, "maxBoundDescriptorSets", 4},
        {"maxUniformBufferBindingSize", limits.maxUniformBufferBindingSize, "maxUniformBufferRange",
         kNoCap},
        {"maxStorageBufferBindingSize", limits.maxStorageBufferBindingSize, "maxStorageBufferRange",
         kNoCap},
        {"minUniformBufferOffsetAlignment", limits.minUniformBufferOffsetAlignment,
         "minUniformBufferOffsetAlignment", kNoCap},
        {"minStorageBufferOffsetAlignment", limits.minStorageBufferOffsetAlignment,
         "minStorageBufferOffsetAlignment", kNoCap},
        {"maxComputeWorkgroupStorageSize", limits.maxComputeWorkgroupStorageSize,
         "maxComputeSharedMemorySize", kNoCap},
        {"maxVertexBuffers", limits.maxVertexBuffers, "maxVertexInputBindings", 8},
        {"maxVertexAttributes", limits.maxVertexAttributes, "maxVertexInputAttributes", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked first because operator[] would insert an empty string for a missing name and
        // Number would throw on it.
        ASSERT_EQ(vk.count(c.vulkan_name), 1u);
        // For example, a device with 32 bound descriptor sets must report 4 bind groups, while an
        // uncapped 16384 must come through unchanged.
        EXPECT_EQ(c.value, std::min(Number(vk[c.vulkan_name]), c.cap));
    }
    // A 2D texture can also serve as a cube map or a render target, so the smallest of the four
    // limits counts: 16384, 16384, 16384 and 8192 give 8192.
    uint64_t two_d =
        std::min({Number(vk["maxImageDimension2D"]), Number(vk["maxImageDimensionCube"]),
                  Number(vk["maxFramebufferWidth"]), Number(vk["maxFramebufferHeight"])});
    EXPECT_EQ(limits.maxTextureDimension2D, two_d);
    uint64_t interstage =
        std::min(Number(vk["maxVertexOutputComponents"]), Number(vk["maxFragmentInputComponents"]));
    // Both sides of the interface must fit, and the runtime caps the result: 128 and 124 give 124,
    // then 60.
    EXPECT_EQ(limits.maxInterStageShaderComponents, std::min<uint64_t>(interstage, 60));
}

TEST_F(BackendTest, AFallbackRequestFindsNoVulkanAdapter) {
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_Vulkan;
    options.forceFallbackAdapter = true;
    EXPECT_TRUE(instance_->EnumerateAdapters(&options).empty());
}

TEST_F(BackendTest, ClearedPhysicalDevicesAreRebuiltFromTheSameVulkanInstance) {
    // A backend of the test's own, so clearing it leaves the connection inside instance_ alone.
    Backend backend(reinterpret_cast<InstanceBase*>(instance_->GetHandle()));
    WGPURequestAdapterOptions options = {};
    std::vector<Ref<PhysicalDeviceBase>> first = backend.DiscoverPhysicalDevices(options);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(backend.GetPhysicalDeviceCountForTesting(), 1u);
    // A second discovery hands out the kept physical device.
    EXPECT_EQ(backend.DiscoverPhysicalDevices(options)[0], first[0]);
    // Only the address is kept; the backend holds the VulkanInstance through the clearing below.
    VulkanInstance* vulkan_instance =
        &static_cast<PhysicalDevice*>(first[0].Get())->GetVulkanInstance();

    backend.ClearPhysicalDevices();
    EXPECT_EQ(backend.GetPhysicalDeviceCountForTesting(), 0u);
    std::vector<Ref<PhysicalDeviceBase>> again = backend.DiscoverPhysicalDevices(options);
    ASSERT_EQ(again.size(), 1u);
    // `first` still keeps the old device alive, so the new one cannot have reused its address and
    // the comparison is meaningful.
    EXPECT_NE(again[0], first[0]);
    EXPECT_EQ(&static_cast<PhysicalDevice*>(again[0].Get())->GetVulkanInstance(), vulkan_instance);
}

TEST_F(BackendTest, TheInstanceRunsTheValidationLayerWithSynchronisationValidation) {
    const VulkanGlobalInfo& info = physical_device_->GetVulkanInstance().GetGlobalInfo();
    // Can pass only on a machine where the validation layer is installed.
    EXPECT_TRUE(info.layers.Has(InstanceLayer::Validation));
    EXPECT_TRUE(info.HasExtension(InstanceExtension::DebugUtils));
    EXPECT_TRUE(info.HasExtension(InstanceExtension::ValidationFeatures));
    EXPECT_TRUE(info.HasExtension(InstanceExtension::XlibSurface));
    // Vulkan 1.1 made this core: it counts as present without being named.
    EXPECT_TRUE(info.HasExtension(InstanceExtension::GetPhysicalDeviceProperties2));
}

}  // namespace
}  // namespace vorn::native::vulkan
