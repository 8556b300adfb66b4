// Tests of the stand-in's Direct3D 12 device: fences, memory, copies, descriptors and the call
// log of recorded work.

#include "vorn/platform/d3d_standin/d3d12_objects.h"

#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::platform::d3d_standin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using CreateDeviceProc = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);

// Fixture for the tests below. GoogleTest builds a new instance for each test, so settings
// changed, devices made and findings left by one test are not held in the fixture members of the
// next.
class D3D12StandInTest : public ::testing::Test {
  protected:
    // A failed ASSERT here returns from SetUp and GoogleTest then skips the test body, so the
    // tests can use device_ and create_device_ without checking them again.
    void SetUp() override {
        ASSERT_TRUE(d3d12_.Open(kD3D12LibraryName));
        // The entry point is looked up by name in the opened library rather than linked, so the
        // tests reach the device by the same route as a program that loads Direct3D 12 at run
        // time.
        create_device_ = reinterpret_cast<CreateDeviceProc>(d3d12_.GetProc("D3D12CreateDevice"));
        ASSERT_NE(create_device_, nullptr);
        // A null adapter asks for the default one. Feature level 11_0 is the lowest level that
        // Direct3D 12 accepts, so this call does not depend on what the adapter offers above it.
        ASSERT_EQ(create_device_(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device_)), S_OK);
    }

    // Makes a committed buffer in a heap of the given type. It uses EXPECT rather than ASSERT
    // because ASSERT can only return from a void function; after a failure the test goes on with
    // whatever pointer was returned.
    ComPtr<ID3D12Resource> Buffer(D3D12_HEAP_TYPE type, uint64_t size) {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = type;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        // For a buffer, Width is the size in bytes. Direct3D 12 demands that the other extents,
        // the mip count and the sample count be 1, the layout row major and the format unknown,
        // which is the zero left by the initializer.
        desc.Width = size;
        desc.Height = 1;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.SampleDesc.Count = 1;
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ComPtr<ID3D12Resource> resource;
        EXPECT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                   D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                   IID_PPV_ARGS(&resource)),
                  S_OK);
        return resource;
    }

    // A direct queue and an open list of an allocator of its type.
    void MakeQueueAndList(ComPtr<ID3D12CommandQueue>* queue,
                          ComPtr<ID3D12CommandAllocator>* allocator,
                          ComPtr<ID3D12GraphicsCommandList>* list) {
        // A zeroed description means a direct queue of normal priority, since those enumerators
        // are 0. Its type has to match that of the list made below for the queue to execute that
        // list.
        D3D12_COMMAND_QUEUE_DESC queue_desc = {};
        // ASSERT can be used because this helper is void, but it returns only from the helper.
        // Callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(queue->GetAddressOf())),
                  S_OK);
        ASSERT_EQ(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                  IID_PPV_ARGS(allocator->GetAddressOf())),
                  S_OK);
        // A new list is already open for recording, so callers record at once and call Close
        // before execution. The allocator is handed out too, because it must outlive the recording
        // and is needed again for Reset.
        ASSERT_EQ(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator->Get(),
                                             nullptr, IID_PPV_ARGS(list->GetAddressOf())),
                  S_OK);
    }

    // The order of these members matters. They are destroyed in reverse, so device_ is released
    // while d3d12_, the library it came from, and runtime_, whose state the tests steer, still
    // exist.
    CheckedRuntime runtime_;
    DynamicLib d3d12_;
    CreateDeviceProc create_device_ = nullptr;
    ComPtr<ID3D12Device> device_;
};

// Checks both sides of the limit: level 12_1 is refused and level 12_0 is accepted.
TEST_F(D3D12StandInTest, DevicesNeedAFeatureLevelTheAdapterHas) {
    ComPtr<ID3D12Device> device;
    EXPECT_EQ(create_device_(nullptr, D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)),
              DXGI_ERROR_UNSUPPORTED);
    // With a null output pointer the call only probes. S_FALSE means that a device could have been
    // made at this level, and none is returned.
    EXPECT_EQ(create_device_(nullptr, D3D_FEATURE_LEVEL_12_0, __uuidof(ID3D12Device), nullptr),
              S_FALSE);
    EXPECT_EQ(device_->GetNodeCount(), 1u);
    LUID luid = device_->GetAdapterLuid();
    // The settings were not touched, so the device reports the LUID of a default-constructed
    // profile.
    EXPECT_EQ(luid.LowPart, AdapterProfile{}.luid_low);
}

// Sends bytes along the usual path, from an upload buffer to a default buffer to a readback
// buffer, and checks both the recorded calls and the resulting memory.
TEST_F(D3D12StandInTest, UploadCopyAndReadBackByteForByte) {
    runtime_->GetCallLog().SetEnabled(true);
    ComPtr<ID3D12Resource> upload = Buffer(D3D12_HEAP_TYPE_UPLOAD, 256);
    ComPtr<ID3D12Resource> gpu = Buffer(D3D12_HEAP_TYPE_DEFAULT, 256);
    ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, 256);
    void* mapped = nullptr;
    // Memory in a default heap is not visible to the CPU, so Map refuses it. This is why the data
    // has to travel through the other two buffers.
    EXPECT_EQ(gpu->Map(0, nullptr, &mapped), E_INVALIDARG);
    ASSERT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i) {
        // Since 7 is odd, the 256 values taken modulo 256 are all different: i = 0 gives 3, i = 36
        // gives 255 and i = 37 wraps to 6. A copy shifted by even one byte therefore shows up in
        // the comparison.
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    std::memcpy(mapped, data.data(), data.size());
    upload->Unmap(0, nullptr);

    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ASSERT_NO_FATAL_FAILURE(MakeQueueAndList(&queue, &allocator, &list));
    // The arguments are destination, destination offset, source, source offset and size. Bytes 0
    // to 127 of the upload buffer land at 16 to 143 of the default buffer, and the log prints the
    // same numbers as (16, 0, 128).
    list->CopyBufferRegion(gpu.Get(), 16, upload.Get(), 0, 128);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    // The default buffer is written by the first copy and read by the second, so it changes state
    // between them. The barrier adds no entry to the log expected below.
    barrier.Transition = {gpu.Get(), 0, D3D12_RESOURCE_STATE_COPY_DEST,
                          D3D12_RESOURCE_STATE_COPY_SOURCE};
    list->ResourceBarrier(1, &barrier);
    // Copies the whole buffer, including the parts the first copy did not write, so the zeros
    // around the data are checked too.
    list->CopyBufferRegion(readback.Get(), 0, gpu.Get(), 0, 256);
    // Out of bounds: logged, not done.
    list->CopyBufferRegion(readback.Get(), 200, gpu.Get(), 0, 100);
    ASSERT_EQ(list->Close(), S_OK);
    // A list can be closed only once per recording; the second Close fails because the list is no
    // longer open.
    EXPECT_EQ(list->Close(), E_FAIL);

    // Nothing runs before the queue executes the list.
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    // Byte 16 is where the first data byte, 3, arrives once the copies have run. Reading 0 here
    // shows that recording and closing alone move nothing.
    EXPECT_EQ(static_cast<uint8_t*>(mapped)[16], 0);
    ID3D12CommandList* lists[] = {list.Get()};
    // Drops what was logged while creating and recording, so the list expected below holds only
    // what the execution itself logs.
    runtime_->GetCallLog().Clear();
    queue->ExecuteCommandLists(1, lists);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D12CommandQueue::ExecuteCommandLists(1)",
                            "ID3D12GraphicsCommandList::CopyBufferRegion(16, 0, 128)",
                            "ID3D12GraphicsCommandList::CopyBufferRegion(0, 0, 256)",
                            "ID3D12GraphicsCommandList::CopyBufferRegion(200, 0, 100)",
                            "invalid copy: out of bounds"));
    // The third copy would end at 200 + 100 = 300 in a buffer of 256 bytes. The problem appears
    // twice, as an entry in the log and as a finding, and the findings are taken separately from
    // the log.
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{"invalid copy: out of bounds"});
    // The expected contents are 16 zeros, 128 data bytes and 112 zeros. The refused copy would
    // have put data bytes from offset 216 on, so the zeros at the end also show that it was not
    // done in part.
    std::vector<uint8_t> expected(256, 0);
    std::memcpy(expected.data() + 16, data.data(), 128);
    // The pointer mapped before the execution is still used here: the buffer was not unmapped, and
    // the copy's result is visible through the same mapping.
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<uint8_t*>(mapped), static_cast<uint8_t*>(mapped) + 256),
        expected);
    EXPECT_NE(gpu->GetGPUVirtualAddress(), upload->GetGPUVirtualAddress());
}

