// Tests of bind groups through the C functions on the null backend: their descriptors against
// their layouts, and what the groups hold.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/sampler.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;

// Creates bind groups on a null device and checks either the first line of the error or the
// bindings the finished group returns. The helpers that make layouts, buffers, textures, views and
// samplers store each handle in a list, so tests can nest the calls and leave the release to
// TearDown. The static helpers only fill in entry structs and own nothing. Create returns the
// error of the group it has just made, and Last gives access to that same group. Tests that use a
// second device make and release their objects by hand, because the helpers are tied to the
// fixture's own device.
class BindGroupTest : public ::testing::Test {
  protected:
    WGPUBindGroupLayout Layout(const std::vector<WGPUBindGroupLayoutEntry>& entries) {
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(null.device, &descriptor);
        // The layout has to be valid, so that an error returned later by Create comes from the
        // group and not from here.
        EXPECT_EQ(null.TakeError(), "");
        layouts_.push_back(layout);
        return layout;
    }
    WGPUBuffer Buffer(WGPUBufferUsageFlags usage, uint64_t size) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.size = size;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        buffers_.push_back(buffer);
        return buffer;
    }
    // The size is fixed at 4 by 4 with one layer, so cases differ only in format, usage, sample
    // count and level count.
    WGPUTexture Texture(WGPUTextureFormat format,
                        WGPUTextureUsageFlags usage,
                        uint32_t samples = 1,
                        uint32_t levels = 1) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {4, 4, 1};
        descriptor.format = format;
        descriptor.mipLevelCount = levels;
        descriptor.sampleCount = samples;
        WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
        EXPECT_EQ(null.TakeError(), "");
        textures_.push_back(texture);
        return texture;
    }
    // Without a descriptor the view covers the whole texture, with all its levels and aspects. The
    // storage and depth-stencil cases rely on that to provoke their errors.
    WGPUTextureView View(WGPUTexture texture,
                         const WGPUTextureViewDescriptor* descriptor = nullptr) {
        WGPUTextureView view = wgpuTextureCreateView(texture, descriptor);
        EXPECT_EQ(null.TakeError(), "");
        views_.push_back(view);
        return view;
    }
    WGPUSampler Sampler(bool linear, bool comparison) {
        // Starts from the defaults, which filter with nearest and have no compare function. The
        // sampler is then neither filtering nor comparison unless a flag asks for it.
        WGPUSamplerDescriptor descriptor = DefaultSamplerDescriptor();
        if (linear) {
            // One linear filter is enough to make the whole sampler a filtering one, so the other
            // filters keep their defaults.
            descriptor.magFilter = WGPUFilterMode_Linear;
        }
        if (comparison) {
            // Setting a compare function is what makes a comparison sampler. Less is as good as
            // another, since the tests look only at whether there is one.
            descriptor.compare = WGPUCompareFunction_Less;
        }
        WGPUSampler sampler = wgpuDeviceCreateSampler(null.device, &descriptor);
        samplers_.push_back(sampler);
        return sampler;
    }
    // The first line of the group's error; "" when it is valid.
    std::string Create(WGPUBindGroupLayout layout, const std::vector<WGPUBindGroupEntry>& entries) {
        WGPUBindGroupDescriptor descriptor = {};
        descriptor.layout = layout;
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(null.device, &descriptor);
        // Kept on failure too, because the call returns an object to release in either case.
        groups_.push_back(group);
        return null.TakeError();
    }
    // Needs at least one earlier Create, as back() on an empty list is undefined. The pointer is
    // borrowed, and groups_ keeps the object alive until TearDown.
    BindGroupBase* Last() { return reinterpret_cast<BindGroupBase*>(groups_.back()); }
    void TearDown() override {
        // Groups go first and then the objects they were built from. The device is a member of the
        // fixture, so it is destroyed only after this method has finished.
        for (WGPUBindGroup group : groups_) {
            wgpuBindGroupRelease(group);
        }
        for (WGPUBindGroupLayout layout : layouts_) {
            wgpuBindGroupLayoutRelease(layout);
        }
        for (WGPUSampler sampler : samplers_) {
            wgpuSamplerRelease(sampler);
        }
        for (WGPUTextureView view : views_) {
            wgpuTextureViewRelease(view);
        }
        for (WGPUTexture texture : textures_) {
            wgpuTextureRelease(texture);
        }
        for (WGPUBuffer buffer : buffers_) {
            wgpuBufferRelease(buffer);
        }
    }

    // The default size means everything from the offset to the end of the buffer: with offset 512
    // in a buffer of 1024 bytes, the binding is 512 bytes long.
    static WGPUBindGroupEntry BufferEntry(uint32_t binding,
                                          WGPUBuffer buffer,
                                          uint64_t offset = 0,
                                          uint64_t size = WGPU_WHOLE_SIZE) {
        WGPUBindGroupEntry entry = {};
        entry.binding = binding;
        entry.buffer = buffer;
        entry.offset = offset;
        entry.size = size;
        return entry;
    }
    // The sampler may be null, which is how the tests form an entry with nothing set.
    static WGPUBindGroupEntry SamplerEntry(uint32_t binding, WGPUSampler sampler) {
        WGPUBindGroupEntry entry = {};
        entry.binding = binding;
        entry.sampler = sampler;
        return entry;
    }
    static WGPUBindGroupEntry ViewEntry(uint32_t binding, WGPUTextureView view) {
        WGPUBindGroupEntry entry = {};
        entry.binding = binding;
        entry.textureView = view;
        return entry;
    }
    // Visibility is always compute, where writable storage buffers are allowed, so one helper
    // serves uniform and storage layouts alike.
    static WGPUBindGroupLayoutEntry BufferLayout(uint32_t binding,
                                                 WGPUBufferBindingType type,
                                                 uint64_t min_size = 0) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = WGPUShaderStage_Compute;
        entry.buffer.type = type;
        // With 0 no minimum is checked when the group is made, and the group instead records the
        // size of the binding as unverified.
        entry.buffer.minBindingSize = min_size;
        return entry;
    }

    NullDevice null;

  private:
    std::vector<WGPUBindGroup> groups_;
    std::vector<WGPUBindGroupLayout> layouts_;
    std::vector<WGPUBuffer> buffers_;
    std::vector<WGPUTexture> textures_;
    std::vector<WGPUTextureView> views_;
    std::vector<WGPUSampler> samplers_;
};

