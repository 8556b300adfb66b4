// Tests of bind group layouts and their binding counts through the C functions on the null
// backend: descriptor rules, the dense order of bindings and external texture expansion.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/binding_counts.h"
#include "vorn/native/device.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Builds layout entries with small helpers, creates layouts from them on a null device, and
// compares either the error text or the internal layout that comes out. The fixture's Create is
// the usual path: it stores the handle for release in TearDown and overwrites `error`, so a test
// has to check `error` before its next Create. Binding numbers, which callers choose, and dense
// binding indices, which the internal layout assigns, are different things, and GetBindingIndex
// turns the first into the second. The last test calls the counting functions directly and needs
// no device.
constexpr WGPUShaderStageFlags kVertex = WGPUShaderStage_Vertex;
constexpr WGPUShaderStageFlags kFragment = WGPUShaderStage_Fragment;
constexpr WGPUShaderStageFlags kCompute = WGPUShaderStage_Compute;

// The zeroed entry leaves sampler, texture and storageTexture unset, so buffer is the one kind
// chosen. A min_size of 0 declares no minimum, which makes the layout count the buffer as
// unverified.
WGPUBindGroupLayoutEntry Buffer(uint32_t binding,
                                WGPUShaderStageFlags visibility,
                                WGPUBufferBindingType type,
                                bool dynamic = false,
                                uint64_t min_size = 0) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = visibility;
    entry.buffer.type = type;
    entry.buffer.hasDynamicOffset = dynamic;
    entry.buffer.minBindingSize = min_size;
    return entry;
}

WGPUBindGroupLayoutEntry Sampler(uint32_t binding, WGPUShaderStageFlags visibility) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = visibility;
    entry.sampler.type = WGPUSamplerBindingType_Filtering;
    return entry;
}

// The defaults give a filterable 2D texture with one sample. A multisampled entry has to pass
// another sample type too, because Float is refused for multisampled textures.
WGPUBindGroupLayoutEntry Texture(uint32_t binding,
                                 WGPUShaderStageFlags visibility,
                                 WGPUTextureSampleType type = WGPUTextureSampleType_Float,
                                 WGPUTextureViewDimension dimension = WGPUTextureViewDimension_2D,
                                 bool multisampled = false) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = visibility;
    entry.texture.sampleType = type;
    entry.texture.viewDimension = dimension;
    entry.texture.multisampled = multisampled;
    return entry;
}

// R32Float is the default because it supports storage, so a case that keeps it tests only the
// access, visibility or dimension it passes.
WGPUBindGroupLayoutEntry Storage(uint32_t binding,
                                 WGPUShaderStageFlags visibility,
                                 WGPUStorageTextureAccess access,
                                 WGPUTextureFormat format = WGPUTextureFormat_R32Float,
                                 WGPUTextureViewDimension dimension = WGPUTextureViewDimension_2D) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = visibility;
    entry.storageTexture.access = access;
    entry.storageTexture.format = format;
    entry.storageTexture.viewDimension = dimension;
    return entry;
}

// The entries made by External point at this object, so it has to outlive them. At namespace scope
// and const, it can be shared by any number of entries.
const WGPUExternalTextureBindingLayout kExternal = {
    {nullptr, WGPUSType_ExternalTextureBindingLayout}};

WGPUBindGroupLayoutEntry External(uint32_t binding, WGPUShaderStageFlags visibility) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = visibility;
    // The chained struct alone marks the entry as an external texture. The buffer, sampler,
    // texture and storageTexture members stay unset, and setting one as well is an error.
    entry.nextInChain = &kExternal.chain;
    return entry;
}

