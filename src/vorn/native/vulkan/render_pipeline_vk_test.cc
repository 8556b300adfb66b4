// Tests of render pipelines on lavapipe: WGSL vertex and fragment stages compiled by Kest, and
// the fixed-function state of many descriptors, created with the validation layer watching and
// checked in what reaches vkCreateGraphicsPipelines.

#include "vorn/native/vulkan/render_pipeline_vk.h"
#include "kest/utils/test/deadline.h"

#include <array>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/render_pass_cache_vk.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// What one vkCreateGraphicsPipelines received, copied out of the call.
struct RecordedPipeline {
    // Vertex and fragment stages in the order the call listed them. A pipeline without a fragment
    // stage leaves one entry here, which is how VertexOnlyPipeline tells that nothing was added.
    std::vector<VkShaderStageFlagBits> stages;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // The create-info structs are kept as shallow copies, so their `pNext` and other pointers
    // belong to the finished call and must not be followed. The tests compare plain values in
    // them, such as `topology` and `cullMode`.
    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
    VkPipelineRasterizationStateCreateInfo rasterization = {};
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    uint32_t sampleMask = 0;
    VkBool32 alphaToCoverage = VK_FALSE;
    VkPipelineDepthStencilStateCreateInfo depthStencil = {};
    // Empty when the call passed no colour blend state at all, which differs from a present state
    // with zero attachments. Tests that index into it rely on a pipeline with colour targets.
    std::optional<std::vector<VkPipelineColorBlendAttachmentState>> blend;
    std::vector<VkDynamicState> dynamicStates;
};

// The hook is a plain function pointer and cannot carry a `this`, so its destination and the real
// entry point live in globals. `UseDevice` sets both. The pointer must not be null while a patched
// device creates pipelines, because the recorder dereferences it without a check.
std::vector<RecordedPipeline>* recorded_pipelines = nullptr;
PFN_vkCreateGraphicsPipelines real_create_graphics_pipelines = nullptr;

// Stands in for vkCreateGraphicsPipelines in the device's function table. It copies the state out
// before forwarding, because the arrays behind `infos` need only live as long as the call. The
// arguments and the result pass through unchanged, so real pipelines are still made and the
// validation layer still sees them.
VkResult VKAPI_PTR RecordCreateGraphicsPipelines(VkDevice device,
                                                 VkPipelineCache cache,
                                                 uint32_t count,
                                                 const VkGraphicsPipelineCreateInfo* infos,
                                                 const VkAllocationCallbacks* allocator,
                                                 VkPipeline* pipelines) {
    for (uint32_t i = 0; i < count; ++i) {
        const VkGraphicsPipelineCreateInfo& info = infos[i];
        RecordedPipeline& pipeline = recorded_pipelines->emplace_back();
        for (uint32_t s = 0; s < info.stageCount; ++s) {
            pipeline.stages.push_back(info.pStages[s].stage);
        }
        // Apart from the colour blend state, the sub-states are dereferenced without a null check.
        // The pipeline under test therefore has to supply vertex input, input assembly,
        // rasterization, multisample, depth-stencil and dynamic state on each call, even when a
        // feature is switched off.
        const VkPipelineVertexInputStateCreateInfo& input = *info.pVertexInputState;
        pipeline.bindings.assign(
            input.pVertexBindingDescriptions,
            input.pVertexBindingDescriptions + input.vertexBindingDescriptionCount);
        pipeline.attributes.assign(
            input.pVertexAttributeDescriptions,
            input.pVertexAttributeDescriptions + input.vertexAttributeDescriptionCount);
        pipeline.inputAssembly = *info.pInputAssemblyState;
        pipeline.rasterization = *info.pRasterizationState;
        pipeline.samples = info.pMultisampleState->rasterizationSamples;
        // Vulkan takes the sample mask as an array with one 32-bit word per 32 samples. The tests
        // use 1 and 4 samples, so the first word holds the whole mask.
        pipeline.sampleMask = *info.pMultisampleState->pSampleMask;
        pipeline.alphaToCoverage = info.pMultisampleState->alphaToCoverageEnable;
        pipeline.depthStencil = *info.pDepthStencilState;
        // Tested for null because a pipeline with no fragment stage may pass none. `blend` then
        // stays empty instead of becoming an empty vector.
        if (info.pColorBlendState != nullptr) {
            pipeline.blend.emplace(
                info.pColorBlendState->pAttachments,
                info.pColorBlendState->pAttachments + info.pColorBlendState->attachmentCount);
        }
        pipeline.dynamicStates.assign(
            info.pDynamicState->pDynamicStates,
            info.pDynamicState->pDynamicStates + info.pDynamicState->dynamicStateCount);
    }
    return real_create_graphics_pipelines(device, cache, count, infos, allocator, pipelines);
}

// One oversized triangle computed from the vertex index, so no vertex buffer is needed. The
// fragment stage writes location 0 and nothing else, which UnwrittenTargetsWriteNothing depends
// on.
constexpr char kTriangle[] = R"(
    @vertex fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4f {
        var positions = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
        return vec4f(positions[i], 0.0, 1.0);
    }
    @fragment fn fs() -> @location(0) vec4f {
        return vec4f(1.0, 0.5, 0.25, 1.0);
    }
)";

// Everything a pipeline descriptor points to, with the defaults of a plain triangle pipeline.
struct PipelineDescription {
    // Borrowed: the description holds no reference. Modules made by the fixture's `Module` stay
    // owned by `modules_`.
    WGPUShaderModule module = nullptr;
    const char* vertexEntry = "vs";
    const char* fragmentEntry = "fs";
    bool hasFragment = true;
    // The layouts hold raw pointers to attribute arrays, which must outlive the creation call. The
    // same goes for `blend` in the targets and for anything chained to `primitive`.
    std::vector<WGPUVertexBufferLayout> buffers;
    WGPUPrimitiveState primitive = {nullptr, WGPUPrimitiveTopology_TriangleList,
                                    WGPUIndexFormat_Undefined, WGPUFrontFace_CCW,
                                    WGPUCullMode_None};
    // Holds a copy, so changing the state variable it was assigned from has no effect until it is
    // assigned again, as DepthBias does for its second pipeline.
    std::optional<WGPUDepthStencilState> depthStencil;
    // One sample, every mask bit set and no alpha-to-coverage, in that field order after the chain
    // pointer.
    WGPUMultisampleState multisample = {nullptr, 1, 0xFFFFFFFF, false};
    std::vector<WGPUColorTargetState> targets = {
        {nullptr, WGPUTextureFormat_RGBA8Unorm, nullptr, WGPUColorWriteMask_All}};
};

// Builds a depth state whose stencil part does nothing: both faces compare with Always and keep
// the stored value on every outcome. Tests can therefore use a format with a stencil aspect and
// still expect the stencil test to be off.
WGPUDepthStencilState DepthState(WGPUTextureFormat format,
                                 bool write,
                                 WGPUCompareFunction compare) {
    WGPUDepthStencilState state = {};
    state.format = format;
    state.depthWriteEnabled = write;
    state.depthCompare = compare;
    state.stencilFront = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                          WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
    state.stencilBack = state.stencilFront;
    state.stencilReadMask = 0xFF;
    state.stencilWriteMask = 0xFF;
    return state;
}

class RenderPipelineTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        // The base fixture has to be set up first, since `UseDevice` creates its device from what
        // the base provides.
        VulkanTest::SetUp();
        UseDevice(nullptr);
    }

    /// Replaces the fixture's device by one with these toggles.
    void UseDeviceWithToggles(std::vector<const char*> enabled, std::vector<const char*> disabled) {
        // `toggles` is chained into the device descriptor by pointer, so it has to stay in scope
        // until `ReplaceDevice` returns.
        WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(enabled, disabled);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        ReplaceDevice(&descriptor);
    }

    /// Replaces the fixture's device, and drops the modules of the old one.
    void ReplaceDevice(const WGPUDeviceDescriptor* descriptor) {
        // Modules belong to the device that made them and cannot be used with the next one, so a
        // test must switch devices before it calls `Module`. `pipelines_` is left alone, and the
        // tests here switch before creating any pipeline.
        for (WGPUShaderModule module : modules_) {
            wgpuShaderModuleRelease(module);
        }
        modules_.clear();
        wgpuDeviceRelease(device_);
        UseDevice(descriptor);
    }

    // Creates a device and patches its function table so that pipeline creation runs through the
    // recorder. The real entry point is saved before it is overwritten. Patching the same table
    // twice would save the recorder as the real function, and it would then call itself without
    // end.
    void UseDevice(const WGPUDeviceDescriptor* descriptor) {
        device = CreateDevice(descriptor);
        ASSERT_NE(device, nullptr);
        // The getter hands out a const table, and the cast lets the test swap an entry in place.
        // Calls made later through this table then reach the replacement.
        auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
        real_create_graphics_pipelines = functions.CreateGraphicsPipelines;
        functions.CreateGraphicsPipelines = &RecordCreateGraphicsPipelines;
        recorded_pipelines = &recorded;
    }
    // Releases the objects the test made while their device is still there, then detaches the
    // recorder from `recorded`, which dies with the fixture, and leaves the device to the base
    // fixture.
    void TearDown() override {
        for (WGPURenderPipeline pipeline : pipelines_) {
            wgpuRenderPipelineRelease(pipeline);
        }
        for (WGPUShaderModule module : modules_) {
            wgpuShaderModuleRelease(module);
        }
        recorded_pipelines = nullptr;
        VulkanTest::TearDown();
    }

    // Compiles WGSL on the current device. The reference goes to `modules_`, so the caller must
    // not release the returned handle. The chained WGSL struct is a local, which suffices because
    // it is read during the call.
    WGPUShaderModule Module(const char* code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        modules_.push_back(wgpuDeviceCreateShaderModule(device_, &descriptor));
        return modules_.back();
    }

    // Turns a description into the C descriptor without copying what it points to. Both
    // `description` and `*fragment` must therefore stay alive and unmoved until the creation call
    // returns. Without a fragment stage, `*fragment` is not written and `descriptor.fragment`
    // stays null from the zero initialisation.
    WGPURenderPipelineDescriptor Describe(const PipelineDescription& description,
                                          WGPUFragmentState* fragment) {
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.vertex.module = description.module;
        descriptor.vertex.entryPoint = description.vertexEntry;
        descriptor.vertex.bufferCount = description.buffers.size();
        descriptor.vertex.buffers = description.buffers.data();
        descriptor.primitive = description.primitive;
        // Points into the optional held by the description, not at a copy. Null tells WebGPU that
        // the pipeline has no depth-stencil attachment.
        descriptor.depthStencil =
            description.depthStencil.has_value() ? &*description.depthStencil : nullptr;
        descriptor.multisample = description.multisample;
        if (description.hasFragment) {
            *fragment = {};
            fragment->module = description.module;
            fragment->entryPoint = description.fragmentEntry;
            fragment->targetCount = description.targets.size();
            fragment->targets = description.targets.data();
            descriptor.fragment = fragment;
        }
        return descriptor;
    }

    /// Creates the pipeline and expects no error; the pipeline's recorded state, when one was
    /// created.
    const RecordedPipeline* Create(const PipelineDescription& description) {
        // Left uninitialised on purpose of use: `Describe` fills it when there is a fragment
        // stage, and otherwise the descriptor does not refer to it.
        WGPUFragmentState fragment;
        WGPURenderPipelineDescriptor descriptor = Describe(description, &fragment);
        // Comparing the count before and after shows whether this creation reached Vulkan exactly
        // once. A pipeline handed back without a Vulkan call, or one made by two calls, fails the
        // expectation below and yields null.
        size_t before = recorded.size();
        // The handle is stored even if creation went wrong, so that `TearDown` releases it and
        // tests can find it as `pipelines_.back()`.
        pipelines_.push_back(wgpuDeviceCreateRenderPipeline(device_, &descriptor));
        // Uncaptured errors reach their callback with the next tick.
        wgpuDeviceTick(device_);
        for (const auto& error : callbacks_.uncaptured) {
            ADD_FAILURE() << "uncaptured error: " << error.message;
        }
        callbacks_.uncaptured.clear();
        EXPECT_EQ(recorded.size(), before + 1);
        // The pointer leads into `recorded`, which may reallocate when it grows. It is good until
        // the next pipeline is created, so tests fetch a new one after every `Create`.
        return recorded.size() == before + 1 ? &recorded.back() : nullptr;
    }

    // Ticks first, because errors are delivered during a tick, and then reports whatever arrived.
    // Clearing the list keeps one error from being counted again by a later check.
    void ExpectNoErrors() {
        wgpuDeviceTick(device_);
        for (const auto& error : callbacks_.uncaptured) {
            ADD_FAILURE() << "uncaptured error: " << error.message;
        }
        callbacks_.uncaptured.clear();
    }

    // The C handle is an opaque form of a `RenderPipelineBase` pointer, so it is first turned back
    // into that type and then cast down. Going straight to `RenderPipeline` with a reinterpret
    // cast would skip any pointer adjustment between the two classes.
    VkPipeline HandleOf(WGPURenderPipeline pipeline) {
        return static_cast<RenderPipeline*>(reinterpret_cast<RenderPipelineBase*>(pipeline))
            ->GetHandle();
    }

    // The native view of the device, used to reach Vulkan. The C calls in the tests go through the
    // base fixture's `device_`.
    Device* device = nullptr;
    std::vector<RecordedPipeline> recorded;
    std::vector<WGPURenderPipeline> pipelines_;
    std::vector<WGPUShaderModule> modules_;
};