TEST_F(BindGroupTest, EntriesAgainstTheLayout) {
    WGPUBindGroupLayout empty = Layout({});
    // A layout without bindings is valid, and so is a group without entries for it.
    EXPECT_EQ(Create(empty, {}), "");
    WGPUBindGroupLayout one = Layout({BufferLayout(0, WGPUBufferBindingType_Uniform)});
    WGPUBuffer buffer = Buffer(WGPUBufferUsage_Uniform, 256);
    // The counts are compared before the entries are looked at, so the cases below pass the right
    // number of entries to reach the later checks.
    EXPECT_EQ(Create(one, {}),
              "Number of entries (0) did not match the number of entries (1) specified in "
              "[BindGroupLayout].");
    // One entry for one binding, so the count is right and only the number 1 is unknown to the
    // layout.
    EXPECT_EQ(Create(one, {BufferEntry(1, buffer)}),
              "In entries[0], binding index 1 not present in the bind group layout.");
    WGPUBindGroupLayout two = Layout({BufferLayout(0, WGPUBufferBindingType_Uniform),
                                      BufferLayout(1, WGPUBufferBindingType_Uniform)});
    // The count of 2 matches and binding 0 exists, so only the check for repeats can notice that
    // binding 1 was left out. Matching count, known numbers and no repeats together prove that
    // every binding is filled.
    EXPECT_EQ(Create(two, {BufferEntry(0, buffer), BufferEntry(0, buffer)}),
              "In entries[1], binding index 0 already used by a previous entry");
    // The same buffer may fill two bindings. Only the binding number has to be unique.
    EXPECT_EQ(Create(two, {BufferEntry(0, buffer), BufferEntry(1, buffer)}), "");
}