class BindGroupLayoutTest : public ::testing::Test {
  protected:
    // The layout of the entries; its error, "" when there is none, goes to `error`.
    BindGroupLayoutBase* Create(const std::vector<WGPUBindGroupLayoutEntry>& entries,
                                NullDevice* on = nullptr) {
        // Uses the fixture's device unless the test passes its own, for example one created with
        // extra features.
        NullDevice& device = on != nullptr ? *on : null;
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(device.device, &descriptor);
        // Stored before the error is looked at, because a failed creation also returns an object,
        // one whose IsError is true, and that handle needs its release too.
        layouts_.push_back(layout);
        // Replaces the result of the previous call, so `error` describes the latest Create only.
        // It holds the message without the context lines that TakeErrors returns.
        error = device.TakeError();
        // The C handle is the address of the native object. The cast adds no reference, so the
        // pointer is good only while layouts_ keeps the handle, which is until TearDown.
        return reinterpret_cast<BindGroupLayoutBase*>(layout);
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so `null` still exists while
        // its layouts are released.
        for (WGPUBindGroupLayout layout : layouts_) {
            wgpuBindGroupLayoutRelease(layout);
        }
    }

    NullDevice null;
    std::string error;

  private:
    std::vector<WGPUBindGroupLayout> layouts_;
};

