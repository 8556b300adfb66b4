// Tests of the Direct3D 12 backend over the stand-in, through the C functions: discovery, the
// device's serials, queue writes, copies and mapping, byte for byte.

#include "vorn/native/d3d12/device_d3d12.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/adapter.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/command_recording_context.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"
#include "vorn/native/instance.h"
#include "vorn/native/queue.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/runtime.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"
#include "vorn/platform/tracing_for_testing.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

using D3D12DeviceTest = D3D12DeviceTestBase;

TEST_F(D3D12DeviceTest, TheAdapterIsTheStandInsOnDirect3D12) {
    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(adapter_, &properties);
    EXPECT_EQ(properties.backendType, WGPUBackendType_D3D12);
    EXPECT_EQ(properties.vendorID, 0x1414u);
    EXPECT_STREQ(properties.name, "Vorn stand-in adapter");
    wgpuAdapterPropertiesFreeMembers(properties);
}

// The request for the null backend comes first and shows that the instance can hand out adapters
// at all. The request with null options then has to answer with an adapter of another backend and
// leave no trace of enumeration in the call log.
TEST(D3D12Discovery, OnlyARequestNamingDirect3D12FindsIt) {
    standin::CheckedRuntime runtime;
    runtime->GetCallLog().SetEnabled(true);
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_Null;
    WGPUAdapter null_adapter = testing_utils::RequestAdapter(instance, &options);
    ASSERT_NE(null_adapter, nullptr);
    // Emptying the log here limits the later check to the request that names no backend, whatever
    // the first request may have logged.
    runtime->GetCallLog().Clear();
    // A request without a type never opens the Direct3D libraries here.
    WGPUAdapter any = testing_utils::RequestAdapter(instance, nullptr);
    ASSERT_NE(any, nullptr);
    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(any, &properties);
    EXPECT_NE(properties.backendType, WGPUBackendType_D3D12);
    wgpuAdapterPropertiesFreeMembers(properties);
    // The backend type alone would also pass if the Direct3D adapters had been listed and then
    // turned down. The log shows that the DXGI factory was not even asked for its first adapter.
    EXPECT_THAT(runtime->GetCallLog().Take(), Not(Contains("IDXGIFactory1::EnumAdapters1(0)")));
    wgpuAdapterRelease(any);
    wgpuAdapterRelease(null_adapter);
    wgpuInstanceRelease(instance);
}

// The library is marked absent before the instance exists, so discovery meets its absence whenever
// it tries to load it. The expected answer is a null adapter, which leaves only the instance to
// release.
TEST(D3D12Discovery, WithoutTheRuntimeThereIsNoAdapter) {
    standin::CheckedRuntime runtime;
    runtime->SetLibraryAbsent(standin::kD3D12LibraryName, true);
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    EXPECT_EQ(testing_utils::RequestAdapter(instance, &options), nullptr);
    wgpuInstanceRelease(instance);
}

// Fixes the starting point that the serial numbers in the other tests count from: serial 1 is
// submitted and completed during creation, and the pending serial is one past the last submitted,
// so the first submit of a test signals 2.
TEST_F(D3D12DeviceTest, AFreshDeviceHasSignalledItsFirstSerial) {
    runtime_->GetCallLog().SetEnabled(true);
    QueueBase* queue = GetDevice()->GetQueue();
    EXPECT_EQ(queue->GetLastSubmittedSerial(), 1u);
    EXPECT_EQ(GetDevice()->GetPendingCommandSerial(), 2u);
    EXPECT_EQ(GetDevice()->GetTimestampPeriod(), 1.0f);
    EXPECT_EQ(GetDevice()->GetCopyBytesPerRowAlignment(), 256u);
    // Buffer-texture copies are split at the placement alignment, so any offset is allowed.
    EXPECT_EQ(GetDevice()->GetCopyOffsetAlignment(), 1u);
    EXPECT_TRUE(GetDevice()->NeedsPassResourceUsage());
    EXPECT_NE(GetDevice()->GetDispatchIndirectSignature(), nullptr);
    EXPECT_NE(GetDevice()->GetDrawIndirectSignature(), nullptr);
    EXPECT_NE(GetDevice()->GetDrawIndexedIndirectSignature(), nullptr);
    // A tick with nothing recorded submits nothing and keeps the serial.
    runtime_->GetCallLog().Clear();
    // The log is emptied just before this tick so that lists executed earlier are not taken for
    // its own. If idle ticks used up serials, the literal serials in the tests below would shift.
    wgpuDeviceTick(device_);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                Not(Contains("ID3D12CommandQueue::ExecuteCommandLists(1)")));
    EXPECT_EQ(queue->GetLastSubmittedSerial(), 1u);
    EXPECT_EQ(queue->GetCompletedSerial(), 1u);
}

// Serial 1 has completed by the time the fixture hands over its device, so the wait has to return
// from comparing serials alone. The 1 in the logged call is the fence value that an event would
// have been set for.
TEST_F(D3D12DeviceTest, AWaitForACompletedSerialSetsNoEvent) {
    runtime_->GetCallLog().SetEnabled(true);
    runtime_->GetCallLog().Clear();
    ASSERT_TRUE(GetDevice()->WaitForSerial(1).IsSuccess());
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                Not(Contains("ID3D12Fence::SetEventOnCompletion(1)")));
}

