// Tests of the Vulkan device on lavapipe: creation, recording, submission, serials and messages.

#include "vorn/native/vulkan/device_vk.h"
#include "kest/utils/test/deadline.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/queue.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// A buffer in host-visible coherent memory of its own, made with the device's entry points, that
// commands recorded by a test fill and the test reads back.
class HostBuffer {
  public:
    // Creates the buffer, asks for its memory requirements, then allocates, binds and maps, in
    // that order, since each step uses the result of an earlier one. The expectations don't stop
    // the constructor, so a failed call is recorded as a test failure and the remaining steps
    // still run.
    HostBuffer(Device* device, VkDeviceSize size) : device_(device) {
        const VulkanFunctions& fn = device->GetFunctions();
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        // Transfer destination usage is what vkCmdFillBuffer requires of the buffer it writes.
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        EXPECT_EQ(fn.CreateBuffer(device->GetVkDevice(), &info, nullptr, &buffer_), VK_SUCCESS);
        VkMemoryRequirements requirements;
        fn.GetBufferMemoryRequirements(device->GetVkDevice(), buffer_, &requirements);
        // Coherent memory lets Word() read what the GPU wrote without invalidating the mapped
        // range first.
        constexpr VkMemoryPropertyFlags kHost =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        const std::vector<VkMemoryType>& types = device->GetDeviceInfo().memoryTypes;
        uint32_t type_index = 0;
        // Bit i of memoryTypeBits tells whether the buffer may live in memory type i. With bits
        // 0b110, type 0 is passed over and type 1 is taken if it has both host flags, otherwise
        // type 2 is looked at.
        while (type_index < types.size() &&
               !((requirements.memoryTypeBits & (1u << type_index)) != 0 &&
                 (types[type_index].propertyFlags & kHost) == kHost)) {
            ++type_index;
        }
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The required size can be larger than the size asked for, so the allocation follows the
        // requirements.
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type_index;
        EXPECT_EQ(fn.AllocateMemory(device->GetVkDevice(), &allocate, nullptr, &memory_),
                  VK_SUCCESS);
        EXPECT_EQ(fn.BindBufferMemory(device->GetVkDevice(), buffer_, memory_, 0), VK_SUCCESS);
        // The memory stays mapped for as long as the object lives. Freeing mapped memory unmaps it
        // implicitly, so the destructor makes no unmap call.
        EXPECT_EQ(fn.MapMemory(device->GetVkDevice(), memory_, 0, VK_WHOLE_SIZE, 0, &mapped_),
                  VK_SUCCESS);
    }
    ~HostBuffer() {
        // The GPU may still use them: the device's deleter decides when they go.
        device_->GetFencedDeleter()->DeleteWhenUnused(buffer_);
        device_->GetFencedDeleter()->DeleteWhenUnused(memory_);
    }

    VkBuffer Get() const { return buffer_; }
    // Reads four bytes at index * 4, so Word(3) covers bytes 12 to 15. The index is not checked
    // against the size. The value reflects a recorded fill only once its submission has completed,
    // which is why the tests call WaitForCompletion() first.
    uint32_t Word(size_t index) const {
        uint32_t word;
        std::memcpy(&word, static_cast<const uint8_t*>(mapped_) + index * 4, 4);
        return word;
    }

  private:
    Device* device_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    void* mapped_ = nullptr;
};

class DeviceTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        // A fatal failure leaves SetUp() here, before the null device would be dereferenced for
        // its queue.
        ASSERT_NE(device, nullptr);
        queue = device->GetQueue();
    }

    // Records a fill of the buffer's first `words` words with `value`, then a barrier that makes
    // the write visible to the host.
    void RecordFill(CommandRecordingContext* context,
                    VkBuffer buffer,
                    uint32_t words,
                    uint32_t value) {
        const VulkanFunctions& fn = device->GetFunctions();
        // The fill size is in bytes: 8 words make 32. The caller has to pass a buffer that holds
        // at least that many.
        fn.CmdFillBuffer(context->commandBuffer, buffer, 0, words * 4, value);
        VkMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // Host read serves the mapped read in Word(). Transfer write orders this fill before a
        // later one over the same words, even when that one sits in another command buffer of the
        // same queue, as in the split and many-submissions tests.
        barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        fn.CmdPipelineBarrier(context->commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                              VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                              &barrier, 0, nullptr, 0, nullptr);
    }

    // Ticks until the GPU has finished everything submitted.
    void WaitForCompletion() {
        // Polls without sleeping until the completed serial catches up with the submitted one. A
        // failing assertion returns from this helper only, and the calling test goes on.
        while (queue->GetCompletedSerial() < queue->GetLastSubmittedSerial()) {
            ASSERT_FALSE(device->ConsumedError(queue->CheckPassedSerials()));
        }
    }

    Device* device = nullptr;
    QueueBase* queue = nullptr;
};