TEST_F(BindGroupTest, BufferBindings) {
    // A minimum of 2 bytes lets a binding of 2 bytes pass and one of 1 byte fail.
    WGPUBindGroupLayout uniform = Layout({BufferLayout(0, WGPUBufferBindingType_Uniform, 2)});
    WGPUBindGroupLayout storage = Layout({BufferLayout(0, WGPUBufferBindingType_Storage)});
    // All three buffers have 512 bytes, which the offsets and sizes in the table are chosen
    // around.
    WGPUBuffer uniform_buffer = Buffer(WGPUBufferUsage_Uniform, 512);
    WGPUBuffer vertex_buffer = Buffer(WGPUBufferUsage_Vertex, 512);
    WGPUBuffer storage_buffer = Buffer(WGPUBufferUsage_Storage, 512);
    WGPUSampler sampler = Sampler(false, false);
    // A valid buffer entry with a sampler added, so the extra member is the only thing wrong.
    WGPUBindGroupEntry both = BufferEntry(0, uniform_buffer);
    both.sampler = sampler;
    struct Case {
        const char* name;
        WGPUBindGroupLayout layout;
        WGPUBindGroupEntry entry;
        const char* error;
    };
    // Each case breaks one rule of the range check. Offset 768 is beyond 512 bytes. Offset 512 is
    // allowed in itself, but the whole size from there is 512 - 512 = 0. In the range case, offset
    // 256 and size 300 each fit alone, yet 256 + 300 = 556 does not. Offset 4 with 16 bytes fits
    // but is no multiple of 256. The last case ends at 256 + 256 = 512, exactly the end of the
    // buffer, and is valid.
    const Case cases[] = {
        {"no buffer", uniform, BufferEntry(0, nullptr), "Binding entry buffer not set."},
        {"buffer and sampler", uniform, both, "Expected only buffer to be set for binding entry."},
        {"offset past the end", uniform, BufferEntry(0, uniform_buffer, 768, 4),
         "Binding offset (768) is larger than the size (512) of [Buffer]."},
        {"whole size at the end", uniform, BufferEntry(0, uniform_buffer, 512),
         "Binding size for [Buffer] is zero."},
        {"too large", uniform, BufferEntry(0, uniform_buffer, 0, 1024),
         "Binding size (1024) is larger than the size (512) of [Buffer]."},
        {"range", uniform, BufferEntry(0, uniform_buffer, 256, 300),
         "Binding range (offset: 256, size: 300) doesn't fit in the size (512) of [Buffer]."},
        {"unaligned offset", uniform, BufferEntry(0, uniform_buffer, 4, 16),
         "Offset (4) of [Buffer] does not satisfy the minimum BufferBindingType::Uniform alignment "
         "(256)."},
        {"wrong usage", uniform, BufferEntry(0, vertex_buffer),
         "Binding usage (BufferUsage::Vertex) of [Buffer] doesn't match expected usage "
         "(BufferUsage::Uniform)."},
        // The multiple of 4 applies to storage buffers only; the layout's minimum applies next.
        {"uniform of 2 bytes", uniform, BufferEntry(0, uniform_buffer, 0, 2), ""},
        {"uniform of 1 byte", uniform, BufferEntry(0, uniform_buffer, 0, 1),
         "Binding size (1) of [Buffer] is smaller than the minimum binding size (2)."},
        {"storage of 6 bytes", storage, BufferEntry(0, storage_buffer, 0, 6),
         "Binding size (6) of [Buffer] isn't a multiple of 4 when binding type is "
         "(BufferBindingType::Storage)."},
        {"storage", storage, BufferEntry(0, storage_buffer, 256, 256), ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case makes its own group with a single entry, so no case depends on the one before.
        EXPECT_EQ(Create(test.layout, {test.entry}), test.error);
    }
}

TEST_F(BindGroupTest, TooLargeUniformBinding) {
    WGPUBindGroupLayout uniform = Layout({BufferLayout(0, WGPUBufferBindingType_Uniform)});
    // 65536 + 256 = 65792 bytes. The buffer may be this large, as the limit applies to the part
    // that is bound, and here the default size binds all of it.
    WGPUBuffer large = Buffer(WGPUBufferUsage_Uniform, 65536 + 256);
    EXPECT_EQ(Create(uniform, {BufferEntry(0, large)}),
              "Binding size (65792) of [Buffer] is larger than the maximum binding size (65536).");
}

TEST_F(BindGroupTest, ErrorsNameTheEntryLayout) {
    WGPUBindGroupLayout uniform = Layout({BufferLayout(0, WGPUBufferBindingType_Uniform)});
    WGPUBindGroupDescriptor descriptor = {};
    descriptor.layout = uniform;
    // A null buffer is the simplest entry to fail after its binding has been found in the layout,
    // which the message needs in order to print the expected entry.
    WGPUBindGroupEntry entry = BufferEntry(0, nullptr);
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    // Calls the C function directly because Create returns only the first line of the error, while
    // this test is about the lines after it.
    wgpuBindGroupRelease(wgpuDeviceCreateBindGroup(null.device, &descriptor));
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // Compares the full text. The contexts go from the entry to the descriptor and on to the call,
    // and the expected layout is printed below the line that names the entry.
    EXPECT_EQ(errors[0],
              "Binding entry buffer not set.\n"
              " - While validating entries[0] as a Buffer.\n"
              "Expected entry layout: { binding: 0, visibility: ShaderStage::Compute, buffer: { "
              "type: BufferBindingType::Uniform, hasDynamicOffset: 0, minBindingSize: 0 } }\n"
              " - While validating [BindGroupDescriptor] against [BindGroupLayout]\n"
              " - While calling [Device].CreateBindGroup([BindGroupDescriptor]).\n");
}

TEST_F(BindGroupTest, SamplerBindings) {
    WGPUBindGroupLayoutEntry filtering = {};
    filtering.binding = 0;
    filtering.visibility = WGPUShaderStage_Fragment;
    filtering.sampler.type = WGPUSamplerBindingType_Filtering;
    // Copied from the first entry so that the three layouts differ in the sampler type alone.
    WGPUBindGroupLayoutEntry non_filtering = filtering;
    non_filtering.sampler.type = WGPUSamplerBindingType_NonFiltering;
    WGPUBindGroupLayoutEntry comparison = filtering;
    comparison.sampler.type = WGPUSamplerBindingType_Comparison;
    WGPUSampler nearest = Sampler(false, false);
    WGPUSampler linear = Sampler(true, false);
    WGPUSampler compare = Sampler(false, true);
    struct Case {
        WGPUBindGroupLayoutEntry layout;
        WGPUSampler sampler;
        const char* error;
    };
    // A filtering binding takes nearest samplers too, but a non-filtering one refuses linear
    // samplers. Comparison has to match in both directions. The comparison sampler keeps the
    // default nearest filters, so the non-filtering binding refuses it for the comparison alone.
    const Case cases[] = {
        {filtering, linear, ""},
        {filtering, nearest, ""},
        {filtering, compare,
         "Comparison sampler [Sampler] is incompatible with non-comparison sampler binding."},
        {non_filtering, nearest, ""},
        {non_filtering, linear,
         "Filtering sampler [Sampler] is incompatible with non-filtering sampler binding."},
        {non_filtering, compare,
         "Comparison sampler [Sampler] is incompatible with non-comparison sampler binding."},
        {comparison, compare, ""},
        {comparison, nearest,
         "Non-comparison sampler [Sampler] is incompatible with comparison sampler binding."},
        {comparison, nullptr, "Binding entry sampler not set."},
    };
    for (const Case& test : cases) {
        // Every case builds a layout of its own. Layout expects no error, so a mistake in a layout
        // shows up there and is not taken for a sampler error.
        EXPECT_EQ(Create(Layout({test.layout}), {SamplerEntry(0, test.sampler)}), test.error);
    }
}

TEST_F(BindGroupTest, TextureBindings) {
    WGPUBindGroupLayoutEntry sampled = {};
    sampled.binding = 0;
    sampled.visibility = WGPUShaderStage_Fragment;
    sampled.texture.sampleType = WGPUTextureSampleType_Float;
    sampled.texture.viewDimension = WGPUTextureViewDimension_2D;
    // Only the sample type changes, so the depth cases differ from the sampled ones in that alone.
    WGPUBindGroupLayoutEntry depth = sampled;
    depth.texture.sampleType = WGPUTextureSampleType_Depth;
    WGPUBindGroupLayoutEntry multisampled = sampled;
    // A multisampled binding cannot have the sample type Float, so the copy needs this change
    // before its layout is valid.
    multisampled.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
    multisampled.texture.multisampled = true;
    // Storage textures use another member of the entry, so this one starts from zero. A copy of
    // `sampled` would have two kinds set.
    WGPUBindGroupLayoutEntry storage = {};
    storage.binding = 0;
    storage.visibility = WGPUShaderStage_Compute;
    storage.storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    storage.storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    storage.storageTexture.viewDimension = WGPUTextureViewDimension_2D;

    // Has both usages and two levels, so the same texture serves the sampled and the storage
    // cases. Two levels are fine for sampling, but a storage binding takes a view of one level.
    WGPUTexture color =
        Texture(WGPUTextureFormat_RGBA8Unorm,
                WGPUTextureUsage_TextureBinding | WGPUTextureUsage_StorageBinding, 1, 2);
    // Lacks the binding usage, which is checked on the texture and not on the view.
    WGPUTexture copy_only = Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_CopyDst);
    // Has a depth and a stencil aspect, so a default view selects both, and a binding can use only
    // one.
    WGPUTexture depth_stencil =
        Texture(WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureUsage_TextureBinding);
    // WebGPU requires the render attachment usage on multisampled textures, so it is set here
    // although nothing renders.
    WGPUTexture msaa =
        Texture(WGPUTextureFormat_RGBA8Unorm,
                WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment, 4);
    WGPUTextureViewDescriptor one_level = {};
    one_level.mipLevelCount = 1;
    // The layer count must be set to the undefined value, because the 0 from the zeroed struct
    // would ask for no layers at all.
    one_level.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    WGPUTextureViewDescriptor depth_only = one_level;
    // Selecting one aspect is what makes the depth-stencil texture usable in a binding. The copied
    // descriptor already limits the view to one level.
    depth_only.aspect = WGPUTextureAspect_DepthOnly;
    WGPUTextureViewDescriptor array = one_level;
    // A one-layer texture can still be viewed as an array, which gives a mismatch of dimension and
    // nothing else.
    array.dimension = WGPUTextureViewDimension_2DArray;
    struct Case {
        const char* name;
        WGPUBindGroupLayoutEntry layout;
        WGPUTextureView view;
        const char* error;
    };
    // The views are created while this table is built, so each View call has passed its own check
    // before the first group is made. The depth aspect offers the sample types UnfilterableFloat
    // and Depth, so the same view suits the depth layout and fails for Float. The two storage
    // cases use one texture and differ only in the number of levels in the view.
    const Case cases[] = {
        {"colour", sampled, View(color), ""},
        {"no view", sampled, nullptr, "Binding entry textureView not set."},
        {"without the usage", sampled, View(copy_only),
         "[Texture] usage (TextureUsage::CopyDst) doesn't include TextureUsage::TextureBinding."},
        {"two aspects", depth, View(depth_stencil),
         "Multiple aspects (Depth|Stencil) selected in [TextureView]."},
        {"depth aspect", depth, View(depth_stencil, &depth_only), ""},
        {"depth as float", sampled, View(depth_stencil, &depth_only),
         "None of the supported sample types (UnfilterableFloat|Depth) of [Texture] match the "
         "expected sample types (Float)."},
        {"multisampled view of a single-sampled layout", sampled, View(msaa),
         "Sample count (4) of [Texture] doesn't match expectation (multisampled: 0)."},
        {"multisampled", multisampled, View(msaa), ""},
        {"array view", sampled, View(color, &array),
         "Dimension (TextureViewDimension::e2DArray) of [TextureView] doesn't match the expected "
         "dimension (TextureViewDimension::e2D)."},
        {"storage of two levels", storage, View(color),
         "mipLevelCount (2) of [TextureView] expected to be 1."},
        {"storage of one level", storage, View(color, &one_level), ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Create(Layout({test.layout}), {ViewEntry(0, test.view)}), test.error);
    }
}

