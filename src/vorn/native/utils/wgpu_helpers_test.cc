// Tests of the internal object helpers and of the scratch buffer, on the null backend.

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/sampler.h"
#include "vorn/native/scratch_buffer.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native::utils {
namespace {

using testing_utils::NullDevice;

// Exercises the object helpers and the scratch buffer against a device of the null backend and
// reads the created objects back through the implementation's own classes. Calls expected to
// succeed go through Take, which reports an error as a test failure; ErrorOf turns a result into a
// message that can be compared. GoogleTest builds a new fixture for each test, so no test sees the
// device or the scratch buffers of another.
class WGPUHelpersTest : public ::testing::Test {
  protected:
    // The fixture holds the device as a C handle; the cast gives the implementation class, which
    // the helpers take.
    DeviceBase* device() { return reinterpret_cast<DeviceBase*>(null.device); }

    // An error is recorded as a non-fatal failure and a default-constructed value is returned, a
    // null `Ref` in these tests. The test keeps running, hence the ASSERT_NE checks before many of
    // the results are dereferenced.
    template <typename T>
    T Take(ResultOrError<T> result) {
        if (result.IsError()) {
            ADD_FAILURE() << result.TakeError()->GetFormattedMessage();
            return T();
        }
        return result.TakeValue();
    }
    // Success gives an empty string, so comparing with "" asserts that there was no error.
    template <typename T>
    std::string ErrorOf(ResultOrError<T> result) {
        if (!result.IsError()) {
            return "";
        }
        std::string message = result.TakeError()->GetFormattedMessage();
        // Only the first line is compared, which leaves out whatever context follows it. Without a
        // newline, find returns npos and substr keeps the whole message.
        return message.substr(0, message.find('\n'));
    }

    NullDevice null;
};

TEST_F(WGPUHelpersTest, CreateShaderModule) {
    Ref<ShaderModuleBase> module =
        Take(CreateShaderModule(device(), "@compute @workgroup_size(1) fn main() {}"));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->HasEntryPoint("main"));
    // The expected prefix is 25 characters long; cutting there keeps the test independent of the
    // details the reader adds after the colon.
    EXPECT_EQ(ErrorOf(CreateShaderModule(device(), "fn (")).substr(0, 25),
              "Kest WGSL reader failure:");
}

TEST_F(WGPUHelpersTest, CreateBufferFromData) {
    const uint32_t words[] = {1, 2, 3, 4};
    Ref<BufferBase> buffer =
        Take(CreateBufferFromData(device(), WGPUBufferUsage_MapRead, words, sizeof(words)));
    ASSERT_NE(buffer, nullptr);
    // Four words of 4 bytes each give 16.
    EXPECT_EQ(buffer->GetSize(), 16u);
    EXPECT_EQ(buffer->APIGetMapState(), WGPUBufferMapState_Unmapped);
    // Masking with the requested bit lets the check pass even if the buffer carries further usage
    // bits.
    EXPECT_EQ(buffer->GetUsage() & WGPUBufferUsage_MapRead, WGPUBufferUsage_MapRead);

    // This goes through the initializer-list overload, which computes the byte size itself: 2
    // elements of 4 bytes are 8.
    Ref<BufferBase> listed =
        Take(CreateBufferFromData<uint32_t>(device(), WGPUBufferUsage_Uniform, {7, 8}));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->GetSize(), 8u);

    // A size that is not a multiple of 4 fails in the buffer's creation; nothing is copied.
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(ErrorOf(CreateBufferFromData(device(), WGPUBufferUsage_Uniform, bytes, 3)),
              "Buffer is mapped at creation but its size (3) is not a multiple of 4.");
}

