// The construction of the Vulkan and Direct3D 12 bind group layouts running out of memory: each
// of its allocations, failed in turn, ends the construction before the layout is linked in the
// device's list, so the list is left as it was, and the device makes the next layout and group.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"
#include "vorn/native/api_object_list.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/device.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/vulkan/bind_group_layout_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native {
namespace {

using kest::test::FailingAllocation;
using testing_utils::BackendDevice;

// Every kind of binding, and two runs of buffers, so that each backend's construction fills all
// of its tables: registers, descriptor offsets, ranges of views and of samplers.
std::vector<WGPUBindGroupLayoutEntry> Entries() {
    std::vector<WGPUBindGroupLayoutEntry> entries(7);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        entries[i].binding = i;
        entries[i].visibility = WGPUShaderStage_Compute;
    }
    entries[0].buffer.type = WGPUBufferBindingType_Uniform;
    entries[1].buffer.type = WGPUBufferBindingType_Storage;
    entries[1].buffer.hasDynamicOffset = true;
    entries[2].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
    entries[3].sampler.type = WGPUSamplerBindingType_Filtering;
    entries[4].texture.sampleType = WGPUTextureSampleType_Float;
    entries[4].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[5].storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    entries[5].storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    entries[5].storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    entries[6].buffer.type = WGPUBufferBindingType_Uniform;
    return entries;
}

// The layout of the first `count` of Entries(), made through `device`.
WGPUBindGroupLayout CreateLayoutOfFirstEntries(WGPUDevice device, size_t count) {
    std::vector<WGPUBindGroupLayoutEntry> entries = Entries();
    entries.resize(count);
    WGPUBindGroupLayoutDescriptor descriptor = {};
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    return wgpuDeviceCreateBindGroupLayout(device, &descriptor);
}

// The backend's own construction of the layout, past the device's validation and cache.
Ref<ApiObjectBase> Construct(WGPUBackendType backend,
                             DeviceBase* device,
                             const WGPUBindGroupLayoutDescriptor* descriptor) {
    if (backend == WGPUBackendType_Vulkan) {
        return vulkan::BindGroupLayout::ConstructForTesting(static_cast<vulkan::Device*>(device),
                                                            descriptor);
    }
    return d3d12::BindGroupLayout::Create(static_cast<d3d12::Device*>(device), descriptor);
}

class BindGroupLayoutConstructionTest : public testing::TestWithParam<WGPUBackendType> {};

TEST_P(BindGroupLayoutConstructionTest, EachFailedAllocationLeavesTheDevicesListAsItWas) {
    platform::d3d_standin::CheckedRuntime runtime;
    // On Vulkan the validation layer checks what the driver is given; on Direct3D 12, the debug
    // layer of the stand-in.
    BackendDevice device(GetParam(), 0, /* backend_validation */ true);
    ASSERT_NE(device.device, nullptr);
    auto* base = reinterpret_cast<DeviceBase*>(device.device);

    // Layouts made through the device, which stay linked before the ones that fail: the empty
    // one, and one of a single buffer.
    WGPUBindGroupLayoutDescriptor empty = {};
    WGPUBindGroupLayout first = wgpuDeviceCreateBindGroupLayout(device.device, &empty);
    WGPUBindGroupLayout second = CreateLayoutOfFirstEntries(device.device, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    ApiObjectList* list = base->GetObjectTrackingList(ObjectType::BindGroupLayout);
    const std::optional<std::vector<ApiObjectBase*>> before = list->ObjectsForTesting();
    ASSERT_TRUE(before.has_value());
    ASSERT_GE(before->size(), 2u);

    const std::vector<WGPUBindGroupLayoutEntry> entries = Entries();
    WGPUBindGroupLayoutDescriptor descriptor = {};
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    uint64_t failures = 0;
    for (uint64_t index = 0;; ++index) {
        ASSERT_LT(index, 10000u) << "the construction never ends without a failure";
        SCOPED_TRACE("allocation " + std::to_string(index));
        const uint64_t links = list->LinksForTesting();
        Ref<ApiObjectBase> made;
        bool threw = false;
        bool failed = false;
        {
            FailingAllocation failing(index);
            try {
                made = Construct(GetParam(), base, &descriptor);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failed = failing.Failed();
        }
        if (!failed) {
            // Every allocation was made: the layout is linked last, after the ones before it.
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(list->LinksForTesting(), links + 1);
            std::vector<ApiObjectBase*> expected = *before;
            expected.push_back(made.Get());
            EXPECT_EQ(list->ObjectsForTesting(), expected);
            made = nullptr;
            EXPECT_EQ(list->ObjectsForTesting(), before);
            break;
        }
        ++failures;
        ASSERT_TRUE(threw) << "an allocation that throws failed, and the construction went on";
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(list->LinksForTesting(), links) << "the layout was linked before it was made";
        EXPECT_EQ(list->ObjectsForTesting(), before);
    }
    EXPECT_GT(failures, 0u);

    // The device then makes the layout and a group of it, with nothing reported.
    WGPUBindGroupLayout layout = CreateLayoutOfFirstEntries(device.device, 3);
    ASSERT_NE(layout, nullptr);
    WGPUBufferDescriptor buffer_descriptor = {};
    buffer_descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_Storage;
    buffer_descriptor.size = 256;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device.device, &buffer_descriptor);
    std::vector<WGPUBindGroupEntry> bindings(3);
    for (uint32_t i = 0; i < bindings.size(); ++i) {
        bindings[i].binding = i;
        bindings[i].buffer = buffer;
        bindings[i].size = 256;
    }
    WGPUBindGroupDescriptor group_descriptor = {};
    group_descriptor.layout = layout;
    group_descriptor.entryCount = bindings.size();
    group_descriptor.entries = bindings.data();
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device.device, &group_descriptor);
    ASSERT_NE(group, nullptr);
    // Its backend's layout, and the one the application holds, are linked last.
    const std::optional<std::vector<ApiObjectBase*>> after = list->ObjectsForTesting();
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), before->size() + 2);
    EXPECT_EQ(std::vector<ApiObjectBase*>(after->begin(), after->begin() + before->size()),
              *before);
    EXPECT_EQ(after->back(), reinterpret_cast<ApiObjectBase*>(layout));
    wgpuBindGroupRelease(group);
    wgpuBufferRelease(buffer);
    wgpuBindGroupLayoutRelease(layout);
    wgpuBindGroupLayoutRelease(second);
    wgpuBindGroupLayoutRelease(first);
    EXPECT_TRUE(list->ObjectsForTesting().has_value());
    for (const testing_utils::RecordedError& error : device.recorder.uncaptured) {
        ADD_FAILURE() << error.message;
    }
    EXPECT_TRUE(device.recorder.lost.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         BindGroupLayoutConstructionTest,
                         testing::Values(WGPUBackendType_Vulkan, WGPUBackendType_D3D12),
                         [](const auto& info) {
                             return std::string(info.param == WGPUBackendType_Vulkan ? "Vulkan"
                                                                                     : "D3D12");
                         });

}  // namespace
}  // namespace vorn::native
