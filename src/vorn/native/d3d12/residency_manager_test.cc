// Tests of the residency manager on a stand-in adapter with a small memory budget, through the C
// functions: heaps are evicted oldest first and made resident again before the work that uses
// them executes, with their bytes intact.

#include "vorn/native/d3d12/residency_manager.h"
#include "kest/utils/test/deadline.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::ElementsAre;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kLuid = 0x1000;
// 95% of it, 19 MiB, is the manager's budget: four heaps of 4 MiB and a little more.
constexpr uint64_t kLocalBudget = 20 * kMiB;

class D3D12ResidencyTest : public D3D12DeviceTestBase {
  protected:
    void SetUp() override {
        runtime_->UpdateSettings(
            [](standin::Settings* settings) { settings->adapters[0].local_budget = kLocalBudget; });
        // The tests read the residency calls from the call log.
        runtime_->GetCallLog().SetEnabled(true);
        D3D12DeviceTestBase::SetUp();
    }

    WGPUBuffer HeapSizedBuffer() {
        return CreateBuffer(
            WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, 4 * kMiB);
    }

    Heap* HeapOf(WGPUBuffer buffer) {
        return static_cast<d3d12::Buffer*>(reinterpret_cast<BufferBase*>(buffer))->GetHeap();
    }

    std::vector<std::string> ResidencyCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            if (call.rfind("ID3D12Device::Evict", 0) == 0 ||
                call.rfind("ID3D12Device::MakeResident", 0) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }
};

TEST_F(D3D12ResidencyTest, ASmallBudgetEvictsAndMakesResidentAgain) {
    const ResidencyManager::MemorySegmentInfo& local =
        GetDevice()->GetResidencyManager()->GetSegmentInfo(MemorySegment::Local);
    EXPECT_EQ(local.budget, 19 * kMiB);

    // With the zero buffer's heap, three more fill 16 MiB, under the budget.
    WGPUBuffer first = HeapSizedBuffer();
    WGPUBuffer second = HeapSizedBuffer();
    WGPUBuffer third = HeapSizedBuffer();
    runtime_->GetCallLog().Clear();
    std::vector<uint8_t> data(4 * kMiB);
    std::iota(data.begin(), data.end(), uint8_t{7});
    wgpuQueueWriteBuffer(queue_, first, 0, data.data(), data.size());
    EXPECT_THAT(ResidencyCalls(), ::testing::IsEmpty());

    // A fourth goes over: the oldest heap, the zero buffer's, is evicted; a fifth evicts the
    // first buffer's, although the pending write uses it.
    WGPUBuffer fourth = HeapSizedBuffer();
    EXPECT_THAT(ResidencyCalls(), ElementsAre("ID3D12Device::Evict(1)"));
    WGPUBuffer fifth = HeapSizedBuffer();
    EXPECT_THAT(ResidencyCalls(), ElementsAre("ID3D12Device::Evict(1)"));
    EXPECT_FALSE(HeapOf(first)->IsInLRU());
    EXPECT_LE(runtime_->GetMemoryUsage(kLuid, 0), 19 * kMiB);

    // The submit that reads it makes it resident again, evicting the next oldest first.
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 4 * kMiB);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, first, 0, readback, 0, 4 * kMiB);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    EXPECT_THAT(ResidencyCalls(),
                ElementsAre("ID3D12Device::Evict(1)", "ID3D12Device::MakeResident(1)"));
    EXPECT_TRUE(HeapOf(first)->IsInLRU());
    EXPECT_FALSE(HeapOf(second)->IsInLRU());
    EXPECT_LE(runtime_->GetMemoryUsage(kLuid, 0), 19 * kMiB);

    // Mapping locks the readback buffer's heap; unmapping puts it back at the LRU's tail.
    bool done = false;
    wgpuBufferMapAsync(
        readback, WGPUMapMode_Read, 0, 4 * kMiB,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            EXPECT_EQ(status, WGPUBufferMapAsyncStatus_Success);
            *static_cast<bool*>(userdata) = true;
        },
        &done);
    const kest::test::Deadline deadline(std::chrono::seconds(60));
    while (!done && !deadline.Passed()) {
        wgpuDeviceTick(device_);
    }
    ASSERT_TRUE(done) << deadline.Describe();
    EXPECT_TRUE(HeapOf(readback)->IsResidencyLocked());
    const auto* bytes =
        static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(readback, 0, 4 * kMiB));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes));
    wgpuBufferUnmap(readback);
    EXPECT_FALSE(HeapOf(readback)->IsResidencyLocked());
    EXPECT_TRUE(HeapOf(readback)->IsInLRU());

    EXPECT_TRUE(recorder_.uncaptured.empty());
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    for (WGPUBuffer buffer : {first, second, third, fourth, fifth, readback}) {
        wgpuBufferRelease(buffer);
    }
}