// Checks the defaults that the other tests vary: one sample, a full mask, no depth or stencil
// test, and one unblended target.
TEST_F(RenderPipelineTest, ATrianglePipeline) {
    PipelineDescription description;
    description.module = Module(kTriangle);
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_NE(HandleOf(pipelines_.back()), VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->stages, (std::vector<VkShaderStageFlagBits>{VK_SHADER_STAGE_VERTEX_BIT,
                                                                    VK_SHADER_STAGE_FRAGMENT_BIT}));
    // The positions come from the vertex index, so the pipeline has no vertex buffer to describe.
    EXPECT_TRUE(pipeline->bindings.empty());
    EXPECT_EQ(pipeline->inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(pipeline->samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(pipeline->sampleMask, 0xFFFFFFFFu);
    // Without a depth-stencil attachment the depth test stays off.
    EXPECT_EQ(pipeline->depthStencil.depthTestEnable, VK_FALSE);
    EXPECT_EQ(pipeline->depthStencil.stencilTestEnable, VK_FALSE);
    ASSERT_TRUE(pipeline->blend.has_value());
    ASSERT_EQ(pipeline->blend->size(), 1u);
    EXPECT_EQ((*pipeline->blend)[0].blendEnable, VK_FALSE);
    // 0xF is the four component bits together: R 1, G 2, B 4 and A 8.
    EXPECT_EQ((*pipeline->blend)[0].colorWriteMask, 0xFu);
    // The exact list matters to whoever records a pass: Vulkan requires each dynamic state to be
    // set before a draw that uses it. `BeginPass` sets these six, so a state added here needs a
    // matching command there.
    EXPECT_EQ(pipeline->dynamicStates,
              (std::vector<VkDynamicState>{
                  VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_LINE_WIDTH,
                  VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_DEPTH_BOUNDS,
                  VK_DYNAMIC_STATE_STENCIL_REFERENCE}));
}

// Creates one pipeline per topology and compares both the topology and the restart flag, which
// follows from the topology and not from the strip index format.
TEST_F(RenderPipelineTest, Topologies) {
    struct Case {
        WGPUPrimitiveTopology topology;
        WGPUIndexFormat stripIndexFormat;
        VkPrimitiveTopology expected;
        bool restart;
    };
    const Case cases[] = {
        {WGPUPrimitiveTopology_PointList, WGPUIndexFormat_Undefined,
         VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false},
        {WGPUPrimitiveTopology_LineList, WGPUIndexFormat_Undefined, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
         false},
        {WGPUPrimitiveTopology_LineStrip, WGPUIndexFormat_Uint16, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
         true},
        {WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined,
         VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false},
        {WGPUPrimitiveTopology_TriangleStrip, WGPUIndexFormat_Uint32,
         VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, true},
        // A strip without an index format still restarts: Vulkan only restarts indexed draws.
        {WGPUPrimitiveTopology_TriangleStrip, WGPUIndexFormat_Undefined,
         VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, true},
    };
    PipelineDescription description;
    description.module = Module(kTriangle);
    for (const Case& c : cases) {
        // `Create` and the checks run inside a loop, so the trace is what tells a failing case
        // from the others in the log.
        SCOPED_TRACE(c.expected);
        description.primitive.topology = c.topology;
        description.primitive.stripIndexFormat = c.stripIndexFormat;
        const RecordedPipeline* pipeline = Create(description);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->inputAssembly.topology, c.expected);
        EXPECT_EQ(pipeline->inputAssembly.primitiveRestartEnable, c.restart ? VK_TRUE : VK_FALSE);
    }
}

// Two pipelines with both settings changed between them, so a value that is fixed instead of
// translated fails in one of the two.
TEST_F(RenderPipelineTest, CullModesAndFrontFaces) {
    PipelineDescription description;
    description.module = Module(kTriangle);
    description.primitive.cullMode = WGPUCullMode_Back;
    description.primitive.frontFace = WGPUFrontFace_CW;
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->rasterization.cullMode, VkCullModeFlags{VK_CULL_MODE_BACK_BIT});
    EXPECT_EQ(pipeline->rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(pipeline->rasterization.polygonMode, VK_POLYGON_MODE_FILL);
    // Line width is a dynamic state, so this static value is not the one used for drawing.
    EXPECT_EQ(pipeline->rasterization.lineWidth, 1.0f);

    description.primitive.cullMode = WGPUCullMode_Front;
    description.primitive.frontFace = WGPUFrontFace_CCW;
    pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->rasterization.cullMode, VkCullModeFlags{VK_CULL_MODE_FRONT_BIT});
    EXPECT_EQ(pipeline->rasterization.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
}

// Vertex buffers of both step modes, a slot left out, and attributes of many formats whose
// shader types the validation layer compares with the formats.
TEST_F(RenderPipelineTest, VertexLayouts) {
    // Locations 6 and 8 are missing, so attributes must be matched by location and not by position
    // in a list. Each input feeds the result, the helper values multiplied by zero, so the whole
    // interface is in use.
    const char* code = R"(
        struct In {
            @location(0) position : vec2f,
            @location(1) color : vec4f,
            @location(2) index : vec2u,
            @location(3) offset : vec4i,
            @location(4) scale : vec2f,
            @location(5) packed : vec4f,
            @location(7) id : u32,
            @location(9) weights : vec3f,
        }
        @vertex fn vs(v : In) -> @builtin(position) vec4f {
            let sum = f32(v.index.x + v.id) + f32(v.offset.w) + v.weights.x + v.packed.y;
            return vec4f(v.position * v.scale, sum * 0.0, 1.0) + v.color * 0.0;
        }
        @fragment fn fs() -> @location(0) vec4f {
            return vec4f(1.0);
        }
    )";
    // Each entry is format, offset, location. The sizes 8, 4, 4 and 4 give the offsets 0, 8, 12
    // and 16 and add up to the stride of 20 used below.
    const WGPUVertexAttribute per_vertex[] = {
        {WGPUVertexFormat_Float32x2, 0, 0},
        {WGPUVertexFormat_Unorm8x4, 8, 1},
        {WGPUVertexFormat_Uint16x2, 12, 2},
        {WGPUVertexFormat_Sint8x4, 16, 3},
    };
    const WGPUVertexAttribute per_instance[] = {
        {WGPUVertexFormat_Float16x2, 0, 4},
        {WGPUVertexFormat_Unorm10_10_10_2, 4, 5},
        {WGPUVertexFormat_Uint32, 8, 7},
    };
    // Starts at offset 4 with 12 bytes of data, which ends exactly at the stride of 16. The
    // nonzero start shows that the offset comes from the attribute itself.
    const WGPUVertexAttribute third[] = {
        {WGPUVertexFormat_Float32x3, 4, 9},
    };
    PipelineDescription description;
    description.module = Module(code);
    // Slot 1 is declared as unused. It must produce no Vulkan binding, yet the slots after it have
    // to keep their numbers, because vertex buffers are bound by slot.
    description.buffers = {
        {20, WGPUVertexStepMode_Vertex, 4, per_vertex},
        {0, WGPUVertexStepMode_VertexBufferNotUsed, 0, nullptr},
        {12, WGPUVertexStepMode_Instance, 3, per_instance},
        {16, WGPUVertexStepMode_Vertex, 1, third},
    };
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);

    // Asserted, not just expected, because the lines below index three entries. Four slots minus
    // the unused one leaves three.
    ASSERT_EQ(pipeline->bindings.size(), 3u);
    EXPECT_EQ(pipeline->bindings[0].binding, 0u);
    EXPECT_EQ(pipeline->bindings[0].stride, 20u);
    EXPECT_EQ(pipeline->bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    // The second entry describes slot 2: the array is packed, while the binding number still names
    // the WebGPU slot.
    EXPECT_EQ(pipeline->bindings[1].binding, 2u);
    EXPECT_EQ(pipeline->bindings[1].stride, 12u);
    EXPECT_EQ(pipeline->bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    EXPECT_EQ(pipeline->bindings[2].binding, 3u);

    struct Expected {
        uint32_t location;
        uint32_t binding;
        VkFormat format;
        uint32_t offset;
    };
    // Each row is location, binding, format, offset. Vulkan names packed formats from the highest
    // bits down, so A2B10G10R10 has red in the lowest ten bits, which is the layout of WebGPU's
    // 10-10-10-2 format.
    const Expected expected[] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, 0}, {1, 0, VK_FORMAT_R8G8B8A8_UNORM, 8},
        {2, 0, VK_FORMAT_R16G16_UINT, 12},  {3, 0, VK_FORMAT_R8G8B8A8_SINT, 16},
        {4, 2, VK_FORMAT_R16G16_SFLOAT, 0}, {5, 2, VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4},
        {7, 2, VK_FORMAT_R32_UINT, 8},      {9, 3, VK_FORMAT_R32G32B32_SFLOAT, 4},
    };
    // Stops the test on a count mismatch, since the loop would otherwise read past the recorded
    // attributes.
    ASSERT_EQ(pipeline->attributes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pipeline->attributes[i].location, expected[i].location);
        EXPECT_EQ(pipeline->attributes[i].binding, expected[i].binding);
        EXPECT_EQ(pipeline->attributes[i].format, expected[i].format);
        EXPECT_EQ(pipeline->attributes[i].offset, expected[i].offset);
    }
}

// Uses no fixture, because the mapping functions turn one enum value into another and need no
// device.
TEST(RenderPipelineMappings, VertexFormats) {
    // The 31 formats in enumeration order.
    const VkFormat expected[] = {
        VK_FORMAT_R8G8_UINT,
        VK_FORMAT_R8G8B8A8_UINT,
        VK_FORMAT_R8G8_SINT,
        VK_FORMAT_R8G8B8A8_SINT,
        VK_FORMAT_R8G8_UNORM,
        VK_FORMAT_R8G8B8A8_UNORM,
        VK_FORMAT_R8G8_SNORM,
        VK_FORMAT_R8G8B8A8_SNORM,
        VK_FORMAT_R16G16_UINT,
        VK_FORMAT_R16G16B16A16_UINT,
        VK_FORMAT_R16G16_SINT,
        VK_FORMAT_R16G16B16A16_SINT,
        VK_FORMAT_R16G16_UNORM,
        VK_FORMAT_R16G16B16A16_UNORM,
        VK_FORMAT_R16G16_SNORM,
        VK_FORMAT_R16G16B16A16_SNORM,
        VK_FORMAT_R16G16_SFLOAT,
        VK_FORMAT_R16G16B16A16_SFLOAT,
        VK_FORMAT_R32_SFLOAT,
        VK_FORMAT_R32G32_SFLOAT,
        VK_FORMAT_R32G32B32_SFLOAT,
        VK_FORMAT_R32G32B32A32_SFLOAT,
        VK_FORMAT_R32_UINT,
        VK_FORMAT_R32G32_UINT,
        VK_FORMAT_R32G32B32_UINT,
        VK_FORMAT_R32G32B32A32_UINT,
        VK_FORMAT_R32_SINT,
        VK_FORMAT_R32G32_SINT,
        VK_FORMAT_R32G32B32_SINT,
        VK_FORMAT_R32G32B32A32_SINT,
        VK_FORMAT_A2B10G10R10_UNORM_PACK32,
    };
    // The count starts at 1, so value 1 is compared with `expected[0]` and value 31 with
    // `expected[30]`. The table depends on consecutive enum values: a format inserted in the
    // middle shifts every row after it.
    for (uint32_t value = 1; value <= std::size(expected); ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(VulkanVertexFormat(static_cast<WGPUVertexFormat>(value)), expected[value - 1]);
    }
}

