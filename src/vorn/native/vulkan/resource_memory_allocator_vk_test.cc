// Tests of the memory allocator: the choice of memory type, sub-allocation and deferred release.

#include "vorn/native/vulkan/resource_memory_allocator_vk.h"

#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/resource_heap_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// Checks which memory type is chosen, which resources share blocks, and when a released range can
// be handed out again. The first test calls FindMemoryTypeIndex on hand-made types and heaps and
// needs no device. The others use the MemoryAllocatorTest fixture, which creates a device and asks
// that device's own allocator for memory through a helper that expects success. These flag sets
// are the building blocks of the hand-made types.
constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHost =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr VkMemoryPropertyFlags kLazy = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

TEST(VulkanMemoryTypes, TheFirstRuleUnderWhichTwoTypesDifferDecides) {
    // Heap 0 is small, heap 1 large.
    std::vector<VkMemoryHeap> heaps = {{uint64_t{256} << 20, 0}, {uint64_t{4096} << 20, 0}};
    // Positions matter: the bit masks in the cases and the expected results refer to these
    // indices.
    std::vector<VkMemoryType> types = {
        {kHost, 1},            // 0: host-visible, large heap
        {kHost | kCached, 0},  // 1: host-cached, small heap
        {kLocal, 0},           // 2: device-local, small heap
        {kLocal | kLazy, 0},   // 3: lazily allocated
        {kLocal, 1},           // 4: device-local, large heap
        {kLocal | kHost, 1},   // 5: device-local and host-visible, large heap
    };
    struct Case {
        const char* name;
        MemoryKind kind;
        uint32_t bits;
        int32_t expected;
    };
    // Each mask selects types by index. 0x3 allows types 0 and 1, and for reading type 1 wins with
    // 256 MiB against 4096 MiB because it is cached. 0x21 allows types 0 and 5, both on the large
    // heap, so index 0 stays although type 5 is device-local. 0x1C allows types 2, 3 and 4, none
    // of them host-visible, so a mappable kind gets -1. 0x0C allows types 2 and 3, which tie for
    // Opaque, so 2 stays.
    const Case cases[] = {
        {"read-mappable prefers cached over a larger heap", MemoryKind::ReadMappable, 0x3, 1},
        {"write-mappable goes by heap size only", MemoryKind::WriteMappable, 0x3, 0},
        {"write-mappable does not prefer device-local", MemoryKind::WriteMappable, 0x21, 0},
        {"mappable kinds need host-visible coherent memory", MemoryKind::ReadMappable, 0x1C, -1},
        {"linear prefers device-local", MemoryKind::Linear, 0x7, 2},
        {"then the larger heap", MemoryKind::Linear, 0x14, 4},
        {"lazily allocated first", MemoryKind::LazilyAllocated, 0x1C, 3},
        {"opaque does not care for laziness", MemoryKind::Opaque, 0x0C, 2},
        {"no type allowed", MemoryKind::Linear, 0x0, -1},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.name);
        VkMemoryRequirements requirements = {256, 4, c.bits};
        EXPECT_EQ(FindMemoryTypeIndex(types, heaps, requirements, c.kind), c.expected);
    }
    // Ties on every rule and on the heap keep the lower index.
    std::vector<VkMemoryType> twins = {{kLocal, 0}, {kLocal, 0}};
    EXPECT_EQ(FindMemoryTypeIndex(twins, heaps, {256, 4, 0x3}, MemoryKind::Linear), 0);
}

class MemoryAllocatorTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        ASSERT_NE(device, nullptr);
        allocator = device->GetResourceMemoryAllocator();
    }

    // Asks for 256-byte alignment with every type bit set, so the kind alone steers the choice of
    // type. An error fails the test but does not stop it, and the caller then gets a default
    // allocation.
    ResourceMemoryAllocation Allocate(uint64_t size, MemoryKind kind, bool no_sub = false) {
        VkMemoryRequirements requirements = {size, 256, ~0u};
        ResourceMemoryAllocation allocation;
        EXPECT_FALSE(device->ConsumedError(allocator->Allocate(requirements, kind, no_sub),
                                           &allocation, InternalErrorType::None, "allocating"));
        return allocation;
    }

    Device* device = nullptr;
    ResourceMemoryAllocator* allocator = nullptr;
};