TEST_F(BindGroupLayoutTest, EntryRules) {
    WGPUBindGroupLayoutEntry two_members = Buffer(0, kFragment, WGPUBufferBindingType_Uniform);
    two_members.sampler.type = WGPUSamplerBindingType_Filtering;
    // The chained struct counts as a kind of its own, so a sampler beside it makes two.
    WGPUBindGroupLayoutEntry external_and_sampler = External(0, kFragment);
    external_and_sampler.sampler.type = WGPUSamplerBindingType_Filtering;
    // Visibility is set so that the missing kind is the only thing wrong with this entry.
    WGPUBindGroupLayoutEntry none = {};
    none.visibility = kFragment;
    struct Case {
        const char* name;
        std::vector<WGPUBindGroupLayoutEntry> entries;
        // The expected message in full, or "" for a case that must be accepted.
        const char* error;
    };
    // Several cases sit on either side of a boundary. Binding 999 is the last number accepted
    // under a limit of 1000. The stage flags are 1, 2 and 4, so 8 is the first bit that names no
    // stage. In the duplicate case, entries[2] is the position in the caller's array of the second
    // entry with binding 3, not a binding number. An undefined view dimension passes for a
    // multisampled texture because it is taken as 2D, while an explicit 2DArray is refused.
    const Case cases[] = {
        {"binding 999", {Buffer(999, kCompute, WGPUBufferBindingType_Uniform)}, ""},
        {"binding 1000",
         {Buffer(1000, kCompute, WGPUBufferBindingType_Uniform)},
         "Binding number (1000) exceeds the maxBindingsPerBindGroup limit (1000)."},
        {"binding 3 twice",
         {Sampler(3, kFragment), Buffer(1, kFragment, WGPUBufferBindingType_Uniform),
          Sampler(3, kFragment)},
         "On entries[2]: binding index (3) was specified by a previous entry."},
        {"read-only storage in the vertex stage",
         {Buffer(0, kVertex, WGPUBufferBindingType_ReadOnlyStorage)},
         ""},
        {"storage in the vertex stage",
         {Buffer(0, kVertex | kFragment, WGPUBufferBindingType_Storage)},
         "Read-write storage buffer binding is used with a visibility "
         "(ShaderStage::(Vertex|Fragment)) that contains ShaderStage::Vertex (note that read-only "
         "storage buffer bindings are allowed)."},
        {"internal storage",
         {Buffer(0, kCompute, kInternalStorageBufferBinding)},
         "Internal binding types are disallowed"},
        {"unknown buffer type",
         {Buffer(0, kCompute, static_cast<WGPUBufferBindingType>(4))},
         "Value 4 is invalid for WGPUBufferBindingType."},
        {"unknown stage bit",
         {Buffer(0, 8, WGPUBufferBindingType_Uniform)},
         "Value 8 is invalid for WGPUShaderStage."},
        {"write-only storage texture in the fragment stage",
         {Storage(0, kFragment, WGPUStorageTextureAccess_WriteOnly)},
         ""},
        {"write-only storage texture in the vertex stage",
         {Storage(0, kVertex, WGPUStorageTextureAccess_WriteOnly)},
         "Storage texture binding with StorageTextureAccess::WriteOnly is used with a visibility "
         "(ShaderStage::Vertex) that contains ShaderStage::Vertex."},
        {"read-only storage texture without the feature",
         {Storage(0, kVertex, WGPUStorageTextureAccess_ReadOnly)},
         "storage texture access StorageTextureAccess::ReadOnly cannot be used without feature "
         "FeatureName::BrisalinExperimentalReadWriteStorageTexture"},
        {"storage texture of a format without storage",
         {Storage(0, kFragment, WGPUStorageTextureAccess_WriteOnly, WGPUTextureFormat_RG8Unorm)},
         "Texture format (TextureFormat::RG8Unorm) does not support storage textures."},
        {"cube storage texture",
         {Storage(0, kFragment, WGPUStorageTextureAccess_WriteOnly, WGPUTextureFormat_R32Float,
                  WGPUTextureViewDimension_Cube)},
         "TextureViewDimension::Cube texture views cannot be used as storage textures."},
        {"multisampled, dimension undefined",
         {Texture(0, kFragment, WGPUTextureSampleType_UnfilterableFloat,
                  WGPUTextureViewDimension_Undefined, true)},
         ""},
        {"multisampled array",
         {Texture(0, kFragment, WGPUTextureSampleType_UnfilterableFloat,
                  WGPUTextureViewDimension_2DArray, true)},
         "View dimension (TextureViewDimension::e2DArray) for a multisampled texture bindings was "
         "not TextureViewDimension::e2D."},
        {"multisampled float",
         {Texture(0, kFragment, WGPUTextureSampleType_Float, WGPUTextureViewDimension_2D, true)},
         "Sample type for multisampled texture binding was TextureSampleType::Float."},
        {"buffer and sampler",
         {two_members},
         "BindGroupLayoutEntry had more than one of buffer, sampler, texture, storageTexture, or "
         "externalTexture set"},
        {"external texture and sampler",
         {external_and_sampler},
         "BindGroupLayoutEntry had more than one of buffer, sampler, texture, storageTexture, or "
         "externalTexture set"},
        {"nothing",
         {none},
         "BindGroupLayoutEntry had none of buffer, sampler, texture, storageTexture, or "
         "externalTexture set"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BindGroupLayoutBase* layout = Create(test.entries);
        // Compares the whole message, so a change to its wording or to the printed enum names has
        // to be made here too.
        EXPECT_EQ(error, test.error);
        // The layout pointer is usable even after a failure. The right side is true exactly when
        // the case expects a message, so binding 1000 must give an error object and binding 999
        // must not.
        EXPECT_EQ(layout->IsError(), test.error[0] != '\0');
    }
}

// Checks the context lines that follow a message, which Create drops.
TEST_F(BindGroupLayoutTest, ErrorsNameTheirEntryAndTheCall) {
    WGPUBindGroupLayoutDescriptor descriptor = {};
    // The first entry is valid and the second is not, so the context has to say entries[1] and
    // cannot pass by naming the first entry.
    const WGPUBindGroupLayoutEntry entries[] = {Sampler(0, kFragment),
                                                Buffer(1, kVertex, WGPUBufferBindingType_Storage)};
    descriptor.entryCount = 2;
    descriptor.entries = entries;
    // The label makes the descriptor print as [BindGroupLayoutDescriptor "l"], which the expected
    // text relies on.
    descriptor.label = "l";
    // Calls the C function directly because Create would take the error itself. The returned error
    // object is released at once, as nothing here inspects it.
    wgpuBindGroupLayoutRelease(wgpuDeviceCreateBindGroupLayout(null.device, &descriptor));
    std::vector<std::string> errors = null.TakeErrors();
    // Stops the test if there is no error, since errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    // The context runs from the innermost step outward: the entry, the descriptor, then the call.
    // Only this part is searched for, because EntryRules already checks the message in front of
    // it.
    EXPECT_NE(errors[0].find("\n - While validating entries[1]\n"
                             " - While validating [BindGroupLayoutDescriptor \"l\"]\n"
                             " - While calling [Device].CreateBindGroupLayout("
                             "[BindGroupLayoutDescriptor \"l\"]).\n"),
              std::string::npos)
        << errors[0];
}

TEST_F(BindGroupLayoutTest, ReadWriteStorageTexturesWithTheFeature) {
    // Held in a named vector because a WGPUDeviceDescriptor refers to its feature list by pointer
    // and does not own it.
    const std::vector<WGPUFeatureName> features = {
        WGPUFeatureName_BrisalinExperimentalReadWriteStorageTexture};
    WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features);
    // A device's features are fixed when it is created, so this test needs a second device. The
    // fixture's own one must stay without the feature for EntryRules.
    NullDevice featured(&descriptor, testing_utils::UnsafeInstanceDescriptor());
    // The same entry that EntryRules sees refused for lack of the feature. It also shows that
    // read-only access is allowed in the vertex stage, where write-only is not.
    Create({Storage(0, kVertex, WGPUStorageTextureAccess_ReadOnly)}, &featured);
    EXPECT_EQ(error, "");
    // The feature permits the access, but the format still has to support it. This call and the
    // next differ only in the format, so RGBA8Unorm is what causes the error.
    Create(
        {Storage(0, kFragment, WGPUStorageTextureAccess_ReadWrite, WGPUTextureFormat_RGBA8Unorm)},
        &featured);
    EXPECT_EQ(error,
              "Texture format TextureFormat::RGBA8Unorm does not support storage texture access "
              "StorageTextureAccess::ReadWrite");
    Create({Storage(0, kFragment, WGPUStorageTextureAccess_ReadWrite, WGPUTextureFormat_R32Uint)},
           &featured);
    EXPECT_EQ(error, "");
}

