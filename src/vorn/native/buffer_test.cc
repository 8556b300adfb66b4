// Tests of buffers through the C functions on the null backend: descriptors, usages and mapping.

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/null/device_null.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;

// The cast relies on a C handle being the address of a BufferBase. It takes no reference, so the
// result can be used only while the test still holds the handle. It gives access to what the C
// functions hide, such as GetUsage with the internal bits.
BufferBase* FromAPI(WGPUBuffer buffer) {
    return reinterpret_cast<BufferBase*>(buffer);
}

// Starting from a zeroed struct leaves the label and the extension chain null; tests that need
// either one set it on the returned descriptor before creating the buffer.
WGPUBufferDescriptor Descriptor(WGPUBufferUsageFlags usage,
                                uint64_t size,
                                bool mapped_at_creation = false) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.size = size;
    descriptor.mappedAtCreation = mapped_at_creation;
    return descriptor;
}

using testing_utils::DeviceWithFeatures;
using testing_utils::UnsafeInstanceDescriptor;

// --- Descriptor validation -----------------------------------------------------------------------

struct DescriptorCase {
    const char* name;
    WGPUBufferUsageFlags usage;
    uint64_t size;
    bool mapped_at_creation;
    const char* error;  // "" when the buffer is valid
};

// Each row goes through the public creation call, so the result is observed twice: as the message
// reported on the device and as the error flag of the returned buffer.
TEST(BufferValidation, DescriptorRulesReportTheirMessages) {
    const uint64_t max = 268435456;  // the default maxBufferSize
    // Some rows come in pairs that locate a rule. Size 6 fails only when mapped at creation, since
    // 6 is not a multiple of 4 while 0 and 8 are. The limit itself passes and one byte more fails.
    // MapRead|MapWrite breaks the rule of both map usages, and the MapWrite message is the one
    // expected, which pins the order of those checks.
    const DescriptorCase cases[] = {
        {"MapWrite|CopySrc", WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, 16, false, ""},
        {"MapRead|CopyDst", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 16, false, ""},
        {"MapWrite|CopyDst", WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopyDst, 16, false,
         "Buffer usages (BufferUsage::(MapWrite|CopyDst)) is invalid. If a buffer usage contains "
         "BufferUsage::MapWrite the only other allowed usage is BufferUsage::CopySrc."},
        {"MapRead|MapWrite", WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite, 16, false,
         "Buffer usages (BufferUsage::(MapRead|MapWrite)) is invalid. If a buffer usage contains "
         "BufferUsage::MapWrite the only other allowed usage is BufferUsage::CopySrc."},
        {"MapRead|Uniform", WGPUBufferUsage_MapRead | WGPUBufferUsage_Uniform, 16, false,
         "Buffer usages (BufferUsage::(MapRead|Uniform)) is invalid. If a buffer usage contains "
         "BufferUsage::MapRead the only other allowed usage is BufferUsage::CopyDst."},
        {"no usage", 0, 16, false, "Buffer usages must not be 0."},
        {"unknown usage bit", 0x400, 16, false, "Value 1024 is invalid for WGPUBufferUsage."},
        {"mapped size 6", WGPUBufferUsage_Uniform, 6, true,
         "Buffer is mapped at creation but its size (6) is not a multiple of 4."},
        {"mapped size 0", WGPUBufferUsage_Uniform, 0, true, ""},
        {"mapped size 8", WGPUBufferUsage_Uniform, 8, true, ""},
        {"unmapped size 6", WGPUBufferUsage_Uniform, 6, false, ""},
        {"largest size", WGPUBufferUsage_CopyDst, max, false, ""},
        {"one byte more", WGPUBufferUsage_CopyDst, max + 1, false,
         "Buffer size (268435457) exceeds the max buffer size limit (268435456)."},
    };
    NullDevice null;
    for (const DescriptorCase& test : cases) {
        SCOPED_TRACE(test.name);
        WGPUBufferDescriptor descriptor =
            Descriptor(test.usage, test.size, test.mapped_at_creation);
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        // TakeError yields the message alone; the context lines that follow it are visible only
        // through TakeErrors, as CreationErrorsNameTheCall shows.
        EXPECT_EQ(null.TakeError(), test.error);
        // A refused creation still returns a handle that can be queried and must be released.
        // Failure shows in IsError, not in a null handle.
        EXPECT_EQ(FromAPI(buffer)->IsError(), test.error[0] != '\0');
        wgpuBufferRelease(buffer);
    }
}

