// The internal compute programs run on lavapipe under the validation layer, their results
// against exact integers on the host. Until the backend records command buffers the test
// records the pass the way the command recorder will.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/query_helper.h"
#include "vorn/native/queue.h"
#include "vorn/native/utils/wgpu_helpers.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/compute_pipeline_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// Runs the internal timestamp conversion on a Vulkan device and compares the result with 128-bit
// arithmetic on the host, and checks how far an internal storage binding may reach. The fixture
// makes the device, creates buffers and reads results back. The conversion test first encodes
// through the frontend, which leaves the pipeline in the device's store, then records transitions,
// dispatch and copy by hand into the pending context. `ReadBack` submits that context, so it has
// to come after all recording.
class InternalComputeTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        // A fatal failure in `SetUp` makes gtest skip the test body, so the tests may use `device`
        // without checking it.
        ASSERT_NE(device, nullptr);
    }

    // A failure is recorded without ending the test and gives a null reference, since gtest's
    // fatal assertions cannot be used in a function that returns a value.
    Ref<BufferBase> MakeBuffer(uint64_t size, WGPUBufferUsageFlags usage) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.size = size;
        descriptor.usage = usage;
        auto created = device->CreateBuffer(&descriptor);
        EXPECT_TRUE(created.IsSuccess());
        return created.IsSuccess() ? created.TakeValue() : nullptr;
    }

    // The buffer must have been made for map reading and be the target of a copy already recorded.
    // `size` is in bytes and should be a multiple of 4, as the result holds whole words.
    std::vector<uint32_t> ReadBack(BufferBase* readback, uint64_t size) {
        WGPUQueue queue = wgpuDeviceGetQueue(device_);
        // The submit carries no command buffers; it is there to send off what the test recorded in
        // the device's pending context.
        wgpuQueueSubmit(queue, 0, nullptr);
        wgpuQueueRelease(queue);
        auto* handle = reinterpret_cast<WGPUBuffer>(readback);
        // lavapipe runs on the host's cores, which other work may hold for a while.
        const bool mapped = testing::MapForReading(device_, handle, size);
        // The words start at zero, so a failed mapping still returns a vector of the expected
        // length.
        std::vector<uint32_t> words(size / 4);
        // Device errors arrive through the callback and not as return values, so they are turned
        // into test failures here.
        for (const auto& error : callbacks_.uncaptured) {
            ADD_FAILURE() << error.message;
        }
        if (mapped) {
            std::memcpy(words.data(), wgpuBufferGetConstMappedRange(handle, 0, size), size);
        }
        return words;
    }

    Device* device = nullptr;
};

// The implementation's storage bindings may cover the rounding of a buffer's allocation, where
// the last partial word of a copy lies; no further.
TEST_F(InternalComputeTest, InternalStorageBindingsReachTheAllocationsRounding) {
    // 14 is not a multiple of 4, so the allocation grows to 16 bytes, leaving 2 bytes past the
    // buffer's own size.
    Ref<BufferBase> buffer = MakeBuffer(14, WGPUBufferUsage_QueryResolve);
    ASSERT_EQ(buffer->GetAllocatedSize(), 16u);
    auto layout = utils::MakeBindGroupLayout(
        device, {{0, WGPUShaderStage_Compute, kInternalStorageBufferBinding}},
        /* allow_internal_binding_types */ true);
    ASSERT_TRUE(layout.IsSuccess());
    Ref<BindGroupLayoutBase> internal_layout = layout.TakeValue();
    // Offset 0 with size 16 runs past the 14 bytes asked for but ends exactly at the allocation's
    // end.
    EXPECT_TRUE(utils::MakeBindGroup(device, internal_layout, {{0, buffer, 0, 16}},
                                     UsageValidationMode::Internal)
                    .IsSuccess());
    // One word more, 20 bytes, lies outside the 16 allocated and must be refused even in internal
    // mode.
    auto beyond = utils::MakeBindGroup(device, internal_layout, {{0, buffer, 0, 20}},
                                       UsageValidationMode::Internal);
    EXPECT_TRUE(beyond.IsError());
}