TEST_F(WGPUHelpersTest, LayoutsAndGroups) {
    // Each braced list reaches a different constructor through the type of its third element. The
    // texture and storage texture entries leave out the view dimension, so the checks further down
    // see the 2D default.
    Ref<BindGroupLayoutBase> layout = Take(MakeBindGroupLayout(
        device(), {{0, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform, true, 16},
                   {1, WGPUShaderStage_Compute, WGPUSamplerBindingType_Filtering},
                   {2, WGPUShaderStage_Compute, WGPUTextureSampleType_Float},
                   {3, WGPUShaderStage_Compute, WGPUStorageTextureAccess_WriteOnly,
                    WGPUTextureFormat_RGBA8Unorm}}));
    ASSERT_NE(layout, nullptr);
    const BindGroupLayoutInternalBase* internal = layout->GetInternalBindGroupLayout();
    EXPECT_EQ(internal->GetBindingCount(), 4u);
    // Binding infos are looked up by index and not by binding number, so the number is translated
    // first.
    const BindingInfo& uniform = internal->GetBindingInfo(internal->GetBindingIndex(0));
    EXPECT_EQ(uniform.buffer.type, WGPUBufferBindingType_Uniform);
    EXPECT_TRUE(uniform.buffer.hasDynamicOffset);
    EXPECT_EQ(uniform.buffer.minBindingSize, 16u);
    EXPECT_EQ(internal->GetBindingInfo(internal->GetBindingIndex(2)).texture.viewDimension,
              WGPUTextureViewDimension_2D);
    EXPECT_EQ(internal->GetBindingInfo(internal->GetBindingIndex(3)).storageTexture.viewDimension,
              WGPUTextureViewDimension_2D);

    // The internal binding types need the flag.
    EXPECT_EQ(ErrorOf(MakeBindGroupLayout(
                  device(), {{0, WGPUShaderStage_Compute, kInternalStorageBufferBinding}})),
              "Internal binding types are disallowed");
    EXPECT_EQ(ErrorOf(MakeBindGroupLayout(
                  device(), {{0, WGPUShaderStage_Compute, kInternalStorageBufferBinding}}, true)),
              "");

    Ref<PipelineLayoutBase> pipeline_layout = Take(MakeBasicPipelineLayout(device(), layout));
    ASSERT_NE(pipeline_layout, nullptr);
    // A mask of 1 has only bit 0 set: the single layout sits at group index 0.
    EXPECT_EQ(pipeline_layout->GetBindGroupLayoutsMask().to_ulong(), 1u);
    // The pipeline layout hands out the internal layout object, so the comparison is with
    // `internal` and not with `layout`.
    EXPECT_EQ(pipeline_layout->GetBindGroupLayout(0), internal);

    // A bind group of a buffer entry: an internal storage binding takes a buffer whose usages
    // include the internal storage one, which indirect buffers have.
    Ref<BindGroupLayoutBase> storage_layout = Take(MakeBindGroupLayout(
        device(), {{0, WGPUShaderStage_Compute, kInternalStorageBufferBinding}}, true));
    Ref<BufferBase> buffer =
        Take(CreateBufferFromData<uint32_t>(device(), WGPUBufferUsage_Indirect, {1, 2, 3, 4}));
    // The buffer was created with Indirect only, without Storage, so the group asks for Internal
    // mode, where the bits the implementation added count too. The range of 16 bytes covers the
    // four words exactly.
    Ref<BindGroupBase> group = Take(MakeBindGroup(device(), storage_layout, {{0, buffer, 0, 16}},
                                                  UsageValidationMode::Internal));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetBindingAsBufferBinding(0).buffer, buffer.Get());
    EXPECT_EQ(group->GetBindingAsBufferBinding(0).size, 16u);
}

TEST_F(WGPUHelpersTest, BindingHelpers) {
    Ref<SamplerBase> sampler = Take(device()->CreateSampler());
    BindingInitializationHelper with_sampler(3, sampler);
    WGPUBindGroupEntry entry = with_sampler.GetAsBinding();
    EXPECT_EQ(entry.binding, 3u);
    EXPECT_EQ(entry.sampler, reinterpret_cast<WGPUSampler>(sampler.Get()));
    EXPECT_EQ(entry.buffer, nullptr);
    // The whole-size default belongs to the buffer constructor alone; for a sampler both offset
    // and size keep their member default of 0.
    EXPECT_EQ(entry.offset, 0u);
    EXPECT_EQ(entry.size, 0u);
    EXPECT_EQ(entry.nextInChain, nullptr);

    // An external texture's entry carries exactly one chained ExternalTextureBindingEntry.
    WGPUTextureDescriptor texture_descriptor = {};
    texture_descriptor.usage = WGPUTextureUsage_TextureBinding;
    texture_descriptor.dimension = WGPUTextureDimension_2D;
    texture_descriptor.size = {4, 4, 1};
    texture_descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    texture_descriptor.mipLevelCount = 1;
    texture_descriptor.sampleCount = 1;
    Ref<TextureBase> texture = Take(device()->CreateTexture(&texture_descriptor));
    Ref<TextureViewBase> view = Take(device()->CreateTextureView(texture.Get()));
    const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float transfer[7] = {1, 1, 0, 1, 0, 0, 0};
    WGPUExternalTextureDescriptor external_descriptor = {};
    external_descriptor.plane0 = reinterpret_cast<WGPUTextureView>(view.Get());
    external_descriptor.visibleSize = {4, 4};
    external_descriptor.gamutConversionMatrix = identity3;
    external_descriptor.srcTransferFunctionParameters = transfer;
    external_descriptor.dstTransferFunctionParameters = transfer;
    Ref<ExternalTextureBase> external = Take(device()->CreateExternalTexture(&external_descriptor));
    ASSERT_NE(external, nullptr);
    // The vector copies its element out of the initializer list, so the helper examined next was
    // made by the copy constructor and its source is already gone.
    std::vector<BindingInitializationHelper> helpers = {{0, external}};
    // The chain pointer in this entry leads into helpers[0], so the vector must not be resized
    // while `entry` is in use.
    entry = helpers[0].GetAsBinding();
    ASSERT_NE(entry.nextInChain, nullptr);
    EXPECT_EQ(entry.nextInChain->sType, WGPUSType_ExternalTextureBindingEntry);
    EXPECT_EQ(entry.nextInChain->next, nullptr);
    // The cast back is possible because the chain is the first member of the chained struct.
    EXPECT_EQ(reinterpret_cast<const WGPUExternalTextureBindingEntry*>(entry.nextInChain)
                  ->externalTexture,
              reinterpret_cast<WGPUExternalTexture>(external.Get()));
    EXPECT_EQ(entry.textureView, nullptr);

    // An external texture slot is declared by a chained struct that carries nothing but its type
    // tag, while the entry's own four layouts stay zero.
    static const WGPUExternalTextureBindingLayout kExternalLayout = {
        {nullptr, WGPUSType_ExternalTextureBindingLayout}};
    WGPUBindGroupLayoutEntry external_entry = {};
    external_entry.binding = 0;
    external_entry.visibility = WGPUShaderStage_Fragment;
    external_entry.nextInChain = &kExternalLayout.chain;
    // The helper's type is spelled out because its constructor from a plain entry is explicit and
    // a bare braced entry would not convert.
    Ref<BindGroupLayoutBase> layout = Take(
        MakeBindGroupLayout(device(), {BindingLayoutEntryInitializationHelper(external_entry)}));
    Ref<BindGroupBase> group = Take(MakeBindGroup(device(), layout, {{0, external}}));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetBoundExternalTextures().size(), 1u);

    // A copied helper points its chain at its own entry.
    BindingInitializationHelper copy = helpers[0];
    // `copy` and helpers[0] live at different addresses, so a chain still leading to the source
    // would fail this comparison.
    EXPECT_EQ(copy.GetAsBinding().nextInChain, &copy.externalTextureBindingEntry.chain);
}

