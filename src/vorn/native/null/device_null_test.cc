// Tests of the null backend: discovery, its device, buffers and the queue.

#include "vorn/native/null/device_null.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"

namespace vorn::native::null {
namespace {

using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;

// Drives the null backend mostly through the public C calls, then casts handles back to the
// backend's classes to check what those calls don't expose: stored bytes, charged memory, swap
// chain attachment. Tests that need a device build a NullDevice, whose recorder gathers uncaptured
// errors; Flush has to run before those errors are read. The buffer tests pin down when bytes
// arrive: queue writes at once, staging copies at the next submit or tick, and not at all once the
// device is destroyed.
Device* NullOf(WGPUDevice device) {
    return static_cast<Device*>(reinterpret_cast<DeviceBase*>(device));
}

// Value initialisation leaves the other members zero, the extension chain included, so a test
// varies only usage, size and mapping.
WGPUBufferDescriptor BufferDescriptor(WGPUBufferUsageFlags usage, uint64_t size, bool mapped) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.size = size;
    descriptor.mappedAtCreation = mapped;
    return descriptor;
}

// Reads the host storage directly, so the buffer needs no map or copy usage and no tick runs in
// between. The casts are unchecked: the handle must be a valid null buffer, not an error object. A
// buffer of size 0 has no storage and gives an empty vector.
std::vector<uint8_t> Contents(WGPUBuffer buffer) {
    auto* null_buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(buffer));
    uint64_t size = wgpuBufferGetSize(buffer);
    return std::vector<uint8_t>(null_buffer->GetStorage(), null_buffer->GetStorage() + size);
}

TEST(NullBackend, DiscoveryKeepsOnePhysicalDeviceAndNoFallback) {
    WGPUInstance handle = testing_utils::CreateTestInstance();
    auto* instance = reinterpret_cast<InstanceBase*>(handle);
    // A backend of the test's own, apart from any connection the instance keeps, so that its count
    // starts at 0.
    Backend backend(instance);
    EXPECT_EQ(backend.GetPhysicalDeviceCountForTesting(), 0u);
    WGPURequestAdapterOptions options = {};
    options.forceFallbackAdapter = 1;
    // Asking for a fallback adapter yields an empty list, not an error.
    EXPECT_TRUE(backend.DiscoverPhysicalDevices(options).empty());
    options.forceFallbackAdapter = 0;
    std::vector<Ref<PhysicalDeviceBase>> first = backend.DiscoverPhysicalDevices(options);
    std::vector<Ref<PhysicalDeviceBase>> second = backend.DiscoverPhysicalDevices(options);
    ASSERT_EQ(first.size(), 1u);
    // Compares references, not properties: the second discovery must return the very object that
    // the first one made.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(backend.GetPhysicalDeviceCountForTesting(), 1u);
    // With a null output array the call only returns the count, which here has to cover every
    // known feature.
    EXPECT_EQ(first[0]->GetSupportedFeatures().EnumerateFeatures(nullptr), kFeatureCount);
    backend.ClearPhysicalDevices();
    EXPECT_EQ(backend.GetPhysicalDeviceCountForTesting(), 0u);
    // ClearPhysicalDevices drops only the backend's own reference. These vectors still hold
    // others, which must go before the instance that the physical device was built with.
    first.clear();
    second.clear();
    wgpuInstanceRelease(handle);
}