TEST_F(D3D12DeviceTest, SubmitsInFlightTakeAnAllocatorEachAndTicksRecycleThem) {
    runtime_->GetCallLog().SetEnabled(true);
    using ::testing::ElementsAre;
    // While fences are held back, `Signal` is still logged but the completed value stays behind.
    // Direct3D 12 forbids resetting an allocator whose lists may still be executing, so the second
    // submit cannot take the first one's allocator and has to create another. Without this setting
    // the first would be free again at once.
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->hold_back_fences = true; });
    runtime_->GetCallLog().Clear();
    // A submit of no command buffers still executes a list and signals a serial, which makes it
    // the smallest way to put a serial in flight: this one is 2 and the next is 3.
    wgpuQueueSubmit(queue_, 0, nullptr);
    wgpuQueueSubmit(queue_, 0, nullptr);
    // Two serials in flight, two allocators.
    EXPECT_THAT(
        runtime_->GetCallLog().Take(),
        ElementsAre("ID3D12Device::CreateCommandAllocator",
                    "ID3D12CommandQueue::ExecuteCommandLists(1)", "ID3D12CommandQueue::Signal(2)",
                    "ID3D12Device::CreateCommandAllocator",
                    "ID3D12CommandQueue::ExecuteCommandLists(1)", "ID3D12CommandQueue::Signal(3)"));
    // Once released, the fence stands at 3, so a single tick finds both serials completed and
    // resets both allocators. `ElementsAre` matches the whole log, so the same check shows that
    // the tick executed no list.
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->hold_back_fences = false; });
    wgpuDeviceTick(device_);
    EXPECT_EQ(GetDevice()->GetQueue()->GetCompletedSerial(), 3u);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D12CommandAllocator::Reset", "ID3D12CommandAllocator::Reset"));
    // Once free, the first allocator is taken again.
    wgpuQueueSubmit(queue_, 0, nullptr);
    // No `CreateCommandAllocator` appears, so the allocator came from the free ones. The reset
    // comes after `Signal(4)` because the fence now completes at once, and the submit itself
    // recycles the allocator it has just used.
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D12CommandQueue::ExecuteCommandLists(1)",
                            "ID3D12CommandQueue::Signal(4)", "ID3D12CommandAllocator::Reset"));
}

// Sends 20 bytes through a queue write and two copies, each at a different offset, so that an
// offset dropped or applied twice anywhere on the way moves the pattern in the final buffer.
TEST_F(D3D12DeviceTest, WrittenAndCopiedBytesReadBackByteForByte) {
    constexpr uint64_t kSize = 64;
    WGPUBuffer source = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, kSize);
    WGPUBuffer middle = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, kSize);
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, kSize);

    // The values run from 101 to 120. None is zero, so a written byte cannot be mistaken for a
    // zeroed one, and no two are equal, so a shift by even one byte shows.
    std::vector<uint8_t> data(20);
    std::iota(data.begin(), data.end(), uint8_t{101});
    wgpuQueueWriteBuffer(queue_, source, 12, data.data(), data.size());

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    // Offsets and sizes that are multiples of 4 but of nothing larger.
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 12, middle, 36, 20);
    // Bytes 12 to 31 of `source` now sit at 36 to 55 of `middle`. This copy moves them on by 4, to
    // 40 to 59 of `readback`, and ends exactly at the buffer's end, since 4 + 60 = 64.
    wgpuCommandEncoderCopyBufferToBuffer(encoder, middle, 0, readback, 4, 60);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    // The write executed first, in a serial of its own, then the command buffer.
    EXPECT_EQ(GetDevice()->GetQueue()->GetLastSubmittedSerial(), 3u);

    // Everything outside the pattern must read as zero, though nothing wrote it: `middle` was
    // filled only from 36 to 55 before it was copied from, and the first 4 bytes of `readback` lie
    // outside the second copy. Both depend on buffers being zeroed before their contents can be
    // seen.
    std::vector<uint8_t> expected(kSize, 0);
    for (size_t index = 0; index < data.size(); ++index) {
        expected[4 + 36 + index] = data[index];
    }
    EXPECT_EQ(ReadBack(readback, kSize), expected);
    EXPECT_TRUE(TakeErrors().empty());

    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    for (WGPUBuffer buffer : {source, middle, readback}) {
        wgpuBufferRelease(buffer);
    }
}

// `mappedAtCreation` needs no map usage, so one buffer is made without any and the other with
// `MapWrite`. Both must deliver what was written through the mapped pointer to a later copy on the
// queue.
TEST_F(D3D12DeviceTest, BuffersMappedAtCreationReachTheQueue) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_CopySrc;
    // The size has to be a multiple of 4 for a buffer that is mapped at creation.
    descriptor.size = 8;
    descriptor.mappedAtCreation = true;
    WGPUBuffer staged = wgpuDeviceCreateBuffer(device_, &descriptor);
    descriptor.usage = WGPUBufferUsage_CopySrc | WGPUBufferUsage_MapWrite;
    WGPUBuffer in_place = wgpuDeviceCreateBuffer(device_, &descriptor);
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t second[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(wgpuBufferGetMappedRange(staged, 0, 8), first, 8);
    std::memcpy(wgpuBufferGetMappedRange(in_place, 0, 8), second, 8);
    // Both buffers are unmapped before the submit, because the queue refuses work that uses a
    // mapped buffer. The pointers from `wgpuBufferGetMappedRange` are no longer valid after this.
    wgpuBufferUnmap(staged);
    wgpuBufferUnmap(in_place);

    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    // Each buffer fills its own half of the readback, 0 to 7 and 8 to 15, so the sixteen rising
    // values show at once which of the two lost its bytes or changed places.
    wgpuCommandEncoderCopyBufferToBuffer(encoder, staged, 0, readback, 0, 8);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, in_place, 0, readback, 8, 8);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    EXPECT_EQ(ReadBack(readback, 16),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(TakeErrors().empty());
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    for (WGPUBuffer buffer : {staged, in_place, readback}) {
        wgpuBufferRelease(buffer);
    }
}