TEST_F(DeviceTest, IsCreatedWithItsQueueAndNamedObjects) {
    EXPECT_NE(device->GetVkDevice(), VK_NULL_HANDLE);
    EXPECT_NE(device->GetVkQueue(), VK_NULL_HANDLE);
    // Vulkan identifies a queue family by its position in the reported list, so the family number
    // is the index here.
    const VkQueueFamilyProperties& family =
        device->GetDeviceInfo().queueFamilies[device->GetGraphicsQueueFamily()];
    EXPECT_NE(family.queueFlags & VK_QUEUE_GRAPHICS_BIT, 0u);
    EXPECT_NE(family.queueFlags & VK_QUEUE_COMPUTE_BIT, 0u);
    // Round trip: a name built from the prefix, a semicolon and an object label has to parse back
    // to the same prefix.
    EXPECT_EQ(DebugPrefixFromObjectName((device->GetDebugPrefix() + ";Vorn_Device").c_str()),
              device->GetDebugPrefix());
    EXPECT_TRUE(callbacks_.lost.empty());
}

TEST_F(DeviceTest, ExtensionsPromotedToItsVersionStayInTheSelection) {
    // Maintenance4 became core in Vulkan 1.3 and the others listed below in earlier versions, so
    // from 1.3 on all four are promoted. The test means something only on such a device.
    ASSERT_GE(device->GetDeviceInfo().properties.apiVersion, kVulkanVersion_1_3);
    for (DeviceExtension extension :
         {DeviceExtension::Maintenance1, DeviceExtension::DriverProperties,
          DeviceExtension::Maintenance4, DeviceExtension::GetPhysicalDeviceProperties2}) {
        EXPECT_TRUE(device->GetDeviceInfo().HasExtension(extension))
            << GetDeviceExtensionRow(extension).name;
    }
    EXPECT_TRUE(device->GetDeviceInfo().features.robustBufferAccess);
}

TEST_F(DeviceTest, TogglesFollowWhatTheDriverSupports) {
    // lavapipe offers D32S8 and S8, zero-initialised workgroup memory and robustness 2.
    EXPECT_TRUE(device->IsToggleEnabled(Toggle::VulkanUseD32S8));
    EXPECT_TRUE(device->IsToggleEnabled(Toggle::VulkanUseS8));
    // The feature field is a VkBool32, so it is converted to bool to compare like with like. The
    // expected value comes from the physical device, so the check holds whether or not the driver
    // has the feature.
    EXPECT_EQ(device->IsToggleEnabled(Toggle::UseVulkanZeroInitializeWorkgroupMemoryExtension),
              bool(physical_device_->GetDeviceInfo()
                       .zeroInitializeWorkgroupMemoryFeatures.shaderZeroInitializeWorkgroupMemory));
    EXPECT_EQ(device->IsToggleEnabled(Toggle::VulkanUseImageRobustAccess2),
              bool(physical_device_->GetDeviceInfo().robustness2Features.robustImageAccess2));
    EXPECT_TRUE(
        device->IsToggleEnabled(Toggle::UseTemporaryBufferInCompressedTextureToTextureCopy));
    EXPECT_TRUE(device->IsToggleEnabled(Toggle::UsePlaceholderFragmentInVertexOnlyPipeline));
}

TEST_F(DeviceTest, SubmittedCommandsRunAndTheirSerialCompletes) {
    HostBuffer buffer(device, 64);
    ExecutionSerial before = queue->GetLastSubmittedSerial();
    // 16 words of 4 bytes cover the whole 64-byte buffer, so the loop at the end checks every word
    // of it.
    RecordFill(device->GetPendingRecordingContext(), buffer.Get(), 16, 0xCAFE0001u);
    ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
    // One submission advances the serial by exactly one.
    EXPECT_EQ(queue->GetLastSubmittedSerial(), before + 1);
    EXPECT_FALSE(device->HasPendingCommands());
    WaitForCompletion();
    EXPECT_EQ(queue->GetCompletedSerial(), before + 1);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(buffer.Word(i), 0xCAFE0001u) << i;
    }
}

TEST_F(DeviceTest, NothingIsSubmittedWithoutCommandsThatMustBe) {
    ExecutionSerial before = queue->GetLastSubmittedSerial();
    ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
    EXPECT_EQ(queue->GetLastSubmittedSerial(), before);

    // Passively recorded commands wait for a submission that something else asks for.
    HostBuffer buffer(device, 16);
    // The fill is recorded now, but passive mode alone doesn't make the next
    // SubmitPendingCommands() submit, so the serial stays at its old value.
    RecordFill(device->GetPendingRecordingContext(SubmitMode::Passive), buffer.Get(), 4, 7);
    ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
    EXPECT_EQ(queue->GetLastSubmittedSerial(), before);
    // Marks what is already recorded as needing submission. No new command is added, so the 7 read
    // at the end comes from the passive fill.
    device->ForceEventualFlushOfCommands();
    EXPECT_TRUE(device->HasPendingCommands());
    ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
    EXPECT_EQ(queue->GetLastSubmittedSerial(), before + 1);
    WaitForCompletion();
    EXPECT_EQ(buffer.Word(3), 7u);
}