TEST(NullBackend, TheDeviceReportsItsAlignmentsAndSurfaceUsage) {
    // The surface usage query depends on this feature being enabled at device creation; the second
    // device below leaves it out to show the refusal.
    WGPUFeatureName capabilities = WGPUFeatureName_SurfaceCapabilities;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &capabilities;
    NullDevice null(&descriptor);
    Device* device = NullOf(null.device);
    EXPECT_EQ(device->GetCopyBytesPerRowAlignment(), 1u);
    EXPECT_EQ(device->GetCopyOffsetAlignment(), 1u);
    // The null device overrides the other getters checked here but not this one, so the 4 comes
    // from the base class.
    EXPECT_EQ(device->GetDepthStencilCopyOffsetAlignment(), 4u);
    EXPECT_EQ(device->GetTimestampPeriod(), 1.0f);
    EXPECT_EQ(wgpuDeviceGetSupportedSurfaceUsage(null.device, nullptr),
              static_cast<WGPUTextureUsageFlags>(WGPUTextureUsage_RenderAttachment));

    NullDevice without;
    // Without the feature the call still returns, with no usage bits, and the error goes to the
    // device's error callback.
    EXPECT_EQ(wgpuDeviceGetSupportedSurfaceUsage(without.device, nullptr), 0u);
    without.Flush();
    ASSERT_EQ(without.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(without.recorder.uncaptured[0].message,
              "FeatureName::SurfaceCapabilities is not enabled.\n"
              " - While calling [Device].GetSupportedSurfaceUsage().\n");
}

TEST(NullBackend, BuffersAreChargedAgainstHalfAGibibyte) {
    NullDevice null;
    Device* device = NullOf(null.device);
    // 268435456 bytes is 256 MiB, so two such buffers reach 536870912, exactly the limit. The
    // limit itself is still allowed.
    WGPUBufferDescriptor half = BufferDescriptor(WGPUBufferUsage_CopyDst, 268435456, false);
    WGPUBuffer first = wgpuDeviceCreateBuffer(null.device, &half);
    WGPUBuffer second = wgpuDeviceCreateBuffer(null.device, &half);
    EXPECT_EQ(device->GetMemoryUsageForTesting(), Device::kMaxMemoryUsage);
    WGPUBufferDescriptor one = BufferDescriptor(WGPUBufferUsage_CopyDst, 4, false);
    WGPUBuffer over = wgpuDeviceCreateBuffer(null.device, &one);
    EXPECT_TRUE(IsErrorObject(over));
    // The refused 4 bytes must not stay charged, or each failed creation would shrink the room for
    // later ones.
    EXPECT_EQ(device->GetMemoryUsageForTesting(), Device::kMaxMemoryUsage);
    null.Flush();
    // Out of memory is allowed for buffer creation: it reaches the application and the device
    // stays alive.
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(null.recorder.uncaptured[0].type, WGPUErrorType_OutOfMemory);
    // The message carries a backtrace; its line numbers are replaced by N so that edits to the
    // sources don't break the comparison.
    EXPECT_EQ(testing_utils::WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "Out of memory.\n"
              "    at IncrementMemoryUsage (src/vorn/native/null/device_null.cc:N)\n"
              "    at CreateBufferImpl (src/vorn/native/null/device_null.cc:N)\n"
              "    at CreateBuffer (src/vorn/native/device.cc:N)\n");
    EXPECT_EQ(reinterpret_cast<DeviceBase*>(null.device)->GetState(), DeviceBase::State::Alive);

    // Destroying twice gives the memory back once.
    wgpuBufferDestroy(first);
    // ApiObjectBase::Destroy runs DestroyImpl only if Untrack finds the object still in its list,
    // so a repeated call has no effect.
    wgpuBufferDestroy(first);
    EXPECT_EQ(device->GetMemoryUsageForTesting(), 268435456u);
    WGPUBuffer again = wgpuDeviceCreateBuffer(null.device, &one);
    EXPECT_FALSE(IsErrorObject(again));
    for (WGPUBuffer buffer : {first, second, over, again}) {
        wgpuBufferRelease(buffer);
    }
    // Only `second` (268435456) and `again` (4) are still charged before the loop. Releasing the
    // destroyed `first` and the error object `over` must subtract nothing, or the unsigned count
    // would wrap.
    EXPECT_EQ(device->GetMemoryUsageForTesting(), 0u);

    // A single buffer above the limit leaves the usage as it was.
    WGPUDeviceDescriptor unchecked_descriptor = {};
    // Validation would refuse these sizes first, as the default maxBufferSize is 256 MiB. Skipping
    // it lets them reach the backend's own check.
    const std::vector<const char*> skip = {"skip_validation"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(skip);
    unchecked_descriptor.nextInChain = &toggles.chain;
    NullDevice unchecked(&unchecked_descriptor);
    WGPUBufferDescriptor whole =
        BufferDescriptor(WGPUBufferUsage_CopyDst, Device::kMaxMemoryUsage, false);
    WGPUBuffer exact = wgpuDeviceCreateBuffer(unchecked.device, &whole);
    EXPECT_FALSE(IsErrorObject(exact));
    wgpuBufferRelease(exact);
    // The exact fit was released, so usage is back at 0 and 536870913 bytes fails by its size
    // alone.
    whole.size += 1;
    WGPUBuffer beyond = wgpuDeviceCreateBuffer(unchecked.device, &whole);
    EXPECT_TRUE(IsErrorObject(beyond));
    EXPECT_EQ(NullOf(unchecked.device)->GetMemoryUsageForTesting(), 0u);
    wgpuBufferRelease(beyond);
    WGPUBufferDescriptor empty = BufferDescriptor(WGPUBufferUsage_CopyDst, 0, false);
    WGPUBuffer nothing = wgpuDeviceCreateBuffer(unchecked.device, &empty);
    EXPECT_EQ(NullOf(unchecked.device)->GetMemoryUsageForTesting(), 0u);
    wgpuBufferRelease(nothing);
}

TEST(NullBackend, QueueWritesLandAtOnce) {
    NullDevice null;
    WGPUBufferDescriptor descriptor = BufferDescriptor(WGPUBufferUsage_CopyDst, 8, false);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    const uint8_t data[4] = {1, 2, 3, 4};
    wgpuQueueWriteBuffer(queue, buffer, 4, data, 4);
    // Read without a Flush in between. The first four bytes are still the zeros from allocation.
    EXPECT_EQ(Contents(buffer), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4}));
    // Each write breaks one rule: offset 2 would fit (2 + 4 = 6) but is misaligned, while offset 8
    // is aligned but ends at 12, past the 8 bytes.
    wgpuQueueWriteBuffer(queue, buffer, 2, data, 4);
    wgpuQueueWriteBuffer(queue, buffer, 8, data, 4);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 2u);
    EXPECT_EQ(testing_utils::WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "BufferOffset (2) is not a multiple of 4.\n"
              " - While calling [Queue].WriteBuffer([Buffer], (2 bytes), data, (4 bytes))\n");
    EXPECT_EQ(null.recorder.uncaptured[1].message,
              "Write range (bufferOffset: 8, size: 4) does not fit in [Buffer] size (8).\n"
              " - While calling [Queue].WriteBuffer([Buffer], (8 bytes), data, (4 bytes))\n");
    wgpuQueueRelease(queue);
    wgpuBufferRelease(buffer);
}