TEST_F(WGPUHelpersTest, LabelForTrace) {
    EXPECT_STREQ(GetLabelForTrace(nullptr), "None");
    EXPECT_STREQ(GetLabelForTrace(""), "None");
    EXPECT_STREQ(GetLabelForTrace("blit"), "blit");
}

// --- The scratch buffer --------------------------------------------------------------------------

TEST_F(WGPUHelpersTest, ScratchBufferGrowsOnly) {
    ScratchBuffer scratch(device(), WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage);
    // Construction allocates nothing; the buffer appears with the first EnsureCapacity.
    EXPECT_EQ(scratch.GetBuffer(), nullptr);
    ASSERT_FALSE(scratch.EnsureCapacity(12).IsError());
    Ref<BufferBase> first = scratch.GetBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize(), 12u);
    // The mask covers CopyDst (0x08), Storage (0x80) and Indirect (0x100). A result of 0x88 means
    // the first two are present and Indirect is not.
    EXPECT_EQ(first->GetUsage() & 0x188u, 0x88u);
    EXPECT_TRUE(first->IsDataInitialized());
    EXPECT_EQ(first->GetLabel(), "");

    ASSERT_FALSE(scratch.EnsureCapacity(24).IsError());
    Ref<BufferBase> second = scratch.GetBuffer();
    // A request for 24 bytes exceeds the 12 available, so a new buffer replaces the old one.
    // `first` still holds a reference, so the old address cannot be reused and the comparison is
    // meaningful.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetSize(), 24u);
    ASSERT_FALSE(scratch.EnsureCapacity(12).IsError());
    // Asking for 12 when 24 are there keeps the larger buffer.
    EXPECT_EQ(scratch.GetBuffer(), second.Get());

    scratch.Reset();
    EXPECT_EQ(scratch.GetBuffer(), nullptr);
}

TEST_F(WGPUHelpersTest, ScratchBufferKeepsItsBufferWhenCreationFails) {
    ScratchBuffer scratch(device(), WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage);
    ASSERT_FALSE(scratch.EnsureCapacity(16).IsError());
    BufferBase* kept = scratch.GetBuffer();
    // 2^62 bytes is a multiple of 4 but far more than can be allocated, so creating the larger
    // buffer fails.
    MaybeError result = scratch.EnsureCapacity(uint64_t{1} << 62);
    ASSERT_TRUE(result.IsError());
    std::unique_ptr<ErrorData> error = result.TakeError();
    EXPECT_NE(error->GetFormattedMessage().find("EnsureCapacity"), std::string::npos);
    // The old buffer may be given up only after its replacement exists; a failed growth leaves the
    // 16-byte one usable.
    EXPECT_EQ(scratch.GetBuffer(), kept);
}

TEST_F(WGPUHelpersTest, TheDeviceStoreHoldsTwoScratchBuffers) {
    InternalPipelineStore* store = device()->GetInternalPipelineStore();
    ASSERT_FALSE(store->scratchStorage.EnsureCapacity(4).IsError());
    ASSERT_FALSE(store->scratchIndirectStorage.EnsureCapacity(4).IsError());
    EXPECT_EQ(store->scratchStorage.GetBuffer()->GetUsage() & 0x188u, 0x88u);
    // Same mask as above, but here all three bits are expected: this buffer has Indirect in
    // addition to CopyDst and Storage.
    EXPECT_EQ(store->scratchIndirectStorage.GetBuffer()->GetUsage() & 0x188u, 0x188u);
}

}  // namespace
}  // namespace vorn::native::utils