TEST_F(D3D12DeviceTest, ClearsAndLazyZeroingReadBackAsZeros) {
    WGPUBuffer target = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, 16);
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    // The target is filled with ones first, so that a clear that does nothing, or that reaches
    // outside its range, can be told from memory that was zero anyway.
    const uint8_t ones[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    wgpuQueueWriteBuffer(queue_, target, 0, ones, 16);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    // The last two arguments are an offset and a size, so bytes 4 to 11 become zero. Were the 8
    // read as an end, bytes 8 to 11 would still be ones and the comparison below would fail.
    wgpuCommandEncoderClearBuffer(encoder, target, 4, 8);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, target, 0, readback, 0, 16);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    EXPECT_EQ(ReadBack(readback, 16),
              (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_TRUE(TakeErrors().empty());
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    wgpuBufferRelease(target);
    wgpuBufferRelease(readback);
}

// The copies an executed list made, in order.
std::vector<std::string> CopiesIn(const std::vector<std::string>& calls) {
    std::vector<std::string> copies;
    for (const std::string& call : calls) {
        // `rfind` with position 0 can match only at the start of the string, so this is a prefix
        // test that does not search the rest of the entry. The arguments after the name are left
        // for the caller to compare.
        if (call.rfind("ID3D12GraphicsCommandList::CopyBufferRegion", 0) == 0) {
            copies.push_back(call);
        }
    }
    return copies;
}

TEST_F(D3D12DeviceTest, ZeroingCopiesFromAZeroBufferFilledOnFirstUse) {
    runtime_->GetCallLog().SetEnabled(true);
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;
    // 10 MiB is two and a half times the 4194304 bytes that one copy takes from the zero buffer:
    // 4194304 + 4194304 + 2097152 = 10485760. The size thus covers both full copies and a shorter
    // last one.
    constexpr uint64_t kSize = 10 * 1024 * 1024;
    WGPUBuffer target = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, kSize);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each round looks only at its own copies. In the first round the target has not been
        // written yet, and the clear of its whole range must also count as its initialisation,
        // because a separate zeroing would add copies to the three expected.
        runtime_->GetCallLog().Clear();
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        wgpuCommandEncoderClearBuffer(encoder, target, 0, kSize);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue_, 1, &commands);
        // In the logged arguments the destination offset moves on by the size of each copy while
        // the source offset stays 0: every part of the target is filled from the start of the same
        // zero buffer.
        std::vector<std::string> copies = CopiesIn(runtime_->GetCallLog().Take());
        std::vector<std::string> clears = {
            "ID3D12GraphicsCommandList::CopyBufferRegion(0, 0, 4194304)",
            "ID3D12GraphicsCommandList::CopyBufferRegion(4194304, 0, 4194304)",
            "ID3D12GraphicsCommandList::CopyBufferRegion(8388608, 0, 2097152)"};
        if (round == 0) {
            // The upload that fills the zero buffer comes first, once.
            ASSERT_EQ(copies.size(), 4u);
            // Only the size of the upload is checked, so its offsets in the staging memory may
            // change. It is then removed, which lets both rounds compare against the same list. In
            // the second round nothing is removed, so a second upload would fail the test.
            EXPECT_THAT(copies[0], HasSubstr(", 4194304)"));
            copies.erase(copies.begin());
        }
        EXPECT_EQ(copies, clears);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
    }
    EXPECT_TRUE(TakeErrors().empty());
    wgpuBufferRelease(target);
}

// A render pass that fails half-way (no descriptor heap for its render target) drops its
// command buffer's list, copies before the pass included; the queue write made before the submit
// still reaches the buffer, and the device is lost rather than left with a half-recorded pass.
TEST_F(D3D12DeviceTest, ACommandBufferThatCannotBeRecordedKeepsEarlierWrites) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUBuffer target = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, 8);
    const uint8_t data[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    wgpuQueueWriteBuffer(queue_, target, 0, data, 8);
    WGPUTexture texture = CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D,
                                        {4, 4, 1}, 1, WGPUTextureUsage_RenderAttachment);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    // This clear covers the same 8 bytes that the queue write filled. If the dropped list had
    // executed after all, the bytes read at the end would be zeros instead of 8 down to 1.
    wgpuCommandEncoderClearBuffer(encoder, target, 0, 8);
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = view;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer failing = wgpuCommandEncoderFinish(encoder, nullptr);
    // Descriptor heaps start to fail only now, after the view is made and the encoder is finished.
    // The failure therefore falls in the submit, which is where the pass is recorded into a native
    // list.
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->create_descriptor_heap_result = static_cast<int32_t>(E_OUTOFMEMORY);
    });
    // From here the log holds only the calls of the submit and the tick, so the executed list
    // found in it below is the one that carries the queue write.
    runtime_->GetCallLog().Clear();
    wgpuQueueSubmit(queue_, 1, &failing);
    wgpuDeviceTick(device_);

    // The count is exactly one: the submit and the tick both run on the failing device, but the
    // loss may be reported only once.
    ASSERT_EQ(recorder_.lost.size(), 1u);
    // A C handle is the address of the frontend object, so it is first reinterpreted as the base
    // type and only then cast down. Reinterpreting it directly as `Buffer` would skip any pointer
    // adjustment between the two.
    auto* buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(target));
    auto* resource = static_cast<standin::Resource*>(buffer->GetD3D12Resource());
    EXPECT_EQ(std::vector<uint8_t>(resource->Bytes(), resource->Bytes() + 8),
              (std::vector<uint8_t>(data, data + 8)));
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    EXPECT_THAT(calls, Contains("ID3D12CommandQueue::ExecuteCommandLists(1)"));
    EXPECT_THAT(calls, Not(Contains(::testing::HasSubstr("invalid"))));

    wgpuCommandBufferRelease(failing);
    wgpuRenderPassEncoderRelease(pass);
    wgpuCommandEncoderRelease(encoder);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
    wgpuBufferRelease(target);
}