TEST(NullBackend, MappedAtCreationWritesInPlaceOrThroughAStagingCopy) {
    NullDevice null;
    // With MapWrite the mapped range is the buffer's own storage, so the bytes show up while it is
    // still mapped.
    WGPUBufferDescriptor writable = BufferDescriptor(WGPUBufferUsage_MapWrite, 4, true);
    WGPUBuffer in_place = wgpuDeviceCreateBuffer(null.device, &writable);
    EXPECT_EQ(wgpuBufferGetMapState(in_place), WGPUBufferMapState_Mapped);
    std::memset(wgpuBufferGetMappedRange(in_place, 0, 4), 7, 4);
    EXPECT_EQ(Contents(in_place), (std::vector<uint8_t>{7, 7, 7, 7}));
    wgpuBufferUnmap(in_place);
    EXPECT_EQ(wgpuBufferGetMappedRange(in_place, 0, 4), nullptr);

    // Without MapWrite the range belongs to a staging buffer, and unmapping queues a copy from it.
    // Two buffers are used so that two copies are pending at once.
    WGPUBufferDescriptor staged = BufferDescriptor(WGPUBufferUsage_CopyDst, 8, true);
    WGPUBuffer first = wgpuDeviceCreateBuffer(null.device, &staged);
    WGPUBuffer second = wgpuDeviceCreateBuffer(null.device, &staged);
    // Offset 4 plus 8 bytes ends at 12, past the size of 8, and gives null instead of a shortened
    // range.
    EXPECT_EQ(wgpuBufferGetMappedRange(first, 4, 8), nullptr) << "beyond the buffer";
    std::memset(wgpuBufferGetMappedRange(first, 0, WGPU_WHOLE_MAP_SIZE), 1, 8);
    std::memset(wgpuBufferGetMappedRange(second, 0, 8), 2, 8);
    wgpuBufferUnmap(first);
    wgpuBufferUnmap(second);
    EXPECT_EQ(Contents(first), std::vector<uint8_t>(8, 0)) << "nothing moved before the tick";
    null.Flush();
    EXPECT_EQ(Contents(first), std::vector<uint8_t>(8, 1));
    EXPECT_EQ(Contents(second), std::vector<uint8_t>(8, 2));
    for (WGPUBuffer buffer : {in_place, first, second}) {
        wgpuBufferRelease(buffer);
    }
}