TEST(BufferValidation, CreationErrorsNameTheCall) {
    NullDevice null;
    WGPUBufferDescriptor descriptor = Descriptor(0, 4);
    // The label must appear quoted in the context line, so that an application can tell which
    // descriptor was refused.
    descriptor.label = "empty";
    wgpuBufferRelease(wgpuDeviceCreateBuffer(null.device, &descriptor));
    std::vector<std::string> errors = null.TakeErrors();
    // ASSERT rather than EXPECT, because the next check indexes the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Buffer usages must not be 0.\n"
              " - While calling [Device].CreateBuffer([BufferDescriptor \"empty\"]).\n");
}

TEST(BufferValidation, HostMappedPointerNeedsItsFeatureFirst) {
    // The alignment makes memory and memory + 4096 valid addresses for the rows below, and memory
    // + 1 and memory + 4 invalid ones. Two blocks of 65536 bytes keep the offset row inside the
    // array: 4096 + 65536 = 69632, below 131072.
    alignas(65536) static uint8_t memory[65536 * 2];
    WGPUBufferHostMappedPointer host = {};
    host.chain.sType = WGPUSType_BufferHostMappedPointer;
    host.pointer = memory;
    WGPUBufferDescriptor descriptor = Descriptor(WGPUBufferUsage_MapRead, 65536);
    // The descriptor holds the address of the chained struct, so later changes to host.pointer
    // take effect without linking it again.
    descriptor.nextInChain = &host.chain;
    {
        // Misaligned as well: the feature is checked before any alignment.
        host.pointer = memory + 1;
        // This device is created without the feature, and it lives only in this block; the rows
        // below use a second device that has it.
        NullDevice null;
        wgpuBufferRelease(wgpuDeviceCreateBuffer(null.device, &descriptor));
        EXPECT_EQ(null.TakeError(),
                  "SType::BufferHostMappedPointer requires FeatureName::HostMappedPointer.");
    }
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_HostMappedPointer};
    WGPUDeviceDescriptor device_descriptor = DeviceWithFeatures(features);
    NullDevice null(&device_descriptor, UnsafeInstanceDescriptor());
    struct Case {
        const char* name;
        void* pointer;
        WGPUBufferUsageFlags usage;
        uint64_t size;
        bool mapped;
        const char* error;
    };
    // The rows after the first two each change one thing from the aligned one: the usage, the size
    // (65540 leaves 4 over a multiple of 4096), the pointer, or the mapping at creation.
    const Case cases[] = {
        {"aligned", memory, WGPUBufferUsage_MapRead, 65536, false, ""},
        // The null backend asks for 4096-byte alignment, as every backend but Direct3D 12.
        {"page aligned", memory + 4096, WGPUBufferUsage_MapRead, 65536, false, ""},
        {"not mappable", memory, WGPUBufferUsage_CopyDst, 65536, false,
         "Buffer usage (BufferUsage::CopyDst) created from host-mapped pointer requires mappable "
         "buffer usage."},
        {"size", memory, WGPUBufferUsage_MapRead, 65536 + 4, false,
         "Buffer size (65540) wrapping host-mapped memory was not aligned to 4096."},
        {"pointer", memory + 4, WGPUBufferUsage_MapRead, 65536, false,
         "Host-mapped memory pointer ("},
        {"mapped at creation", memory, WGPUBufferUsage_MapRead, 65536, true,
         "Buffer created from host-mapped pointer requires mappedAtCreation to be false."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        host.pointer = test.pointer;
        descriptor.usage = test.usage;
        descriptor.size = test.size;
        descriptor.mappedAtCreation = test.mapped;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        std::string error = null.TakeError();
        // Only a prefix is compared, because the pointer message goes on with an address that can
        // differ from run to run.
        EXPECT_EQ(error.substr(0, std::strlen(test.error)), test.error);
        if (test.error[0] == '\0') {
            EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Mapped);
            // Reported as mapped, yet no range is handed out, and it never unmaps.
            EXPECT_EQ(wgpuBufferGetConstMappedRange(buffer, 0, 16), nullptr);
            // Unlike an unmap of an ordinary unmapped buffer, which is silent, this one reports an
            // error.
            wgpuBufferUnmap(buffer);
            EXPECT_EQ(null.TakeError(), "Persistently mapped buffer cannot be unmapped.");
            // A persistent mapping does not block submits, whereas a buffer in the Mapped or
            // MappedAtCreation state is refused there.
            EXPECT_TRUE(FromAPI(buffer)->ValidateCanUseOnQueueNow().IsSuccess());
        }
        wgpuBufferRelease(buffer);
    }
}