// Shows that dense indices depend on neither the order of the entries nor the order of their
// numbers alone. Bindings 5, 1, 0 and 2 go in and come out as 1, 5, 2, 0: buffers with a dynamic
// offset, then the other buffer, then the sampler.
TEST_F(BindGroupLayoutTest, BindingsInTheirDenseOrder) {
    BindGroupLayoutBase* layout =
        Create({Buffer(5, kFragment, WGPUBufferBindingType_Uniform, true),
                Buffer(1, kFragment, WGPUBufferBindingType_Storage, true), Sampler(0, kFragment),
                Buffer(2, kFragment, WGPUBufferBindingType_Uniform)});
    ASSERT_EQ(error, "");
    const BindGroupLayoutInternalBase* internal = layout->GetInternalBindGroupLayout();
    // GetBindingIndex takes a binding number and returns a dense index. Binding 0 has the lowest
    // number yet lands last, at index 3, because it is a sampler.
    EXPECT_EQ(internal->GetBindingIndex(1), 0u);
    EXPECT_EQ(internal->GetBindingIndex(5), 1u);
    EXPECT_EQ(internal->GetBindingIndex(2), 2u);
    EXPECT_EQ(internal->GetBindingIndex(0), 3u);
    // Together with the order above, these counts give ranges: indices 0 and 1 are the dynamic
    // buffers, and 0 to 2 are all the buffers.
    EXPECT_EQ(internal->GetDynamicBufferCount(), 2u);
    EXPECT_EQ(internal->GetBufferCount(), 3u);
    // Takes a dense index, not a binding number. Index 0 is binding 1, the storage buffer, whereas
    // binding 0 is the sampler.
    EXPECT_TRUE(internal->IsStorageBufferBinding(0));
    EXPECT_FALSE(internal->IsStorageBufferBinding(1));
    EXPECT_EQ(internal->GetBindingInfo(3).bindingType, BindingInfoType::Sampler);
}