// The second tick meets the same removed device again and must not call the lost callback a second
// time. The message has to name both the native call and the result code, as it is all that the
// application gets to see.
TEST_F(D3D12DeviceTest, ARemovedDeviceIsLost) {
    runtime_->UpdateSettings([](standin::Settings* settings) { settings->device_removed = true; });
    wgpuDeviceTick(device_);
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.lost.size(), 1u);
    EXPECT_THAT(recorder_.lost[0].message,
                ::testing::HasSubstr("ID3D12Device::GetDeviceRemovedReason failed with "
                                     "DXGI_ERROR_DEVICE_REMOVED"));
}

// Map-read and map-write buffers keep their heap's state; the others are promoted from the
// common state on their first use in a list and transition after it.
TEST_F(D3D12DeviceTest, BarriersFollowTheHeapAndTheList) {
    WGPUBuffer storage = CreateBuffer(WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, 16);
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    auto* buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(storage));
    auto* fixed = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(readback));
    // The barriers are asked for against the device's own pending context, since the state of a
    // buffer is tracked relative to the list being recorded. The context is only borrowed, and
    // nothing is submitted in this test.
    auto context = GetDevice()->GetPendingCommandContext();
    ASSERT_TRUE(context.IsSuccess());
    CommandRecordingContext* recording = context.TakeValue();
    D3D12_RESOURCE_BARRIER barrier;
    // A readback heap's resource must stay in the copy-destination state for its whole life, so
    // even a use as a copy source gives no barrier and leaves the tracked state alone.
    EXPECT_FALSE(fixed->PrepareUsageBarrier(recording, &barrier, WGPUBufferUsage_CopySrc));
    EXPECT_EQ(fixed->GetLastStateForTesting(), D3D12_RESOURCE_STATE_COPY_DEST);

    // The first use in the list needs no barrier, because Direct3D 12 promotes a buffer from the
    // common state by itself. The new state must still be recorded, or the next transition would
    // name the wrong state before it.
    EXPECT_FALSE(buffer->PrepareUsageBarrier(recording, &barrier, WGPUBufferUsage_CopyDst));
    EXPECT_EQ(buffer->GetLastStateForTesting(), D3D12_RESOURCE_STATE_COPY_DEST);
    // `barrier` is filled in only when the call returns true, so the result is asserted before any
    // of its fields are read.
    ASSERT_TRUE(buffer->PrepareUsageBarrier(recording, &barrier, WGPUBufferUsage_Storage));
    EXPECT_EQ(barrier.Type, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION);
    EXPECT_EQ(barrier.Transition.StateBefore, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(barrier.Transition.StateAfter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    // The state is unordered access before and after, so there is nothing to transition, yet a
    // barrier is still needed: without it the second use could run before the writes of the first
    // have finished.
    ASSERT_TRUE(buffer->PrepareUsageBarrier(recording, &barrier, WGPUBufferUsage_Storage));
    EXPECT_EQ(barrier.Type, D3D12_RESOURCE_BARRIER_TYPE_UAV);
    wgpuBufferRelease(storage);
    wgpuBufferRelease(readback);
}

// The debug object name of a native object, or "" when it has none.
std::string NativeName(ID3D12Object* object) {
    // The first call passes no data pointer and only asks for the size, and the second fills a
    // string of exactly that size. A name stored with its terminating zero would keep it here and
    // compare unequal to the literals in the test below.
    UINT size = 0;
    if (FAILED(object->GetPrivateData(kDebugObjectNameGuid, &size, nullptr))) {
        return "";
    }
    std::string name(size, '\0');
    if (FAILED(object->GetPrivateData(kDebugObjectNameGuid, &size, name.data()))) {
        return "";
    }
    return name;
}

TEST_F(D3D12DeviceTest, NativeObjectsAreNamedWithLabelsOnlyWhenForwarded) {
    // The queue and the device of the fixture carry the bare prefix and their kind. The cases
    // below check how a user's label is joined to such a name.
    EXPECT_EQ(NativeName(GetDevice()->GetCommandQueue()), "Vorn_Queue");
    EXPECT_EQ(NativeName(GetDevice()->GetD3D12Device()), "Vorn_Device");

    const std::vector<const char*> forward = {"use_user_defined_labels_in_backend"};
    WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(forward);
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    WGPUDevice forwarding = wgpuAdapterCreateDevice(adapter_, &descriptor);
    ASSERT_NE(forwarding, nullptr);

    struct Case {
        WGPUDevice device;
        const char* label;
        const char* expected;
    };
    // The first two rows use the same label and differ only in the toggle, so the label must stay
    // out of native names by default. The last row checks that an empty label adds no trailing
    // underscore.
    const Case kCases[] = {
        {device_, "tex", "Vorn_Buffer"},
        {forwarding, "tex", "Vorn_Buffer_tex"},
        {forwarding, "", "Vorn_Buffer"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.expected);
        WGPUBufferDescriptor buffer_descriptor = {};
        buffer_descriptor.label = test.label;
        buffer_descriptor.usage = WGPUBufferUsage_CopyDst;
        buffer_descriptor.size = 4;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(test.device, &buffer_descriptor);
        auto* d3d12_buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(buffer));
        EXPECT_EQ(NativeName(d3d12_buffer->GetD3D12Resource()), test.expected);
        wgpuBufferRelease(buffer);
    }
    wgpuDeviceRelease(forwarding);
}