// Compares the two views of the usage. The public one is masked with 0x3FFFFFFF, which clears the
// two top bits; for Indirect, GetUsage therefore has 0x80000000 set while wgpuBufferGetUsage
// returns just Indirect.
TEST(BufferUsage, InternalBitsAreAddedAndHidden) {
    NullDevice null;
    struct Case {
        WGPUBufferUsageFlags usage;
        WGPUBufferUsageFlags internal;
    };
    const Case cases[] = {
        {WGPUBufferUsage_Storage, WGPUBufferUsage_Storage | kReadOnlyStorageUsage},
        {WGPUBufferUsage_Indirect, WGPUBufferUsage_Indirect | kInternalStorageUsage},
        {WGPUBufferUsage_QueryResolve, WGPUBufferUsage_QueryResolve | kInternalStorageUsage},
        {WGPUBufferUsage_CopyDst, WGPUBufferUsage_CopyDst},
        {WGPUBufferUsage_Uniform, WGPUBufferUsage_Uniform},
    };
    for (const Case& test : cases) {
        WGPUBufferDescriptor descriptor = Descriptor(test.usage, 16);
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        EXPECT_EQ(wgpuBufferGetUsage(buffer), test.usage);
        EXPECT_EQ(FromAPI(buffer)->GetUsage(), test.internal);
        EXPECT_EQ(wgpuBufferGetSize(buffer), 16u);
        wgpuBufferRelease(buffer);
    }
    // Checked once after the loop: an error from any of the creations or queries above would show
    // up here.
    EXPECT_EQ(null.TakeError(), "");
}

TEST(BufferUsage, CopyDstIsInternalStorageWhenCopiesFromTexturesAreBlits) {
    const std::vector<const char*> enabled = {"use_blit_for_snorm_texture_to_buffer_copy"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.nextInChain = &toggles.chain;
    NullDevice null(&device_descriptor);
    WGPUBufferDescriptor descriptor = Descriptor(WGPUBufferUsage_CopyDst, 16);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    // Without the toggle CopyDst gains no internal bit, as the previous test checks. With it the
    // copy writes the destination from a shader, which needs a storage binding.
    EXPECT_EQ(FromAPI(buffer)->GetUsage(), WGPUBufferUsage_CopyDst | kInternalStorageUsage);
    wgpuBufferRelease(buffer);
}

// --- Error buffers -------------------------------------------------------------------------------

TEST(ErrorBuffer, FailedMappedCreationStillGivesARange) {
    NullDevice null;
    // Usage 0 makes the creation fail, while the size and the mapping request are valid by
    // themselves, so the error buffer has 16 bytes to offer.
    WGPUBufferDescriptor descriptor = Descriptor(0, 16, true);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    EXPECT_EQ(null.TakeError(), "Buffer usages must not be 0.");
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Mapped);
    auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer, 0, 16));
    ASSERT_NE(bytes, nullptr);
    // Writing the full range requires real host memory behind the fake mapping, not just a
    // non-null address.
    std::memset(bytes, 7, 16);
    wgpuBufferUnmap(buffer);
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Unmapped);
    EXPECT_EQ(wgpuBufferGetMappedRange(buffer, 0, 16), nullptr);
    // Neither the unmap nor the refused range reports anything: an application that follows the
    // normal sequence on an invalid buffer sees the creation error only.
    EXPECT_EQ(null.TakeError(), "");
    wgpuBufferRelease(buffer);
}

// Usage 0 makes each row an error buffer whatever its size, so the size alone decides whether
// memory is taken. UINT64_MAX - 3 is a multiple of 4, and 268435456 + 4 is the first such multiple
// above the limit, so alignment cannot be what rules them out.
TEST(ErrorBuffer, FakeMappingIsCappedAtTheLargestValidSize) {
    NullDevice null;
    struct Case {
        uint64_t size;
        bool has_mapping;
    };
    // Refused for their sizes: no host memory of those sizes is taken.
    const Case cases[] = {{0, false},
                          {uint64_t{1} << 40, false},
                          {UINT64_MAX - 3, false},
                          {268435456 + 4, false},
                          {64, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.size);
        WGPUBufferDescriptor descriptor = Descriptor(0, test.size, true);
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        EXPECT_TRUE(FromAPI(buffer)->IsError());
        // Asks for the pointer itself, since a null one is an accepted outcome here: size 0 and
        // the oversized rows have none.
        EXPECT_EQ(FromAPI(buffer)->GetMappedPointer() != nullptr, test.has_mapping);
        wgpuBufferRelease(buffer);
        // The messages do not matter to this test; taking them keeps one row's errors from
        // reaching the next.
        null.TakeErrors();
    }
}