// Nothing can be evicted when every heap belongs to the submit being made: a MakeResident that
// keeps failing then ends in an out-of-memory error rather than a retry without end.
TEST_F(D3D12ResidencyTest, AFailingMakeResidentWithNothingToEvictRunsOutOfMemory) {
    WGPUBuffer buffer = HeapSizedBuffer();
    WGPUBuffer filler[4] = {HeapSizedBuffer(), HeapSizedBuffer(), HeapSizedBuffer(),
                            HeapSizedBuffer()};
    ASSERT_FALSE(HeapOf(buffer)->IsInLRU());
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->make_resident_result = static_cast<int32_t>(E_OUTOFMEMORY);
    });
    Pageable* heaps[] = {HeapOf(buffer), HeapOf(filler[0]), HeapOf(filler[1]), HeapOf(filler[2]),
                         HeapOf(filler[3])};
    MaybeError result = GetDevice()->GetResidencyManager()->MakeSubmittedHeapsResident(heaps, 5);
    ASSERT_TRUE(result.IsError());
    EXPECT_EQ(result.TakeError()->GetMessage(),
              "MakeResident has failed due to excessive video memory usage.");
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->make_resident_result = 0; });
    for (WGPUBuffer each : filler) {
        wgpuBufferRelease(each);
    }
    wgpuBufferRelease(buffer);
}

// An external reservation takes at most half the budget off before the 95%; a frozen budget is
// the usage of the moment plus the extra bytes, which refreshes leave alone.
TEST_F(D3D12ResidencyTest, ReservationsAndFrozenBudgets) {
    ResidencyManager* residency = GetDevice()->GetResidencyManager();
    const ResidencyManager::MemorySegmentInfo& local =
        residency->GetSegmentInfo(MemorySegment::Local);
    uint64_t usage = runtime_->GetMemoryUsage(kLuid, 0);
    EXPECT_EQ(residency->SetExternalReservation(MemorySegment::Local, 4 * kMiB), 4 * kMiB);
    EXPECT_EQ(local.budget, static_cast<uint64_t>(static_cast<float>(16 * kMiB) * 0.95f));
    EXPECT_EQ(local.usage, usage - 4 * kMiB);
    EXPECT_EQ(residency->SetExternalReservation(MemorySegment::Local, 30 * kMiB), 10 * kMiB);
    EXPECT_EQ(local.budget, static_cast<uint64_t>(static_cast<float>(10 * kMiB) * 0.95f));
    EXPECT_EQ(residency->SetExternalReservation(MemorySegment::Local, 0), 0u);

    residency->FreezeBudget(kMiB);
    EXPECT_EQ(local.budget, usage + kMiB);
    // Unfrozen, a refresh would give 95% of the 20 MiB again.
    residency->RefreshMemoryInfo();
    EXPECT_EQ(local.budget, usage + kMiB);
}

// A locked heap is resident and in no list: a submit that uses it leaves it so, without a call.
TEST_F(D3D12ResidencyTest, ALockedHeapUsedByASubmitStaysLocked) {
    WGPUBuffer buffer = HeapSizedBuffer();
    Heap* heap = HeapOf(buffer);
    ResidencyManager* residency = GetDevice()->GetResidencyManager();
    ASSERT_TRUE(residency->LockAllocation(heap).IsSuccess());
    EXPECT_FALSE(heap->IsInLRU());
    runtime_->GetCallLog().Clear();
    Pageable* heaps[] = {heap};
    ASSERT_TRUE(residency->MakeSubmittedHeapsResident(heaps, 1).IsSuccess());
    EXPECT_FALSE(heap->IsInLRU());
    EXPECT_TRUE(heap->IsResidencyLocked());
    EXPECT_EQ(heap->GetLastSubmission(), 0u);
    EXPECT_THAT(ResidencyCalls(), ::testing::IsEmpty());
    residency->UnlockAllocation(heap);
    EXPECT_TRUE(heap->IsInLRU());
    wgpuBufferRelease(buffer);
}