// The table has a row for each function except the undefined value. A failure prints the number of
// the frontend's enum value, which tells the rows apart.
TEST(D3D12CompareFunction, MapsEveryDefinedFunction) {
    const std::pair<WGPUCompareFunction, D3D12_COMPARISON_FUNC> kCases[] = {
        {WGPUCompareFunction_Never, D3D12_COMPARISON_FUNC_NEVER},
        {WGPUCompareFunction_Less, D3D12_COMPARISON_FUNC_LESS},
        {WGPUCompareFunction_LessEqual, D3D12_COMPARISON_FUNC_LESS_EQUAL},
        {WGPUCompareFunction_Greater, D3D12_COMPARISON_FUNC_GREATER},
        {WGPUCompareFunction_GreaterEqual, D3D12_COMPARISON_FUNC_GREATER_EQUAL},
        {WGPUCompareFunction_Equal, D3D12_COMPARISON_FUNC_EQUAL},
        {WGPUCompareFunction_NotEqual, D3D12_COMPARISON_FUNC_NOT_EQUAL},
        {WGPUCompareFunction_Always, D3D12_COMPARISON_FUNC_ALWAYS},
    };
    for (const auto& [function, expected] : kCases) {
        EXPECT_EQ(CompareFunctionToD3D12(function), expected) << function;
    }
}

TEST(D3D12DebugLayer, StoredMessagesBecomeAnErrorOfFiveLinesAndACount) {
    standin::CheckedRuntime runtime;
    runtime->GetCallLog().SetEnabled(true);
    WGPUInstance instance = testing_utils::CreateTestInstance();
    // The level is set before the adapter is requested, because the retrieval filter is expected
    // in the log as soon as the adapter is found, before any device exists.
    reinterpret_cast<InstanceBase*>(instance)->SetBackendValidationLevel(
        BackendValidationLevel::Partial);
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
    ASSERT_NE(adapter, nullptr);
    EXPECT_THAT(runtime->GetCallLog().Take(), Contains("ID3D12InfoQueue::PushRetrievalFilter"));
    testing_utils::CallbackRecorder recorder;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
    descriptor.deviceLostUserdata = &recorder;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
    ASSERT_NE(device, nullptr);

    ComPtr<ID3D12InfoQueue> info_queue;
    auto* d3d12_device = static_cast<Device*>(reinterpret_cast<DeviceBase*>(device));
    ASSERT_EQ(d3d12_device->GetD3D12Device()->QueryInterface(IID_PPV_ARGS(&info_queue)), S_OK);
    // Informational messages and the ids the filters hide are never counted.
    info_queue->AddMessage(D3D12_MESSAGE_CATEGORY_EXECUTION, D3D12_MESSAGE_SEVERITY_INFO,
                           static_cast<D3D12_MESSAGE_ID>(1), "informational");
    // The severity is one that would be reported, so only the filter on message ids can keep this
    // one out.
    info_queue->AddMessage(D3D12_MESSAGE_CATEGORY_EXECUTION, D3D12_MESSAGE_SEVERITY_ERROR,
                           static_cast<D3D12_MESSAGE_ID>(923), "hidden");
    // Seven messages are two more than the error quotes: ids 100 to 104 appear as lines, and 105
    // and 106 are only counted, as "2 messages silenced".
    for (int index = 0; index < 7; ++index) {
        info_queue->AddMessage(D3D12_MESSAGE_CATEGORY_EXECUTION, D3D12_MESSAGE_SEVERITY_ERROR,
                               static_cast<D3D12_MESSAGE_ID>(100 + index),
                               ("message " + std::to_string(index)).c_str());
    }
    // Nine messages were added and seven pass the filter, which confirms the setup before the tick
    // turns the messages into a device loss.
    EXPECT_EQ(info_queue->GetNumStoredMessagesAllowedByRetrievalFilter(), 7u);
    wgpuDeviceTick(device);
    ASSERT_EQ(recorder.lost.size(), 1u);
    const std::string& message = recorder.lost[0].message;
    EXPECT_THAT(message, ::testing::HasSubstr("The D3D12 debug layer reported uncaught errors."));
    for (const char* line : {"message 0 (100)", "message 4 (104)", "2 messages silenced"}) {
        EXPECT_THAT(message, ::testing::HasSubstr(line));
    }
    EXPECT_THAT(message, Not(::testing::HasSubstr("message 5 (105)")));
    // This count does not go through the retrieval filter, so zero means that the informational
    // and the hidden message were removed too. Messages left behind could otherwise be reported
    // again by a later check.
    EXPECT_EQ(info_queue->GetNumStoredMessages(), 0u);

    // The interface came from the native device and holds a reference to it, so it is dropped
    // before the frontend device is released. Otherwise the native device would outlive its owner.
    info_queue.Reset();
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
}

struct BudgetCase {
    RootSignatureBudget start;
    RootSignatureBudget expected;
};