// Reads the bindings back from a finished group, by dense index.
TEST_F(BindGroupTest, GroupsHoldTheirBindings) {
    WGPUBindGroupLayoutEntry sampler_layout = {};
    sampler_layout.binding = 3;
    sampler_layout.visibility = WGPUShaderStage_Fragment;
    sampler_layout.sampler.type = WGPUSamplerBindingType_Filtering;
    // The layout lists bindings 7, 2, 3 and the group's entries come as 3, 7, 2. A group that
    // stored its entries by position would return the wrong ones.
    WGPUBindGroupLayout layout =
        Layout({BufferLayout(7, WGPUBufferBindingType_Uniform, 16),
                BufferLayout(2, WGPUBufferBindingType_Uniform), sampler_layout});
    WGPUBuffer buffer = Buffer(WGPUBufferUsage_Uniform, 1024);
    WGPUSampler sampler = Sampler(true, false);
    // Stops on an error, since Last would then return an error group without bindings to read.
    ASSERT_EQ(Create(layout, {SamplerEntry(3, sampler), BufferEntry(7, buffer, 256, 64),
                              BufferEntry(2, buffer, 512)}),
              "");
    BindGroupBase* group = Last();
    const BindGroupLayoutInternalBase* internal = group->GetLayout();
    // The accessors take a dense index, so each binding number is converted first.
    BufferBinding unverified = group->GetBindingAsBufferBinding(internal->GetBindingIndex(2));
    EXPECT_EQ(unverified.buffer, reinterpret_cast<BufferBase*>(buffer));
    EXPECT_EQ(unverified.offset, 512u);
    // The entry asked for the whole size, and the group stores the resolved number: 1024 - 512 =
    // 512.
    EXPECT_EQ(unverified.size, 512u);
    BufferBinding verified = group->GetBindingAsBufferBinding(internal->GetBindingIndex(7));
    EXPECT_EQ(verified.offset, 256u);
    // An explicit size is kept as given, even though the buffer goes on after it.
    EXPECT_EQ(verified.size, 64u);
    EXPECT_EQ(group->GetBindingAsSampler(internal->GetBindingIndex(3)),
              reinterpret_cast<SamplerBase*>(sampler));
    // Binding 7 declares a minimum of 16 and was checked when the group was made. Only binding 2
    // has none, so the list has one element, its bound size of 512.
    ASSERT_EQ(group->GetUnverifiedBufferSizes().size(), 1u);
    EXPECT_EQ(group->GetUnverifiedBufferSizes()[0], 512u);
}