// Checks that memory allocated through the D3D12 library shows up in the usage that the DXGI
// library reports, which requires both to share the counts of the same adapter.
TEST_F(D3D12StandInTest, MemoryIsCountedInTheAdaptersSegments) {
    DynamicLib dxgi;
    ASSERT_TRUE(dxgi.Open(kDxgiLibraryName));
    auto create_factory = reinterpret_cast<HRESULT(WINAPI*)(UINT, REFIID, void**)>(
        dxgi.GetProc("CreateDXGIFactory2"));
    ComPtr<IDXGIFactory4> factory;
    ASSERT_EQ(create_factory(0, IID_PPV_ARGS(&factory)), S_OK);
    ComPtr<IDXGIAdapter3> adapter;
    // The adapter is found by the LUID of the device, so the usage read below belongs to the
    // adapter on which the buffers are allocated.
    ASSERT_EQ(factory->EnumAdapterByLuid(device_->GetAdapterLuid(), IID_PPV_ARGS(&adapter)), S_OK);
    // Reads the current usage of one segment group on node 0. It holds an EXPECT because the
    // lambda returns a value, which rules out ASSERT.
    auto usage = [&](DXGI_MEMORY_SEGMENT_GROUP group) {
        DXGI_QUERY_VIDEO_MEMORY_INFO info = {};
        EXPECT_EQ(adapter->QueryVideoMemoryInfo(0, group, &info), S_OK);
        return info.CurrentUsage;
    };
    {
        ComPtr<ID3D12Resource> local = Buffer(D3D12_HEAP_TYPE_DEFAULT, 100);
        ComPtr<ID3D12Resource> upload = Buffer(D3D12_HEAP_TYPE_UPLOAD, 70000);
        // Usage counts whole 64 KiB pages and not the bytes asked for. The 100 bytes take one
        // page, 65536, and the 70000 bytes take two, 131072. Default heaps count as local memory
        // and upload heaps as non-local.
        EXPECT_EQ(usage(DXGI_MEMORY_SEGMENT_GROUP_LOCAL), 65536u);
        EXPECT_EQ(usage(DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL), 131072u);
    }
    // Both buffers were released at the end of the block above, and their full rounded sizes must
    // have been subtracted again.
    EXPECT_EQ(usage(DXGI_MEMORY_SEGMENT_GROUP_LOCAL), 0u);
    EXPECT_EQ(usage(DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL), 0u);
}

// Whether an eventfd made for `SetEventOnCompletion` has been set; reading it resets it.
bool TakeEvent(HANDLE event) {
    // An event handle is the file descriptor plus 1. The shift keeps descriptor 0 from turning
    // into a null handle, so it has to be undone before the descriptor is used.
    int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(event) - 1);
    pollfd polled = {descriptor, POLLIN, 0};
    // The timeout of 0 makes this a check and not a wait. It has to come before the read, since
    // the eventfd is made without EFD_NONBLOCK and reading it with a count of 0 would block the
    // test.
    if (poll(&polled, 1, 0) != 1) {
        return false;
    }
    // An eventfd is read as a 64-bit count, and a smaller buffer makes the read fail. The read
    // puts the count back to 0, so a second call returns false until the event is set again.
    uint64_t count = 0;
    return read(descriptor, &count, sizeof(count)) == sizeof(count);
}

// Follows one event through three situations: a value reached before the wait, a value held back,
// and the same value after it is let through.
TEST_F(D3D12StandInTest, FenceEventsAreSetOnlyWhenTheValueIsReached) {
    ComPtr<ID3D12Fence> fence;
    ASSERT_EQ(device_->CreateFence(0, D3D12_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence)), S_OK);
    D3D12_COMMAND_QUEUE_DESC queue_desc = {};
    ComPtr<ID3D12CommandQueue> queue;
    ASSERT_EQ(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&queue)), S_OK);
    // The count starts at 0, meaning not set. The test owns this descriptor and closes it at the
    // end.
    int descriptor = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // Encodes the descriptor as TakeEvent decodes it, with 1 added.
    auto event = reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);

    // A value already reached sets the event at once.
    ASSERT_EQ(queue->Signal(fence.Get(), 1), S_OK);
    ASSERT_EQ(fence->SetEventOnCompletion(1, event), S_OK);
    EXPECT_TRUE(TakeEvent(event));

    runtime_->UpdateSettings([](Settings* settings) { settings->hold_back_fences = true; });
    // While fences are held back, Signal still succeeds but the fence does not move on. The
    // completed value stays at 1, so the wait for 2 below must not set the event.
    ASSERT_EQ(queue->Signal(fence.Get(), 3), S_OK);
    ASSERT_EQ(fence->SetEventOnCompletion(2, event), S_OK);
    EXPECT_FALSE(TakeEvent(event));
    runtime_->UpdateSettings([](Settings* settings) { settings->hold_back_fences = false; });
    // Lifting the hold lets the earlier Signal through without a new call. The value goes from 1
    // straight to 3, which also satisfies the wait for 2, because a wait is met by its value or
    // any higher one.
    EXPECT_EQ(fence->GetCompletedValue(), 3u);
    EXPECT_TRUE(TakeEvent(event));
    // Each wait sets its event once.
    EXPECT_FALSE(TakeEvent(event));

    HANDLE shared = nullptr;
    ASSERT_EQ(device_->CreateSharedHandle(fence.Get(), nullptr, GENERIC_ALL, nullptr, &shared),
              S_OK);
    // Sharing works on this fence because it was created with D3D12_FENCE_FLAG_SHARED.
    EXPECT_NE(shared, nullptr);
    // The shared handle is also a descriptor plus 1, and the caller owns it, so it is closed here
    // like any other descriptor.
    close(static_cast<int>(reinterpret_cast<intptr_t>(shared) - 1));
    close(descriptor);
}