TEST(ErrorBuffer, MapRequestsOnItFailValidation) {
    NullDevice null;
    WGPUBufferDescriptor descriptor = Descriptor(0, 16);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    // Drops the creation error, so that the check after the request sees only what mapping
    // reported.
    null.TakeErrors();
    std::vector<WGPUBufferMapAsyncStatus> statuses;
    wgpuBufferMapAsync(
        buffer, WGPUMapMode_Read, 0, 16,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            static_cast<std::vector<WGPUBufferMapAsyncStatus>*>(userdata)->push_back(status);
        },
        &statuses);
    EXPECT_EQ(null.TakeError(), "[Invalid Buffer] is invalid.");
    // No Flush comes first: a request that fails validation has already called back by the time
    // its error has been taken. The vector also shows that it called back once.
    EXPECT_EQ(statuses,
              std::vector<WGPUBufferMapAsyncStatus>{WGPUBufferMapAsyncStatus_ValidationError});
    wgpuBufferRelease(buffer);
}

// --- Mapping -------------------------------------------------------------------------------------

struct MapRecorder {
    std::vector<WGPUBufferMapAsyncStatus> statuses;

    // The userdata of the request must be a MapRecorder that outlives it. Statuses are appended,
    // so comparing the whole vector checks their order and also catches a missing or repeated
    // callback.
    static void On(WGPUBufferMapAsyncStatus status, void* userdata) {
        static_cast<MapRecorder*>(userdata)->statuses.push_back(status);
    }
};

using Statuses = std::vector<WGPUBufferMapAsyncStatus>;

// Tests on this fixture share one device and one recorder. Create keeps each handle for TearDown,
// so tests may destroy a buffer but must not release it themselves.
class BufferMapping : public ::testing::Test {
  protected:
    WGPUBuffer Create(WGPUBufferUsageFlags usage, uint64_t size, bool mapped = false) {
        WGPUBufferDescriptor descriptor = Descriptor(usage, size, mapped);
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        buffers.push_back(buffer);
        return buffer;
    }
    // Records into the shared recorder. A test with two requests whose results must be told apart
    // passes a MapRecorder of its own to wgpuBufferMapAsync instead.
    void Map(WGPUBuffer buffer, WGPUMapModeFlags mode, size_t offset, size_t size) {
        wgpuBufferMapAsync(buffer, mode, offset, size, &MapRecorder::On, &recorder);
    }
    // TearDown runs before the members of the fixture are destroyed, so the device and the
    // recorder still exist while the handles are released, even if a buffer is still mapped.
    void TearDown() override {
        for (WGPUBuffer buffer : buffers) {
            wgpuBufferRelease(buffer);
        }
    }

    NullDevice null;
    MapRecorder recorder;
    std::vector<WGPUBuffer> buffers;
};

TEST_F(BufferMapping, ReadMappingOfTheWholeRest) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 16);
    // The whole-size constant stands for the rest after the offset: 16 - 8 gives a mapped range of
    // 8 bytes.
    Map(buffer, WGPUMapMode_Read, 8, WGPU_WHOLE_MAP_SIZE);
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Pending);
    // Callbacks never run inside the call.
    EXPECT_TRUE(recorder.statuses.empty());
    null.Flush();
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_Success});
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Mapped);
    // A read mapping gives only constant ranges, and only inside what was mapped.
    EXPECT_EQ(wgpuBufferGetMappedRange(buffer, 8, 8), nullptr);
    EXPECT_NE(wgpuBufferGetConstMappedRange(buffer, 8, 8), nullptr);
    EXPECT_NE(wgpuBufferGetConstMappedRange(buffer, 8, WGPU_WHOLE_MAP_SIZE), nullptr);
    // Offset 0 is aligned and inside the buffer, but lies before the mapped range, which starts at
    // 8.
    EXPECT_EQ(wgpuBufferGetConstMappedRange(buffer, 0, 8), nullptr);
    // The size 12 is aligned, so it is the end that fails: 8 + 12 = 20 is past 16.
    EXPECT_EQ(wgpuBufferGetConstMappedRange(buffer, 8, 12), nullptr);
    wgpuBufferUnmap(buffer);
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Unmapped);
    EXPECT_EQ(wgpuBufferGetConstMappedRange(buffer, 8, 8), nullptr);
    // Refused ranges return null without reporting a device error, so callers have to check the
    // pointer.
    EXPECT_EQ(null.TakeError(), "");
}