TEST_F(MemoryAllocatorTest, SmallResourcesShareBlocksAndLargeOnesGetTheirOwn) {
    // 4194303 is 4 * 1024 * 1024 - 1, exactly kMaxSizeForSubAllocation; one byte more goes over
    // the limit and gets a heap of its own.
    ResourceMemoryAllocation largest_shared = Allocate(4194303, MemoryKind::Linear);
    EXPECT_EQ(largest_shared.GetInfo().method, AllocationMethod::SubAllocated);
    ResourceMemoryAllocation smallest_own = Allocate(4194304, MemoryKind::Linear);
    EXPECT_EQ(smallest_own.GetInfo().method, AllocationMethod::Direct);
    EXPECT_EQ(smallest_own.GetOffset(), 0u);
    // 256 bytes would easily fit a shared block, so only the flag can make this one Direct.
    ResourceMemoryAllocation forced = Allocate(256, MemoryKind::Opaque, /*no_sub=*/true);
    EXPECT_EQ(forced.GetInfo().method, AllocationMethod::Direct);

    // Two small ones in one block, at distinct aligned offsets.
    ResourceMemoryAllocation a = Allocate(1000, MemoryKind::Linear);
    ResourceMemoryAllocation b = Allocate(1000, MemoryKind::Linear);
    // Asserted rather than expected, because the offsets below say something only for
    // sub-allocations.
    ASSERT_EQ(a.GetInfo().method, AllocationMethod::SubAllocated);
    ASSERT_EQ(b.GetInfo().method, AllocationMethod::SubAllocated);
    EXPECT_NE(a.GetOffset(), b.GetOffset());
    EXPECT_EQ(a.GetOffset() % 256, 0u);
    // Covers both release paths: the queue for the shared pieces and the fenced deleter for the
    // dedicated heaps.
    for (ResourceMemoryAllocation* allocation : {&largest_shared, &smallest_own, &forced, &a, &b}) {
        allocator->Deallocate(allocation);
        EXPECT_EQ(allocation->GetInfo().method, AllocationMethod::Invalid);
        // A second release does nothing.
        allocator->Deallocate(allocation);
    }
}

TEST_F(MemoryAllocatorTest, MappableMemoryIsItsOwnAndStaysMapped) {
    // Even a single byte gets its own memory when it is mappable, since the kind is tested before
    // the size.
    ResourceMemoryAllocation one_byte = Allocate(1, MemoryKind::WriteMappable);
    EXPECT_EQ(one_byte.GetInfo().method, AllocationMethod::Direct);
    ASSERT_NE(one_byte.GetMappedPointer(), nullptr);
    // Writing through the pointer shows that the memory is really mapped, not merely that a
    // pointer was returned.
    one_byte.GetMappedPointer()[0] = 42;
    ResourceMemoryAllocation readable = Allocate(64, MemoryKind::ReadMappable);
    EXPECT_EQ(readable.GetInfo().method, AllocationMethod::Direct);
    EXPECT_NE(readable.GetMappedPointer(), nullptr);
    allocator->Deallocate(&one_byte);
    allocator->Deallocate(&readable);
}

TEST_F(MemoryAllocatorTest, WithSubAllocationDisabledEveryAllocationIsItsOwn) {
    // Allocate reads the toggle on every call, so setting it after the device was created still
    // takes effect.
    device->ForceSetToggleForTesting(Toggle::DisableResourceSuballocation, true);
    ResourceMemoryAllocation small = Allocate(256, MemoryKind::Linear);
    EXPECT_EQ(small.GetInfo().method, AllocationMethod::Direct);
    allocator->Deallocate(&small);
}

TEST_F(MemoryAllocatorTest, ARangeIsReusedOnlyOnceItsSerialHasCompleted) {
    ResourceMemoryAllocation first = Allocate(1024, MemoryKind::Linear);
    ASSERT_EQ(first.GetInfo().method, AllocationMethod::SubAllocated);
    uint64_t offset = first.GetOffset();
    ResourceHeapBase* heap = first.GetResourceHeap();
    // Read before the release, so that it is the serial under which Deallocate queues the range.
    uint64_t serial = device->GetPendingCommandSerial();
    allocator->Deallocate(&first);

    ResourceMemoryAllocation before = Allocate(1024, MemoryKind::Linear);
    // Sharing the heap or the offset alone is fine; only both together would mean the same range.
    EXPECT_FALSE(before.GetResourceHeap() == heap && before.GetOffset() == offset);

    // One serial short of the queued one must not free the range.
    allocator->Tick(serial - 1);
    ResourceMemoryAllocation still_before = Allocate(1024, MemoryKind::Linear);
    EXPECT_FALSE(still_before.GetResourceHeap() == heap && still_before.GetOffset() == offset);

    // The bound is inclusive: completing exactly the queued serial frees the range. The two
    // allocations made meanwhile are still held, so they cannot be what is returned next.
    allocator->Tick(serial);
    ResourceMemoryAllocation after = Allocate(1024, MemoryKind::Linear);
    EXPECT_EQ(after.GetResourceHeap(), heap);
    EXPECT_EQ(after.GetOffset(), offset);
    for (ResourceMemoryAllocation* allocation : {&before, &still_before, &after}) {
        allocator->Deallocate(allocation);
    }
}

TEST_F(MemoryAllocatorTest, AnAllocationLargerThanItsHeapRunsOutOfMemory) {
    VkDeviceSize heap_size = device->GetDeviceInfo().memoryHeaps[0].size;
    // The mask allows type 0 alone, and the size is one byte more than heap 0 holds, so the test
    // counts on type 0 lying in heap 0.
    VkMemoryRequirements requirements = {heap_size + 1, 256, 1u};
    ResultOrError<ResourceMemoryAllocation> result =
        allocator->Allocate(requirements, MemoryKind::Linear);
    ASSERT_TRUE(result.IsError());
    std::unique_ptr<ErrorData> error = result.TakeError();
    // The type is checked besides the message, so that callers can tell exhausted memory from an
    // internal error.
    EXPECT_EQ(error->GetType(), InternalErrorType::OutOfMemory);
    EXPECT_EQ(error->GetMessage(), "Allocation size too large");
}

}  // namespace
}  // namespace vorn::native::vulkan