// Covers the two ways in which a fence can fail to reach its value in the normal way: a GPU that
// seems to hang, and a device that was removed.
TEST_F(D3D12StandInTest, FencesCanBeHeldBackOrRemoved) {
    ComPtr<ID3D12Fence> fence;
    ASSERT_EQ(device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)), S_OK);
    D3D12_COMMAND_QUEUE_DESC queue_desc = {};
    ComPtr<ID3D12CommandQueue> queue;
    ASSERT_EQ(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&queue)), S_OK);
    ASSERT_EQ(queue->Signal(fence.Get(), 1), S_OK);
    EXPECT_EQ(fence->GetCompletedValue(), 1u);

    runtime_->UpdateSettings([](Settings* settings) { settings->hold_back_fences = true; });
    ASSERT_EQ(queue->Signal(fence.Get(), 2), S_OK);
    // Signal for 2 was accepted, yet the completed value stays at the last one let through.
    EXPECT_EQ(fence->GetCompletedValue(), 1u);
    // A null event asks the call itself to wait until the value is reached. For 1, already
    // reached, it returns at once.
    EXPECT_EQ(fence->SetEventOnCompletion(1, nullptr), S_OK);
    EXPECT_EQ(fence->SetEventOnCompletion(2, nullptr), E_FAIL);
    runtime_->UpdateSettings([](Settings* settings) { settings->hold_back_fences = false; });
    EXPECT_EQ(fence->GetCompletedValue(), 2u);

    EXPECT_EQ(device_->GetDeviceRemovedReason(), S_OK);
    runtime_->UpdateSettings([](Settings* settings) { settings->device_removed = true; });
    // On a removed device a Direct3D 12 fence reports the highest 64-bit value. Code waiting for
    // any value then sees it as reached, so such code must look at GetDeviceRemovedReason to tell
    // removal from completion.
    EXPECT_EQ(fence->GetCompletedValue(), ~uint64_t{0});
    EXPECT_EQ(device_->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
    // Once the device is removed, new signals are refused with the same error that the device
    // gives as its reason.
    EXPECT_EQ(queue->Signal(fence.Get(), 3), DXGI_ERROR_DEVICE_REMOVED);
}

// Checks descriptor addressing, which callers do themselves by adding multiples of the increment
// to the start of a heap, and checks that a copied descriptor keeps its contents.
TEST_F(D3D12StandInTest, DescriptorHandlesStepByTheirIncrement) {
    // The increment depends on the heap type and the device, so the offsets below are computed
    // from it and not from a fixed size.
    UINT increment = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    ASSERT_GT(increment, 0u);
    D3D12_DESCRIPTOR_HEAP_DESC desc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4,
                                       D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ComPtr<ID3D12DescriptorHeap> cpu_heap;
    ComPtr<ID3D12DescriptorHeap> other_heap;
    ASSERT_EQ(device_->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&cpu_heap)), S_OK);
    ASSERT_EQ(device_->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&other_heap)), S_OK);
    // A heap that is not visible to shaders has no GPU address, and its GPU handle reads 0. The
    // shader-visible heap at the end of the test shows the opposite case.
    EXPECT_EQ(cpu_heap->GetGPUDescriptorHandleForHeapStart().ptr, 0u);

    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC texture_desc = {};
    texture_desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    texture_desc.Width = 4;
    texture_desc.Height = 4;
    texture_desc.DepthOrArraySize = 1;
    texture_desc.MipLevels = 1;
    texture_desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    texture_desc.SampleDesc.Count = 1;
    // A render target view can be made only of a resource created with this flag.
    texture_desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ComPtr<ID3D12Resource> texture;
    ASSERT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &texture_desc,
                                               D3D12_RESOURCE_STATE_COMMON, nullptr,
                                               IID_PPV_ARGS(&texture)),
              S_OK);
    D3D12_CPU_DESCRIPTOR_HANDLE start = cpu_heap->GetCPUDescriptorHandleForHeapStart();
    // Slot n starts at start.ptr + n * increment, so this is slot 2, the third of the four slots
    // numbered 0 to 3. The handle at 4 * increment used below is the first one past the heap.
    D3D12_CPU_DESCRIPTOR_HANDLE third = {start.ptr + 2 * increment};
    device_->CreateRenderTargetView(texture.Get(), nullptr, third);
    // A handle past the heap writes nothing.
    device_->CreateRenderTargetView(texture.Get(), nullptr, {start.ptr + 4 * increment});
    // Exactly one finding is expected for the two calls, so the view written to slot 2 raised
    // none.
    EXPECT_EQ(runtime_.TakeFindings(),
              std::vector<std::string>{"invalid descriptor: ID3D12Device::CreateRenderTargetView: "
                                       "the handle is in no descriptor heap"});

    D3D12_CPU_DESCRIPTOR_HANDLE other = other_heap->GetCPUDescriptorHandleForHeapStart();
    // The destination comes before the source. All four slots are copied, including the three that
    // hold no view, and the comparison below covers them as well.
    device_->CopyDescriptorsSimple(4, other, start, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(other.ptr), reinterpret_cast<void*>(start.ptr),
                          4 * increment),
              0);
    uint64_t written = 0;
    std::memcpy(&written, reinterpret_cast<void*>(other.ptr + 2 * increment + 8), 8);
    EXPECT_EQ(written, reinterpret_cast<uintptr_t>(texture.Get()));

    D3D12_DESCRIPTOR_HEAP_DESC visible = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8,
                                          D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComPtr<ID3D12DescriptorHeap> shader_heap;
    ASSERT_EQ(device_->CreateDescriptorHeap(&visible, IID_PPV_ARGS(&shader_heap)), S_OK);
    EXPECT_NE(shader_heap->GetGPUDescriptorHandleForHeapStart().ptr, 0u);
}