TEST(D3D12RootSignatureBudget, SpendsTheWordsLeftInRounds) {
    // A bind group or a dynamic uniform buffer costs 2 words and a dynamic storage buffer 3, out
    // of 61. The first row starts at 8 + 16 + 12 = 36, which leaves 25: three rounds of 7 give 7,
    // 11 and 7, and of the 4 words left 3 buy one more storage buffer. The last word buys nothing.
    const BudgetCase kCases[] = {
        // The default limits.
        {{4, 8, 4}, {7, 11, 8}},
        // 61 - 2 - 2 - 3 = 54 words: 7 full rounds of 7 words, then 5 more.
        {{1, 1, 1}, {9, 8, 9}},
        // Nothing left to spend.
        {{10, 10, 7}, {10, 10, 7}},
        {{30, 30, 30}, {30, 30, 30}},
    };
    // The order within a round shows in the second row: its last 5 words go to a storage buffer
    // and then a bind group, with none left for a uniform buffer. The third row costs exactly 20 +
    // 20 + 21 = 61, and the fourth, at 210 words, is already over and must come back unchanged.
    for (const BudgetCase& test : kCases) {
        SCOPED_TRACE(testing::Message()
                     << test.start.bindGroups << "/" << test.start.dynamicUniformBuffers << "/"
                     << test.start.dynamicStorageBuffers);
        RootSignatureBudget spent = SpendRootSignatureBudget(test.start);
        EXPECT_EQ(spent.bindGroups, test.expected.bindGroups);
        EXPECT_EQ(spent.dynamicUniformBuffers, test.expected.dynamicUniformBuffers);
        EXPECT_EQ(spent.dynamicStorageBuffers, test.expected.dynamicStorageBuffers);
    }
}

TEST_F(D3D12DeviceTest, TheLimitsCarryTheRootSignatureBudget) {
    WGPUSupportedLimits limits = {};
    ASSERT_TRUE(wgpuAdapterGetLimits(adapter_, &limits));
    // The frontend keeps bind groups to the count its own tables hold.
    EXPECT_EQ(limits.limits.maxBindGroups, 4u);
    // 11 and 8 are what the budget test above gets from a start of 4, 8 and 4, so a change to the
    // costs or to the order of spending has to be made in both tests.
    EXPECT_EQ(limits.limits.maxDynamicUniformBuffersPerPipelineLayout, 11u);
    EXPECT_EQ(limits.limits.maxDynamicStorageBuffersPerPipelineLayout, 8u);
    // The next two values are Direct3D 12's own maxima for the side of a 2D texture and for the Z
    // size of a thread group.
    EXPECT_EQ(limits.limits.maxTextureDimension2D, 16384u);
    EXPECT_EQ(limits.limits.maxComputeWorkgroupSizeZ, 64u);
}

// A device on the stand-in's one adapter of the profile that `setup` changes, with these
// features and toggles, on an instance that allows experimental features.
class ProfileDevice {
  public:
    ProfileDevice(const std::function<void(standin::AdapterProfile*)>& setup,
                  std::vector<WGPUFeatureName> features,
                  std::vector<const char*> enabled,
                  std::vector<const char*> disabled = {}) {
        // The adapter list is replaced before the instance is created, because discovery reads the
        // profile. `setup` starts from a default profile, so a test changes only the field it is
        // about.
        runtime_->UpdateSettings([&](standin::Settings* settings) {
            settings->adapters = {standin::AdapterProfile{}};
            setup(&settings->adapters[0]);
        });
        instance_ = testing_utils::CreateTestInstance(testing_utils::UnsafeInstanceDescriptor());
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D12;
        adapter_ = testing_utils::RequestAdapter(instance_, &options);
        // The device descriptor links to this local by pointer, so it has to stay in scope until
        // the device has been created.
        WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(enabled, disabled);
        WGPUDeviceDescriptor descriptor = testing_utils::DeviceWithFeatures(features);
        descriptor.nextInChain = &toggles.chain;
        // With no adapter the device stays null instead of the constructor failing. A constructor
        // has no test result to return, so each test asserts that `Get()` is not null before using
        // it.
        device_ = adapter_ != nullptr ? wgpuAdapterCreateDevice(adapter_, &descriptor) : nullptr;
    }
    // Releases go from the device to the adapter to the instance, and the first two are skipped
    // when creation stopped early. The body runs before the members are destroyed, so the runtime
    // is still there for all of them.
    ~ProfileDevice() {
        if (device_ != nullptr) {
            wgpuDeviceRelease(device_);
        }
        if (adapter_ != nullptr) {
            wgpuAdapterRelease(adapter_);
        }
        wgpuInstanceRelease(instance_);
    }
    // A null handle stays null through both casts, which is what lets the tests check the result
    // of this call for a failed creation.
    Device* Get() const { return static_cast<Device*>(reinterpret_cast<DeviceBase*>(device_)); }

  private:
    // Declared first, so it is constructed before anything asks for Direct3D and destroyed last.
    // Its own check for findings then comes after the destructor has released every handle.
    standin::CheckedRuntime runtime_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
    WGPUDevice device_ = nullptr;
};

// Timestamps convert from the queue's ticks to nanoseconds only on a device that has a
// timestamp feature and has not turned the conversion off.
TEST(D3D12TimestampPeriod, IsTheQueuesTickLengthInNanoseconds) {
    struct Case {
        const char* name;
        uint64_t frequency;
        std::vector<WGPUFeatureName> features;
        std::vector<const char*> enabled;
        float period;
    };
    // The period is 1e9 divided by the frequency: 10000000 ticks per second give 100 nanoseconds
    // each. Either timestamp feature is enough. The last two rows keep the same clock but expect
    // 1.0, which leaves the ticks as they are.
    const Case kCases[] = {
        {"TenMegahertz", 10000000, {WGPUFeatureName_TimestampQuery}, {}, 100.0f},
        {"InsidePassesOnly", 10000000, {WGPUFeatureName_TimestampQueryInsidePasses}, {}, 100.0f},
        {"ThreeGigahertz", 3000000000, {WGPUFeatureName_TimestampQuery}, {}, 1e9f / 3e9f},
        {"WithoutTheFeature", 10000000, {}, {}, 1.0f},
        {"ConversionOff",
         10000000,
         {WGPUFeatureName_TimestampQuery},
         {"disable_timestamp_query_conversion"},
         1.0f},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        ProfileDevice device(
            [&](standin::AdapterProfile* profile) {
                profile->timestamp_frequency = test.frequency;
            },
            test.features, test.enabled);
        ASSERT_NE(device.Get(), nullptr);
        // The comparison is exact, so the device must arrive at the same float as `1e9f / 3e9f` in
        // the row whose quotient has no finite binary form.
        EXPECT_EQ(device.Get()->GetTimestampPeriod(), test.period);
    }
}

