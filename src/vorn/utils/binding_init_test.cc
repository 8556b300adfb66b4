// Tests of the bind group, bind group layout and pipeline layout helpers: what reaches the C
// functions.
#include "vorn/utils/binding_init.h"

#include <gtest/gtest.h>

#include <vector>

#include "vorn/native/test_utils.h"

namespace vorn::utils {
namespace {

using native::testing_utils::NullDevice;

// What the helpers handed to the device, copied as the C functions received it.
struct Received {
    // The copies are shallow C structs: they take no references, and the chain pointers in them
    // are not followed. A test compares the handles only while its own objects still hold them.
    std::vector<WGPUBindGroupLayoutEntry> layoutEntries;
    std::vector<WGPUBindGroupEntry> groupEntries;
    std::vector<WGPUBindGroupLayout> pipelineLayoutGroups;
    size_t pipelineLayoutCount = 0;
    WGPUBindGroupLayout groupLayout = nullptr;
};
// Kept at namespace scope because the recording procedures are lambdas without captures, which is
// what lets them convert to C function pointers, so they cannot carry a pointer to the fixture.
Received sReceived;

// Each test runs the helpers against a real null device while a replaced procedure table notes the
// three create calls. The procedures pass every call on, so the returned objects are the native
// ones and can be used in later calls.
class BindingInitTest : public testing::Test {
  protected:
    // The members are initialized before this body runs, so the device already exists when the
    // recording table is installed.
    BindingInitTest() {
        // Starts as a copy of the native table, so the procedures that are not replaced below,
        // such as buffer creation, go straight to the native code.
        CProcedureTable recording = native::GetNativeProcTable();
        recording.deviceCreateBindGroupLayout = [](WGPUDevice device,
                                                   const WGPUBindGroupLayoutDescriptor* d) {
            // The array is copied during the call because the descriptor points at memory that
            // belongs to the caller and may be gone once the helper returns.
            sReceived.layoutEntries.assign(d->entries, d->entries + d->entryCount);
            return native::GetNativeProcTable().deviceCreateBindGroupLayout(device, d);
        };
        recording.deviceCreateBindGroup = [](WGPUDevice device, const WGPUBindGroupDescriptor* d) {
            sReceived.groupEntries.assign(d->entries, d->entries + d->entryCount);
            sReceived.groupLayout = d->layout;
            return native::GetNativeProcTable().deviceCreateBindGroup(device, d);
        };
        recording.deviceCreatePipelineLayout = [](WGPUDevice device,
                                                  const WGPUPipelineLayoutDescriptor* d) {
            sReceived.pipelineLayoutCount = d->bindGroupLayoutCount;
            // With a count of 0 both ends of the range are equal and the vector becomes empty, so
            // a layout of no groups clears what an earlier call left here.
            sReceived.pipelineLayoutGroups.assign(d->bindGroupLayouts,
                                                  d->bindGroupLayouts + d->bindGroupLayoutCount);
            return native::GetNativeProcTable().deviceCreatePipelineLayout(device, d);
        };
        SetCProcedureTable(&recording);
        // The record outlives each test, so it is emptied here; otherwise a test could read the
        // entries of the one that ran before it.
        sReceived = {};
    }
    // A destructor's body runs before its members are destroyed, so the device handles are
    // released through the native table.
    ~BindingInitTest() override { SetCProcedureTable(&native::GetNativeProcTable()); }

    wgpu::Buffer MakeBuffer(uint64_t size, wgpu::BufferUsage usage) {
        wgpu::BufferDescriptor descriptor;
        descriptor.size = size;
        descriptor.usage = usage;
        return device_.CreateBuffer(&descriptor);
    }

    void ExpectNoError() {
        null_.Flush();
        EXPECT_TRUE(null_.recorder.uncaptured.empty()) << null_.recorder.uncaptured[0].message;
    }

