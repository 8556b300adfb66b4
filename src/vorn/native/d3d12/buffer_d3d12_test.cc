// Tests of Direct3D 12 buffers over the application's host memory, on the stand-in: the memory is
// the buffer's, it goes back through the dispose callback once the work is done, and unsuitable
// memory is refused with what is wrong.

#include "vorn/native/d3d12/buffer_d3d12.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr size_t k64KiB = 65536;

// Host memory mapped for a test: `size` bytes at a 64 KiB boundary, with nothing mapped right
// after them, so that a heap opened at the start ends with them.
class MappedHostMemory {
  public:
    explicit MappedHostMemory(size_t size) : size_(size) {
        reserved_ = 2 * k64KiB + size;
        void* reservation =
            mmap(nullptr, reserved_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(reservation, MAP_FAILED);
        base_ = static_cast<uint8_t*>(reservation);
        uintptr_t aligned = (reinterpret_cast<uintptr_t>(base_) + k64KiB - 1) / k64KiB * k64KiB;
        data_ = reinterpret_cast<uint8_t*>(aligned);
        // A hole after the bytes ends their mapping there.
        munmap(data_ + size_, 4096);
    }
    ~MappedHostMemory() {
        munmap(base_, data_ + size_ - base_);
        uint8_t* rest = data_ + size_ + 4096;
        munmap(rest, base_ + reserved_ - rest);
    }
    uint8_t* data() const { return data_; }

  private:
    size_t size_;
    size_t reserved_;
    uint8_t* base_;
    uint8_t* data_;
};

class D3D12HostMappedBufferTest : public D3D12DeviceTestBase {
  protected:
    D3D12HostMappedBufferTest() {
        runtime_->UpdateSettings(
            [](standin::Settings* settings) { settings->adapters[0].existing_heaps = true; });
        unsafe_instance_ = true;
        required_features_ = {WGPUFeatureName_HostMappedPointer};
    }

    static void OnDispose(void* userdata) { ++*static_cast<int*>(userdata); }

    WGPUBufferDescriptor HostMappedDescriptor(WGPUBufferHostMappedPointer* host,
                                              void* pointer,
                                              WGPUBufferUsageFlags usage,
                                              uint64_t size) {
        *host = {};
        host->chain.sType = WGPUSType_BufferHostMappedPointer;
        host->pointer = pointer;
        host->disposeCallback = &OnDispose;
        host->userdata = &disposed_;
        WGPUBufferDescriptor descriptor = {};
        descriptor.nextInChain = &host->chain;
        descriptor.usage = usage;
        descriptor.size = size;
        return descriptor;
    }

    int disposed_ = 0;
};

// The buffer's bytes are the host memory's, both ways, and the memory goes back only after the
// work that used it is done.
TEST_F(D3D12HostMappedBufferTest, TheHostMemoryIsTheBuffers) {
    runtime_->GetCallLog().SetEnabled(true);
    MappedHostMemory source_memory(k64KiB);
    MappedHostMemory destination_memory(k64KiB);
    for (size_t i = 0; i < k64KiB; ++i) {
        source_memory.data()[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    WGPUBufferHostMappedPointer source_host;
    WGPUBufferDescriptor source_descriptor =
        HostMappedDescriptor(&source_host, source_memory.data(),
                             WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, k64KiB);
    runtime_->GetCallLog().SetEnabled(true);
    runtime_->GetCallLog().Clear();
    WGPUBuffer source = wgpuDeviceCreateBuffer(device_, &source_descriptor);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                Contains("ID3D12Device3::OpenExistingHeapFromAddress"));
    WGPUBufferHostMappedPointer destination_host;
    WGPUBufferDescriptor destination_descriptor =
        HostMappedDescriptor(&destination_host, destination_memory.data(),
                             WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, k64KiB);
    WGPUBuffer destination = wgpuDeviceCreateBuffer(device_, &destination_descriptor);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    EXPECT_EQ(wgpuBufferGetMapState(source), WGPUBufferMapState_Mapped);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 0, destination, 0, k64KiB);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->hold_back_fences = true; });
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    wgpuBufferDestroy(source);
    wgpuBufferDestroy(destination);
    wgpuDeviceTick(device_);
    EXPECT_EQ(disposed_, 0);
    EXPECT_EQ(std::memcmp(destination_memory.data(), source_memory.data(), k64KiB), 0);

    // The memory is handed back once the serial pending at the destruction has completed, which
    // the next submit carries.
    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->hold_back_fences = false; });
    WGPUCommandEncoder next = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUCommandBuffer next_commands = wgpuCommandEncoderFinish(next, nullptr);
    wgpuQueueSubmit(queue_, 1, &next_commands);
    wgpuCommandBufferRelease(next_commands);
    wgpuCommandEncoderRelease(next);
    for (int i = 0; i < 5 && disposed_ < 2; ++i) {
        wgpuDeviceTick(device_);
    }
    EXPECT_EQ(disposed_, 2);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(source);
    wgpuBufferRelease(destination);
}

// The backend's own checks of the memory, past the frontend's: created directly, as the frontend
// would after its validation.
TEST_F(D3D12HostMappedBufferTest, UnsuitableMemoryIsRefused) {
    MappedHostMemory short_memory(k64KiB);
    MappedHostMemory long_memory(2 * k64KiB);
    struct Case {
        const char* name;
        void* pointer;
        uint64_t size;
        std::string message;
    };
    char pointer_text[64];
    std::snprintf(pointer_text, sizeof(pointer_text), "%p",
                  static_cast<void*>(long_memory.data() + 4096));
    const Case kCases[] = {
        {"HeapSmallerThanTheResource", short_memory.data(), 2 * k64KiB,
         "Resource required 131072 bytes, but heap is 65536 bytes."},
        {"PointerOffTheAlignment", long_memory.data() + 4096, k64KiB,
         std::string("Host-mapped pointer (") + pointer_text +
             ") did not satisfy required alignment (65536)."},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUBufferHostMappedPointer host;
        WGPUBufferDescriptor descriptor = HostMappedDescriptor(
            &host, test.pointer, WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, test.size);
        ResultOrError<Ref<BufferBase>> result = Buffer::Create(GetDevice(), &descriptor);
        ASSERT_TRUE(result.IsError());
        std::unique_ptr<ErrorData> error = result.TakeError();
        EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
        EXPECT_EQ(error->GetMessage(), test.message);
    }
    EXPECT_EQ(disposed_, 0);
}

// A runtime without the newer device interface cannot open heaps at addresses.
class D3D12HostMappedWithoutDevice3Test : public D3D12HostMappedBufferTest {
  protected:
    D3D12HostMappedWithoutDevice3Test() {
        runtime_->UpdateSettings(
            [](standin::Settings* settings) { settings->adapters[0].device3 = false; });
    }
};

TEST_F(D3D12HostMappedWithoutDevice3Test, TheInterfaceQueryFails) {
    MappedHostMemory memory(k64KiB);
    WGPUBufferHostMappedPointer host;
    WGPUBufferDescriptor descriptor = HostMappedDescriptor(
        &host, memory.data(), WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, k64KiB);
    ResultOrError<Ref<BufferBase>> result = Buffer::Create(GetDevice(), &descriptor);
    ASSERT_TRUE(result.IsError());
    EXPECT_THAT(
        result.TakeError()->GetMessage(),
        HasSubstr("QueryInterface ID3D12Device3 failed with <Unknown HRESULT> (0x80004002)"));
    EXPECT_EQ(disposed_, 0);
}

}  // namespace
}  // namespace vorn::native::d3d12