TEST_F(BufferMapping, WriteMappingGivesWritableRanges) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, 32);
    Map(buffer, WGPUMapMode_Write, 0, 32);
    null.Flush();
    auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer, 16, 16));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 42;
    // GetMappedPointer is the address of byte 0 of the buffer, not of the requested range, so the
    // first byte of a range at offset 16 is found at index 16.
    EXPECT_EQ(static_cast<uint8_t*>(FromAPI(buffer)->GetMappedPointer())[16], 42);
    EXPECT_EQ(wgpuBufferGetMappedRange(buffer, 4, 4), nullptr);  // offset not a multiple of 8
    EXPECT_EQ(wgpuBufferGetMappedRange(buffer, 8, 6), nullptr);  // size not a multiple of 4
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_Success});
}

struct MapErrorCase {
    const char* name;
    WGPUBufferUsageFlags usage;
    WGPUMapModeFlags mode;
    size_t offset;
    size_t size;
    const char* error;
};

// The first four rows break one range rule each. Offset 24 is a multiple of 8 but exceeds 16,
// which leaves no rest for the whole-size constant to mean. In the range row 8 and 12 are both
// aligned, yet they end at 20.
TEST_F(BufferMapping, InvalidRequestsReportAndCallBack) {
    const MapErrorCase cases[] = {
        {"offset past the end", WGPUBufferUsage_MapRead, WGPUMapMode_Read, 24, WGPU_WHOLE_MAP_SIZE,
         "Mapping offset (24) is larger than the size (16) of [Buffer]."},
        {"offset alignment", WGPUBufferUsage_MapRead, WGPUMapMode_Read, 4, 4,
         "Offset (4) must be a multiple of 8."},
        {"size alignment", WGPUBufferUsage_MapRead, WGPUMapMode_Read, 0, 6,
         "Size (6) must be a multiple of 4."},
        {"range", WGPUBufferUsage_MapRead, WGPUMapMode_Read, 8, 12,
         "Mapping range (offset:8, size: 12) doesn't fit in the size (16) of [Buffer]."},
        {"both modes", WGPUBufferUsage_MapRead, WGPUMapMode_Read | WGPUMapMode_Write, 0, 16,
         "Map mode (MapMode::(Read|Write)) is not one of MapMode::Write or MapMode::Read."},
        {"no mode", WGPUBufferUsage_MapRead, WGPUMapMode_None, 0, 16,
         "Map mode (MapMode::None) is not one of MapMode::Write or MapMode::Read."},
        {"read without MapRead", WGPUBufferUsage_MapWrite, WGPUMapMode_Read, 0, 16,
         "The buffer usages (BufferUsage::MapWrite) do not contain BufferUsage::MapRead."},
        // The usage named is the one the buffer was created with, without the bits that the
        // implementation adds for its own bindings (read-only storage, internal storage).
        {"write without MapWrite", WGPUBufferUsage_Storage, WGPUMapMode_Write, 0, 16,
         "The buffer usages (BufferUsage::Storage) do not contain BufferUsage::MapWrite."},
        {"read without MapRead, indirect", WGPUBufferUsage_Indirect | WGPUBufferUsage_CopyDst,
         WGPUMapMode_Read, 0, 16,
         "The buffer usages (BufferUsage::(CopyDst|Indirect)) do not contain "
         "BufferUsage::MapRead."},
        {"read without MapRead, query resolve",
         WGPUBufferUsage_QueryResolve | WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc,
         WGPUMapMode_Read, 0, 16,
         "The buffer usages (BufferUsage::(CopySrc|Storage|QueryResolve)) do not contain "
         "BufferUsage::MapRead."},
    };
    for (const MapErrorCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The recorder is shared by the rows, so the status of the previous one has to go before
        // the comparison.
        recorder.statuses.clear();
        WGPUBuffer buffer = Create(test.usage, 16);
        Map(buffer, test.mode, test.offset, test.size);
        EXPECT_EQ(null.TakeError(), test.error);
        EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_ValidationError});
        // A refused request must leave the state as it was; a buffer left pending would be
        // unusable in submits.
        EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Unmapped);
    }
}

TEST_F(BufferMapping, ErrorContextNamesTheRequest) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    Map(buffer, WGPUMapMode_Read, 24, WGPU_WHOLE_MAP_SIZE);
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The expected text stops after the offset: the size that follows is the whole-size constant,
    // whose printed value depends on the width of size_t.
    EXPECT_NE(errors[0].find(" - While calling [Buffer].MapAsync(MapMode::Read, 24, "),
              std::string::npos)
        << errors[0];
}