// These enums are walked from 0, so a value is directly the index of its row. The SRC1 factors are
// covered here and not in BlendStates, since a Vulkan device accepts them in a pipeline only with
// dual-source blending enabled.
TEST(RenderPipelineMappings, BlendFactorsOperationsAndStencilOperations) {
    const VkBlendFactor factors[] = {
        VK_BLEND_FACTOR_ZERO,
        VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
        VK_BLEND_FACTOR_CONSTANT_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_SRC1_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    for (uint32_t value = 0; value < std::size(factors); ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(VulkanBlendFactor(static_cast<WGPUBlendFactor>(value)), factors[value]);
    }
    const VkBlendOp operations[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT,
                                    VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
    for (uint32_t value = 0; value < std::size(operations); ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(VulkanBlendOperation(static_cast<WGPUBlendOperation>(value)), operations[value]);
    }
    const VkStencilOp stencil[] = {
        VK_STENCIL_OP_KEEP,
        VK_STENCIL_OP_ZERO,
        VK_STENCIL_OP_REPLACE,
        VK_STENCIL_OP_INVERT,
        VK_STENCIL_OP_INCREMENT_AND_CLAMP,
        VK_STENCIL_OP_DECREMENT_AND_CLAMP,
        VK_STENCIL_OP_INCREMENT_AND_WRAP,
        VK_STENCIL_OP_DECREMENT_AND_WRAP,
    };
    for (uint32_t value = 0; value < std::size(stencil); ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(VulkanStencilOp(static_cast<WGPUStencilOperation>(value)), stencil[value]);
    }
}

// Every blend operation with factors that the standard allows for it, on the validation layer.
TEST_F(RenderPipelineTest, BlendStates) {
    PipelineDescription description;
    description.module = Module(kTriangle);
    // The factors that need no extra device feature. Their order is free, because the loop below
    // only steps through them.
    const WGPUBlendFactor factors[] = {
        WGPUBlendFactor_Zero,
        WGPUBlendFactor_One,
        WGPUBlendFactor_Src,
        WGPUBlendFactor_OneMinusSrc,
        WGPUBlendFactor_SrcAlpha,
        WGPUBlendFactor_OneMinusSrcAlpha,
        WGPUBlendFactor_Dst,
        WGPUBlendFactor_OneMinusDst,
        WGPUBlendFactor_DstAlpha,
        WGPUBlendFactor_OneMinusDstAlpha,
        WGPUBlendFactor_SrcAlphaSaturated,
        WGPUBlendFactor_Constant,
        WGPUBlendFactor_OneMinusConstant,
    };
    for (size_t i = 0; i < std::size(factors); ++i) {
        SCOPED_TRACE(i);
        WGPUBlendState blend = {};
        // The index wraps so that every factor takes a turn in all four places. With 13 factors, i
        // = 12 pairs OneMinusConstant as the colour source with Zero as its destination, and takes
        // One as the alpha source.
        blend.color = {WGPUBlendOperation_Add, factors[i], factors[(i + 1) % std::size(factors)]};
        blend.alpha = {WGPUBlendOperation_Subtract, factors[(i + 2) % std::size(factors)],
                       factors[i]};
        // `blend` is local to the iteration and the target keeps only its address, so the pointer
        // is set again before each `Create`.
        description.targets[0].blend = &blend;
        // Red and alpha are the outermost bits of the mask, so a mask that is ignored or cut short
        // shows up in the check below.
        description.targets[0].writeMask = WGPUColorWriteMask_Red | WGPUColorWriteMask_Alpha;
        const RecordedPipeline* pipeline = Create(description);
        ASSERT_NE(pipeline, nullptr);
        const VkPipelineColorBlendAttachmentState& state = (*pipeline->blend)[0];
        EXPECT_EQ(state.blendEnable, VK_TRUE);
        // The expectation goes through `VulkanBlendFactor` itself. That is enough here, because
        // the table test pins the mapping and this one checks that each factor lands in the right
        // field.
        EXPECT_EQ(state.srcColorBlendFactor, VulkanBlendFactor(blend.color.srcFactor));
        EXPECT_EQ(state.dstColorBlendFactor, VulkanBlendFactor(blend.color.dstFactor));
        // Colour adds while alpha subtracts, so swapping the two halves of the blend state would
        // be noticed.
        EXPECT_EQ(state.colorBlendOp, VK_BLEND_OP_ADD);
        EXPECT_EQ(state.srcAlphaBlendFactor, VulkanBlendFactor(blend.alpha.srcFactor));
        EXPECT_EQ(state.dstAlphaBlendFactor, VulkanBlendFactor(blend.alpha.dstFactor));
        EXPECT_EQ(state.alphaBlendOp, VK_BLEND_OP_SUBTRACT);
        EXPECT_EQ(state.colorWriteMask,
                  VkColorComponentFlags{VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_A_BIT});
    }
    for (WGPUBlendOperation operation :
         {WGPUBlendOperation_ReverseSubtract, WGPUBlendOperation_Min, WGPUBlendOperation_Max}) {
        SCOPED_TRACE(operation);
        WGPUBlendState blend = {};
        // WebGPU requires both factors to be One for Min and Max, and One is equally valid for
        // ReverseSubtract, so the three operations can share this state.
        blend.color = {operation, WGPUBlendFactor_One, WGPUBlendFactor_One};
        blend.alpha = blend.color;
        description.targets[0].blend = &blend;
        const RecordedPipeline* pipeline = Create(description);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ((*pipeline->blend)[0].colorBlendOp, VulkanBlendOperation(operation));
        EXPECT_EQ((*pipeline->blend)[0].alphaBlendOp, VulkanBlendOperation(operation));
    }
}

// Targets on slots 0 and 3: the slots between are off.
TEST_F(RenderPipelineTest, SparseColorTargets) {
    const char* code = R"(
        @vertex fn vs() -> @builtin(position) vec4f {
            return vec4f(0.0, 0.0, 0.0, 1.0);
        }
        struct Out {
            @location(0) first : vec4f,
            @location(3) second : vec4f,
        }
        @fragment fn fs() -> Out {
            return Out(vec4f(1.0), vec4f(0.5));
        }
    )";
    PipelineDescription description;
    description.module = Module(code);
    WGPUBlendState blend = {};
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha,
                   WGPUBlendFactor_OneMinusSrcAlpha};
    blend.alpha = blend.color;
    // An undefined format marks a slot without a target. The real targets differ in format, mask
    // and blending, so state written to the wrong slot is visible.
    description.targets = {
        {nullptr, WGPUTextureFormat_RGBA8Unorm, nullptr, WGPUColorWriteMask_Green},
        {nullptr, WGPUTextureFormat_Undefined, nullptr, WGPUColorWriteMask_None},
        {nullptr, WGPUTextureFormat_Undefined, nullptr, WGPUColorWriteMask_None},
        {nullptr, WGPUTextureFormat_BGRA8Unorm, &blend, WGPUColorWriteMask_All},
    };
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_TRUE(pipeline->blend.has_value());
    // Vulkan matches blend attachments to colour attachments by index, so the empty slots must
    // keep their entries. With the gaps squeezed out, the state of slot 3 would land on slot 1.
    ASSERT_EQ(pipeline->blend->size(), 4u);
    // Slot 0 is unblended although slot 3 blends: the state is translated per target. Vulkan
    // permits such differing attachments in one pipeline only when the device enables independent
    // blending.
    EXPECT_EQ((*pipeline->blend)[0].blendEnable, VK_FALSE);
    EXPECT_EQ((*pipeline->blend)[0].colorWriteMask,
              VkColorComponentFlags{VK_COLOR_COMPONENT_G_BIT});
    for (size_t slot : {1, 2}) {
        EXPECT_EQ((*pipeline->blend)[slot].blendEnable, VK_FALSE);
        EXPECT_EQ((*pipeline->blend)[slot].colorWriteMask, 0u);
    }
    EXPECT_EQ((*pipeline->blend)[3].blendEnable, VK_TRUE);
    EXPECT_EQ((*pipeline->blend)[3].srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ((*pipeline->blend)[3].colorWriteMask, 0xFu);
}

// A target that the shader does not write keeps its contents whatever its declared mask, which
// only a device that skips validation lets through.
TEST_F(RenderPipelineTest, UnwrittenTargetsWriteNothing) {
    // Has to come before `Module`, because replacing the device releases the modules made so far.
    UseDeviceWithToggles({"skip_validation"}, {});
    PipelineDescription description;
    description.module = Module(kTriangle);
    description.targets.push_back(
        {nullptr, WGPUTextureFormat_RGBA8Unorm, nullptr, WGPUColorWriteMask_All});
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(pipeline->blend->size(), 2u);
    EXPECT_EQ((*pipeline->blend)[0].colorWriteMask, 0xFu);
    // The declared mask is All, yet zero is expected, because `kTriangle` has no output at
    // location 1. Vulkan leaves the value of an unwritten output undefined, so a nonzero mask
    // could put garbage into the target.
    EXPECT_EQ((*pipeline->blend)[1].colorWriteMask, 0u);
}

TEST_F(RenderPipelineTest, DepthStencilStates) {
    PipelineDescription description;
    description.module = Module(kTriangle);

    // `test` is derived from the two inputs `write` and `compare`, and the remaining fields map
    // one to one.
    struct Case {
        WGPUTextureFormat format;
        bool write;
        WGPUCompareFunction compare;
        VkBool32 test;
        VkCompareOp op;
    };
    const Case cases[] = {
        // Always without writes needs no test; with writes the test writes every fragment.
        {WGPUTextureFormat_Depth32Float, false, WGPUCompareFunction_Always, VK_FALSE,
         VK_COMPARE_OP_ALWAYS},
        {WGPUTextureFormat_Depth32Float, true, WGPUCompareFunction_Always, VK_TRUE,
         VK_COMPARE_OP_ALWAYS},
        {WGPUTextureFormat_Depth16Unorm, false, WGPUCompareFunction_Less, VK_TRUE,
         VK_COMPARE_OP_LESS},
        {WGPUTextureFormat_Depth24PlusStencil8, true, WGPUCompareFunction_GreaterEqual, VK_TRUE,
         VK_COMPARE_OP_GREATER_OR_EQUAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        description.depthStencil = DepthState(c.format, c.write, c.compare);
        const RecordedPipeline* pipeline = Create(description);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->depthStencil.depthTestEnable, c.test);
        // Vulkan performs no depth writes while the depth test is off. This is why Always with
        // writes still expects the test to be on, whereas Always without writes can do without it.
        EXPECT_EQ(pipeline->depthStencil.depthWriteEnable, c.write ? VK_TRUE : VK_FALSE);
        EXPECT_EQ(pipeline->depthStencil.depthCompareOp, c.op);
        EXPECT_EQ(pipeline->depthStencil.depthBoundsTestEnable, VK_FALSE);
        // The last case uses a format with a stencil aspect and still expects no stencil test: the
        // state from `DepthState` neither rejects a fragment nor changes a stencil value.
        EXPECT_EQ(pipeline->depthStencil.stencilTestEnable, VK_FALSE);
    }

    WGPUDepthStencilState stencil =
        DepthState(WGPUTextureFormat_Depth24PlusStencil8, false, WGPUCompareFunction_Less);
    // The fields are compare, fail, depth fail and pass. The two faces share no value and no face
    // repeats an operation, so any exchange of faces or fields breaks one of the checks below.
    stencil.stencilFront = {WGPUCompareFunction_Equal, WGPUStencilOperation_Zero,
                            WGPUStencilOperation_IncrementWrap, WGPUStencilOperation_Replace};
    stencil.stencilBack = {WGPUCompareFunction_NotEqual, WGPUStencilOperation_Invert,
                           WGPUStencilOperation_DecrementClamp, WGPUStencilOperation_Keep};
    // The two masks have no bit in common, so mixing up read and write cannot go unnoticed.
    stencil.stencilReadMask = 0x0F;
    stencil.stencilWriteMask = 0xF0;
    description.depthStencil = stencil;
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    const VkPipelineDepthStencilStateCreateInfo& state = pipeline->depthStencil;
    EXPECT_EQ(state.stencilTestEnable, VK_TRUE);
    EXPECT_EQ(state.front.compareOp, VK_COMPARE_OP_EQUAL);
    EXPECT_EQ(state.front.failOp, VK_STENCIL_OP_ZERO);
    EXPECT_EQ(state.front.depthFailOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
    EXPECT_EQ(state.front.passOp, VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(state.back.compareOp, VK_COMPARE_OP_NOT_EQUAL);
    EXPECT_EQ(state.back.failOp, VK_STENCIL_OP_INVERT);
    EXPECT_EQ(state.back.depthFailOp, VK_STENCIL_OP_DECREMENT_AND_CLAMP);
    EXPECT_EQ(state.back.passOp, VK_STENCIL_OP_KEEP);
    // WebGPU has one pair of masks for both faces, while Vulkan stores them per face, so both
    // copies are checked.
    for (const VkStencilOpState& face : {state.front, state.back}) {
        EXPECT_EQ(face.compareMask, 0x0Fu);
        EXPECT_EQ(face.writeMask, 0xF0u);
        // The reference is a dynamic state set while recording, so the value baked into the
        // pipeline is just zero.
        EXPECT_EQ(face.reference, 0u);
    }
}

// Checks that the integer bias arrives as a float, 3 becoming 3.0, and that the enable flag, which
// WebGPU does not have, is derived from the values.
TEST_F(RenderPipelineTest, DepthBias) {
    PipelineDescription description;
    description.module = Module(kTriangle);
    WGPUDepthStencilState state =
        DepthState(WGPUTextureFormat_Depth32Float, true, WGPUCompareFunction_Less);
    state.depthBias = 3;
    state.depthBiasSlopeScale = 0.5f;
    state.depthBiasClamp = 0.25f;
    description.depthStencil = state;
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->rasterization.depthBiasEnable, VK_TRUE);
    EXPECT_EQ(pipeline->rasterization.depthBiasConstantFactor, 3.0f);
    EXPECT_EQ(pipeline->rasterization.depthBiasSlopeFactor, 0.5f);
    EXPECT_EQ(pipeline->rasterization.depthBiasClamp, 0.25f);

    // The clamp stays at 0.25 while bias and slope scale become zero. The bias must then be off: a
    // clamp by itself has nothing to limit.
    state.depthBias = 0;
    state.depthBiasSlopeScale = 0.0f;
    description.depthStencil = state;
    pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->rasterization.depthBiasEnable, VK_FALSE);
}

// Unclipped depth clamps instead of clipping.
TEST_F(RenderPipelineTest, UnclippedDepth) {
    WGPUFeatureName feature = WGPUFeatureName_DepthClipControl;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &feature;
    // Unclipped depth is an optional WebGPU feature, so the default device would refuse it. This
    // comes before `Module` for the sake of the new device.
    ReplaceDevice(&descriptor);

    PipelineDescription description;
    description.module = Module(kTriangle);
    description.depthStencil =
        DepthState(WGPUTextureFormat_Depth32Float, true, WGPUCompareFunction_Less);
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    // The feature alone changes nothing. Clamping starts only once a pipeline asks for it through
    // the chained struct below.
    EXPECT_EQ(pipeline->rasterization.depthClampEnable, VK_FALSE);

    WGPUPrimitiveDepthClipControl clip = {};
    clip.chain.sType = WGPUSType_PrimitiveDepthClipControl;
    clip.unclippedDepth = true;
    // `clip` is linked by address and must live until `Create` returns. The depth state from above
    // stays in place, so the chained struct is the one difference between the two pipelines.
    description.primitive.nextInChain = &clip.chain;
    pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->rasterization.depthClampEnable, VK_TRUE);
}