// Runs a table of descriptions through GetResourceAllocationInfo, the call from which a caller
// learns how much heap space a placed resource takes and where it may start.
TEST_F(D3D12StandInTest, ResourcesFollowThePlacementRules) {
    // One row of the table. The fields up to flags describe the resource, and size and alignment
    // are what the device must answer. An alignment_asked of 0 leaves the choice to the device.
    struct Case {
        D3D12_RESOURCE_DIMENSION dimension;
        uint64_t width;
        uint32_t height;
        uint32_t samples;
        uint64_t alignment_asked;
        D3D12_RESOURCE_FLAGS flags;
        uint64_t size;
        uint64_t alignment;
    };
    // GetResourceAllocationInfo has no error code. It reports a description it refuses by a size
    // with all bits set, so callers must check for this value before adding sizes up.
    const uint64_t kInvalid = ~uint64_t{0};
    // Buffers round up to 64 KiB: 100 bytes take 65536, and 65537 take 131072. The 4096 alignment
    // is for small textures that are not render targets: 512 x 512 x 4 bytes is 1 MiB, too large
    // for it. With four samples the unit is 4 MiB, so even a 16x16 texture takes 4194304 bytes.
    const Case cases[] = {
        {D3D12_RESOURCE_DIMENSION_BUFFER, 100, 1, 1, 0, D3D12_RESOURCE_FLAG_NONE, 65536, 65536},
        {D3D12_RESOURCE_DIMENSION_BUFFER, 65537, 1, 1, 0, D3D12_RESOURCE_FLAG_NONE, 131072, 65536},
        // 16x16 RGBA8: 16 rows of 256 bytes.
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 16, 16, 1, 4096, D3D12_RESOURCE_FLAG_NONE, 4096, 4096},
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 16, 16, 1, 0, D3D12_RESOURCE_FLAG_NONE, 65536, 65536},
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 16, 16, 1, 4096,
         D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, kInvalid, 4096},
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 512, 512, 1, 4096, D3D12_RESOURCE_FLAG_NONE, kInvalid,
         4096},
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 16, 16, 4, 0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
         4194304, 4194304},
        // Sizes that would overflow are refused rather than wrapped around.
        {D3D12_RESOURCE_DIMENSION_BUFFER, ~uint64_t{0}, 1, 1, 0, D3D12_RESOURCE_FLAG_NONE, kInvalid,
         65536},
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1u << 20, 1u << 20, 1, 0, D3D12_RESOURCE_FLAG_NONE,
         kInvalid, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = c.dimension;
        desc.Alignment = c.alignment_asked;
        desc.Width = c.width;
        desc.Height = c.height;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        // A buffer has no texel format and must say so, while the textures of the table all use
        // four bytes per texel.
        desc.Format = c.dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? DXGI_FORMAT_UNKNOWN
                                                                     : DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = c.samples;
        desc.Flags = c.flags;
        D3D12_RESOURCE_ALLOCATION_INFO info = device_->GetResourceAllocationInfo(0, 1, &desc);
        EXPECT_EQ(info.SizeInBytes, c.size);
        // The alignment is checked for refused descriptions as well; in the table they still
        // report 4096 or 65536 next to the invalid size.
        EXPECT_EQ(info.Alignment, c.alignment);
    }
}

// Checks that work recorded without pipeline or root signature is still logged on execution, with
// the state in brackets, and that each missing piece becomes a finding.
TEST_F(D3D12StandInTest, DrawsAndDispatchesAreRecordedWithTheirState) {
    runtime_->GetCallLog().SetEnabled(true);
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ASSERT_NO_FATAL_FAILURE(MakeQueueAndList(&queue, &allocator, &list));
    // Work without its state cannot run; it is logged with the state it lacks.
    list->Dispatch(4, 2, 1);
    list->DrawInstanced(3, 1, 0, 0);
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list.Get()};
    // Clears the log after recording, so the entries that follow come from the execution.
    runtime_->GetCallLog().Clear();
    queue->ExecuteCommandLists(1, lists);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D12CommandQueue::ExecuteCommandLists(1)",
                            "ID3D12GraphicsCommandList::Dispatch(4, 2, 1) [pipeline unset, "
                            "compute root signature unset, graphics root signature unset, 0 "
                            "descriptor heaps]",
                            "ID3D12GraphicsCommandList::DrawInstanced(3, 1, 0, 0) [pipeline unset, "
                            "compute root signature unset, graphics root signature unset, 0 "
                            "descriptor heaps]"));
    // Each call yields two findings, first the pipeline and then the root signature. Which kind is
    // needed depends on the call: Dispatch asks for the compute ones and DrawInstanced for the
    // graphics ones.
    EXPECT_EQ(runtime_.TakeFindings(),
              (std::vector<std::string>{
                  "invalid work: ID3D12GraphicsCommandList::Dispatch: no compute pipeline state "
                  "is set",
                  "invalid work: ID3D12GraphicsCommandList::Dispatch: no compute root signature "
                  "is set",
                  "invalid work: ID3D12GraphicsCommandList::DrawInstanced: no graphics pipeline "
                  "state is set",
                  "invalid work: ID3D12GraphicsCommandList::DrawInstanced: no graphics root "
                  "signature is set"}));
    // A list reset before it closed keeps nothing, and an open list is not executed.
    ASSERT_EQ(list->Reset(allocator.Get(), nullptr), S_OK);
    queue->ExecuteCommandLists(1, lists);
    // Contains asks only for this one entry, so the check does not depend on what else is logged
    // for the reset and the execution call.
    EXPECT_THAT(runtime_->GetCallLog().Take(), Contains("invalid execution: a list is not closed"));
    EXPECT_EQ(runtime_.TakeFindings(),
              std::vector<std::string>{"invalid execution: a list is not closed"});
}

// ExecuteIndirect names the argument buffer by its GPU address, the offset and the stride of
// the signature.
TEST_F(D3D12StandInTest, IndirectExecutionsNameTheirArgumentsAndStride) {
    runtime_->GetCallLog().SetEnabled(true);
    // Draws spaced wider than their arguments; constants would need a root signature.
    D3D12_INDIRECT_ARGUMENT_DESC arguments[1] = {};
    arguments[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    D3D12_COMMAND_SIGNATURE_DESC desc = {};
    // The arguments of one draw are four 32-bit values, 16 bytes, so a stride of 24 leaves 8
    // unused bytes between draws. It makes the logged stride differ from the plain argument size.
    desc.ByteStride = 24;
    desc.NumArgumentDescs = 1;
    desc.pArgumentDescs = arguments;
    ComPtr<ID3D12CommandSignature> signature;
    // The root signature may be null because the commands change no root arguments and contain
    // only a draw.
    ASSERT_EQ(device_->CreateCommandSignature(&desc, nullptr, IID_PPV_ARGS(&signature)), S_OK);
    ComPtr<ID3D12Resource> buffer = Buffer(D3D12_HEAP_TYPE_DEFAULT, 256);
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ASSERT_NO_FATAL_FAILURE(MakeQueueAndList(&queue, &allocator, &list));
    // Up to 2 commands are read from offset 48. With the stride of 24 they start at 48 and 72, and
    // the second ends at 88, well inside the 256 bytes. The null count buffer means that the count
    // is exactly 2.
    list->ExecuteIndirect(signature.Get(), 2, buffer.Get(), 48, nullptr, 0);
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list.Get()};
    runtime_->GetCallLog().Clear();
    queue->ExecuteCommandLists(1, lists);
    // The address of the buffer is known only at run time, so the expected entry is built from it.
    const std::string expected = absl::StrFormat(
        "ID3D12GraphicsCommandList::ExecuteIndirect(2, buffer 0x%x, 48, stride 24) [pipeline "
        "unset, compute root signature unset, graphics root signature unset, 0 descriptor heaps]",
        buffer->GetGPUVirtualAddress());
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D12CommandQueue::ExecuteCommandLists(1)", expected));
    // Without its state the work cannot run; it is still logged.
    EXPECT_EQ(runtime_.TakeFindings(),
              (std::vector<std::string>{
                  "invalid work: ID3D12GraphicsCommandList::ExecuteIndirect: no graphics pipeline "
                  "state is set",
                  "invalid work: ID3D12GraphicsCommandList::ExecuteIndirect: no graphics root "
                  "signature is set"}));
}