// Walks one buffer through pending, mapped and destroyed, and checks in each state the message
// that submits would give. The order matters, because each step needs the state left by the one
// before.
TEST_F(BufferMapping, MappedBuffersCannotBeMappedAgainOrSubmitted) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    Map(buffer, WGPUMapMode_Read, 0, 16);
    EXPECT_EQ(FromAPI(buffer)->ValidateCanUseOnQueueNow().TakeError()->GetMessage(),
              "[Buffer] used in submit while pending map.");
    null.Flush();
    Map(buffer, WGPUMapMode_Read, 0, 16);
    EXPECT_EQ(null.TakeError(), "[Buffer] is already mapped.");
    EXPECT_EQ(FromAPI(buffer)->ValidateCanUseOnQueueNow().TakeError()->GetMessage(),
              "[Buffer] used in submit while mapped.");
    // Destroying a mapped buffer is allowed, and from here on the destroyed message replaces the
    // mapped one.
    wgpuBufferDestroy(buffer);
    Map(buffer, WGPUMapMode_Read, 0, 16);
    EXPECT_EQ(null.TakeError(), "[Buffer] is destroyed.");
    EXPECT_EQ(FromAPI(buffer)->ValidateCanUseOnQueueNow().TakeError()->GetMessage(),
              "[Buffer] used in submit while destroyed.");
    // Three requests give three statuses. The destroy adds none, since the first request had
    // already called back when its mapping succeeded.
    EXPECT_EQ(recorder.statuses,
              (Statuses{WGPUBufferMapAsyncStatus_Success, WGPUBufferMapAsyncStatus_ValidationError,
                        WGPUBufferMapAsyncStatus_ValidationError}));
}

TEST_F(BufferMapping, SecondRequestWhilePendingIsRefusedWithoutError) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    // A separate recorder shows which of the two requests was refused.
    MapRecorder second;
    Map(buffer, WGPUMapMode_Read, 0, 16);
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, &MapRecorder::On, &second);
    null.Flush();
    // The refusal reaches only the second callback and reports no device error. The first request
    // is left untouched and still succeeds.
    EXPECT_EQ(second.statuses, Statuses{WGPUBufferMapAsyncStatus_MappingAlreadyPending});
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_Success});
    EXPECT_EQ(null.TakeError(), "");
}

TEST_F(BufferMapping, UnmapOrDestroyWhilePendingEndsTheRequestOnce) {
    WGPUBuffer unmapped = Create(WGPUBufferUsage_MapRead, 16);
    WGPUBuffer destroyed = Create(WGPUBufferUsage_MapRead, 16);
    MapRecorder other;
    Map(unmapped, WGPUMapMode_Read, 0, 16);
    wgpuBufferMapAsync(destroyed, WGPUMapMode_Read, 0, 16, &MapRecorder::On, &other);
    wgpuBufferUnmap(unmapped);
    wgpuBufferDestroy(destroyed);
    null.Flush();
    // The second flush gives a late completion of an ended request the chance to call back again.
    // PrepareMappingCallback yields a function that does nothing for an overtaken map id, so the
    // statuses must stay at one each.
    null.Flush();
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_UnmappedBeforeCallback});
    EXPECT_EQ(other.statuses, Statuses{WGPUBufferMapAsyncStatus_DestroyedBeforeCallback});
    EXPECT_EQ(wgpuBufferGetMapState(unmapped), WGPUBufferMapState_Unmapped);
    // The unmapped buffer maps again, and only the new request completes.
    Map(unmapped, WGPUMapMode_Read, 0, 16);
    null.Flush();
    // The first entry is left from the ended request; only one more may be added, by the new one.
    EXPECT_EQ(recorder.statuses, (Statuses{WGPUBufferMapAsyncStatus_UnmappedBeforeCallback,
                                           WGPUBufferMapAsyncStatus_Success}));
    EXPECT_EQ(null.TakeError(), "");
}

// Unmap and destroy may both be repeated, in this order, without an error, so cleanup code need
// not track the state of the buffer.
TEST_F(BufferMapping, UnmapOfUnmappedAndDestroyedBuffersDoesNothing) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    wgpuBufferUnmap(buffer);
    wgpuBufferDestroy(buffer);
    wgpuBufferUnmap(buffer);
    wgpuBufferDestroy(buffer);
    EXPECT_EQ(null.TakeError(), "");
}

TEST_F(BufferMapping, PendingRequestsEndWithTheDevice) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    Map(buffer, WGPUMapMode_Read, 0, 16);
    wgpuDeviceDestroy(null.device);
    null.Flush();
    // Destroying the device ends the request as destroying the buffer would, not with DeviceLost,
    // which the next test expects for a request made after a loss.
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_DestroyedBeforeCallback});
}

TEST_F(BufferMapping, MapAfterLossCallsBackDeviceLost) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    // The loss comes before the request, so the buffer is valid but its device can no longer serve
    // it. The request must still call back.
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "lost for the test");
    Map(buffer, WGPUMapMode_Read, 0, 16);
    null.Flush();
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_DeviceLost});
}

