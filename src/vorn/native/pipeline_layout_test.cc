// Tests of pipeline layouts through the C functions on the null backend: explicit layouts and
// the default layouts of real shaders' pipelines.

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/source_tree.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Streams the whole file into memory, with the path built from the source tree's root and `name`
// relative to the bench shader folder. A file that cannot be opened gives an empty string here,
// not an error.
std::string ReadShader(const std::string& name) {
    std::ifstream file(std::string(kest::test::SourceTree()) + "/bench/shaders/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a test expects of one binding of a default layout.
struct Expected {
    // The number written in `@binding`, not a position in the layout. `ExpectLayout` turns it into
    // an index through the layout's binding map, so numbers may have gaps.
    uint32_t binding;
    // Compared exactly, so a binding used by both stages needs `V | F` and one used by a single
    // stage must not name the other.
    WGPUShaderStageFlags visibility;
    BindingInfoType type;
    // The buffer type, sampler type, sample type or storage access, by the binding's type.
    uint32_t kind;
    // In bytes and compared for equality, but only for buffers. A `mat4x4f` uniform, for example,
    // is 4 columns of 16 bytes, so 64. Other binding types leave it at 0, where it is not looked
    // at.
    uint64_t min_size = 0;
    // Compared only for sampled and storage textures. The tables below all rely on the 2D default.
    WGPUTextureViewDimension dimension = WGPUTextureViewDimension_2D;
};
using Groups = std::vector<std::vector<Expected>>;

// Short names keep each expected binding on one line of the tables. They are bit flags, so a
// shared binding is written `V | F`.
constexpr WGPUShaderStageFlags V = WGPUShaderStage_Vertex;
constexpr WGPUShaderStageFlags F = WGPUShaderStage_Fragment;
constexpr WGPUShaderStageFlags C = WGPUShaderStage_Compute;
constexpr auto kBuffer = BindingInfoType::Buffer;
constexpr auto kSampler = BindingInfoType::Sampler;
constexpr auto kTexture = BindingInfoType::Texture;
constexpr auto kStorage = BindingInfoType::StorageTexture;

// Holds a null device and the modules and pipelines its helpers create on it. The helpers hand out
// borrowed handles: the fixture keeps the reference and drops it in `TearDown`, so a test must not
// release them. Layouts that a test creates or fetches itself are its own to release.
class PipelineLayoutTest : public ::testing::Test {
  protected:
    // Makes a module from WGSL text and expects no error. The descriptor only points into `code`,
    // which is enough because the string, even a temporary from `ReadShader`, lives until the call
    // returns.
    WGPUShaderModule Module(const std::string& code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        // The `sType` tells the implementation which structure hangs on the chain. Without it the
        // WGSL source could not be recognised behind the generic `nextInChain` pointer.
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code.c_str();
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(null.device, &descriptor);
        // Taking the error here also keeps a shader's failure apart from those of the pipeline
        // made next, so a test's own `TakeError` speaks of the pipeline alone.
        EXPECT_EQ(null.TakeError(), "");
        modules_.push_back(module);
        return module;
    }
    // Makes a render pipeline from one module for both stages. A null `fragment` leaves only the
    // vertex stage. Errors are left on the device for the test to take, since some tests want the
    // creation to fail.
    WGPURenderPipeline Render(WGPUShaderModule module,
                              const char* vertex,
                              const char* fragment,
                              const std::vector<WGPUVertexBufferLayout>& buffers = {},
                              uint32_t targets = 1) {
        // The zeroed descriptor leaves `layout` null, and that is what asks for a default layout.
        // Setting one here would defeat the tests that read the layout derived from the stages.
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.vertex.module = module;
        descriptor.vertex.entryPoint = vertex;
        descriptor.vertex.bufferCount = buffers.size();
        descriptor.vertex.buffers = buffers.data();
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        // Zero is not a valid sample count, and a zero mask would discard every sample. The C
        // structure does not fill in the standard's defaults of 1 and all bits set, so both are
        // written out.
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = 0xFFFFFFFF;
        // The sized vector zeroes its elements, so the loop only has to set the fields that
        // matter. With the default of one target, the pipeline matches a fragment stage that
        // writes `@location(0)`.
        std::vector<WGPUColorTargetState> color(targets);
        for (WGPUColorTargetState& target : color) {
            target.format = WGPUTextureFormat_RGBA8Unorm;
            target.writeMask = WGPUColorWriteMask_All;
        }
        // Declared outside any condition because the descriptor keeps its address: it has to live
        // until the create call below, as does `color`, which it points to in turn.
        WGPUFragmentState fragment_state = {};
        fragment_state.module = module;
        fragment_state.entryPoint = fragment;
        fragment_state.targetCount = color.size();
        fragment_state.targets = color.data();
        descriptor.fragment = fragment != nullptr ? &fragment_state : nullptr;
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, &descriptor);
        // Kept even when creation failed. The call then still returns an object, as
        // `IncompatibleDeclarationsFailTheMerge` checks with `IsError`, and its reference has to
        // be dropped like any other.
        render_.push_back(pipeline);
        return pipeline;
    }
    // The compute counterpart of `Render`: `layout` stays null for a default layout, errors wait
    // on the device, and the fixture keeps the reference.
    WGPUComputePipeline Compute(WGPUShaderModule module, const char* entry) {
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = entry;
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
        compute_.push_back(pipeline);
        return pipeline;
    }
    // Checks the layout of every group 0 to 3 that `expected` names, and that no other group
    // has one.
    void ExpectLayout(const PipelineLayoutBase* layout, const Groups& expected) {
        // A fatal assertion leaves only this helper, not the test that called it. It still guards
        // the dereferences that follow.
        ASSERT_NE(layout, nullptr);
        // Counts the groups in the mask, including those without bindings. An expected `{}`
        // between two used groups therefore needs a bit of its own: three table rows mean a count
        // of 3.
        EXPECT_EQ(layout->GetBindGroupLayoutsMask().count(), expected.size());
        for (uint32_t group = 0; group < expected.size(); ++group) {
            SCOPED_TRACE(group);
            const BindGroupLayoutInternalBase* internal = layout->GetBindGroupLayout(group);
            // An equal count, together with finding each expected number below, rules out extra
            // bindings, provided that a table row does not name the same binding twice.
            ASSERT_EQ(internal->GetBindingCount(), expected[group].size());
            // A default layout's groups carry a token other than 0, while the application's own
            // have 0. This makes the helper fit for default layouts only; an explicit layout would
            // fail here.
            EXPECT_NE(layout->GetApiBindGroupLayout(group)->GetPipelineCompatibilityToken(), 0u);
            for (const Expected& binding : expected[group]) {
                SCOPED_TRACE(binding.binding);
                // Has to come before `GetBindingIndex`, so that a missing binding ends the check
                // instead of being looked up.
                ASSERT_EQ(internal->GetBindingMap().count(binding.binding), 1u);
                const BindingInfo& info =
                    internal->GetBindingInfo(internal->GetBindingIndex(binding.binding));
                EXPECT_EQ(info.visibility, binding.visibility);
                // Fatal because the switch reads the member of `info` that belongs to the expected
                // type. With another type in the layout, that member would say nothing about the
                // binding.
                ASSERT_EQ(info.bindingType, binding.type);
                // `kind` holds a value from a different enumeration in each case, so the type has
                // to select what it is compared with.
                switch (binding.type) {
                    case BindingInfoType::Buffer:
                        EXPECT_EQ(info.buffer.type, binding.kind);
                        EXPECT_EQ(info.buffer.minBindingSize, binding.min_size);
                        break;
                    case BindingInfoType::Sampler:
                        EXPECT_EQ(info.sampler.type, binding.kind);
                        break;
                    case BindingInfoType::Texture:
                        EXPECT_EQ(info.texture.sampleType, binding.kind);
                        EXPECT_EQ(info.texture.viewDimension, binding.dimension);
                        break;
                    case BindingInfoType::StorageTexture:
                        EXPECT_EQ(info.storageTexture.access, binding.kind);
                        EXPECT_EQ(info.storageTexture.viewDimension, binding.dimension);
                        break;
                    // Other binding types get no check beyond visibility and type; a table that
                    // uses one needs a case here.
                    default:
                        break;
                }
            }
        }
    }
    // A template so that render and compute handles both work. The cast relies on a C handle being
    // the pointer to the native object. The result is for inspection while the pipeline lives, and
    // the tests do not release it.
    template <typename Pipeline>
    static const PipelineLayoutBase* LayoutOf(Pipeline pipeline) {
        return reinterpret_cast<PipelineBase*>(pipeline)->GetLayout();
    }
    // GoogleTest calls this before it destroys the fixture's members, so the handles are released
    // while `null` still exists. It also runs after a fatal assertion, which is why tests can stop
    // early without cleaning up modules and pipelines.
    void TearDown() override {
        for (WGPURenderPipeline pipeline : render_) {
            wgpuRenderPipelineRelease(pipeline);
        }
        for (WGPUComputePipeline pipeline : compute_) {
            wgpuComputePipelineRelease(pipeline);
        }
        for (WGPUShaderModule module : modules_) {
            wgpuShaderModuleRelease(module);
        }
    }

    // GoogleTest builds a new fixture for each test, so each has its own device and no untaken
    // error passes from one test to the next.
    NullDevice null;

  private:
    // One reference per create call, successful or not.
    std::vector<WGPUShaderModule> modules_;
    std::vector<WGPURenderPipeline> render_;
    std::vector<WGPUComputePipeline> compute_;
};

// The result points into `attributes` without copying them, so the vector must outlive the
// pipeline's creation. The callers pass a named vector; a temporary one would leave a dangling
// pointer once the statement that built the layout ended.
WGPUVertexBufferLayout Buffer(uint64_t stride, const std::vector<WGPUVertexAttribute>& attributes) {
    WGPUVertexBufferLayout buffer = {};
    buffer.arrayStride = stride;
    buffer.stepMode = WGPUVertexStepMode_Vertex;
    buffer.attributeCount = attributes.size();
    buffer.attributes = attributes.data();
    return buffer;
}

// Default layouts of real shaders: the expectations follow the standard's rules applied to each
// shader's source by hand (bindings used by the stages, the sizes of their WGSL types).

TEST_F(PipelineLayoutTest, ForwardShadingPipeline) {
    WGPUShaderModule module = Module(ReadShader("pbr_forward.wgsl"));
    // Each entry is format, offset and shader location. The attributes are packed: 12 bytes put
    // the second at 12, another 12 put the third at 24, 16 more put the last at 40, and its 8
    // bytes end at the stride of 48.
    static const std::vector<WGPUVertexAttribute> attributes = {
        {WGPUVertexFormat_Float32x3, 0, 0},
        {WGPUVertexFormat_Float32x3, 12, 1},
        {WGPUVertexFormat_Float32x4, 24, 2},
        {WGPUVertexFormat_Float32x2, 40, 3}};
    WGPURenderPipeline pipeline = Render(module, "vs_main", "fs_main", {Buffer(48, attributes)});
    ASSERT_EQ(null.TakeError(), "");
    // Visibility belongs to the binding, not to the group: binding 0 of group 0 is expected in
    // both stages, while its neighbour is seen by the fragment stage alone.
    ExpectLayout(LayoutOf(pipeline), {{{0, V | F, kBuffer, WGPUBufferBindingType_Uniform, 144},
                                       {1, F, kBuffer, WGPUBufferBindingType_Uniform, 1056}},
                                      {{0, V, kBuffer, WGPUBufferBindingType_Uniform, 112}},
                                      {{0, F, kBuffer, WGPUBufferBindingType_Uniform, 48},
                                       {1, F, kSampler, WGPUSamplerBindingType_Filtering},
                                       {2, F, kTexture, WGPUTextureSampleType_Float},
                                       {3, F, kTexture, WGPUTextureSampleType_Float},
                                       {4, F, kTexture, WGPUTextureSampleType_Float}}});
}

TEST_F(PipelineLayoutTest, ComputeBlur) {
    WGPUComputePipeline pipeline = Compute(Module(ReadShader("blur_compute.wgsl")), "main");
    ASSERT_EQ(null.TakeError(), "");
    // The second group starts at binding 1. The default layout keeps the shader's numbers and does
    // not close the gap, so no binding 0 is expected there.
    ExpectLayout(LayoutOf(pipeline), {{{0, C, kSampler, WGPUSamplerBindingType_Filtering},
                                       {1, C, kBuffer, WGPUBufferBindingType_Uniform, 8}},
                                      {{1, C, kTexture, WGPUTextureSampleType_Float},
                                       {2, C, kStorage, WGPUStorageTextureAccess_WriteOnly},
                                       {3, C, kBuffer, WGPUBufferBindingType_Uniform, 4}}});
}

TEST_F(PipelineLayoutTest, ShadowMapping) {
    WGPUShaderModule module = Module(ReadShader("shadow_map.wgsl"));
    static const std::vector<WGPUVertexAttribute> attributes = {{WGPUVertexFormat_Float32x3, 0, 0}};
    // The debug fragment stage reads locations the depth pass does not write; the layout is
    // taken from the pipeline that pairs them with a matching vertex stage of its own.
    WGPURenderPipeline depth = Render(module, "vs_depth", nullptr, {Buffer(12, attributes)});
    ASSERT_EQ(null.TakeError(), "");
    ExpectLayout(LayoutOf(depth), {{{0, V, kBuffer, WGPUBufferBindingType_Uniform, 288},
                                    {1, V, kBuffer, WGPUBufferBindingType_ReadOnlyStorage, 64}},
                                   {{0, V, kBuffer, WGPUBufferBindingType_Uniform, 4}}});
}

TEST_F(PipelineLayoutTest, DeferredLighting) {
    // No vertex buffers are passed, and the vertex stage adds nothing to the layout: each expected
    // binding is visible to the fragment stage only.
    WGPURenderPipeline pipeline =
        Render(Module(ReadShader("deferred_lighting.wgsl")), "vs_quad", "fs_lighting");
    ASSERT_EQ(null.TakeError(), "");
    // Textures loaded without a sampler are unfilterable; the depth texture is depth.
    ExpectLayout(LayoutOf(pipeline), {{{0, F, kBuffer, WGPUBufferBindingType_Uniform, 144},
                                       {1, F, kBuffer, WGPUBufferBindingType_ReadOnlyStorage, 48},
                                       {2, F, kBuffer, WGPUBufferBindingType_ReadOnlyStorage, 256}},
                                      {{0, F, kTexture, WGPUTextureSampleType_UnfilterableFloat},
                                       {1, F, kTexture, WGPUTextureSampleType_UnfilterableFloat},
                                       {2, F, kTexture, WGPUTextureSampleType_Depth}}});
}

TEST_F(PipelineLayoutTest, MatrixMultiplication) {
    WGPUComputePipeline pipeline = Compute(Module(ReadShader("matmul.wgsl")), "main");
    ASSERT_EQ(null.TakeError(), "");
    // The sizes are lower bounds that the layout demands of a bind group. A storage buffer with a
    // minimum of 4 may well be bound with far more bytes.
    ExpectLayout(LayoutOf(pipeline), {{{0, C, kBuffer, WGPUBufferBindingType_Uniform, 16},
                                       {1, C, kBuffer, WGPUBufferBindingType_ReadOnlyStorage, 4},
                                       {2, C, kBuffer, WGPUBufferBindingType_ReadOnlyStorage, 4},
                                       {3, C, kBuffer, WGPUBufferBindingType_Storage, 4}}});
}

TEST_F(PipelineLayoutTest, EveryRealShaderMakesItsPipelines) {
    // Every compute entry point of the set gets a default layout; the bench shaders are valid.
    for (const char* name : {"blur_compute.wgsl", "matmul.wgsl", "particles_sim.wgsl",
                             "prefix_sum.wgsl", "tonemap.wgsl"}) {
        SCOPED_TRACE(name);
        WGPUShaderModule module = Module(ReadShader(name));
        const auto* base = reinterpret_cast<const ShaderModuleBase*>(module);
        // Entry points come from the module's own reflection, so one added to a listed shader is
        // covered without a change here. Those of other stages are skipped, as `Compute` could not
        // build them.
        for (const std::string& entry : base->GetEntryPoints().Names()) {
            if (base->GetEntryPoint(entry).stage == SingleShaderStage::Compute) {
                SCOPED_TRACE(entry);
                WGPUComputePipeline pipeline = Compute(module, entry.c_str());
                // Not fatal, so one failing entry point does not hide the rest. Taking the error
                // in each round ties it to the entry named by the trace.
                EXPECT_EQ(null.TakeError(), "");
                EXPECT_NE(LayoutOf(pipeline), nullptr);
            }
        }
    }
}

// --- Default layouts built by merging ------------------------------------------------------------

TEST_F(PipelineLayoutTest, StagesMergeTheirBindings) {
    // Two variables may share group 0, binding 0 because each entry point uses just one of them.
    // The merge has to keep the larger size, 64 for `mat4x4f` over 16 for `vec4f`, and join the
    // visibilities. The vertex stage only loads from the texture, so the fragment stage's sampling
    // is what makes it filterable; the sampler stays with the fragment stage.
    WGPUShaderModule module = Module(R"(
@group(0) @binding(0) var<uniform> small : vec4f;
@group(0) @binding(0) var<uniform> large : mat4x4f;
@group(2) @binding(1) var t : texture_2d<f32>;
@group(2) @binding(2) var s : sampler;
@vertex fn vs() -> @builtin(position) vec4f { _ = textureLoad(t, vec2i(), 0); return small; }
@fragment fn fs() -> @location(0) vec4f { return large[0] + textureSample(t, s, vec2f()); })");
    WGPURenderPipeline pipeline = Render(module, "vs", "fs");
    ASSERT_EQ(null.TakeError(), "");
    // Groups 0 to 2: group 1 is empty. The texture is filterable, for the sampler uses it.
    ExpectLayout(LayoutOf(pipeline), {{{0, V | F, kBuffer, WGPUBufferBindingType_Uniform, 64}},
                                      {},
                                      {{1, V | F, kTexture, WGPUTextureSampleType_Float},
                                       {2, F, kSampler, WGPUSamplerBindingType_Filtering}}});
}

TEST_F(PipelineLayoutTest, IncompatibleDeclarationsFailTheMerge) {
    // Both variables claim group 1, binding 3, one as a sampled texture and the other as a storage
    // texture. No entry point uses both, so the module itself is valid, and the clash appears only
    // when the pipeline merges its stages.
    WGPUShaderModule module = Module(R"(
@group(1) @binding(3) var sampled : texture_2d<f32>;
@group(1) @binding(3) var storage : texture_storage_2d<rgba8unorm, write>;
@vertex fn vs() -> @builtin(position) vec4f { _ = textureLoad(sampled, vec2i(), 0); return vec4f(); }
@fragment fn fs() -> @location(0) vec4f { textureStore(storage, vec2i(), vec4f()); return vec4f(); })");
    WGPURenderPipeline pipeline = Render(module, "vs", "fs");
    std::vector<std::string> errors = null.TakeErrors();
    // Fatal because `errors[0]` is read next. It also states that a failed merge reports once,
    // with no follow-up errors.
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It leaves room for further context after the quoted lines.
    EXPECT_EQ(errors[0].rfind("Duplicate binding in default pipeline layout initialization not "
                              "compatible with previous declaration\n"
                              " - While merging implicit bindings for @group(1) @binding(3).\n",
                              0),
              0u)
        << errors[0];
    EXPECT_TRUE(reinterpret_cast<PipelineBase*>(pipeline)->IsError());
}

TEST_F(PipelineLayoutTest, DefaultLayoutsAreTheirPipelinesOwn) {
    WGPUShaderModule module = Module(
        "@group(0) @binding(0) var<uniform> u : vec4f;\n"
        "@compute @workgroup_size(1) fn main() { _ = u; }");
    // The same module and entry point twice, so the two layouts can differ in nothing but their
    // tokens.
    WGPUComputePipeline first = Compute(module, "main");
    WGPUComputePipeline second = Compute(module, "main");
    ASSERT_EQ(null.TakeError(), "");
    // This getter hands the test a reference of its own, released at the end, unlike the pipelines
    // that the fixture keeps.
    WGPUBindGroupLayout group = wgpuComputePipelineGetBindGroupLayout(first, 0);
    EXPECT_NE(reinterpret_cast<BindGroupLayoutBase*>(group)->GetPipelineCompatibilityToken(), 0u);
    // Equal content, other tokens: the two default layouts stay apart.
    EXPECT_NE(LayoutOf(first), LayoutOf(second));
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = 1;
    descriptor.bindGroupLayouts = &group;
    // The application's descriptor is validated with token 0, which cannot match the token of a
    // group taken from a default layout. The call still returns a handle, and it is released
    // below.
    WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
    EXPECT_EQ(null.TakeError(),
              "bindGroupLayouts[0] ([BindGroupLayout]) is used to create a pipeline layout but it "
              "was created as part of a pipeline's default layout.");
    wgpuPipelineLayoutRelease(layout);
    // An explicit layout of the same content is not the pipeline's either.
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = 0;
    entry.visibility = WGPUShaderStage_Compute;
    entry.buffer.type = WGPUBufferBindingType_Uniform;
    // 16 bytes is the size of the shader's `vec4f`. It has to equal what the default layout
    // derived, or the comparison of internal layouts at the end would fail.
    entry.buffer.minBindingSize = 16;
    WGPUBindGroupLayoutDescriptor bgl_descriptor = {};
    bgl_descriptor.entryCount = 1;
    bgl_descriptor.entries = &entry;
    WGPUBindGroupLayout explicit_group =
        wgpuDeviceCreateBindGroupLayout(null.device, &bgl_descriptor);
    descriptor.bindGroupLayouts = &explicit_group;
    layout = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_NE(reinterpret_cast<PipelineLayoutBase*>(layout), LayoutOf(first));
    // Content and ownership sit on two levels. The internal layout is shared by groups of equal
    // content, while the token belongs to the outer object, so the groups share one internal
    // layout and their pipeline layouts still differ.
    EXPECT_EQ(reinterpret_cast<BindGroupLayoutBase*>(group)->GetInternalBindGroupLayout(),
              reinterpret_cast<BindGroupLayoutBase*>(explicit_group)->GetInternalBindGroupLayout());
    wgpuPipelineLayoutRelease(layout);
    wgpuBindGroupLayoutRelease(explicit_group);
    wgpuBindGroupLayoutRelease(group);
}

TEST_F(PipelineLayoutTest, GetBindGroupLayoutChecksItsIndex) {
    WGPUShaderModule module = Module(
        "@group(0) @binding(0) var<uniform> u : vec4f;\n"
        "@compute @workgroup_size(1) fn main() { _ = u; }");
    WGPUComputePipeline pipeline = Compute(module, "main");
    // Index 4 is the first one past the limit, as four groups are numbered 0 to 3. Index 1 below
    // passes that check but has no group in this pipeline, which gives the other message.
    WGPUBindGroupLayout beyond = wgpuComputePipelineGetBindGroupLayout(pipeline, 4);
    EXPECT_EQ(null.TakeError(),
              "Bind group layout index (4) exceeds the maximum number of bind groups (4).");
    EXPECT_TRUE(reinterpret_cast<BindGroupLayoutBase*>(beyond)->IsError());
    WGPUBindGroupLayout missing = wgpuComputePipelineGetBindGroupLayout(pipeline, 1);
    EXPECT_EQ(null.TakeError(),
              "Bind group layout index (1) doesn't correspond to a bind group for this pipeline.");
    // Both calls failed and still returned objects, so both are released.
    wgpuBindGroupLayoutRelease(missing);
    wgpuBindGroupLayoutRelease(beyond);
}

// --- Explicit layouts ----------------------------------------------------------------------------

TEST_F(PipelineLayoutTest, ExplicitLayoutRules) {
    WGPUBindGroupLayoutDescriptor empty = {};
    WGPUBindGroupLayout group = wgpuDeviceCreateBindGroupLayout(null.device, &empty);
    // One more than the limit of 4. Repeating a single layout is allowed, so the count is the only
    // thing wrong.
    std::vector<WGPUBindGroupLayout> five(5, group);
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = 5;
    descriptor.bindGroupLayouts = five.data();
    // The result is released at once: a refused descriptor still yields an object whose reference
    // the caller holds.
    wgpuPipelineLayoutRelease(wgpuDeviceCreatePipelineLayout(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(), "bindGroupLayoutCount (5) is larger than the maximum allowed (4).");
    std::vector<WGPUBindGroupLayout> with_null = {group, nullptr};
    descriptor.bindGroupLayoutCount = 2;
    descriptor.bindGroupLayouts = with_null.data();
    wgpuPipelineLayoutRelease(wgpuDeviceCreatePipelineLayout(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(), "[null] is invalid.");
    // The count is still 2, so a missing array is reported with the same message as a null
    // element.
    descriptor.bindGroupLayouts = nullptr;
    wgpuPipelineLayoutRelease(wgpuDeviceCreatePipelineLayout(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(), "[null] is invalid.");
    // Only the first two of the five elements are read now, which makes the descriptor valid.
    descriptor.bindGroupLayoutCount = 2;
    descriptor.bindGroupLayouts = five.data();
    WGPUPipelineLayout a = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
    WGPUPipelineLayout b = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
    EXPECT_EQ(null.TakeError(), "");
    // Equal descriptors give the same cached object. Each call still added a reference, so there
    // are two releases below for one pointer.
    EXPECT_EQ(a, b);
    // 3 is binary 11, the bits of groups 0 and 1. A group layout without entries still counts as
    // present.
    EXPECT_EQ(reinterpret_cast<PipelineLayoutBase*>(a)->GetBindGroupLayoutsMask().to_ulong(), 3u);
    wgpuPipelineLayoutRelease(b);
    wgpuPipelineLayoutRelease(a);
    wgpuBindGroupLayoutRelease(group);
}

TEST_F(PipelineLayoutTest, CountsOfAllGroupsAddUp) {
    std::vector<WGPUBindGroupLayoutEntry> entries;
    for (uint32_t i = 0; i < 5; ++i) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = i;
        entry.visibility = WGPUShaderStage_Compute;
        entry.buffer.type = WGPUBufferBindingType_Storage;
        entry.buffer.hasDynamicOffset = true;
        entry.buffer.minBindingSize = 4;
        entries.push_back(entry);
    }
    // Three dynamic storage buffers stay within the limit of 4, so the group layout is valid by
    // itself. Used twice it gives 2 × 3 = 6, and only the pipeline layout can notice that.
    entries.resize(3);
    WGPUBindGroupLayoutDescriptor group_descriptor = {};
    group_descriptor.entryCount = entries.size();
    group_descriptor.entries = entries.data();
    WGPUBindGroupLayout group = wgpuDeviceCreateBindGroupLayout(null.device, &group_descriptor);
    ASSERT_EQ(null.TakeError(), "");
    // The same object in both places: buffers are counted for each group that uses the layout, not
    // once per distinct layout.
    WGPUBindGroupLayout groups[] = {group, group};
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = 2;
    descriptor.bindGroupLayouts = groups;
    wgpuPipelineLayoutRelease(wgpuDeviceCreatePipelineLayout(null.device, &descriptor));
    EXPECT_EQ(null.TakeError(),
              "The number of dynamic storage buffers (6) exceeds the maximum per-pipeline-layout "
              "limit (4).");
    wgpuBindGroupLayoutRelease(group);
}

TEST_F(PipelineLayoutTest, LeadingSharedGroups) {
    // Two layouts of different content: equal layouts share one internal layout and
    // would make the two pipeline layouts one cached object.
    WGPUBindGroupLayoutDescriptor empty = {};
    WGPUBindGroupLayout a = wgpuDeviceCreateBindGroupLayout(null.device, &empty);
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = 0;
    entry.visibility = WGPUShaderStage_Compute;
    entry.buffer.type = WGPUBufferBindingType_Uniform;
    WGPUBindGroupLayoutDescriptor one = {};
    one.entryCount = 1;
    one.entries = &entry;
    WGPUBindGroupLayout b = wgpuDeviceCreateBindGroupLayout(null.device, &one);
    // The two lists differ only in the middle. Group 2 matches again, which shows whether the
    // comparison stops at the first difference.
    WGPUBindGroupLayout first_groups[] = {a, a, a};
    WGPUBindGroupLayout second_groups[] = {a, b, a};
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = 3;
    descriptor.bindGroupLayouts = first_groups;
    WGPUPipelineLayout first = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
    descriptor.bindGroupLayouts = second_groups;
    WGPUPipelineLayout second = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
    const auto* x = reinterpret_cast<PipelineLayoutBase*>(first);
    const auto* y = reinterpret_cast<PipelineLayoutBase*>(second);
    EXPECT_NE(x, y);
    // Group 0 matches and group 1 does not, so the count ends at 1 although group 2 holds the same
    // layout in both.
    EXPECT_EQ(x->CountLeadingSharedGroups(y), 1u);
    // The mask follows the same rule: just bit 0, giving 1. Counting the later match too would
    // give binary 101, or 5.
    EXPECT_EQ(x->SharedGroupsMask(y).to_ulong(), 1u);
    // Compared with itself, a layout shares its 3 groups and not the maximum of 4, since the
    // unused last group does not count.
    EXPECT_EQ(x->CountLeadingSharedGroups(x), 3u);
    wgpuPipelineLayoutRelease(second);
    wgpuPipelineLayoutRelease(first);
    wgpuBindGroupLayoutRelease(b);
    wgpuBindGroupLayoutRelease(a);
}

// A plain `TEST` without the fixture, because the cases need two devices with different features.
TEST(PipelineLayoutPixelLocalStorage, Rules) {
    // Creates a layout with the given storage, releases it and returns the error text, empty on
    // success. Only a valid layout is inspected: it must have one format slot per 4 bytes, so a
    // total of 8 gives 2 slots, whether or not an attachment starts in each.
    auto layout_error = [](NullDevice& null, uint64_t total,
                           const std::vector<WGPUPipelineLayoutStorageAttachment>& attachments) {
        WGPUPipelineLayoutPixelLocalStorage pls = {};
        pls.chain.sType = WGPUSType_PipelineLayoutPixelLocalStorage;
        pls.totalPixelLocalStorageSize = total;
        pls.storageAttachmentCount = attachments.size();
        pls.storageAttachments = attachments.data();
        WGPUPipelineLayoutDescriptor descriptor = {};
        descriptor.nextInChain = &pls.chain;
        WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
        std::string error = null.TakeError();
        if (error.empty()) {
            const auto* base = reinterpret_cast<const PipelineLayoutBase*>(layout);
            EXPECT_TRUE(base->UsesPixelLocalStorage());
            EXPECT_EQ(base->GetStorageAttachmentFormats().size(), total / 4);
        }
        wgpuPipelineLayoutRelease(layout);
        return error;
    };
    {
        // A total of 8 is accepted on the device with the feature below, so here the missing
        // feature is the only cause of the error. The inner scope destroys this device before the
        // next one is made.
        NullDevice plain;
        EXPECT_EQ(layout_error(plain, 8, {}),
                  "Pixel Local Storage feature used without either of the "
                  "pixel-local-storage-coherent or pixel-local-storage-non-coherent features "
                  "enabled.");
    }
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_PixelLocalStorageCoherent};
    WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features);
    NullDevice null(&descriptor, testing_utils::UnsafeInstanceDescriptor());
    const auto r32 = WGPUTextureFormat_R32Float;
    // The attachment covers bytes 4 to 8 and ends exactly at the total, the furthest it can reach
    // and still fit.
    EXPECT_EQ(layout_error(null, 8, {{nullptr, 4, r32}}), "");
    // Each failing case breaks one rule while keeping the others. Here 6 is below the maximum of
    // 16 but not a multiple of 4; the 20 that follows is a multiple but too large.
    EXPECT_EQ(layout_error(null, 6, {}), "totalPixelLocalStorageSize (6) is not a multiple of 4.");
    EXPECT_EQ(layout_error(null, 20, {}),
              "totalPixelLocalStorageSize (20) is larger than maxPixelLocalStorageSize (16).");
    EXPECT_EQ(layout_error(null, 16, {{nullptr, 2, r32}}),
              "storageAttachments[0].offset (2) is not a multiple of 4.");
    EXPECT_EQ(layout_error(null, 16, {{nullptr, 20, r32}}),
              "storageAttachments[0].offset (20) is larger than maxPixelLocalStorageSize (16).");
    // Offset 8 is aligned and below the maximum, so it passes both offset checks. The footprint
    // then ends at 8 + 4 = 12, past the total of 8.
    EXPECT_EQ(layout_error(null, 8, {{nullptr, 8, r32}}),
              "storageAttachments[0]'s footprint [8, 12) does not fit in the total size (8).");
    // Both attachments start at 4 and fit the total, so only their overlap is wrong. The message
    // names the later one first.
    EXPECT_EQ(layout_error(null, 16, {{nullptr, 4, r32}, {nullptr, 4, WGPUTextureFormat_R32Uint}}),
              "storageAttachments[1] and storageAttachment[0] conflict.");
    // Offset and size are fine here, which leaves the format as the only reason to refuse it.
    EXPECT_EQ(layout_error(null, 16, {{nullptr, 0, WGPUTextureFormat_RGBA8Unorm}}),
              "storageAttachments[0]'s format (TextureFormat::RGBA8Unorm) cannot be used with "
              "TextureUsage::StorageAttachment.");
}

}  // namespace
}  // namespace vorn::native