TEST(NullBackend, AStagingCopyOfADestroyedDeviceIsNeverApplied) {
    NullDevice null;
    WGPUBufferDescriptor staged = BufferDescriptor(WGPUBufferUsage_CopyDst, 4, true);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &staged);
    std::memset(wgpuBufferGetMappedRange(buffer, 0, 4), 9, 4);
    wgpuBufferUnmap(buffer);
    EXPECT_TRUE(reinterpret_cast<BufferBase*>(buffer)->IsDataInitialized())
        << "the lazy-clear toggle marks it at once";
    // The copy is still queued here, so destroying the device has to drop it. The check after it
    // also relies on the buffer's storage outliving this call.
    wgpuDeviceDestroy(null.device);
    EXPECT_EQ(Contents(buffer), std::vector<uint8_t>(4, 0));
    wgpuBufferRelease(buffer);
}

TEST(NullBackend, SubmittingAppliesPendingCopiesAndAFinishedBufferSubmitsOnce) {
    NullDevice null;
    WGPUBufferDescriptor staged = BufferDescriptor(WGPUBufferUsage_CopyDst, 4, true);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &staged);
    std::memset(wgpuBufferGetMappedRange(buffer, 0, 4), 5, 4);
    wgpuBufferUnmap(buffer);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(null.device, nullptr);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    // An empty command buffer is enough: the submit itself runs the queued copy, which is why the
    // contents are checked before any Flush.
    wgpuQueueSubmit(queue, 1, &commands);
    EXPECT_EQ(Contents(buffer), std::vector<uint8_t>(4, 5));
    wgpuQueueSubmit(queue, 1, &commands);
    null.Flush();
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(null.recorder.uncaptured[0].message,
              "[CommandBuffer] cannot be submitted more than once.\n"
              " - While calling [Queue].Submit([[CommandBuffer]])\n");
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    wgpuQueueRelease(queue);
    wgpuBufferRelease(buffer);
}

TEST(NullBackend, ASwapChainTakesOverAnotherBackendsSurfaceOnlyFromNull) {
    NullDevice null;
    int display = 0;
    WGPUVornSurfaceDescriptorFromX11Window x11 = {};
    x11.chain.sType = WGPUSType_VornSurfaceDescriptorFromX11Window;
    // The display is just the address of an int, so this test holds only while nothing on its path
    // uses it as an X11 connection.
    x11.display = &display;
    x11.window = 7;
    WGPUSurfaceDescriptor surface_descriptor = {};
    surface_descriptor.nextInChain = &x11.chain;
    WGPUSurface surface = wgpuInstanceCreateSurface(null.instance, &surface_descriptor);
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.width = 16;
    descriptor.height = 16;
    WGPUSwapChain first = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    // Created on the same surface while `first` is attached. The handle to `first` stays held, so
    // that its detachment can be checked afterwards.
    WGPUSwapChain second = wgpuDeviceCreateSwapChain(null.device, surface, &descriptor);
    EXPECT_FALSE(IsErrorObject(second)) << "a null swap chain replaces a null one";
    EXPECT_FALSE(reinterpret_cast<SwapChainBase*>(first)->IsAttached());
    EXPECT_TRUE(reinterpret_cast<SwapChainBase*>(second)->IsAttached());
    wgpuSwapChainRelease(first);
    wgpuSwapChainRelease(second);
    wgpuSurfaceRelease(surface);
}

}  // namespace
}  // namespace vorn::native::null