    // Declared before device_, whose initializer reads null_.device. Destruction runs the other
    // way round, so the handle is released while the null device still exists.
    NullDevice null_;
    wgpu::Device device_{null_.device};
};

// No device call is made here: the records are built in place and then read as the C structs that
// the C functions would see.
TEST_F(BindingInitTest, EachLayoutEntrySetsOneBindingKind) {
    wgpu::ExternalTextureBindingLayout external;
    WGPUBindGroupLayoutEntry given = {};
    given.binding = 9;
    given.visibility = WGPUShaderStage_Vertex;
    given.buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
    // The type of the third argument picks the constructor and so the binding kind; the arguments
    // left out take the defaults in the header. The last record is spelled with its type name
    // because its constructor is explicit, which a bare braced list cannot use.
    const LayoutEntryInit entries[] = {
        {0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Uniform},
        {1, wgpu::ShaderStage::Fragment, wgpu::BufferBindingType::Storage, true, 64},
        {2, wgpu::ShaderStage::Fragment, wgpu::SamplerBindingType::Filtering},
        {3, wgpu::ShaderStage::Fragment, wgpu::TextureSampleType::Float},
        {4, wgpu::ShaderStage::Fragment, wgpu::TextureSampleType::UnfilterableFloat,
         wgpu::TextureViewDimension::e2DArray, true},
        {5, wgpu::ShaderStage::Compute, wgpu::StorageTextureAccess::WriteOnly,
         wgpu::TextureFormat::RGBA8Unorm},
        {6, wgpu::ShaderStage::Fragment, &external},
        LayoutEntryInit(*reinterpret_cast<const wgpu::BindGroupLayoutEntry*>(&given)),
    };
    // LayoutEntryInit adds no fields to its base, and the C++ entry mirrors the C one, so the
    // array can be read with the C struct's stride. A field added to LayoutEntryInit would shift
    // every element after the first.
    const auto& c = reinterpret_cast<const WGPUBindGroupLayoutEntry(&)[8]>(entries);

    // A uniform buffer for the compute stage, and nothing else.
    EXPECT_EQ(c[0].binding, 0u);
    EXPECT_EQ(c[0].visibility, WGPUShaderStage_Compute);
    EXPECT_EQ(c[0].nextInChain, nullptr);
    EXPECT_EQ(c[0].buffer.type, WGPUBufferBindingType_Uniform);
    EXPECT_FALSE(c[0].buffer.hasDynamicOffset);
    EXPECT_EQ(c[0].buffer.minBindingSize, 0u);
    EXPECT_EQ(c[0].sampler.type, WGPUSamplerBindingType_Undefined);
    EXPECT_EQ(c[0].texture.sampleType, WGPUTextureSampleType_Undefined);
    EXPECT_EQ(c[0].storageTexture.access, WGPUStorageTextureAccess_Undefined);

    // Entry 1 passes both optional buffer arguments, true and 64, where entry 0 showed the
    // defaults of false and 0.
    EXPECT_TRUE(c[1].buffer.hasDynamicOffset);
    EXPECT_EQ(c[1].buffer.minBindingSize, 64u);

    EXPECT_EQ(c[2].buffer.type, WGPUBufferBindingType_Undefined);
    EXPECT_EQ(c[2].sampler.type, WGPUSamplerBindingType_Filtering);

    // A sampled texture is two-dimensional and single-sampled unless told otherwise.
    EXPECT_EQ(c[3].texture.sampleType, WGPUTextureSampleType_Float);
    EXPECT_EQ(c[3].texture.viewDimension, WGPUTextureViewDimension_2D);
    EXPECT_FALSE(c[3].texture.multisampled);
    EXPECT_EQ(c[3].sampler.type, WGPUSamplerBindingType_Undefined);
    EXPECT_EQ(c[4].texture.viewDimension, WGPUTextureViewDimension_2DArray);
    EXPECT_TRUE(c[4].texture.multisampled);

    // A storage texture and a sampled texture are separate kinds although both carry a view
    // dimension, so the sampled type must stay Undefined here.
    EXPECT_EQ(c[5].storageTexture.access, WGPUStorageTextureAccess_WriteOnly);
    EXPECT_EQ(c[5].storageTexture.format, WGPUTextureFormat_RGBA8Unorm);
    EXPECT_EQ(c[5].storageTexture.viewDimension, WGPUTextureViewDimension_2D);
    EXPECT_EQ(c[5].texture.sampleType, WGPUTextureSampleType_Undefined);

    // Comparing addresses shows that the entry points at the caller's own struct and not at a
    // copy. The chained struct's sType is what marks this kind, since the buffer type stays
    // Undefined.
    EXPECT_EQ(c[6].nextInChain, reinterpret_cast<const WGPUChainedStruct*>(&external.chain));
    EXPECT_EQ(c[6].nextInChain->sType, WGPUSType_ExternalTextureBindingLayout);
    EXPECT_EQ(c[6].buffer.type, WGPUBufferBindingType_Undefined);

    // The converted entry keeps the number, stage and buffer type it was given.
    EXPECT_EQ(c[7].binding, 9u);
    EXPECT_EQ(c[7].visibility, WGPUShaderStage_Vertex);
    EXPECT_EQ(c[7].buffer.type, WGPUBufferBindingType_ReadOnlyStorage);
}

// Binding 2 is listed before binding 0, so entries sorted by binding number would fail here; the
// device must get them in list order.
TEST_F(BindingInitTest, LayoutEntriesReachTheDeviceInOrder) {
    wgpu::BindGroupLayout layout = MakeBindGroupLayout(
        device_, {
                     {2, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage},
                     {0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Uniform},
                 });
    // An assertion rather than an expectation, because the lines below index the vector and must
    // not run when it is too short.
    ASSERT_EQ(sReceived.layoutEntries.size(), 2u);
    EXPECT_EQ(sReceived.layoutEntries[0].binding, 2u);
    EXPECT_EQ(sReceived.layoutEntries[0].buffer.type, WGPUBufferBindingType_Storage);
    EXPECT_EQ(sReceived.layoutEntries[1].binding, 0u);
    EXPECT_TRUE(layout);
}

// The three cases run in one test, each replacing what the previous create call recorded.
TEST_F(BindingInitTest, PipelineLayoutsOfNoneOneOrManyGroups) {
    wgpu::BindGroupLayout layout = MakeBindGroupLayout(device_, {});
    wgpu::PipelineLayout none = MakeBasicPipelineLayout(device_, nullptr);
    // 0 is also the value the record starts with, so the handle check on the next line is what
    // shows that a layout was made.
    EXPECT_EQ(sReceived.pipelineLayoutCount, 0u);
    EXPECT_TRUE(none);

    wgpu::PipelineLayout one = MakeBasicPipelineLayout(device_, &layout);
    ASSERT_EQ(sReceived.pipelineLayoutCount, 1u);
    EXPECT_EQ(sReceived.pipelineLayoutGroups[0], layout.Get());

    wgpu::BindGroupLayout other = MakeBindGroupLayout(device_, {});
    // The braced list takes its own references to both layouts, so layout and other stay valid for
    // the comparisons below after the helper has released its vector.
    wgpu::PipelineLayout two = MakePipelineLayout(device_, {layout, other});
    ASSERT_EQ(sReceived.pipelineLayoutCount, 2u);
    // Order matters: a layout's index in this list is the group number that shaders name, so
    // layout must be group 0 and other group 1.
    EXPECT_EQ(sReceived.pipelineLayoutGroups[0], layout.Get());
    EXPECT_EQ(sReceived.pipelineLayoutGroups[1], other.Get());
}

TEST_F(BindingInitTest, BindGroupEntriesCarryTheRecordsFields) {
    wgpu::Buffer uniform = MakeBuffer(256, wgpu::BufferUsage::Uniform);
    wgpu::Buffer storage = MakeBuffer(256, wgpu::BufferUsage::Storage);
    wgpu::BindGroupLayout layout = MakeBindGroupLayout(
        device_, {
                     {0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Uniform},
                     {1, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage},
                 });
    // The last two arguments are the offset and the size in bytes. The second record covers bytes
    // 64 to 191 of its 256-byte buffer, and its numbers differ from each other and from the first
    // record's, so swapped fields would show.
    wgpu::BindGroup group = MakeBindGroup(device_, layout,
                                          {
                                              {0, uniform, 0, 32},
                                              {1, storage, 64, 128},
                                          });
    EXPECT_EQ(sReceived.groupLayout, layout.Get());
    ASSERT_EQ(sReceived.groupEntries.size(), 2u);
    const WGPUBindGroupEntry& first = sReceived.groupEntries[0];
    // A buffer record has no external texture, so its entry has no chain, and the handles of the
    // other kinds stay null.
    EXPECT_EQ(first.nextInChain, nullptr);
    EXPECT_EQ(first.binding, 0u);
    EXPECT_EQ(first.buffer, uniform.Get());
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.size, 32u);
    EXPECT_EQ(first.sampler, nullptr);
    EXPECT_EQ(first.textureView, nullptr);
    const WGPUBindGroupEntry& second = sReceived.groupEntries[1];
    EXPECT_EQ(second.binding, 1u);
    EXPECT_EQ(second.buffer, storage.Get());
    EXPECT_EQ(second.offset, 64u);
    EXPECT_EQ(second.size, 128u);
    EXPECT_TRUE(group);
}

TEST_F(BindingInitTest, AnExternalTextureRecordChainsItsEntry) {
    // The argument's type selects the external texture constructor, but the handle is empty. The
    // chain depends on the handle being set, so this entry gets none.
    BindingInit none(3, wgpu::ExternalTexture());
    EXPECT_EQ(none.GetAsBinding().nextInChain, nullptr);

    // Whether the device accepts the texture does not matter to the record.
    wgpu::ExternalTextureDescriptor descriptor;
    wgpu::ExternalTexture texture = device_.CreateExternalTexture(&descriptor);
    ASSERT_TRUE(texture);
    BindingInit record(3, texture);
    wgpu::BindGroupEntry entry = record.GetAsBinding();
    // The chain points into the record itself, so the record has to stay alive and in place for as
    // long as the entry is used.
    ASSERT_EQ(entry.nextInChain, &record.externalTextureEntry.chain);
    EXPECT_EQ(entry.nextInChain->sType, wgpu::SType::ExternalTextureBindingEntry);
    EXPECT_EQ(record.externalTextureEntry.externalTexture, texture);
    EXPECT_EQ(entry.binding, 3u);
    // Offset and size describe buffer ranges; for a texture record they keep the zeros of the
    // member initializers.
    EXPECT_EQ(entry.offset, 0u);
    EXPECT_EQ(entry.size, 0u);
    EXPECT_FALSE(entry.buffer);
}

}  // namespace
}  // namespace vorn::utils