TEST_F(BindGroupLayoutTest, UndefinedViewDimensionsAreTwoDimensional) {
    BindGroupLayoutBase* layout = Create(
        {Texture(0, kFragment, WGPUTextureSampleType_Float, WGPUTextureViewDimension_Undefined),
         Storage(1, kFragment, WGPUStorageTextureAccess_WriteOnly, WGPUTextureFormat_R32Float,
                 WGPUTextureViewDimension_Undefined)});
    // Stops on an error, so that the internal layout is read only from a valid layout.
    ASSERT_EQ(error, "");
    const BindGroupLayoutInternalBase* internal = layout->GetInternalBindGroupLayout();
    // Looks the binding up by its number, so the check holds wherever the dense order puts it.
    EXPECT_EQ(internal->GetBindingInfo(internal->GetBindingIndex(0)).texture.viewDimension,
              WGPUTextureViewDimension_2D);
    EXPECT_EQ(internal->GetBindingInfo(internal->GetBindingIndex(1)).storageTexture.viewDimension,
              WGPUTextureViewDimension_2D);
}

// An external texture becomes two planes and a parameter buffer. The first plane keeps the
// caller's binding number and the other two parts get new ones.
TEST_F(BindGroupLayoutTest, ExternalTexturesExpandIntoThreeBindings) {
    BindGroupLayoutBase* layout = Create({External(0, kFragment), External(4, kFragment)});
    ASSERT_EQ(error, "");
    const BindGroupLayoutInternalBase* internal = layout->GetInternalBindGroupLayout();
    // Two external textures of three parts each make 6 bindings, while the unexpanded count stays
    // at the 2 entries the caller gave.
    EXPECT_EQ(internal->GetBindingCount(), 6u);
    EXPECT_EQ(internal->GetUnexpandedBindingCount(), 2u);
    const auto& expansions = internal->GetExternalTextureBindingExpansionMap();
    ASSERT_EQ(expansions.size(), 2u);
    EXPECT_EQ(expansions.at(0).plane0, 0u);
    // New numbers are handed out from 1000 upward, so they cannot collide with the caller's, which
    // end at 999. Binding 0 takes 1000 and 1001, and binding 4 takes the next two, 1002 and 1003.
    EXPECT_EQ(expansions.at(0).plane1, 1000u);
    EXPECT_EQ(expansions.at(0).params, 1001u);
    EXPECT_EQ(expansions.at(4).plane1, 1002u);
    EXPECT_EQ(expansions.at(4).params, 1003u);
    // The new numbers work in GetBindingIndex just like the caller's own.
    const BindingInfo& params = internal->GetBindingInfo(internal->GetBindingIndex(1001));
    EXPECT_EQ(params.bindingType, BindingInfoType::Buffer);
    EXPECT_EQ(params.buffer.type, WGPUBufferBindingType_Uniform);
    const BindingInfo& plane1 = internal->GetBindingInfo(internal->GetBindingIndex(1000));
    EXPECT_EQ(plane1.texture.sampleType, WGPUTextureSampleType_Float);
    // Each external texture costs its stage 4 sampled textures, a sampler and a uniform buffer.
    const PerStageBindingCounts& fragment = internal->GetBindingCountInfo().perStage[1];
    // Two external textures at 4 sampled textures each make 8, which is more than the four planes
    // among the expanded bindings.
    EXPECT_EQ(fragment.sampledTextureCount, 8u);
    EXPECT_EQ(fragment.samplerCount, 2u);
    EXPECT_EQ(fragment.uniformBufferCount, 2u);
    // Zero although two external textures were declared, as their cost is already in the three
    // counts above.
    EXPECT_EQ(fragment.externalTextureCount, 0u);
}

TEST_F(BindGroupLayoutTest, BindingDataSize) {
    BindGroupLayoutBase* layout =
        Create({Buffer(0, kFragment, WGPUBufferBindingType_Uniform, false, 16),
                Buffer(1, kFragment, WGPUBufferBindingType_Uniform), Sampler(2, kFragment),
                Texture(3, kFragment), Texture(4, kFragment)});
    ASSERT_EQ(error, "");
    const BindGroupLayoutInternalBase* internal = layout->GetInternalBindGroupLayout();
    // 16 bytes for each of the 2 buffers, 8 for each of the 5 bindings, and 8 for the one buffer
    // without a minimum size: 32 + 40 + 8 = 80.
    EXPECT_EQ(internal->GetBindingDataSize(), 2 * 16 + 5 * 8 + 1 * 8u);
    // Exactly the 80 bytes computed above, aligned to 8 for the 8-byte fields laid over it.
    alignas(8) uint8_t block[80];
    BindingDataPointers pointers = internal->ComputeBindingDataPointers(block);
    // The three arrays follow one another without gaps: buffer data at 0, bindings at 2 * 16 = 32,
    // unverified sizes at 32 + 5 * 8 = 72.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pointers.bufferData), block);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pointers.bindings), block + 32);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pointers.unverifiedBufferSizes), block + 72);
    // Only binding 1 counts, as binding 0 declares a minimum size of 16.
    EXPECT_EQ(pointers.unverifiedBufferSizeCount, 1u);
}