// The video formats hold a luma plane and a chroma plane of half the width and height, each
// copied in its own plane's format and viewed through its plane slice.
TEST_F(D3D12StandInTest, VideoFormatsHaveALumaAndAHalfSizeChromaPlane) {
    runtime_->GetCallLog().SetEnabled(true);
    // luma_bytes is the size of one luma sample. A chroma texel holds two samples of that size, so
    // the sizes expected below all follow from this one number.
    struct Case {
        DXGI_FORMAT format;
        DXGI_FORMAT luma;
        DXGI_FORMAT chroma;
        uint32_t luma_bytes;
    };
    const Case cases[] = {
        {DXGI_FORMAT_NV12, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, 1},
        {DXGI_FORMAT_P010, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.format);
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = 8;
        desc.Height = 4;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = test.format;
        desc.SampleDesc.Count = 1;
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layouts[2] = {};
        UINT rows[2] = {};
        UINT64 row_sizes[2] = {};
        UINT64 total = 0;
        // With one mip level and one array slice, the subresource index equals the plane: 0 is
        // luma and 1 is chroma. Asking for two subresources therefore describes the whole texture.
        device_->GetCopyableFootprints(&desc, 0, 2, 0, layouts, rows, row_sizes, &total);
        EXPECT_EQ(layouts[0].Footprint.Format, test.luma);
        EXPECT_EQ(layouts[0].Footprint.Width, 8u);
        EXPECT_EQ(layouts[0].Footprint.Height, 4u);
        EXPECT_EQ(row_sizes[0], 8u * test.luma_bytes);
        EXPECT_EQ(layouts[1].Footprint.Format, test.chroma);
        EXPECT_EQ(layouts[1].Footprint.Width, 4u);
        EXPECT_EQ(layouts[1].Footprint.Height, 2u);
        EXPECT_EQ(rows[1], 2u);
        // A chroma row has 4 texels of 2 samples, which gives 8 bytes for NV12 and 16 for P010.
        // That equals the luma row, since halving the width is made up for by the second sample.
        EXPECT_EQ(row_sizes[1], 4u * 2 * test.luma_bytes);
        // Rows in a footprint are spaced 256 bytes apart. The 4 luma rows take 4 * 256 = 1024
        // bytes, which is already a multiple of the 512 that Direct3D 12 demands of a placed
        // offset, so chroma follows directly.
        EXPECT_EQ(layouts[1].Offset, 1024u);
        // The last row counts only its own bytes, without padding up to 256. The total is 1024 +
        // 256 + 8 = 1288 for NV12 and 1024 + 256 + 16 = 1296 for P010.
        EXPECT_EQ(total, 1024u + 256 + 4 * 2 * test.luma_bytes);

        // The chroma plane's bytes, copied out in its format.
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        ComPtr<ID3D12Resource> texture;
        ASSERT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                   D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                   IID_PPV_ARGS(&texture)),
                  S_OK);
        auto* bytes = static_cast<Resource*>(texture.Get())->Bytes();
        const uint32_t chroma_row = 4 * 2 * test.luma_bytes;
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < chroma_row; ++x) {
                // The texture's memory is laid out like the footprints above, with chroma at 1024
                // and rows 256 bytes apart. The values run from 1 to at most 16 in row 0 and from
                // 65 to at most 80 in row 1, so no byte is 0 and the rows cannot be mistaken for
                // each other.
                bytes[1024 + y * 256 + x] = static_cast<uint8_t>(y * 64 + x + 1);
            }
        }
        // Two chroma rows at a pitch of 256 fit into 512 bytes.
        ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, 512);
        D3D12_TEXTURE_COPY_LOCATION from = {};
        from.pResource = texture.Get();
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        // Subresource 1 is the chroma plane, as in the footprints above.
        from.SubresourceIndex = 1;
        D3D12_TEXTURE_COPY_LOCATION to = {};
        to.pResource = readback.Get();
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = layouts[1];
        // The readback buffer holds this plane alone, so the offset of 1024 is replaced by 0. The
        // format, extents and row pitch of the footprint stay as the device gave them.
        to.PlacedFootprint.Offset = 0;
        ComPtr<ID3D12CommandQueue> queue;
        ComPtr<ID3D12CommandAllocator> allocator;
        ComPtr<ID3D12GraphicsCommandList> list;
        ASSERT_NO_FATAL_FAILURE(MakeQueueAndList(&queue, &allocator, &list));
        // The null box copies the whole subresource, here 4 x 2 chroma texels.
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        ASSERT_EQ(list->Close(), S_OK);
        ID3D12CommandList* lists[] = {list.Get()};
        runtime_->GetCallLog().Clear();
        queue->ExecuteCommandLists(1, lists);
        // The data check below would not show a complaint logged beside a copy that worked, so
        // every entry is checked for the word as well.
        EXPECT_THAT(runtime_->GetCallLog().Take(), Not(Contains(HasSubstr("invalid"))));
        void* mapped = nullptr;
        ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < chroma_row; ++x) {
                // Rows are read at the same pitch of 256 bytes, and only the bytes that belong to
                // a row are compared, not the padding between rows.
                EXPECT_EQ(static_cast<uint8_t*>(mapped)[y * 256 + x], y * 64 + x + 1);
            }
        }
        readback->Unmap(0, nullptr);

        // A view reads one plane in that plane's format; any other view is a finding.
        constexpr char kNotOnePlane[] =
            "invalid view: ID3D12Device::CreateShaderResourceView: not one plane of a video format";
        // One view to try: the plane and format asked for, and the single log entry that must
        // result, either the call itself or the complaint.
        struct ViewCase {
            uint32_t plane;
            DXGI_FORMAT format;
            const char* logged;
        };
        // The table below keeps only a pointer into this string, so the string has to be a named
        // variable that lives as long as the table.
        const std::string chroma_view =
            absl::StrFormat("ID3D12Device::CreateShaderResourceView(plane 1, format %d)",
                            static_cast<int>(test.chroma));
        // The first view fits the chroma plane. The second asks for the right plane in the format
        // of luma, and the third asks for plane 2, though the planes are numbered 0 and 1.
        const ViewCase views[] = {
            {1, test.chroma, chroma_view.c_str()},
            {1, test.luma, kNotOnePlane},
            {2, test.chroma, kNotOnePlane},
        };
        D3D12_DESCRIPTOR_HEAP_DESC heap_desc = {};
        heap_desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
        // One slot is enough, since each view is written over the one before and only the log and
        // the findings are checked.
        heap_desc.NumDescriptors = 1;
        ComPtr<ID3D12DescriptorHeap> descriptors;
        ASSERT_EQ(device_->CreateDescriptorHeap(&heap_desc, IID_PPV_ARGS(&descriptors)), S_OK);
        for (const ViewCase& view : views) {
            D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
            srv.Format = view.format;
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
            // The mapping has to be set explicitly, because a zeroed field is not the default
            // mapping of Direct3D 12.
            srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            srv.Texture2DArray.MipLevels = 1;
            srv.Texture2DArray.ArraySize = 1;
            srv.Texture2DArray.PlaneSlice = view.plane;
            runtime_->GetCallLog().Clear();
            device_->CreateShaderResourceView(texture.Get(), &srv,
                                              descriptors->GetCPUDescriptorHandleForHeapStart());
            EXPECT_THAT(runtime_->GetCallLog().Take(), ElementsAre(view.logged));
            // The comparison goes through std::string so that it compares the text and not two
            // pointers. Only the refused views leave a finding, which is taken here so that it
            // does not count for the next view.
            if (std::string(view.logged) == kNotOnePlane) {
                EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{kNotOnePlane});
            }
        }

        // Only even extents hold a chroma plane.
        desc.Width = 7;
        // An odd width cannot be halved into whole chroma texels. The description is otherwise the
        // one accepted above, so the width of 7 alone causes the refusal.
        EXPECT_EQ(device_->GetResourceAllocationInfo(0, 1, &desc).SizeInBytes, ~uint64_t{0});
    }
}