TEST_F(InternalComputeTest, TimestampConversionMatchesExactIntegers) {
    constexpr uint32_t kSlots = 8;
    // The slots to be converted hold the values on both sides of 2^32 and the largest 64-bit
    // value, so carries between the 32-bit halves matter. Slots 0, 1 and 7 lie outside the range
    // and must come back unchanged.
    const uint64_t ticks[kSlots] = {
        0x0123456789ABCDEFull, 7,         1000000000000ull, 0xFFFFFFFFull,
        0xFFFFFFFFFFFFFFFFull, 123456789, 0x100000000ull,   42};
    // Indexed by query, not by slot: the zero belongs to query 2, whose timestamp sits in slot 3.
    const uint32_t available[kSlots] = {1, 1, 0, 1, 1, 1, 1, 1};
    // Queries 1 to 5 land in slots 2 to 6.
    TimestampParams params(1, 5, 16, 0xFFFF0000u, 83.333f);

    Ref<BufferBase> timestamps =
        MakeBuffer(sizeof(ticks), WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc |
                                      WGPUBufferUsage_CopyDst);
    Ref<BufferBase> availability =
        MakeBuffer(sizeof(available), WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
    Ref<BufferBase> parameters =
        MakeBuffer(sizeof(params), WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
    Ref<BufferBase> readback =
        MakeBuffer(sizeof(ticks), WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    QueueBase* queue = device->GetQueue();
    ASSERT_TRUE(queue->WriteBuffer(timestamps.Get(), 0, ticks, sizeof(ticks)).IsSuccess());
    ASSERT_TRUE(
        queue->WriteBuffer(availability.Get(), 0, available, sizeof(available)).IsSuccess());
    ASSERT_TRUE(queue->WriteBuffer(parameters.Get(), 0, &params, sizeof(params)).IsSuccess());

    // Encoding makes and keeps the pipeline; the recorded commands themselves are not replayed.
    auto encoder = device->CreateCommandEncoder();
    ASSERT_TRUE(encoder.IsSuccess());
    MaybeError encoded = EncodeConvertTimestampsToNanoseconds(
        encoder.TakeValue().Get(), timestamps.Get(), 0, availability.Get(), parameters.Get(), 5);
    // The pipeline is the system's own: a failure to compile it is a failure.
    ASSERT_FALSE(encoded.IsError()) << encoded.TakeError()->GetFormattedMessage();
    // The store is read only after the encoding above, which is what puts the pipeline there.
    Ref<ComputePipelineBase> pipeline =
        device->GetInternalPipelineStore()->timestampConversionPipeline;
    ASSERT_NE(pipeline, nullptr);
    auto layout = pipeline->GetBindGroupLayout(0);
    ASSERT_TRUE(layout.IsSuccess());
    // Internal validation is needed because `timestamps` was created without the Storage usage.
    auto group = utils::MakeBindGroup(device, layout.TakeValue(),
                                      {{0, timestamps}, {1, availability}, {2, parameters}},
                                      UsageValidationMode::Internal);
    ASSERT_TRUE(group.IsSuccess());
    Ref<BindGroupBase> bind_group = group.TakeValue();

    const VulkanFunctions& fn = device->GetFunctions();
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    auto* vk_timestamps = static_cast<Buffer*>(timestamps.Get());
    auto* vk_readback = static_cast<Buffer*>(readback.Get());
    // The three transitions come before the dispatch so that the uploaded data is visible to the
    // shader.
    vk_timestamps->RecordUsageTransition(context, kInternalStorageUsage);
    static_cast<Buffer*>(availability.Get())->RecordUsageTransition(context, kReadOnlyStorageUsage);
    static_cast<Buffer*>(parameters.Get())->RecordUsageTransition(context, WGPUBufferUsage_Uniform);
    auto* vk_pipeline = static_cast<ComputePipeline*>(pipeline.Get());
    fn.CmdBindPipeline(context->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                       vk_pipeline->GetHandle());
    VkDescriptorSet set = static_cast<BindGroup*>(bind_group.Get())->GetHandle();
    fn.CmdBindDescriptorSets(context->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                             static_cast<PipelineLayout*>(vk_pipeline->GetLayout())->GetHandle(), 0,
                             1, &set, 0, nullptr);
    // Rounds 5 queries up to whole groups of eight: (5 + 7) / 8 = 1 group.
    fn.CmdDispatch(context->commandBuffer, (5 + 7) / 8, 1, 1);
    // Makes the shader's writes visible to the copy; without it the copy could read old contents.
    vk_timestamps->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
    // The copy is recorded by hand, so the buffer's initialization tracking is updated by hand
    // too, over all 64 bytes that the copy fills.
    vk_readback->EnsureDataInitializedAsDestination(context, 0, sizeof(ticks));
    vk_readback->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
    VkBufferCopy region = {0, 0, sizeof(ticks)};
    fn.CmdCopyBuffer(context->commandBuffer, vk_timestamps->GetHandle(), vk_readback->GetHandle(),
                     1, &region);
    std::vector<uint32_t> words = ReadBack(readback.Get(), sizeof(ticks));
    ASSERT_EQ(words.size(), 2 * kSlots);

    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        SCOPED_TRACE(slot);
        uint64_t expected = ticks[slot];
        // Byte offset 16 at 8 bytes per timestamp is slot 2, and 5 queries end before slot 7.
        if (slot >= 2 && slot < 7) {
            uint32_t query = slot - 2 + 1;
            // A 64-bit tick times the multiplier can pass 64 bits, as the all-ones tick does, so
            // the product stays in 128 bits until it is shifted.
            unsigned __int128 product =
                static_cast<unsigned __int128>(ticks[slot]) * params.multiplier;
            // An unavailable query becomes zero. For the others, the mask 0xFFFF0000 clears the
            // low 16 bits of the low word and leaves the high word whole.
            expected = available[query] == 0 ? 0
                                             : static_cast<uint64_t>(product >> params.rightShift) &
                                                   0xFFFFFFFFFFFF0000ull;
        }
        // Each timestamp is read back as two words, the low one first.
        uint64_t got = words[2 * slot] | (uint64_t{words[2 * slot + 1]} << 32);
        EXPECT_EQ(got, expected);
    }
    bind_group = nullptr;
    pipeline = nullptr;
}

}  // namespace
}  // namespace vorn::native::vulkan