// With system memory as tight, a submit that uses an evicted heap of each segment makes both
// resident, video memory first, each after evicting what it must in its own segment.
class D3D12TwoSegmentResidencyTest : public D3D12ResidencyTest {
  protected:
    void SetUp() override {
        runtime_->UpdateSettings([](standin::Settings* settings) {
            settings->adapters[0].non_local_budget = kLocalBudget;
        });
        D3D12ResidencyTest::SetUp();
    }
};

TEST_F(D3D12TwoSegmentResidencyTest, ASubmitMakesBothSegmentsResidentLocalFirst) {
    std::vector<WGPUBuffer> local;
    std::vector<WGPUBuffer> non_local;
    for (int index = 0; index < 5; ++index) {
        local.push_back(HeapSizedBuffer());
        non_local.push_back(
            CreateBuffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 4 * kMiB));
    }
    Heap* evicted_local = HeapOf(local[0]);
    Heap* evicted_non_local = HeapOf(non_local[0]);
    ASSERT_EQ(evicted_local->GetMemorySegment(), MemorySegment::Local);
    ASSERT_EQ(evicted_non_local->GetMemorySegment(), MemorySegment::NonLocal);
    ASSERT_FALSE(evicted_local->IsInLRU());
    ASSERT_FALSE(evicted_non_local->IsInLRU());
    uint64_t local_usage = runtime_->GetMemoryUsage(kLuid, 0);
    uint64_t non_local_usage = runtime_->GetMemoryUsage(kLuid, 1);

    runtime_->GetCallLog().Clear();
    Pageable* heaps[] = {evicted_non_local, evicted_local};
    ASSERT_TRUE(
        GetDevice()->GetResidencyManager()->MakeSubmittedHeapsResident(heaps, 2).IsSuccess());
    EXPECT_THAT(ResidencyCalls(),
                ElementsAre("ID3D12Device::Evict(1)", "ID3D12Device::MakeResident(1)",
                            "ID3D12Device::Evict(1)", "ID3D12Device::MakeResident(1)"));
    EXPECT_TRUE(evicted_local->IsInLRU());
    EXPECT_TRUE(evicted_non_local->IsInLRU());
    // One heap out and one in, in each segment.
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), local_usage);
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 1), non_local_usage);

    // Local first: when video memory cannot be made resident, system memory is not touched.
    ASSERT_FALSE(HeapOf(local[1])->IsInLRU());
    ASSERT_FALSE(HeapOf(non_local[1])->IsInLRU());
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->make_resident_result = static_cast<int32_t>(E_OUTOFMEMORY);
    });
    Pageable* second[] = {HeapOf(non_local[1]), HeapOf(local[1])};
    EXPECT_TRUE(
        GetDevice()->GetResidencyManager()->MakeSubmittedHeapsResident(second, 2).IsError());
    EXPECT_LT(runtime_->GetMemoryUsage(kLuid, 0), local_usage);
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 1), non_local_usage);
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->make_resident_result = 0; });
    for (WGPUBuffer buffer : local) {
        wgpuBufferRelease(buffer);
    }
    for (WGPUBuffer buffer : non_local) {
        wgpuBufferRelease(buffer);
    }
}

// With residency management off, nothing is evicted however far the budget is exceeded.
TEST_F(D3D12ResidencyTest, WithTheToggleOffNothingIsEvicted) {
    WGPUDevice device = CreateDeviceWithToggles({}, {"use_d3d12_residency_management"});
    ASSERT_NE(device, nullptr);
    runtime_->GetCallLog().Clear();
    std::vector<WGPUBuffer> buffers;
    for (int index = 0; index < 6; ++index) {
        WGPUBufferDescriptor buffer_descriptor = {};
        buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        buffer_descriptor.size = 4 * kMiB;
        buffers.push_back(wgpuDeviceCreateBuffer(device, &buffer_descriptor));
        buffer_descriptor.usage = WGPUBufferUsage_Storage;
        buffers.push_back(wgpuDeviceCreateBuffer(device, &buffer_descriptor));
    }
    EXPECT_GT(runtime_->GetMemoryUsage(kLuid, 0), 19 * kMiB);
    EXPECT_THAT(ResidencyCalls(), ::testing::IsEmpty());
    for (WGPUBuffer buffer : buffers) {
        wgpuBufferRelease(buffer);
    }
    wgpuDeviceRelease(device);
}

}  // namespace
}  // namespace vorn::native::d3d12