// Walks through everything a compute pipeline is made of, first with valid parts and then with one
// part spoiled at a time, and ends by dispatching with the pipeline that worked.
TEST_F(D3D12StandInTest, PipelinesNeedBytecodeARootSignatureAndTheirOwnCachedBlob) {
    runtime_->GetCallLog().SetEnabled(true);
    using SerializeProc =
        HRESULT(WINAPI*)(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC*, ID3DBlob**, ID3DBlob**);
    auto serialize =
        reinterpret_cast<SerializeProc>(d3d12_.GetProc("D3D12SerializeVersionedRootSignature"));
    ASSERT_NE(serialize, nullptr);
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC root_desc = {};
    // Apart from the version the description is empty, and a root signature without parameters or
    // samplers is a valid one.
    root_desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    ComPtr<ID3DBlob> serialized;
    ComPtr<ID3DBlob> errors;
    ASSERT_EQ(serialize(&root_desc, &serialized, &errors), S_OK);
    // Announces two parameters while the pointer to them is still null, which the serializer must
    // refuse with a message in the error blob.
    root_desc.Desc_1_1.NumParameters = 2;
    ComPtr<ID3DBlob> refused;
    EXPECT_EQ(serialize(&root_desc, &refused, &errors), E_INVALIDARG);
    ASSERT_NE(errors, nullptr);
    ComPtr<ID3D12RootSignature> root_signature;
    // The device takes the serialized bytes and not the description, so the serializer has to run
    // first.
    ASSERT_EQ(
        device_->CreateRootSignature(0, serialized->GetBufferPointer(), serialized->GetBufferSize(),
                                     IID_PPV_ARGS(&root_signature)),
        S_OK);

    DynamicLib fxc;
    ASSERT_TRUE(fxc.Open(kFxcLibraryName));
    auto compile = reinterpret_cast<pD3DCompile>(fxc.GetProc("D3DCompile"));
    constexpr char kShader[] = "[numthreads(1, 1, 1)] void main() {}";
    ComPtr<ID3DBlob> code;
    // The size leaves out the terminating zero of the string. The source is compiled for compute
    // shader model 5.1 with main as its entry point.
    ASSERT_EQ(compile(kShader, sizeof(kShader) - 1, nullptr, nullptr, nullptr, "main", "cs_5_1", 0,
                      0, &code, &errors),
              S_OK);

    D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = root_signature.Get();
    // The description only points at the bytecode, so the code blob must stay alive for as long as
    // desc is used to create pipelines.
    desc.CS = {code->GetBufferPointer(), code->GetBufferSize()};
    ComPtr<ID3D12PipelineState> pipeline;
    ASSERT_EQ(device_->CreateComputePipelineState(&desc, IID_PPV_ARGS(&pipeline)), S_OK);
    ComPtr<ID3DBlob> cached;
    ASSERT_EQ(pipeline->GetCachedBlob(&cached), S_OK);

    desc.CachedPSO = {cached->GetBufferPointer(), cached->GetBufferSize()};
    ComPtr<ID3D12PipelineState> from_cache;
    // The blob came from a pipeline of the same device and the same description, so it is
    // accepted.
    EXPECT_EQ(device_->CreateComputePipelineState(&desc, IID_PPV_ARGS(&from_cache)), S_OK);
    // The blob is copied before it is altered, which leaves the original bytes as they were.
    std::vector<uint8_t> other_driver(
        static_cast<uint8_t*>(cached->GetBufferPointer()),
        static_cast<uint8_t*>(cached->GetBufferPointer()) + cached->GetBufferSize());
    // Flipping all bits of a byte guarantees that it changes, whatever its value was.
    other_driver[4] ^= 0xFF;
    desc.CachedPSO = {other_driver.data(), other_driver.size()};
    // An unsuitable blob has an error code of its own, unlike the E_INVALIDARG below, so a caller
    // can tell that it should drop the blob and try again without it. The cast is needed because
    // HRESULT is signed and the constant does not fit into a positive int.
    EXPECT_EQ(device_->CreateComputePipelineState(&desc, IID_PPV_ARGS(&from_cache)),
              static_cast<HRESULT>(0x887E0002));

    // The altered blob is removed first, since otherwise the next refusals could come from it and
    // not from the part under test.
    desc.CachedPSO = {};
    // The source text stands in for the shader here; it is not compiled bytecode, so the device
    // must refuse it.
    desc.CS = {kShader, sizeof(kShader)};
    EXPECT_EQ(device_->CreateComputePipelineState(&desc, IID_PPV_ARGS(&from_cache)), E_INVALIDARG);
    // The valid bytecode is put back so that the missing root signature is the only reason left
    // for a refusal.
    desc.CS = {code->GetBufferPointer(), code->GetBufferSize()};
    desc.pRootSignature = nullptr;
    EXPECT_EQ(device_->CreateComputePipelineState(&desc, IID_PPV_ARGS(&from_cache)), E_INVALIDARG);

    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ASSERT_NO_FATAL_FAILURE(MakeQueueAndList(&queue, &allocator, &list));
    list->SetPipelineState(pipeline.Get());
    list->SetComputeRootSignature(root_signature.Get());
    list->Dispatch(2, 1, 1);
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list.Get()};
    runtime_->GetCallLog().Clear();
    queue->ExecuteCommandLists(1, lists);
    // The counterpart of the test with no state set: the pipeline and the compute root signature
    // now read as set. The graphics root signature stays unset, because the two are separate slots
    // of the list.
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                Contains("ID3D12GraphicsCommandList::Dispatch(2, 1, 1) [pipeline set, compute root "
                         "signature set, graphics root signature unset, 0 descriptor heaps]"));
}