TEST_F(BindGroupTest, ExternalTextureEntries) {
    // Static, so the layout entry's chain pointer stays valid for as long as it is used.
    static const WGPUExternalTextureBindingLayout kExternal = {
        {nullptr, WGPUSType_ExternalTextureBindingLayout}};
    WGPUBindGroupLayoutEntry external_layout = {};
    external_layout.binding = 0;
    external_layout.visibility = WGPUShaderStage_Fragment;
    external_layout.nextInChain = &kExternal.chain;
    WGPUBindGroupLayout layout = Layout({external_layout});

    WGPUTexture plane = Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_TextureBinding);
    WGPUTextureView view = View(plane);
    const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float transfer[7] = {1, 1, 0, 1, 0, 0, 0};
    // Only the first plane is given. The descriptor refers to the number arrays by pointer, so
    // they have to live until the external texture has been created.
    WGPUExternalTextureDescriptor descriptor = {};
    descriptor.plane0 = view;
    descriptor.visibleSize = {4, 4};
    descriptor.gamutConversionMatrix = identity3;
    descriptor.srcTransferFunctionParameters = transfer;
    descriptor.dstTransferFunctionParameters = transfer;
    // The fixture has no list for external textures, so this test releases the handle itself at
    // the end.
    WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
    ASSERT_EQ(null.TakeError(), "");

    WGPUExternalTextureBindingEntry chained = {};
    chained.chain.sType = WGPUSType_ExternalTextureBindingEntry;
    chained.externalTexture = external;
    WGPUBindGroupEntry entry = {};
    entry.binding = 0;
    // The external texture is passed in the chain only, and the entry's buffer, sampler and
    // textureView stay null. `chained` must stay alive for each Create that uses this entry or a
    // copy of it.
    entry.nextInChain = &chained.chain;
    EXPECT_EQ(Create(layout, {entry}), "");
    BindGroupBase* group = Last();
    ASSERT_EQ(group->GetBoundExternalTextures().size(), 1u);
    const BindGroupLayoutInternalBase* internal = group->GetLayout();
    // Binding 1001 was never mentioned by the caller. The layout expands binding 0 into 0, 1000
    // and 1001, and the last holds the parameters, whose buffer comes from the external texture
    // itself.
    BufferBinding params = group->GetBindingAsBufferBinding(internal->GetBindingIndex(1001));
    EXPECT_EQ(params.size, kExternalTextureParamsBufferSize);
    EXPECT_EQ(params.buffer, reinterpret_cast<ExternalTextureBase*>(external)->GetParamsBuffer());
    // The first plane sits at the caller's own binding number, 0.
    EXPECT_EQ(group->GetBindingAsTextureView(internal->GetBindingIndex(0)),
              reinterpret_cast<TextureViewBase*>(view));

    // A plain view is refused even though binding 0 holds a texture view after the expansion. The
    // entry is checked against what the caller declared, not against the expanded layout.
    EXPECT_EQ(Create(layout, {ViewEntry(0, view)}),
              "entries[0] is not an ExternalTexture when the layout contains an ExternalTexture "
              "entry.");
    // The reverse mismatch: the number 0 exists in this layout, but as a uniform buffer, so the
    // external texture finds no place there.
    WGPUBindGroupLayout plain = Layout({BufferLayout(0, WGPUBufferBindingType_Uniform)});
    EXPECT_EQ(Create(plain, {entry}),
              "External texture binding entry 0 is not present in the bind group layout.");
    // The chain pointer is copied along with the entry, so this one names both an external texture
    // and a view.
    WGPUBindGroupEntry with_view = entry;
    with_view.textureView = view;
    EXPECT_EQ(Create(layout, {with_view}),
              "Expected only external texture to be set for binding entry.");
    // Gives up the test's own handle. The groups made from it are released later, in TearDown.
    wgpuExternalTextureRelease(external);
}