TEST_F(BufferMapping, RequestsWaitForTheLastUse) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapRead, 16);
    // A use recorded for the pending work: the request waits for that work.
    FromAPI(buffer)->TrackUsage();
    Map(buffer, WGPUMapMode_Read, 0, 16);
    // The serial starts at 0, so a larger value proves that TrackUsage recorded the pending work.
    EXPECT_GT(FromAPI(buffer)->GetLastUsageSerial(), 0u);
    wgpuDeviceTick(null.device);
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    // A submit without command buffers; the only use of the buffer that the request has to wait
    // for is the one recorded by hand above.
    wgpuQueueSubmit(queue, 0, nullptr);
    // The bound makes the test fail instead of hanging when the callback does not come, and the
    // loop ends as soon as it has.
    for (int i = 0; i < 3 && recorder.statuses.empty(); ++i) {
        null.Flush();
    }
    EXPECT_EQ(recorder.statuses, Statuses{WGPUBufferMapAsyncStatus_Success});
    wgpuQueueRelease(queue);
}

// --- Mapping at creation -------------------------------------------------------------------------

TEST_F(BufferMapping, MappedAtCreationInPlaceAndThroughStaging) {
    // A mappable buffer is written in place; a GPU-only one through a staging buffer whose bytes
    // reach it when it is unmapped.
    for (WGPUBufferUsageFlags usage : {WGPUBufferUsageFlags{WGPUBufferUsage_MapWrite},
                                       WGPUBufferUsageFlags{WGPUBufferUsage_Uniform}}) {
        SCOPED_TRACE(usage);
        WGPUBuffer buffer = Create(usage, 16, true);
        EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Mapped);
        auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer, 0, 16));
        ASSERT_NE(bytes, nullptr);
        for (int i = 0; i < 16; ++i) {
            // The values run from 1 to 16, so no byte can be mistaken for storage that is still
            // zero.
            bytes[i] = static_cast<uint8_t>(i + 1);
        }
        EXPECT_EQ(FromAPI(buffer)->ValidateCanUseOnQueueNow().TakeError()->GetMessage(),
                  "[Buffer] used in submit while mapped.");
        wgpuBufferUnmap(buffer);
        // The bytes of the staging buffer may not have reached this one until the queue has run,
        // so the storage is read only after the flush.
        null.Flush();
        // The null before the colons is the namespace, not the fixture's member: a name followed
        // by :: is looked up only among namespaces and types. The storage is read directly because
        // the buffer is no longer mapped.
        const uint8_t* stored = static_cast<null::Buffer*>(FromAPI(buffer))->GetStorage();
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(stored[i], i + 1);
        }
    }
    EXPECT_EQ(null.TakeError(), "");
}

// Only an unmap carries staged bytes over. The 9s are written to the staging buffer and go away
// with it, so the storage keeps its zeros.
TEST_F(BufferMapping, DestroyingAStagedMappingDropsTheBytes) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_Uniform, 16, true);
    auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer, 0, 16));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 9, 16);
    wgpuBufferDestroy(buffer);
    null.Flush();
    const uint8_t* stored = static_cast<null::Buffer*>(FromAPI(buffer))->GetStorage();
    EXPECT_EQ(stored[0], 0);
    // The public map state has no value for a destroyed buffer, so it reads as unmapped.
    EXPECT_EQ(wgpuBufferGetMapState(buffer), WGPUBufferMapState_Unmapped);
}

TEST_F(BufferMapping, ZeroSizedMappingGivesANonNullRange) {
    WGPUBuffer buffer = Create(WGPUBufferUsage_MapWrite, 0, true);
    // Null means refusal, so an empty but valid mapping needs some non-null address.
    EXPECT_NE(wgpuBufferGetMappedRange(buffer, 0, 0), nullptr);
    // Offset 8 is aligned and the range is empty, but it starts past the end of a buffer of size
    // 0.
    EXPECT_EQ(wgpuBufferGetMappedRange(buffer, 8, 0), nullptr);
    wgpuBufferUnmap(buffer);
    EXPECT_EQ(null.TakeError(), "");
}

