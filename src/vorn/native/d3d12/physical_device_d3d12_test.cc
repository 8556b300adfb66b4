// Tests of the Direct3D 12 adapters that discovery lists from the stand-in's adapter profiles,
// read back through the C functions.

#include "vorn/native/d3d12/physical_device_d3d12.h"

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/adapter.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;

struct ListedAdapter {
    uint32_t vendor = 0;
    uint32_t device = 0;
    WGPUAdapterType type = WGPUAdapterType_Unknown;
    std::string driver;
};

TEST(D3D12Adapters, EveryProfileIsListedWithWhatItReports) {
    standin::CheckedRuntime runtime;
    runtime->UpdateSettings([](standin::Settings* settings) {
        standin::AdapterProfile discrete;
        discrete.description = "Stand-in discrete";
        discrete.vendor_id = 0x10DE;
        discrete.device_id = 0x2204;
        discrete.luid_low = 0x2000;
        discrete.driver_version = 0x001F0000006508A2ull;  // 31.0.101.2210
        standin::AdapterProfile integrated;
        integrated.description = "Stand-in integrated";
        integrated.vendor_id = 0x8086;
        integrated.device_id = 0x9A49;
        integrated.luid_low = 0x3000;
        integrated.uma = true;
        integrated.driver_version.reset();
        standin::AdapterProfile software;
        software.description = "Stand-in software";
        software.luid_low = 0x4000;
        software.software = true;
        settings->adapters = {discrete, integrated, software};
    });
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    std::vector<Ref<AdapterBase>> adapters =
        reinterpret_cast<InstanceBase*>(instance)->EnumerateAdapters(&options);
    // By name: the instance orders adapters by its own preference, not the factory's.
    std::map<std::string, ListedAdapter> listed;
    for (const Ref<AdapterBase>& adapter : adapters) {
        WGPUAdapterProperties properties = {};
        wgpuAdapterGetProperties(reinterpret_cast<WGPUAdapter>(adapter.Get()), &properties);
        EXPECT_EQ(properties.backendType, WGPUBackendType_D3D12);
        listed[properties.name] = {properties.vendorID, properties.deviceID, properties.adapterType,
                                   properties.driverDescription};
        wgpuAdapterPropertiesFreeMembers(properties);
    }
    ASSERT_EQ(listed.size(), 3u);
    const ListedAdapter& discrete = listed["Stand-in discrete"];
    EXPECT_EQ(discrete.vendor, 0x10DEu);
    EXPECT_EQ(discrete.device, 0x2204u);
    EXPECT_EQ(discrete.type, WGPUAdapterType_DiscreteGPU);
    EXPECT_EQ(discrete.driver, "D3D12 driver version 31.0.101.2210");
    const ListedAdapter& integrated = listed["Stand-in integrated"];
    EXPECT_EQ(integrated.vendor, 0x8086u);
    EXPECT_EQ(integrated.device, 0x9A49u);
    EXPECT_EQ(integrated.type, WGPUAdapterType_IntegratedGPU);
    // A driver whose version cannot be queried has none to describe.
    EXPECT_EQ(integrated.driver, "");
    EXPECT_EQ(listed["Stand-in software"].type, WGPUAdapterType_CPU);
    adapters.clear();
    wgpuInstanceRelease(instance);
}

}  // namespace
}  // namespace vorn::native::d3d12