TEST_F(BindGroupLayoutTest, EqualEntriesShareOneInternalLayout) {
    BindGroupLayoutBase* a = Create({Buffer(0, kCompute, WGPUBufferBindingType_Uniform)});
    BindGroupLayoutBase* b = Create({Buffer(0, kCompute, WGPUBufferBindingType_Uniform)});
    BindGroupLayoutBase* c = Create({Buffer(0, kFragment, WGPUBufferBindingType_Uniform)});
    // Each call returns its own outer object, even for equal entries. Equality therefore has to be
    // judged on the internal layout, which a and b share.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetInternalBindGroupLayout(), b->GetInternalBindGroupLayout());
    // Only the visibility differs between a and c, and that is enough to separate them.
    EXPECT_NE(a->GetInternalBindGroupLayout(), c->GetInternalBindGroupLayout());
    // This layout was created directly by the caller and not for a pipeline, and its token is 0.
    EXPECT_EQ(a->GetPipelineCompatibilityToken(), 0u);
}

TEST_F(BindGroupLayoutTest, EntriesToString) {
    // The sampler is passed first but printed second, so the string follows the internal order and
    // not the caller's.
    BindGroupLayoutBase* layout =
        Create({Sampler(2, kFragment), Buffer(0, kVertex, WGPUBufferBindingType_Uniform, true, 4)});
    ASSERT_EQ(error, "");
    EXPECT_EQ(layout->GetInternalBindGroupLayout()->EntriesToString(),
              "[{ binding: 0, visibility: ShaderStage::Vertex, buffer: { type: "
              "BufferBindingType::Uniform, hasDynamicOffset: 1, minBindingSize: 4 } }, "
              "{ binding: 2, visibility: ShaderStage::Fragment, sampler: { type: "
              "SamplerBindingType::Filtering } }]");
}

// --- Binding counts ------------------------------------------------------------------------------

TEST_F(BindGroupLayoutTest, CountsAgainstTheLimits) {
    // Four is exactly the limit. At 4 sampled textures each, they also use up all 16 sampled
    // textures of the stage, and both checks must let that through.
    std::vector<WGPUBindGroupLayoutEntry> four_external;
    for (uint32_t i = 0; i < 4; ++i) {
        four_external.push_back(External(i, kFragment));
    }
    Create(four_external);
    EXPECT_EQ(error, "");
    // Five external textures would also need 20 sampled textures, but the error reported is the
    // one about their own number.
    std::vector<WGPUBindGroupLayoutEntry> five_external = four_external;
    five_external.push_back(External(4, kFragment));
    Create(five_external);
    EXPECT_EQ(error,
              "The number of external textures (5) in the Fragment stage exceeds the maximum "
              "per-stage limit (4).");
    // Three external textures are within their own limit of 4, so only the combination fails: 3 *
    // 4 + 5 = 17, one over 16.
    std::vector<WGPUBindGroupLayoutEntry> mixed = {External(0, kFragment), External(1, kFragment),
                                                   External(2, kFragment)};
    for (uint32_t i = 0; i < 5; ++i) {
        // Numbers from 10 up keep clear of the external textures at 0 to 2, which would otherwise
        // fail as duplicates.
        mixed.push_back(Texture(10 + i, kFragment));
    }
    Create(mixed);
    EXPECT_EQ(error,
              "The combination of sampled textures (5) and external textures (3) in the Fragment "
              "stage exceeds the maximum per-stage limit (16).");

    // Nine is one over the limit of 8. This limit covers the whole layout, so the message names no
    // stage.
    std::vector<WGPUBindGroupLayoutEntry> dynamic;
    for (uint32_t i = 0; i < 9; ++i) {
        dynamic.push_back(Buffer(i, kCompute, WGPUBufferBindingType_Uniform, true));
    }
    Create(dynamic);
    EXPECT_EQ(error,
              "The number of dynamic uniform buffers (9) exceeds the maximum per-pipeline-layout "
              "limit (8).");
    std::vector<WGPUBindGroupLayoutEntry> samplers;
    for (uint32_t i = 0; i < 17; ++i) {
        // Visible to two stages, so both are over the limit with 17 samplers, and the error names
        // the vertex stage only.
        samplers.push_back(Sampler(i, kVertex | kFragment));
    }
    Create(samplers);
    EXPECT_EQ(error,
              "The number of samplers (17) in the Vertex stage exceeds the maximum per-stage limit "
              "(16).");
}