// A queue whose clock answers no ticks per second fails a device that would convert timestamps,
// with an internal error of the frequency query, never an infinite period. Such an adapter
// offers no timestamp feature; here it is made to, as if its queues answered otherwise when it
// was listed.
TEST(D3D12TimestampPeriod, AFrequencyOfZeroFailsADeviceThatConverts) {
    struct Case {
        const char* name;
        std::vector<WGPUFeatureName> features;
        std::vector<const char*> enabled;
        bool fails;
    };
    const Case kCases[] = {
        {"TimestampQuery", {WGPUFeatureName_TimestampQuery}, {}, true},
        {"InsidePassesOnly", {WGPUFeatureName_TimestampQueryInsidePasses}, {}, true},
        {"ConversionOff",
         {WGPUFeatureName_TimestampQuery},
         {"disable_timestamp_query_conversion"},
         false},
        {"WithoutTheFeature", {}, {}, false},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        standin::CheckedRuntime runtime;
        runtime->UpdateSettings([](standin::Settings* settings) {
            settings->adapters = {standin::AdapterProfile{}};
            settings->adapters[0].timestamp_frequency = 0;
        });
        // Timestamp queries are experimental features.
        WGPUInstance instance =
            testing_utils::CreateTestInstance(testing_utils::UnsafeInstanceDescriptor());
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D12;
        WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
        ASSERT_NE(adapter, nullptr);
        EXPECT_FALSE(wgpuAdapterHasFeature(adapter, WGPUFeatureName_TimestampQuery));
        // A device cannot be created with a feature that its adapter lacks. The features are
        // therefore added after discovery has left them out, so that the request gets past that
        // check and on to the frequency query.
        reinterpret_cast<AdapterBase*>(adapter)
            ->GetPhysicalDevice()
            ->SetSupportedFeaturesForTesting(
                {WGPUFeatureName_TimestampQuery, WGPUFeatureName_TimestampQueryInsidePasses});
        WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(test.enabled);
        WGPUDeviceDescriptor descriptor = testing_utils::DeviceWithFeatures(test.features);
        descriptor.nextInChain = &toggles.chain;
        // The callback below is a C function pointer and its lambda can capture nothing, so the
        // results travel through `userdata` into this local.
        struct Answer {
            WGPURequestDeviceStatus status = WGPURequestDeviceStatus_Unknown;
            WGPUDevice device = nullptr;
            std::string message;
        } answer;
        // The answer is read right after this call with no tick in between, so the test relies on
        // the callback running before the call returns. Were it put off, the status would still be
        // `Unknown`, and both branches would fail.
        wgpuAdapterRequestDevice(
            adapter, &descriptor,
            [](WGPURequestDeviceStatus status, WGPUDevice device, const char* message,
               void* userdata) {
                auto* answer = static_cast<Answer*>(userdata);
                answer->status = status;
                answer->device = device;
                // The message may be null, and building a `std::string` from a null pointer is
                // undefined, so null becomes an empty text.
                answer->message = message != nullptr ? message : "";
            },
            &answer);
        if (test.fails) {
            EXPECT_EQ(answer.status, WGPURequestDeviceStatus_Error);
            EXPECT_EQ(answer.device, nullptr);
            EXPECT_THAT(answer.message, StartsWith("D3D12 get timestamp frequency answered a "
                                                   "frequency of 0 ticks per second."));
        } else {
            // A device that converts nothing has no use for the frequency, so the zero must not
            // stop its creation, and the period keeps its initial value of 1.0.
            EXPECT_EQ(answer.status, WGPURequestDeviceStatus_Success);
            ASSERT_NE(answer.device, nullptr);
            EXPECT_EQ(static_cast<Device*>(reinterpret_cast<DeviceBase*>(answer.device))
                          ->GetTimestampPeriod(),
                      1.0f);
        }
        if (answer.device != nullptr) {
            wgpuDeviceRelease(answer.device);
        }
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

// Adapters without programmable sample positions copy depth and stencil at 512-byte offsets.
TEST(D3D12DepthStencilCopyOffsetAlignment, Is512OnlyWithItsToggle) {
    struct Case {
        const char* name;
        int32_t sample_positions_tier;
        std::vector<const char*> enabled;
        std::vector<const char*> disabled;
        uint64_t alignment;
    };
    // The two literals join into a single toggle name. The array of the pointer alone is constant
    // data, so the rows can share it in their enabled and disabled lists.
    const char* const kToggle =
        "d3d12_use_temp_buffer_in_depth_stencil_texture_and_buffer_copy_with_non_zero_buffer_"
        "offset";
    // The first two rows show the default: tier 0 turns the toggle on and tier 1 leaves it off.
    // The last two force the opposite, which proves that the alignment follows the toggle and not
    // the tier itself.
    const Case kCases[] = {
        {"SamplePositionsTier0", 0, {}, {}, 512},
        {"SamplePositionsTier1", 1, {}, {}, 4},
        {"Tier1ToggledOn", 1, {kToggle}, {}, 512},
        {"Tier0ToggledOff", 0, {}, {kToggle}, 4},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        ProfileDevice device(
            [&](standin::AdapterProfile* profile) {
                profile->programmable_sample_positions_tier = test.sample_positions_tier;
            },
            {}, test.enabled, test.disabled);
        ASSERT_NE(device.Get(), nullptr);
        EXPECT_EQ(device.Get()->GetDepthStencilCopyOffsetAlignment(), test.alignment);
    }
}

TEST(D3D12DetailedTiming, TextNamesEveryClock) {
    DetailedTiming timing;
    timing.year = 2026;
    timing.month = 12;
    timing.day = 29;
    // The time fields from here on are chosen shorter than their columns, so that the text has to
    // pad them: 9, 5 and 7 become 09:05:07, and 42 milliseconds become .042 and not .42.
    timing.hour = 9;
    timing.minute = 5;
    timing.second = 7;
    timing.milliseconds = 42;
    // This is the same moment counted in units of 100 nanoseconds, so its last seven digits,
    // 0420000, are the 42 milliseconds above. A 64-bit value is needed to hold it.
    timing.fileTime = 134430087070420000ull;
    timing.cpuTimestamp = 123;
    timing.gpuTimestamp = 456;
    timing.cpuFrequency = 1000000000;
    timing.gpuFrequency = 10000000;
    EXPECT_EQ(DetailedTimingText(timing),
              "UTC Time: 2026/12/29 09:05:07.042, File Time: 134430087070420000, CPU Timestamp: "
              "123, GPU Timestamp: 456, CPU Tick Frequency: 1000000000, GPU Tick Frequency: "
              "10000000");
}

// Submits two command buffers on a device of a tracing instance, with or without the timing
// toggle; ends the process with 0 when each executed list gave one timing event (or none without
// the toggle) and the stand-in found nothing, and prints the events.
[[noreturn]] void TraceTwoSubmits(bool record_timing) {
    standin::CheckedRuntime runtime;
    platform::tracing::TraceRecordingPlatform tracing;
    VornInstanceDescriptor vorn;
    vorn.platform = &tracing;
    WGPUInstanceDescriptor instance_descriptor = {};
    instance_descriptor.nextInChain = &vorn.chain;
    WGPUInstance instance = testing_utils::CreateTestInstance(&instance_descriptor);
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D12;
    WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
    const char* const kToggle[] = {"record_detailed_timing_in_trace_events"};
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    // The array holds the toggle's name in both scenarios and the count alone decides whether the
    // device sees it, so the two runs differ in nothing else.
    toggles.enabledToggleCount = record_timing ? 1 : 0;
    toggles.enabledToggles = kToggle;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
    WGPUQueue queue = wgpuDeviceGetQueue(device);
    WGPUBufferDescriptor buffer_descriptor = {};
    buffer_descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc;
    buffer_descriptor.size = 256;
    WGPUBuffer a = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
    WGPUBuffer b = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
    // Drops whatever creating the device and the buffers has traced, so that the count below
    // covers the two submits alone.
    tracing.Clear();
    for (int i = 0; i < 2; ++i) {
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
        wgpuCommandEncoderCopyBufferToBuffer(encoder, a, 0, b, 0, 256);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
    }
    const std::regex kTiming(
        "d3d12::CommandRecordingContext::ExecuteCommandList Detailed Timing Timing=UTC Time: "
        "20[0-9]{2}/[0-9]{1,2}/[0-9]{1,2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}, File Time: "
        "1[0-9]{17}, CPU Timestamp: [0-9]+, GPU Timestamp: [0-9]+, CPU Tick Frequency: "
        "[1-9][0-9]*, GPU Tick Frequency: 10000000");
    size_t timings = 0;
    // Starts true and can only turn false, so a run without timing events keeps it true and is
    // judged by the count alone.
    bool all_match = true;
    for (const std::string& event : tracing.Events(platform::tracing::kPhaseInstant)) {
        std::fprintf(stderr, "%s\n", event.c_str());
        if (event.find("Detailed Timing") != std::string::npos) {
            ++timings;
            all_match = all_match && std::regex_match(event, kTiming);
        }
    }
    // Two submits of one command buffer each must execute one list each, so two events are
    // expected with the toggle and none without it.
    bool ok = all_match && timings == (record_timing ? 2u : 0u);
    wgpuBufferRelease(a);
    wgpuBufferRelease(b);
    wgpuQueueRelease(queue);
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    wgpuInstanceRelease(instance);
    // The process ends before the checked runtime would fail on them.
    for (const std::string& finding : runtime.TakeFindings()) {
        std::fprintf(stderr, "stand-in finding: %s\n", finding.c_str());
        ok = false;
    }
    // `_Exit` neither flushes the C streams nor runs destructors, so the output is flushed by
    // hand. Ending this way also skips the destructors of the runtime and the tracing platform,
    // and the exit code is the only result that the parent test sees.
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// A call site asks for its category flag once per process, so each scenario runs in its own.
TEST(D3D12DetailedTiming, EachExecutedListIsTracedWithTheToggle) {
    // In this style the child starts the test binary anew instead of continuing from a fork. A
    // forked child would inherit the category flags that earlier tests in the process had already
    // looked up, and might trace nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any output, so only the exit code decides. The events printed by
    // the child are there for reading when it fails.
    EXPECT_EXIT(TraceTwoSubmits(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(TraceTwoSubmits(false), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn::native::d3d12