// The first command buffer writes 1 to words 0 to 7 and the second writes 2 to words 0 to 3. Run
// in order, they leave 2 in the first half and 1 in the second. In reverse order the first half
// would hold 1 too.
TEST_F(DeviceTest, ASplitContextSubmitsBothCommandBuffersInOrder) {
    HostBuffer buffer(device, 32);
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    RecordFill(context, buffer.Get(), 8, 1);
    ASSERT_FALSE(device->ConsumedError(device->SplitRecordingContext(context)));
    EXPECT_EQ(context->commandBufferList.size(), 2u);
    RecordFill(context, buffer.Get(), 4, 2);
    // Read after the split, so the increase by one below shows that a single submission carries
    // both command buffers.
    ExecutionSerial before = queue->GetLastSubmittedSerial();
    ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
    EXPECT_EQ(queue->GetLastSubmittedSerial(), before + 1);
    WaitForCompletion();
    EXPECT_EQ(buffer.Word(0), 2u);
    EXPECT_EQ(buffer.Word(3), 2u);
    EXPECT_EQ(buffer.Word(4), 1u);
    EXPECT_EQ(buffer.Word(7), 1u);
}

TEST_F(DeviceTest, SerialsCompleteInOrderAcrossManySubmissions) {
    HostBuffer buffer(device, 4 * 8);
    ExecutionSerial before = queue->GetLastSubmittedSerial();
    for (uint32_t i = 0; i < 8; ++i) {
        RecordFill(device->GetPendingRecordingContext(), buffer.Get(), 8, i);
        ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
        // Ticks in between recycle the command pools and fences of completed submissions.
        ASSERT_FALSE(device->ConsumedError(device->Tick()));
    }
    EXPECT_EQ(queue->GetLastSubmittedSerial(), before + 8);
    WaitForCompletion();
    // The fills write 0 to 7 in turn over the same words, so the last one has to win.
    EXPECT_EQ(buffer.Word(0), 7u);
    ASSERT_FALSE(device->ConsumedError(device->Tick()));
}

using DeviceThreadsTest = testing::VulkanTest;

// Threads that each have a device made with "implicit-device-synchronization", submit to it and
// process the instance's events, which tick every device of the instance on the calling thread:
// each device's lock keeps the other threads' ticks apart from its owner's calls, so every
// submission completes and the validation layer, whose checks include how threads use objects,
// reports nothing.
TEST_F(DeviceThreadsTest, DevicesOfTheirOwnAndTheInstancesEvents) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 8;
    // The descriptor points at this variable, so it has to live until the last device has been
    // created.
    WGPUFeatureName synchronized = WGPUFeatureName_ImplicitDeviceSynchronization;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &synchronized;
    std::vector<WGPUDevice> devices;
    for (int t = 0; t < kThreads; ++t) {
        devices.push_back(adapter_.CreateDevice(&descriptor));
        ASSERT_NE(devices.back(), nullptr);
    }
    WGPUInstance instance = instance_->GetHandle();
    std::atomic<int> completed{0};
    std::vector<std::thread> threads;
    for (WGPUDevice device : devices) {
        // The device handle is captured by value because the loop variable changes with each
        // iteration. The counter is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([device, instance, &completed] {
            WGPUQueue queue = wgpuDeviceGetQueue(device);
            WGPUBufferDescriptor buffer_descriptor = {};
            buffer_descriptor.size = 256;
            buffer_descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc;
            WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
            const std::vector<uint8_t> bytes(256, 7);
            for (int round = 0; round < kRounds; ++round) {
                wgpuQueueWriteBuffer(queue, buffer, 0, bytes.data(), bytes.size());
                bool done = false;
                wgpuQueueOnSubmittedWorkDone(
                    queue, 0,
                    [](WGPUQueueWorkDoneStatus status, void* userdata) {
                        *static_cast<bool*>(userdata) = status == WGPUQueueWorkDoneStatus_Success;
                    },
                    &done);
                // Bounds each round, so that work which never completes fails the test with a
                // description instead of hanging it.
                const kest::test::Deadline deadline(std::chrono::seconds(60));
                while (!done && !deadline.Passed()) {
                    wgpuInstanceProcessEvents(instance);
                }
                EXPECT_TRUE(done) << deadline.Describe();
                completed += done ? 1 : 0;
            }
            wgpuBufferRelease(buffer);
            wgpuQueueRelease(queue);
        });
    }
    // All threads are joined before the devices they use are released, and before the counter is
    // read: 4 threads with 8 rounds each give 32.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(completed.load(), kThreads * kRounds);
    for (WGPUDevice device : devices) {
        wgpuDeviceRelease(device);
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