TEST_F(D3D12StandInTest, ArchitectureAndShaderModelComeFromTheProfile) {
    // device_ was already made in SetUp, so the test changes the profile first and then creates
    // another device to ask.
    runtime_->UpdateSettings([](Settings* settings) {
        settings->adapters[0].uma = true;
        settings->adapters[0].highest_shader_model = 0x62;
    });
    ComPtr<ID3D12Device> device;
    ASSERT_EQ(create_device_(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), S_OK);
    D3D12_FEATURE_DATA_ARCHITECTURE architecture = {};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture,
                                          sizeof(architecture)),
              S_OK);
    EXPECT_TRUE(architecture.UMA);
    // The field is used in both directions. The caller puts in the highest model it knows, here
    // 6.5, and the device lowers it to what it supports, here the 6.2 that the profile gives as
    // 0x62.
    D3D12_FEATURE_DATA_SHADER_MODEL model = {D3D_SHADER_MODEL_6_5};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, sizeof(model)), S_OK);
    EXPECT_EQ(model.HighestShaderModel, D3D_SHADER_MODEL_6_2);
    // The size must match the structure of the feature asked for, so a size of 1 is refused.
    EXPECT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, 1), E_INVALIDARG);
}

// Evicted heaps and committed resources leave the adapter's usage, which the residency manager
// reads, and come back when made resident; a failure injected into MakeResident changes nothing.
TEST_F(D3D12StandInTest, EvictionTakesMemoryOutOfTheAdaptersUsage) {
    runtime_->GetCallLog().SetEnabled(true);
    constexpr uint64_t kLuid = 0x1000;
    // The later checks are made against this starting value and not against 0, so they measure
    // only what this test allocates.
    uint64_t before = runtime_->GetMemoryUsage(kLuid, 0);
    ComPtr<ID3D12Resource> buffer = Buffer(D3D12_HEAP_TYPE_DEFAULT, 65536);
    D3D12_HEAP_DESC heap_desc = {};
    heap_desc.SizeInBytes = 1 << 20;
    heap_desc.Properties.Type = D3D12_HEAP_TYPE_DEFAULT;
    ComPtr<ID3D12Heap> heap;
    ASSERT_EQ(device_->CreateHeap(&heap_desc, IID_PPV_ARGS(&heap)), S_OK);
    // The buffer adds 65536 and the heap 1048576, together 1114112 bytes.
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before + 65536 + (1 << 20));

    // These are plain pointers that hold no reference, so resetting the two ComPtrs at the end
    // really releases the objects.
    ID3D12Pageable* both[] = {buffer.Get(), heap.Get()};
    runtime_->GetCallLog().Clear();
    ASSERT_EQ(device_->Evict(2, both), S_OK);
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before);
    // Evicting twice counts once.
    ASSERT_EQ(device_->Evict(1, both), S_OK);
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before);

    runtime_->UpdateSettings(
        [](Settings* settings) { settings->make_resident_result = E_OUTOFMEMORY; });
    // The injected error is returned before any usage is counted, for neither of the two objects,
    // so a failed call does not leave one of them resident.
    EXPECT_EQ(device_->MakeResident(2, both), E_OUTOFMEMORY);
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before);
    runtime_->UpdateSettings([](Settings* settings) { settings->make_resident_result = S_OK; });
    // Only the second element, the heap, is made resident. The buffer stays evicted, which the
    // release check below needs.
    ASSERT_EQ(device_->MakeResident(1, &both[1]), S_OK);
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before + (1 << 20));
    // The call that failed is logged like the others, and the number in each entry is the count of
    // objects passed.
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D12Device::Evict(2)", "ID3D12Device::Evict(1)",
                            "ID3D12Device::MakeResident(2)", "ID3D12Device::MakeResident(1)"));
    ID3D12Pageable* missing[] = {nullptr};
    EXPECT_EQ(device_->Evict(1, missing), E_INVALIDARG);
    // Releasing an evicted heap leaves the usage as it is.
    buffer.Reset();
    // The buffer left the usage when it was evicted, so its release must not subtract its 65536
    // bytes a second time.
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before + (1 << 20));
    heap.Reset();
    // The heap was resident again, so releasing it does take its 1 MiB off and the usage is back
    // at the starting value.
    EXPECT_EQ(runtime_->GetMemoryUsage(kLuid, 0), before);
}

// A fence's shared handle, or any duplicate of it, opens the same fence while the fence lives;
// other objects' handles open nothing.
TEST_F(D3D12StandInTest, SharedHandlesOpenTheFenceTheyName) {
    ComPtr<ID3D12Fence> fence;
    ASSERT_EQ(device_->CreateFence(0, D3D12_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence)), S_OK);
    HANDLE handle = nullptr;
    ASSERT_EQ(device_->CreateSharedHandle(fence.Get(), nullptr, GENERIC_ALL, nullptr, &handle),
              S_OK);
    // dup gives another descriptor number for the same open file. Opening it must work, so the
    // fence cannot be looked up by the number in the handle alone.
    int duplicate = dup(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1));
    ASSERT_GE(duplicate, 0);
    ComPtr<ID3D12Fence> opened;
    ASSERT_EQ(device_->OpenSharedHandle(reinterpret_cast<HANDLE>(intptr_t{duplicate} + 1),
                                        IID_PPV_ARGS(&opened)),
              S_OK);
    // Opening a handle gives the very same object and not a second fence that follows the first.
    EXPECT_EQ(opened.Get(), fence.Get());
    opened.Reset();
    fence.Reset();
    // Both references are gone, while the handle's descriptor is still open. The handle does not
    // keep the fence alive, so opening it now fails.
    EXPECT_EQ(device_->OpenSharedHandle(handle, IID_PPV_ARGS(&opened)), E_INVALIDARG);
    EXPECT_EQ(opened, nullptr);

    ComPtr<ID3D12CommandAllocator> allocator;
    ASSERT_EQ(
        device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)),
        S_OK);
    HANDLE other = nullptr;
    // A handle can be made for an object that is not a fence, but it does not open as one.
    ASSERT_EQ(device_->CreateSharedHandle(allocator.Get(), nullptr, GENERIC_ALL, nullptr, &other),
              S_OK);
    EXPECT_EQ(device_->OpenSharedHandle(other, IID_PPV_ARGS(&opened)), E_INVALIDARG);
    // The handles and the duplicate are three separate descriptors. Each has to be closed on its
    // own, also after the fence they named is gone.
    for (HANDLE each : {handle, other}) {
        close(static_cast<int>(reinterpret_cast<intptr_t>(each) - 1));
    }
    close(duplicate);
}