TEST_F(BindGroupLayoutTest, BindingsOfNoStageStillCountTowardTheFixedBindingSet) {
    // Visible to no stage, they pass every per-stage limit, but a layout has room for 180.
    std::vector<WGPUBindGroupLayoutEntry> invisible;
    // One more than the layout can hold. The numbers 0 to 180 are all valid binding numbers, so
    // the total is the only thing wrong.
    for (uint32_t i = 0; i < 181; ++i) {
        invisible.push_back(Sampler(i, WGPUShaderStage_None));
    }
    Create(invisible);
    EXPECT_EQ(error,
              "The number of bindings (181) exceeds the maximum number of bindings in a bind group "
              "layout (180).");
    // Leaves exactly 180 bindings, which must be accepted.
    invisible.pop_back();
    Create(invisible);
    EXPECT_EQ(error, "");
}

TEST(BindingCounts, IncrementAndAccumulate) {
    BindingCounts counts;
    // One buffer visible to two stages adds one to the totals and one to each of the two stages.
    IncrementBindingCounts(&counts,
                           Buffer(0, kVertex | kFragment, WGPUBufferBindingType_Uniform, true));
    // The minimum size of 16 keeps this buffer out of the unverified count, so the 1 expected
    // below comes from the first buffer. Read-only storage goes into the same storage counts as
    // writable storage.
    IncrementBindingCounts(&counts,
                           Buffer(1, kCompute, WGPUBufferBindingType_ReadOnlyStorage, true, 16));
    // Raises the total to 3 but adds to no stage, which is why the compute sampler count below
    // stays 0.
    IncrementBindingCounts(&counts, Sampler(2, WGPUShaderStage_None));
    EXPECT_EQ(counts.totalCount, 3u);
    EXPECT_EQ(counts.bufferCount, 2u);
    EXPECT_EQ(counts.unverifiedBufferCount, 1u);
    EXPECT_EQ(counts.dynamicUniformBufferCount, 1u);
    EXPECT_EQ(counts.dynamicStorageBufferCount, 1u);
    EXPECT_EQ(counts.perStage[0].uniformBufferCount, 1u);
    EXPECT_EQ(counts.perStage[1].uniformBufferCount, 1u);
    EXPECT_EQ(counts.perStage[2].storageBufferCount, 1u);
    EXPECT_EQ(counts.perStage[2].samplerCount, 0u);
    BindingCounts total;
    AccumulateBindingCounts(&total, counts);
    // The second call shows that the counts are added and not overwritten: 3 + 3 = 6 bindings in
    // total, and 1 + 1 = 2 uniform buffers in the fragment stage.
    AccumulateBindingCounts(&total, counts);
    EXPECT_EQ(total.totalCount, 6u);
    EXPECT_EQ(total.perStage[1].uniformBufferCount, 2u);
    EXPECT_EQ(total.dynamicStorageBufferCount, 2u);
}

}  // namespace
}  // namespace vorn::native