TEST_F(RenderPipelineTest, VertexOnlyPipeline) {
    const char* code = R"(
        @vertex fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4f {
            return vec4f(f32(i), 0.0, 0.5, 1.0);
        }
    )";
    // Without the toggle the pipeline would get a placeholder fragment stage.
    UseDeviceWithToggles({}, {"use_placeholder_fragment_in_vertex_only_pipeline"});
    PipelineDescription description;
    description.module = Module(code);
    // `Describe` then leaves the fragment pointer null and ignores the targets, so the depth
    // attachment is the pipeline's sole output.
    description.hasFragment = false;
    description.targets.clear();
    description.depthStencil =
        DepthState(WGPUTextureFormat_Depth32Float, true, WGPUCompareFunction_Less);
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->stages, std::vector<VkShaderStageFlagBits>{VK_SHADER_STAGE_VERTEX_BIT});
    // With no colour targets no blend state is expected, not even an empty one, while the depth
    // state must still be translated.
    EXPECT_FALSE(pipeline->blend.has_value());
    EXPECT_EQ(pipeline->depthStencil.depthTestEnable, VK_TRUE);
}

TEST_F(RenderPipelineTest, Multisampling) {
    PipelineDescription description;
    description.module = Module(kTriangle);
    // Four samples, mask 0x5, which is binary 0101 and keeps samples 0 and 2, and
    // alpha-to-coverage on. The latter takes coverage from the alpha of target 0, so that target
    // needs an alpha channel, as the default RGBA8 has.
    description.multisample = {nullptr, 4, 0x5, true};
    description.depthStencil =
        DepthState(WGPUTextureFormat_Depth24PlusStencil8, true, WGPUCompareFunction_LessEqual);
    const RecordedPipeline* pipeline = Create(description);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(pipeline->sampleMask, 0x5u);
    EXPECT_EQ(pipeline->alphaToCoverage, VK_TRUE);
}

// Only the creation is checked. `Create` reports any uncaptured error and expects the Vulkan call,
// so a stage that writes `frag_depth` has to get through compilation and pipeline creation.
// Nothing is drawn.
TEST_F(RenderPipelineTest, TheFragmentStageWritingDepth) {
    const char* code = R"(
        @vertex fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4f {
            var positions = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
            return vec4f(positions[i], 0.0, 1.0);
        }
        struct Out {
            @location(0) color : vec4f,
            @builtin(frag_depth) depth : f32,
        }
        @fragment fn fs(@builtin(position) p : vec4f) -> Out {
            return Out(vec4f(1.0), p.x * 0.01);
        }
    )";
    PipelineDescription description;
    description.module = Module(code);
    description.depthStencil =
        DepthState(WGPUTextureFormat_Depth32Float, true, WGPUCompareFunction_Less);
    ASSERT_NE(Create(description), nullptr);
}