TEST_F(BindGroupTest, SkippedValidationStaysInsideTheLayout) {
    // Named so that the array of toggle names outlives the descriptor, which is used below to
    // create the device.
    const std::vector<const char*> enabled = {"skip_validation"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.nextInChain = &toggles.chain;
    // The toggle belongs to a device, so the test needs its own. The fixture's helpers work on
    // `null` and cannot be used for the objects below, except for those that only fill in structs.
    NullDevice skipping(&device_descriptor);
    WGPUBindGroupLayoutEntry layout_entry = BufferLayout(0, WGPUBufferBindingType_Uniform);
    WGPUBindGroupLayoutDescriptor layout_descriptor = {};
    layout_descriptor.entryCount = 1;
    layout_descriptor.entries = &layout_entry;
    WGPUBindGroupLayout layout =
        wgpuDeviceCreateBindGroupLayout(skipping.device, &layout_descriptor);
    WGPUBufferDescriptor buffer_descriptor = {};
    buffer_descriptor.usage = WGPUBufferUsage_Uniform;
    buffer_descriptor.size = 16;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(skipping.device, &buffer_descriptor);
    // Entries naming bindings the layout lacks are left out, never written past its data.
    std::vector<WGPUBindGroupEntry> entries = {BufferEntry(9, buffer), BufferEntry(500, buffer),
                                               BufferEntry(0, buffer)};
    WGPUBindGroupDescriptor descriptor = {};
    descriptor.layout = layout;
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(skipping.device, &descriptor);
    // The argument is a dense index. With one binding in the layout, index 0 is binding 0.
    EXPECT_EQ(reinterpret_cast<BindGroupBase*>(group)->GetBindingAsBufferBinding(0).buffer,
              reinterpret_cast<BufferBase*>(buffer));
    // These handles are in none of the fixture's lists, so they are released here, while
    // `skipping` still exists.
    wgpuBindGroupRelease(group);
    wgpuBufferRelease(buffer);
    wgpuBindGroupLayoutRelease(layout);
}

}  // namespace
}  // namespace vorn::native
