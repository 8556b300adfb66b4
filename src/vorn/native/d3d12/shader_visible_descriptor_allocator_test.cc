// Tests of the shader-visible descriptor heaps on the stand-in: growth by doubling to the largest
// size, then recycling of heaps whose work has completed, and stale runs after a switch.

#include "vorn/native/d3d12/shader_visible_descriptor_allocator.h"

#include <memory>
#include <mutex>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/queue.h"

namespace vorn::native::d3d12 {
namespace {

class D3D12ShaderVisibleHeapTest : public D3D12DeviceTestBase {
  protected:
    std::unique_ptr<ShaderVisibleDescriptorAllocator> Make(D3D12_DESCRIPTOR_HEAP_TYPE type) {
        ResultOrError<std::unique_ptr<ShaderVisibleDescriptorAllocator>> made =
            ShaderVisibleDescriptorAllocator::Create(GetDevice(), type);
        EXPECT_TRUE(made.IsSuccess());
        return made.IsSuccess() ? made.TakeValue() : nullptr;
    }

    // The size of each heap from the first, switching after each.
    std::vector<uint32_t> Sizes(ShaderVisibleDescriptorAllocator* allocator, int switches) {
        std::vector<uint32_t> sizes = {allocator->GetDescriptorCountForTesting()};
        for (int index = 0; index < switches; ++index) {
            std::lock_guard<std::mutex> lock(allocator->mutex);
            EXPECT_TRUE(allocator->AllocateAndSwitchShaderVisibleHeap().IsSuccess());
            sizes.push_back(allocator->GetDescriptorCountForTesting());
        }
        return sizes;
    }
};

TEST_F(D3D12ShaderVisibleHeapTest, HeapsDoubleToTheirLargestSize) {
    auto views = Make(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(Sizes(views.get(), 9), (std::vector<uint32_t>{4096, 8192, 16384, 32768, 65536, 131072,
                                                            262144, 524288, 1000000, 1000000}));
    EXPECT_EQ(views->GetPoolSizeForTesting(), 1u);
    auto samplers = Make(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    ASSERT_NE(samplers, nullptr);
    EXPECT_EQ(Sizes(samplers.get(), 4), (std::vector<uint32_t>{256, 512, 1024, 2048, 2048}));
}

// At the largest size a full heap is parked with the pending serial and reused only once that
// serial has completed; every switch makes the runs handed out before it stale.
TEST_F(D3D12ShaderVisibleHeapTest, ParkedHeapsWaitForTheirSerial) {
    auto samplers = Make(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    ASSERT_NE(samplers, nullptr);
    Sizes(samplers.get(), 3);
    ASSERT_EQ(samplers->GetDescriptorCountForTesting(), 2048u);

    D3D12_CPU_DESCRIPTOR_HANDLE cpu;
    ShaderVisibleDescriptorSpan span;
    ExecutionSerial pending = GetDevice()->GetPendingCommandSerial();
    ASSERT_TRUE(samplers->AllocateShaderVisibleDescriptors(2000, pending, &cpu, &span));
    EXPECT_TRUE(samplers->IsSpanCurrent(span));
    EXPECT_FALSE(samplers->AllocateShaderVisibleDescriptors(100, pending, &cpu, &span));
    {
        std::lock_guard<std::mutex> lock(samplers->mutex);
        ASSERT_TRUE(samplers->AllocateAndSwitchShaderVisibleHeap().IsSuccess());
        ASSERT_TRUE(samplers->AllocateAndSwitchShaderVisibleHeap().IsSuccess());
    }
    EXPECT_FALSE(samplers->IsSpanCurrent(span));
    EXPECT_EQ(samplers->GetPoolSizeForTesting(), 2u);

    // Once the parked heaps' serial has completed, a switch takes the oldest back.
    wgpuQueueSubmit(queue_, 0, nullptr);
    wgpuDeviceTick(device_);
    wgpuDeviceTick(device_);
    ASSERT_GE(GetDevice()->GetQueue()->GetCompletedSerial(), pending);
    uint64_t generation = samplers->GetHeapGenerationForTesting();
    {
        std::lock_guard<std::mutex> lock(samplers->mutex);
        ASSERT_TRUE(samplers->AllocateAndSwitchShaderVisibleHeap().IsSuccess());
    }
    EXPECT_EQ(samplers->GetPoolSizeForTesting(), 2u);
    EXPECT_EQ(samplers->GetHeapGenerationForTesting(), generation + 1);
}

class D3D12SmallShaderVisibleHeapTest : public D3D12ShaderVisibleHeapTest {
  protected:
    D3D12SmallShaderVisibleHeapTest() {
        enabled_toggles_.push_back("use_d3d12_small_shader_visible_heap");
    }
};

TEST_F(D3D12SmallShaderVisibleHeapTest, EverySwitchParksTheHeap) {
    auto views = Make(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    auto samplers = Make(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    ASSERT_NE(views, nullptr);
    ASSERT_NE(samplers, nullptr);
    EXPECT_EQ(Sizes(views.get(), 2), (std::vector<uint32_t>{32, 32, 32}));
    EXPECT_EQ(Sizes(samplers.get(), 2), (std::vector<uint32_t>{16, 16, 16}));
    EXPECT_EQ(views->GetPoolSizeForTesting(), 2u);
}

}  // namespace
}  // namespace vorn::native::d3d12