// Keys are equal for equal pipelines of two devices, and differ with any state.
TEST_F(RenderPipelineTest, CacheKeys) {
    auto key_of = [](WGPURenderPipeline pipeline) {
        return reinterpret_cast<RenderPipelineBase*>(pipeline)->GetCacheKey();
    };
    PipelineDescription description;
    description.module = Module(kTriangle);
    Create(description);
    // Kept by value, so that it can be compared with the keys of pipelines made later, including
    // one from another device.
    const CacheKey first = key_of(pipelines_.back());
    description.targets[0].writeMask = WGPUColorWriteMask_Blue;
    Create(description);
    EXPECT_NE(key_of(pipelines_.back()), first);
    // The mask goes back to its default before the cull mode changes. Each pipeline thus differs
    // from the first in one setting, and each inequality can be blamed on that setting.
    description.targets[0].writeMask = WGPUColorWriteMask_All;
    description.primitive.cullMode = WGPUCullMode_Back;
    Create(description);
    EXPECT_NE(key_of(pipelines_.back()), first);

    // The same pipeline on a second device of the adapter.
    WGPUDevice second = adapter_.CreateDevice(static_cast<const WGPUDeviceDescriptor*>(nullptr));
    ASSERT_NE(second, nullptr);
    {
        // The module is built by hand because the fixture's `Module` uses `device_`, and a
        // pipeline needs a module of its own device.
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = kTriangle;
        WGPUShaderModuleDescriptor module_descriptor = {};
        module_descriptor.nextInChain = &wgsl.chain;
        PipelineDescription same;
        same.module = wgpuDeviceCreateShaderModule(second, &module_descriptor);
        WGPUFragmentState fragment;
        WGPURenderPipelineDescriptor descriptor = Describe(same, &fragment);
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(second, &descriptor);
        // Equality across devices means that the key must be made from content, such as shader
        // words and state, and not from handles or addresses, which differ between devices.
        EXPECT_EQ(key_of(pipeline), first);
        wgpuRenderPipelineRelease(pipeline);
        wgpuShaderModuleRelease(same.module);
    }
    wgpuDeviceRelease(second);
}

// Passes recorded as the command recorder records them, into textures read back afterwards.
class RenderPipelineDrawTest : public RenderPipelineTest {
  protected:
    // Small enough to check every pixel. The viewport, scissor, framebuffer and readback size all
    // derive from it.
    static constexpr uint32_t kSize = 8;

    // Twelve bytes of position and four of colour, 16 in all. `kAttributes` repeats the offsets 0
    // and 12 by hand, so a change here needs one there.
    struct Vertex {
        float x, y, z;
        uint8_t color[4];
    };

    // Views go before their textures, and all of these before the base class tears down the device
    // they came from.
    void TearDown() override {
        for (WGPUTextureView view : views_) {
            wgpuTextureViewRelease(view);
        }
        for (WGPUTexture texture : textures_) {
            wgpuTextureRelease(texture);
        }
        for (WGPUBuffer buffer : buffers_) {
            wgpuBufferRelease(buffer);
        }
        RenderPipelineTest::TearDown();
    }

    /// A kSize x kSize texture and a view of it.
    std::pair<Texture*, VkImageView> Target(WGPUTextureFormat format,
                                            uint32_t samples,
                                            WGPUTextureUsageFlags usage) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {kSize, kSize, 1};
        descriptor.format = format;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = samples;
        // Texture and view are kept in the fixture's vectors. The returned pointers borrow from
        // them and hold until `TearDown`, so callers release nothing.
        textures_.push_back(wgpuDeviceCreateTexture(device_, &descriptor));
        views_.push_back(wgpuTextureCreateView(textures_.back(), nullptr));
        ExpectNoErrors();
        return {static_cast<Texture*>(reinterpret_cast<TextureBase*>(textures_.back())),
                static_cast<TextureView*>(reinterpret_cast<TextureViewBase*>(views_.back()))
                    ->GetVkImageView()};
    }

    Buffer* VertexBuffer(const std::vector<Vertex>& vertices) {
        WGPUBufferDescriptor descriptor = {};
        // A triangle takes 3 x 16 = 48 bytes, and the nine vertices of the depth test 144.
        descriptor.size = vertices.size() * sizeof(Vertex);
        descriptor.usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
        buffers_.push_back(wgpuDeviceCreateBuffer(device_, &descriptor));
        WGPUQueue queue = wgpuDeviceGetQueue(device_);
        // The queue takes its copy of the data before this returns, so callers may pass a
        // temporary vector.
        wgpuQueueWriteBuffer(queue, buffers_.back(), 0, vertices.data(), descriptor.size);
        wgpuQueueRelease(queue);
        return static_cast<Buffer*>(reinterpret_cast<BufferBase*>(buffers_.back()));
    }

    /// Begins a pass of the cache's render pass for `query` over the attachments, in the
    /// pass's attachment order, with the recorder's default dynamic state.
    void BeginPass(CommandRecordingContext* context,
                   const RenderPassCacheQuery& query,
                   const std::vector<VkImageView>& attachments,
                   const std::vector<VkClearValue>& clears) {
        // The pass comes from the same cache as the pipeline's own but may load and store
        // differently. Vulkan ignores load and store operations when it decides whether a pipeline
        // and a pass are compatible, so clearing here works with a pipeline built for loading.
        auto render_pass = device->GetRenderPassCache()->GetRenderPass(query);
        ASSERT_TRUE(render_pass.IsSuccess());
        const VulkanFunctions& fn = device->GetFunctions();
        VkFramebufferCreateInfo framebuffer_info = {};
        framebuffer_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebuffer_info.renderPass = render_pass.TakeValue();
        framebuffer_info.attachmentCount = static_cast<uint32_t>(attachments.size());
        framebuffer_info.pAttachments = attachments.data();
        framebuffer_info.width = kSize;
        framebuffer_info.height = kSize;
        framebuffer_info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        ASSERT_EQ(
            fn.CreateFramebuffer(device->GetVkDevice(), &framebuffer_info, nullptr, &framebuffer),
            VK_SUCCESS);
        // The command buffer refers to the framebuffer until the GPU has finished with it, so it
        // cannot be destroyed at the end of this method. The fenced deleter takes it over instead.
        device->GetFencedDeleter()->DeleteWhenUnused(framebuffer);

        VkCommandBuffer commands = context->commandBuffer;
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = framebuffer_info.renderPass;
        begin.framebuffer = framebuffer;
        begin.renderArea = {{0, 0}, {kSize, kSize}};
        // Clear values are matched to attachments by index and needed up to the last attachment
        // that is cleared. A trailing resolve attachment needs none, so this count may be smaller
        // than the attachment count.
        begin.clearValueCount = static_cast<uint32_t>(clears.size());
        begin.pClearValues = clears.data();
        fn.CmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
        // From here on the method sets the dynamic states that the pipelines leave open. A draw
        // without one of them would be invalid.
        fn.CmdSetLineWidth(commands, 1.0f);
        fn.CmdSetDepthBounds(commands, 0.0f, 1.0f);
        fn.CmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
        const float blend_constants[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        fn.CmdSetBlendConstants(commands, blend_constants);
        // WebGPU's y axis points up: the viewport flips it.
        VkViewport viewport = {0.0f, float{kSize}, float{kSize}, -float{kSize}, 0.0f, 1.0f};
        // The viewport starts at y = 8 with height -8, so clip y maps to 4 - 4y: -1 lands on 8,
        // the bottom edge, and 1 on 0, the top.
        fn.CmdSetViewport(commands, 0, 1, &viewport);
        VkRect2D scissor = {{0, 0}, {kSize, kSize}};
        fn.CmdSetScissor(commands, 0, 1, &scissor);
    }

    // Valid only between `BeginPass` and the end of the render pass. It draws one triangle from
    // the buffer in slot 0, beginning at `first_vertex`, so several triangles can share a buffer.
    void Draw(CommandRecordingContext* context,
              WGPURenderPipeline pipeline,
              Buffer* vertices,
              uint32_t first_vertex) {
        const VulkanFunctions& fn = device->GetFunctions();
        fn.CmdBindPipeline(context->commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                           HandleOf(pipeline));
        VkBuffer handle = vertices->GetHandle();
        VkDeviceSize offset = 0;
        fn.CmdBindVertexBuffers(context->commandBuffer, 0, 1, &handle, &offset);
        fn.CmdDraw(context->commandBuffer, 3, 1, first_vertex, 0);
    }

    /// Submits what was recorded, with a copy of the RGBA8 texture, and returns its pixels.
    std::vector<uint8_t> SubmitAndReadBack(CommandRecordingContext* context, Texture* texture) {
        // 8 x 8 pixels of 4 bytes make 256 bytes.
        const uint32_t size = kSize * kSize * 4;
        WGPUBufferDescriptor descriptor = {};
        descriptor.size = size;
        descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        WGPUBuffer readback = wgpuDeviceCreateBuffer(device_, &descriptor);
        auto* vk_readback = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(readback));
        // The copy is recorded directly in Vulkan, so the test itself has to prepare the texture
        // and the buffer for it. This must happen after the render pass has ended, as the copy
        // cannot be recorded inside one.
        texture->RecordUsageTransition(context, WGPUTextureUsage_CopySrc,
                                       texture->GetAllSubresources());
        vk_readback->EnsureDataInitializedAsDestination(context, 0, size);
        vk_readback->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
        // The row length and image height stay zero, which Vulkan reads as tightly packed. Rows
        // are 32 bytes apart, as `ExpectHalves` assumes.
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {kSize, kSize, 1};
        // Copy sources are in the general layout.
        device->GetFunctions().CmdCopyImageToBuffer(context->commandBuffer, texture->GetVkImage(),
                                                    VK_IMAGE_LAYOUT_GENERAL,
                                                    vk_readback->GetHandle(), 1, &region);
        WGPUQueue queue = wgpuDeviceGetQueue(device_);
        // The list of command buffers is empty because the work sits in the device's pending
        // recording context, and the submit is what sends it off.
        wgpuQueueSubmit(queue, 0, nullptr);
        wgpuQueueRelease(queue);

        const bool mapped = testing::MapForReading(device_, readback, size);
        for (const auto& loss : callbacks_.lost) {
            ADD_FAILURE() << "device lost: " << loss.message;
        }
        std::vector<uint8_t> pixels;
        // If mapping failed the vector stays empty, and the size assertion in `ExpectHalves` then
        // fails the test. The bytes are copied out because the mapped range ends with the buffer.
        if (mapped) {
            pixels.resize(size);
            std::memcpy(pixels.data(), wgpuBufferGetConstMappedRange(readback, 0, size), size);
        }
        wgpuBufferRelease(readback);
        ExpectNoErrors();
        return pixels;
    }

    /// Pixels below the diagonal have `below`, those above `above`; pixel centres on the
    /// diagonal lie on a triangle edge and are not compared.
    void ExpectHalves(const std::vector<uint8_t>& pixels,
                      std::array<uint8_t, 4> below,
                      std::array<uint8_t, 4> above) {
        ASSERT_EQ(pixels.size(), kSize * kSize * 4);
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                // The edge of `LowerLeft` runs from the top left corner to the bottom right one. A
                // pixel off the diagonal touches it at a corner at most, so with four samples,
                // too, all its samples lie on one side.
                if (x == y) {
                    continue;
                }
                SCOPED_TRACE(::testing::Message() << "pixel (" << x << ", " << y << ")");
                // Row 0 is the top of the image, so x < y means below the diagonal: pixel (0, 7)
                // is the bottom left corner.
                const std::array<uint8_t, 4>& expected = x < y ? below : above;
                for (size_t channel = 0; channel < 4; ++channel) {
                    // For pixel (1, 2) the first byte is at (2 * 8 + 1) * 4 = 68.
                    EXPECT_EQ(pixels[(y * kSize + x) * 4 + channel], expected[channel]);
                }
            }
        }
    }

    static constexpr char kColoredVertices[] = R"(
        struct Out {
            @builtin(position) position : vec4f,
            @location(0) color : vec4f,
        }
        @vertex fn vs(@location(0) position : vec3f, @location(1) color : vec4f) -> Out {
            return Out(vec4f(position, 1.0), color);
        }
        @fragment fn fs(@location(0) color : vec4f) -> @location(0) vec4f {
            return color;
        }
    )";
    // Static, because the buffer layout in the description returned by `ColoredVertices` keeps a
    // pointer to this array.
    static constexpr WGPUVertexAttribute kAttributes[] = {
        {WGPUVertexFormat_Float32x3, 0, 0},
        {WGPUVertexFormat_Unorm8x4, 12, 1},
    };

    PipelineDescription ColoredVertices() {
        PipelineDescription description;
        description.module = Module(kColoredVertices);
        description.buffers = {{sizeof(Vertex), WGPUVertexStepMode_Vertex, 2, kAttributes}};
        return description;
    }

    // The lower-left half of the target at depth `z`, and the whole target.
    static std::vector<Vertex> LowerLeft(float z, std::array<uint8_t, 4> color) {
        // The long edge satisfies x + y = 0 in clip space, which the flipped viewport turns into
        // the pixel diagonal x = y.
        return {{-1.0f, -1.0f, z, {color[0], color[1], color[2], color[3]}},
                {1.0f, -1.0f, z, {color[0], color[1], color[2], color[3]}},
                {-1.0f, 1.0f, z, {color[0], color[1], color[2], color[3]}}};
    }
    static std::vector<Vertex> Whole(float z, std::array<uint8_t, 4> color) {
        // The long edge satisfies x + y = 2 and meets the clip square only at its corner (1, 1),
        // so one triangle covers the whole target without an inner edge.
        return {{-1.0f, -1.0f, z, {color[0], color[1], color[2], color[3]}},
                {3.0f, -1.0f, z, {color[0], color[1], color[2], color[3]}},
                {-1.0f, 3.0f, z, {color[0], color[1], color[2], color[3]}}};
    }

    // What these three hold is owned by the fixture and released in `TearDown`, so a test that
    // stops at a failed assertion leaves nothing behind.
    std::vector<WGPUTexture> textures_;
    std::vector<WGPUTextureView> views_;
    std::vector<WGPUBuffer> buffers_;
};