TEST(BufferMappingToggles, LazyClearZeroesAndCountsTheMapping) {
    // The order matters: the loop enables the first name or both by changing only the count, and
    // the last block picks the second name with enabled + 1.
    const char* enabled[] = {"lazy_clear_resource_on_first_use",
                             "nonzero_clear_resources_on_creation_for_testing"};
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    toggles.enabledToggles = enabled;
    for (size_t count : {size_t{1}, size_t{2}}) {
        toggles.enabledToggleCount = count;
        WGPUDeviceDescriptor device_descriptor = {};
        device_descriptor.nextInChain = &toggles.chain;
        NullDevice null(&device_descriptor);
        DeviceBase* device = reinterpret_cast<DeviceBase*>(null.device);
        // Read before the creation, so that the later comparison measures only the clears this
        // buffer causes.
        uint64_t clears = device->GetLazyClearCount();
        WGPUBufferDescriptor descriptor = Descriptor(WGPUBufferUsage_Uniform, 8, true);
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        // Uniform buffers are mapped through staging, so these are staged bytes; they are read
        // before anything is written to show how the mapping was filled.
        auto* bytes = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, 8));
        ASSERT_NE(bytes, nullptr);
        // The lazy clear wins over the nonzero clear; the staging buffer's own clear is not
        // counted.
        EXPECT_EQ(bytes[0], 0);
        EXPECT_TRUE(FromAPI(buffer)->IsDataInitialized());
        EXPECT_EQ(device->GetLazyClearCount(), clears + 1);
        wgpuBufferRelease(buffer);
    }
    {
        // Swaps the roles: the nonzero clear is enabled and the lazy clear explicitly disabled, so
        // that a default cannot turn it on.
        toggles.enabledToggles = enabled + 1;
        toggles.enabledToggleCount = 1;
        toggles.disabledToggles = enabled;
        toggles.disabledToggleCount = 1;
        WGPUDeviceDescriptor device_descriptor = {};
        device_descriptor.nextInChain = &toggles.chain;
        NullDevice null(&device_descriptor);
        WGPUBufferDescriptor descriptor = Descriptor(WGPUBufferUsage_MapWrite, 8, true);
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        auto* bytes = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, 8));
        ASSERT_NE(bytes, nullptr);
        // The last of the 8 bytes is read, so the fill must reach the end of the buffer.
        EXPECT_EQ(bytes[7], 1);
        // The nonzero fill does not count as initialization, whereas the zeroing of the lazy clear
        // above does.
        EXPECT_FALSE(FromAPI(buffer)->IsDataInitialized());
        wgpuBufferRelease(buffer);
    }
}

// --- Threads -------------------------------------------------------------------------------------

// An unmap on one thread while another thread's tick completes the same request: the device lock
// guards both the state change and the taking of the callback, so each request calls back exactly
// once.
TEST(BufferMappingThreads, EveryRequestCallsBackOnceUnderConcurrentUnmap) {
    // The device is used from several threads at once below, which requires it to synchronize its
    // calls itself.
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_ImplicitDeviceSynchronization};
    WGPUDeviceDescriptor device_descriptor = DeviceWithFeatures(features);
    NullDevice null(&device_descriptor);
    WGPUBufferDescriptor descriptor = Descriptor(WGPUBufferUsage_MapRead, 64);
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);

    constexpr int kRequests = 300;
    // The atomics start at 0. They can be neither copied nor moved, so the vector gets its full
    // size here and does not grow.
    std::vector<std::atomic<int>> calls(kRequests);
    struct Context {
        std::atomic<int>* calls;
    };
    // One context per request charges each callback to the request that caused it. The vector is
    // not resized afterwards, so the addresses passed as userdata stay valid.
    std::vector<Context> contexts(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        contexts[i].calls = &calls[i];
    }
    for (int i = 0; i < kRequests; ++i) {
        wgpuBufferMapAsync(
            buffer, WGPUMapMode_Read, 0, 64,
            [](WGPUBufferMapAsyncStatus, void* userdata) {
                static_cast<Context*>(userdata)->calls->fetch_add(1);
            },
            &contexts[i]);
        // Either thread may win. If the tick does, the request can succeed before it is unmapped;
        // if the unmap does, it ends early and the tick must find nothing to call.
        std::thread ticker([&] { wgpuDeviceTick(null.device); });
        std::thread unmapper([&] { wgpuBufferUnmap(buffer); });
        ticker.join();
        unmapper.join();
        // With both threads joined, this makes sure the buffer is unmapped before the next
        // request; on an unmapped buffer it does nothing.
        wgpuBufferUnmap(buffer);
    }
    null.Flush();
    null.Flush();
    for (int i = 0; i < kRequests; ++i) {
        // A count of 0 would be a lost callback and 2 a callback taken by both threads. The status
        // is not checked, since it depends on which thread won.
        EXPECT_EQ(calls[i].load(), 1) << "request " << i;
    }
    // Also shows that no request found the buffer still mapped by the previous round, which would
    // have reported an error.
    EXPECT_EQ(null.TakeError(), "");
    wgpuBufferRelease(buffer);
}

}  // namespace
}  // namespace vorn::native