TEST_F(D3D12StandInTest, TheDebugLayerGivesLaterDevicesAnInfoQueue) {
    runtime_->GetCallLog().SetEnabled(true);
    using GetDebugInterfaceProc = HRESULT(WINAPI*)(REFIID, void**);
    auto get_debug =
        reinterpret_cast<GetDebugInterfaceProc>(d3d12_.GetProc("D3D12GetDebugInterface"));
    ASSERT_NE(get_debug, nullptr);
    ComPtr<ID3D12InfoQueue> queue;
    // device_ was created before the debug layer was enabled, so it has no info queue to offer.
    EXPECT_EQ(device_->QueryInterface(IID_PPV_ARGS(&queue)), E_NOINTERFACE);
    EXPECT_EQ(queue, nullptr);

    ComPtr<ID3D12Debug3> debug3;
    ASSERT_EQ(get_debug(IID_PPV_ARGS(&debug3)), S_OK);
    // ID3D12Debug1 and ID3D12Debug2 are their own bases, so they answer other addresses of the
    // same object.
    ComPtr<ID3D12Debug> debug;
    ComPtr<ID3D12Debug1> debug1;
    ComPtr<ID3D12Debug2> debug2;
    ComPtr<IUnknown> unknown;
    ComPtr<IUnknown> unknown_of_debug1;
    ASSERT_EQ(debug3.As(&debug), S_OK);
    ASSERT_EQ(debug3.As(&debug1), S_OK);
    ASSERT_EQ(debug1.As(&debug2), S_OK);
    ASSERT_EQ(debug3.As(&unknown), S_OK);
    ASSERT_EQ(debug1.As(&unknown_of_debug1), S_OK);
    // COM tells objects apart by their IUnknown pointer. Every interface of one object must give
    // the same one, even where the interface pointers themselves differ, as the next check shows.
    EXPECT_EQ(unknown.Get(), unknown_of_debug1.Get());
    EXPECT_NE(static_cast<void*>(debug1.Get()), static_cast<void*>(debug3.Get()));
    ComPtr<ID3D12Device> not_a_debug;
    EXPECT_EQ(debug3.As(&not_a_debug), E_NOINTERFACE);

    runtime_->GetCallLog().Clear();
    debug->EnableDebugLayer();
    debug1->SetEnableGPUBasedValidation(TRUE);
    debug2->SetGPUBasedValidationFlags(D3D12_GPU_BASED_VALIDATION_FLAGS_DISABLE_STATE_TRACKING);
    debug3->SetEnableSynchronizedCommandQueueValidation(FALSE);
    // The last three calls are logged under ID3D12Debug3 whichever interface they were made
    // through, while enabling the layer is logged under ID3D12Debug.
    EXPECT_THAT(
        runtime_->GetCallLog().Take(),
        ElementsAre("ID3D12Debug::EnableDebugLayer", "ID3D12Debug3::SetEnableGPUBasedValidation(1)",
                    "ID3D12Debug3::SetGPUBasedValidationFlags(0x1)",
                    "ID3D12Debug3::SetEnableSynchronizedCommandQueueValidation(0)"));
    // The settings end up in the runtime and not in the debug object, which is how devices created
    // later come to see them.
    DebugLayerState state = runtime_->GetDebugLayerState();
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.gpu_based_validation);
    EXPECT_EQ(state.gpu_based_validation_flags, 1u);
    EXPECT_FALSE(state.synchronized_command_queue_validation);

    // The device made before keeps having none; a new one has its queue.
    EXPECT_EQ(device_->QueryInterface(IID_PPV_ARGS(&queue)), E_NOINTERFACE);
    ComPtr<ID3D12Device> debugged;
    ASSERT_EQ(create_device_(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&debugged)), S_OK);
    // This device was made after the layer was enabled, so the query that failed on device_
    // succeeds here, and the queue starts out empty.
    ASSERT_EQ(debugged->QueryInterface(IID_PPV_ARGS(&queue)), S_OK);
    EXPECT_EQ(queue->GetNumStoredMessages(), 0u);
    // The null output pointer is reported although the interface asked for is no debug interface
    // either. Unlike D3D12CreateDevice, this entry point does not treat a null pointer as a probe.
    EXPECT_EQ(get_debug(__uuidof(ID3D12Device), nullptr), E_POINTER);
}

TEST_F(D3D12StandInTest, ThePixRuntimeLogsItsMarkersWithTheirText) {
    runtime_->GetCallLog().SetEnabled(true);
    using EventProc = HRESULT(WINAPI*)(ID3D12GraphicsCommandList*, UINT64, const char*);
    using EndProc = HRESULT(WINAPI*)(ID3D12GraphicsCommandList*);
    DynamicLib pix;
    ASSERT_TRUE(pix.Open(kPixLibraryName));
    // The three entry points are looked up by name, and the casts must match their real
    // signatures, since the compiler cannot check them.
    auto begin = reinterpret_cast<EventProc>(pix.GetProc("PIXBeginEventOnCommandList"));
    auto end = reinterpret_cast<EndProc>(pix.GetProc("PIXEndEventOnCommandList"));
    auto marker = reinterpret_cast<EventProc>(pix.GetProc("PIXSetMarkerOnCommandList"));
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(marker, nullptr);
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    MakeQueueAndList(&queue, &allocator, &list);
    // From here on only the marker calls are logged. The list is never closed or executed in this
    // test, so the entries are made when the functions are called and not when a queue runs the
    // list.
    runtime_->GetCallLog().Clear();
    EXPECT_EQ(begin(list.Get(), 0xFF000000, "pass"), S_OK);
    EXPECT_EQ(marker(list.Get(), 0xFF00FF00, "draw"), S_OK);
    // A marker without text is accepted, and it is logged as null without quotes, so it differs
    // from a marker whose text is the word null.
    EXPECT_EQ(marker(list.Get(), 0xFF000000, nullptr), S_OK);
    EXPECT_EQ(end(list.Get()), S_OK);
    // A null list is refused, but the call is logged all the same. That is why the expected log
    // ends with two entries for the end of an event.
    EXPECT_EQ(end(nullptr), E_INVALIDARG);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("PIXBeginEventOnCommandList(0xff000000, \"pass\")",
                            "PIXSetMarkerOnCommandList(0xff00ff00, \"draw\")",
                            "PIXSetMarkerOnCommandList(0xff000000, null)",
                            "PIXEndEventOnCommandList", "PIXEndEventOnCommandList"));
    pix.Close();
    // The library is closed first and then marked as absent, so the failing Open shows what a
    // program meets on a machine without the PIX runtime.
    runtime_->SetLibraryAbsent(kPixLibraryName, true);
    EXPECT_FALSE(pix.Open(kPixLibraryName));
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