// A triangle's colour added to the clear colour by its blend state.
TEST_F(RenderPipelineDrawTest, VertexAttributesAndBlending) {
    PipelineDescription description = ColoredVertices();
    WGPUBlendState additive = {};
    // One and One give source plus destination. The triangle's (1, 0, 0, 0) over the clear colour
    // (0, 0, 1, 1) becomes (1, 0, 1, 1).
    additive.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One};
    additive.alpha = additive.color;
    description.targets[0].blend = &additive;
    ASSERT_NE(Create(description), nullptr);
    WGPURenderPipeline pipeline = pipelines_.back();

    Buffer* vertices = VertexBuffer(LowerLeft(0.5f, {255, 0, 0, 0}));
    auto [target, view] = Target(WGPUTextureFormat_RGBA8Unorm, 1,
                                 WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    // The transitions are recorded before the pass begins, since a general barrier has no place
    // inside a render pass.
    vertices->RecordUsageTransition(context, WGPUBufferUsage_Vertex);
    target->RecordUsageTransition(context, WGPUTextureUsage_RenderAttachment,
                                  target->GetAllSubresources());
    RenderPassCacheQuery query;
    query.SetColor(0, WGPUTextureFormat_RGBA8Unorm, WGPULoadOp_Clear, WGPUStoreOp_Store, false);
    query.SetSampleCount(1);
    VkClearValue clear = {};
    clear.color = {{0.0f, 0.0f, 1.0f, 1.0f}};
    BeginPass(context, query, {view}, {clear});
    Draw(context, pipeline, vertices, 0);
    device->GetFunctions().CmdEndRenderPass(context->commandBuffer);
    // Magenta below the diagonal shows that the vertex colour was read and added. Plain blue above
    // it shows that the clear colour survived where nothing was drawn.
    ExpectHalves(SubmitAndReadBack(context, target), {255, 0, 255, 255}, {0, 0, 255, 255});
}

// Four samples with a depth test, resolved: the attachments are bound in the pass's order
// (colour, depth-stencil, resolve), which the validation layer checks against the framebuffer.
TEST_F(RenderPipelineDrawTest, DepthTestAndMultisampleResolve) {
    PipelineDescription description = ColoredVertices();
    description.depthStencil =
        DepthState(WGPUTextureFormat_Depth32Float, true, WGPUCompareFunction_Less);
    // Must agree with the query's sample count and with the two multisampled targets below: Vulkan
    // requires pipeline, pass and attachments to match.
    description.multisample.count = 4;
    ASSERT_NE(Create(description), nullptr);
    WGPURenderPipeline pipeline = pipelines_.back();

    // Red everywhere at 0.5, green in front of it on the lower-left half, blue behind it.
    std::vector<Vertex> triangles = Whole(0.5f, {255, 0, 0, 255});
    // Appended in drawing order: vertices 0 to 2 are red, 3 to 5 green and 6 to 8 blue.
    for (const std::vector<Vertex>& more :
         {LowerLeft(0.25f, {0, 255, 0, 255}), Whole(0.75f, {0, 0, 255, 255})}) {
        triangles.insert(triangles.end(), more.begin(), more.end());
    }
    Buffer* vertices = VertexBuffer(triangles);
    // The multisampled colour is never copied, so it needs no CopySrc. Only the single-sampled
    // resolve texture is read back.
    auto [color, color_view] =
        Target(WGPUTextureFormat_RGBA8Unorm, 4, WGPUTextureUsage_RenderAttachment);
    auto [depth, depth_view] =
        Target(WGPUTextureFormat_Depth32Float, 4, WGPUTextureUsage_RenderAttachment);
    auto [resolve, resolve_view] =
        Target(WGPUTextureFormat_RGBA8Unorm, 1,
               WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);

    CommandRecordingContext* context = device->GetPendingRecordingContext();
    vertices->RecordUsageTransition(context, WGPUBufferUsage_Vertex);
    for (Texture* texture : {color, depth, resolve}) {
        texture->RecordUsageTransition(context, WGPUTextureUsage_RenderAttachment,
                                       texture->GetAllSubresources());
    }
    RenderPassCacheQuery query;
    // The samples may be discarded after the pass because the resolve, requested by the last
    // argument, has already written the averaged result.
    query.SetColor(0, WGPUTextureFormat_RGBA8Unorm, WGPULoadOp_Clear, WGPUStoreOp_Discard, true);
    query.SetDepthStencil(WGPUTextureFormat_Depth32Float, WGPULoadOp_Clear, WGPUStoreOp_Discard,
                          WGPULoadOp_Clear, WGPUStoreOp_Discard, false);
    query.SetSampleCount(4);
    VkClearValue clears[2] = {};
    clears[0].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    // Depth is cleared to the far value 1. With the Less comparison, the zero from the
    // initialisation would reject all three triangles.
    clears[1].depthStencil = {1.0f, 0};
    BeginPass(context, query, {color_view, depth_view, resolve_view}, {clears[0], clears[1]});
    // Blue comes last on purpose of the check: without a depth test it would cover everything. Red
    // passes with 0.5 < 1, green with 0.25 < 0.5 on its half, and blue fails, since 0.75 is less
    // than neither.
    for (uint32_t first = 0; first < triangles.size(); first += 3) {
        Draw(context, pipeline, vertices, first);
    }
    device->GetFunctions().CmdEndRenderPass(context->commandBuffer);
    ExpectHalves(SubmitAndReadBack(context, resolve), {0, 255, 0, 255}, {255, 0, 0, 255});
}

TEST_F(RenderPipelineTest, AFailedCreationIsReported) {
    auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
    // Replaces the recorder as well, so nothing is added to `recorded`, and `Create`, which
    // expects a recorded call and no errors, cannot be used here.
    functions.CreateGraphicsPipelines =
        [](VkDevice, VkPipelineCache, uint32_t, const VkGraphicsPipelineCreateInfo*,
           const VkAllocationCallbacks*, VkPipeline*) { return VK_ERROR_OUT_OF_HOST_MEMORY; };
    PipelineDescription description;
    description.module = Module(kTriangle);
    WGPUFragmentState fragment;
    WGPURenderPipelineDescriptor descriptor = Describe(description, &fragment);
    // A failed creation still returns a handle, to an error object, which `TearDown` releases like
    // any other pipeline.
    pipelines_.push_back(wgpuDeviceCreateRenderPipeline(device_, &descriptor));
    EXPECT_TRUE(reinterpret_cast<RenderPipelineBase*>(pipelines_.back())->IsError());
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.uncaptured.size(), 1u);
    EXPECT_NE(callbacks_.uncaptured[0].message.find(
                  "CreateGraphicsPipelines failed with VK_ERROR_OUT_OF_HOST_MEMORY"),
              std::string::npos)
        << callbacks_.uncaptured[0].message;
    // The error was expected, so it is taken out of the list before any later check can count it.
    callbacks_.uncaptured.clear();
}

// Each failing Vulkan call of the initialisation, and the functions its error passed through, the
// last of them first.
TEST_F(RenderPipelineTest, FailuresCarryTheirPlaces) {
    // `inject` replaces one entry of the function table, `message` is a part of the resulting
    // error text, and `lastRecords` names the functions from the outermost inwards.
    struct Case {
        const char* message;
        std::vector<std::string> lastRecords;
        void (*inject)(VulkanFunctions*);
    };
    const Case cases[] = {
        {"CreateShaderModule failed with VK_ERROR_OUT_OF_HOST_MEMORY",
         {"Initialize", "AddStage"},
         [](VulkanFunctions* functions) {
             functions->CreateShaderModule = [](VkDevice, const VkShaderModuleCreateInfo*,
                                                const VkAllocationCallbacks*, VkShaderModule*) {
                 return VK_ERROR_OUT_OF_HOST_MEMORY;
             };
         }},
        {"CreateRenderPass failed with VK_ERROR_OUT_OF_HOST_MEMORY",
         {"Initialize", "GetRenderPass", "CreateRenderPassForQuery"},
         [](VulkanFunctions* functions) {
             // The render pass is made on behalf of the device's cache, so this error passes
             // through two more functions before it reaches `Initialize`.
             functions->CreateRenderPass = [](VkDevice, const VkRenderPassCreateInfo*,
                                              const VkAllocationCallbacks*, VkRenderPass*) {
                 return VK_ERROR_OUT_OF_HOST_MEMORY;
             };
         }},
        {"CreateGraphicsPipelines failed with VK_ERROR_OUT_OF_HOST_MEMORY",
         {"Initialize"},
         [](VulkanFunctions* functions) {
             functions->CreateGraphicsPipelines = [](VkDevice, VkPipelineCache, uint32_t,
                                                     const VkGraphicsPipelineCreateInfo*,
                                                     const VkAllocationCallbacks*, VkPipeline*) {
                 return VK_ERROR_OUT_OF_HOST_MEMORY;
             };
         }},
    };
    auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
    // A copy of the whole table, with the recorder in its place, so one assignment undoes
    // whichever entry a case replaced.
    const VulkanFunctions real = functions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.inject(&functions);
        // A module and a pass of their own, so that nothing comes from a cache.
        PipelineDescription description;
        description.module = Module(kTriangle);
        // Differs from the format used by the other tests in this file, and so asks for a render
        // pass of its own.
        description.targets[0].format = WGPUTextureFormat_RGBA16Float;
        WGPUFragmentState fragment;
        WGPURenderPipelineDescriptor descriptor = Describe(description, &fragment);
        // Creation and initialisation are run separately, so that the error comes back as a value
        // with its backtrace. Through the C call only its message would reach the error callback.
        auto created = device->CreateUninitializedRenderPipeline(&descriptor);
        ASSERT_TRUE(created.IsSuccess());
        Ref<RenderPipelineBase> pipeline = created.TakeValue();
        MaybeError initialized = pipeline->Initialize();
        // Restored at once, before any assertion can leave the test and before the next case
        // installs its own failure.
        functions = real;
        ASSERT_TRUE(initialized.IsError());
        std::unique_ptr<ErrorData> error = initialized.TakeError();
        EXPECT_NE(error->GetMessage().find(c.message), std::string::npos) << error->GetMessage();
        std::vector<std::string> records;
        for (const auto& record : error->GetBacktrace()) {
            // The backtrace starts where the error arose, and inserting at the front reverses it.
            // AddStage, Initialize becomes Initialize, AddStage, the order of the table.
            records.insert(records.begin(), record.function);
        }
        // Guards the iterator range below. Only the leading names are compared, so further records
        // deeper in the call chain do not matter.
        ASSERT_GE(records.size(), c.lastRecords.size());
        EXPECT_EQ(std::vector<std::string>(records.begin(), records.begin() + c.lastRecords.size()),
                  c.lastRecords);
    }
}

TEST_F(RenderPipelineTest, CreatedAsynchronously) {
    PipelineDescription description;
    description.module = Module(kTriangle);
    WGPUFragmentState fragment;
    WGPURenderPipelineDescriptor descriptor = Describe(description, &fragment);
    // Filled by the callback through `userdata`. `called` is separate from `status`, so a callback
    // that never came is told apart from one that reported a failure.
    struct Outcome {
        bool called = false;
        WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Unknown;
        WGPURenderPipeline pipeline = nullptr;
    } outcome;
    wgpuDeviceCreateRenderPipelineAsync(
        device_, &descriptor,
        [](WGPUCreatePipelineAsyncStatus status, WGPURenderPipeline pipeline, const char*,
           void* userdata) {
            auto* result = static_cast<Outcome*>(userdata);
            result->called = true;
            result->status = status;
            result->pipeline = pipeline;
        },
        &outcome);
    // The compilation runs on a worker thread, in its own time.
    const kest::test::Deadline deadline(std::chrono::seconds(60));
    // Polls until the callback has run or the deadline passes. Both the device and the instance
    // are given a turn each round, and the short sleep keeps the loop from spinning while the
    // worker compiles.
    while (!outcome.called && !deadline.Passed()) {
        wgpuDeviceTick(device_);
        wgpuInstanceProcessEvents(instance_->GetHandle());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(outcome.called) << deadline.Describe();
    EXPECT_EQ(outcome.status, WGPUCreatePipelineAsyncStatus_Success);
    ASSERT_NE(outcome.pipeline, nullptr);
    EXPECT_NE(HandleOf(outcome.pipeline), VK_NULL_HANDLE);
    // The callback handed over a reference, which is kept here so that `TearDown` releases it.
    pipelines_.push_back(outcome.pipeline);
}

}  // namespace
}  // namespace vorn::native::vulkan
