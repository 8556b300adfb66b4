// Tests of compute pipelines on lavapipe: WGSL compiled by Kest, bound through bind groups and
// dispatched in the device's recording context.

#include "vorn/native/vulkan/compute_pipeline_vk.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "kest/lang/wgsl/scaling_shapes_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/inlined_size_pipelines_for_testing.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/test_pointer_parameters.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"
#include "vorn/native/workgroup_zeroing_pipelines_for_testing.h"

namespace vorn::native::vulkan {
namespace {

/// A shader that makes an ordinary pipeline, for a device that lives on after errors.
constexpr const char* kOrdinaryShader =
    "@group(0) @binding(0) var<storage, read_write> output : array<u32>;\n"
    "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {\n"
    "  output[i] = i;\n}\n";

class ComputePipelineTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        ASSERT_NE(device, nullptr);
    }

    WGPUShaderModule Module(const char* code) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = code;
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        return wgpuDeviceCreateShaderModule(device_, &descriptor);
    }

    // A layout of one storage buffer at binding `binding` of group 0.
    WGPUBindGroupLayout StorageLayout(uint32_t binding) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = WGPUShaderStage_Compute;
        entry.buffer.type = WGPUBufferBindingType_Storage;
        WGPUBindGroupLayoutDescriptor descriptor = {};
        descriptor.entryCount = 1;
        descriptor.entries = &entry;
        return wgpuDeviceCreateBindGroupLayout(device_, &descriptor);
    }

    // Runs the pipeline once over the storage buffer and copies the buffer's `words` words into
    // host memory that the test reads.
    std::vector<uint32_t> DispatchAndReadBack(WGPUComputePipeline pipeline,
                                              WGPUBindGroupLayout layout,
                                              uint32_t binding,
                                              uint32_t words) {
        WGPUBufferDescriptor buffer_descriptor = {};
        buffer_descriptor.size = words * 4;
        buffer_descriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc;
        WGPUBuffer storage = wgpuDeviceCreateBuffer(device_, &buffer_descriptor);
        buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        WGPUBuffer readback = wgpuDeviceCreateBuffer(device_, &buffer_descriptor);

        WGPUBindGroupEntry entry = {};
        entry.binding = binding;
        entry.buffer = storage;
        entry.size = words * 4;
        WGPUBindGroupDescriptor group_descriptor = {};
        group_descriptor.layout = layout;
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
        EXPECT_TRUE(callbacks_.uncaptured.empty())
            << (callbacks_.uncaptured.empty() ? "" : callbacks_.uncaptured[0].message);

        auto* vk_pipeline =
            static_cast<ComputePipeline*>(reinterpret_cast<ComputePipelineBase*>(pipeline));
        auto* vk_group = static_cast<BindGroup*>(reinterpret_cast<BindGroupBase*>(group));
        auto* vk_storage = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(storage));
        auto* vk_readback = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(readback));
        const VulkanFunctions& fn = device->GetFunctions();
        CommandRecordingContext* context = device->GetPendingRecordingContext();
        // What the command recorder does for a storage binding and a whole-buffer copy.
        vk_storage->EnsureDataInitialized(context);
        vk_readback->EnsureDataInitializedAsDestination(context, 0, words * 4);
        vk_storage->RecordUsageTransition(context, WGPUBufferUsage_Storage);
        fn.CmdBindPipeline(context->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                           vk_pipeline->GetHandle());
        VkDescriptorSet set = vk_group->GetHandle();
        fn.CmdBindDescriptorSets(
            context->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
            static_cast<PipelineLayout*>(vk_pipeline->GetLayout())->GetHandle(), 0, 1, &set, 0,
            nullptr);
        fn.CmdDispatch(context->commandBuffer, 1, 1, 1);
        vk_storage->RecordUsageTransition(context, WGPUBufferUsage_CopySrc);
        vk_readback->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
        VkBufferCopy region = {0, 0, words * 4u};
        fn.CmdCopyBuffer(context->commandBuffer, vk_storage->GetHandle(), vk_readback->GetHandle(),
                         1, &region);
        WGPUQueue queue = wgpuDeviceGetQueue(device_);
        wgpuQueueSubmit(queue, 0, nullptr);
        wgpuQueueRelease(queue);

        const bool mapped = testing::MapForReading(device_, readback, words * 4);
        std::vector<uint32_t> result(words);
        if (mapped) {
            std::memcpy(result.data(), wgpuBufferGetConstMappedRange(readback, 0, words * 4),
                        words * 4);
        }
        wgpuBindGroupRelease(group);
        wgpuBufferRelease(storage);
        wgpuBufferRelease(readback);
        return result;
    }

    WGPUComputePipeline Pipeline(WGPUShaderModule module, WGPUBindGroupLayout layout) {
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        layout_descriptor.bindGroupLayoutCount = 1;
        layout_descriptor.bindGroupLayouts = &layout;
        WGPUPipelineLayout pipeline_layout =
            wgpuDeviceCreatePipelineLayout(device_, &layout_descriptor);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.layout = pipeline_layout;
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
        wgpuPipelineLayoutRelease(pipeline_layout);
        return pipeline;
    }

    Device* device = nullptr;
};

TEST_F(ComputePipelineTest, AShaderWritesWhatTheCpuComputes) {
    WGPUShaderModule module = Module(R"(
        @group(0) @binding(3) var<storage, read_write> data : array<u32, 64>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 64u; i++) {
                data[i] = i * 3u + 1u;
            }
        })");
    WGPUBindGroupLayout layout = StorageLayout(3);
    WGPUComputePipeline pipeline = Pipeline(module, layout);
    ASSERT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;
    auto* vk_pipeline =
        static_cast<ComputePipeline*>(reinterpret_cast<ComputePipelineBase*>(pipeline));
    ASSERT_NE(vk_pipeline->GetHandle(), VK_NULL_HANDLE);

    std::vector<uint32_t> data = DispatchAndReadBack(pipeline, layout, 3, 64);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(data[i], i * 3u + 1u) << i;
    }
    wgpuComputePipelineRelease(pipeline);
    wgpuBindGroupLayoutRelease(layout);
    wgpuShaderModuleRelease(module);
}

TEST_F(ComputePipelineTest, OverridesAreSubstitutedPerPipeline) {
    WGPUShaderModule module = Module(R"(
        override factor : u32 = 2u;
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 16>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 16u; i++) {
                data[i] = i * factor;
            }
        })");
    WGPUBindGroupLayout layout = StorageLayout(0);
    WGPUPipelineLayoutDescriptor layout_descriptor = {};
    layout_descriptor.bindGroupLayoutCount = 1;
    layout_descriptor.bindGroupLayouts = &layout;
    WGPUPipelineLayout pipeline_layout =
        wgpuDeviceCreatePipelineLayout(device_, &layout_descriptor);
    WGPUConstantEntry constant = {};
    constant.key = "factor";
    constant.value = 7;
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.layout = pipeline_layout;
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    descriptor.compute.constantCount = 1;
    descriptor.compute.constants = &constant;
    WGPUComputePipeline seven = wgpuDeviceCreateComputePipeline(device_, &descriptor);
    descriptor.compute.constantCount = 0;
    WGPUComputePipeline two = wgpuDeviceCreateComputePipeline(device_, &descriptor);
    ASSERT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;

    std::vector<uint32_t> by_seven = DispatchAndReadBack(seven, layout, 0, 16);
    std::vector<uint32_t> by_two = DispatchAndReadBack(two, layout, 0, 16);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(by_seven[i], i * 7) << i;
        EXPECT_EQ(by_two[i], i * 2) << i;
    }
    wgpuComputePipelineRelease(seven);
    wgpuComputePipelineRelease(two);
    wgpuPipelineLayoutRelease(pipeline_layout);
    wgpuBindGroupLayoutRelease(layout);
    wgpuShaderModuleRelease(module);
}

/// The shader of PointerWindowShader for K = `k` with its compute entry point, and a vertex and
/// a fragment entry point of which the vertex one makes the same call.
std::string PointerWindowStages(uint32_t k) {
    std::string code = kest::wgsl::test::PointerWindowShader(k);
    std::string call = "f" + std::to_string(k) + "(";
    for (uint32_t i = 1; i <= k; ++i) {
        call += i > 1 ? ", &a" : "&a";
    }
    return code + "@vertex fn vs() -> @builtin(position) vec4f { " + call +
           "); return vec4f(a, 0.0, 0.0, 1.0); }\n"
           "@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }\n";
}

// Workgroup variables of many atomics, which the SPIR-V writer zeroes one atomic at a time, where
// the driver's zeroing is not used, and counts over the module of the pipeline's entry point, on
// a device that allows 32768 bytes of workgroup memory, on both roads; lavapipe takes a while
// over thousands of stores, so the verdict alone is checked. The storage limit refuses 512
// variables before any shader is written, each of 512 entry points makes a pipeline, variables
// of 8192 atomics in all are zeroed, and two of long paths pass the budget of a module this
// small, an error of the pipeline alone, as does one of paths longer still.
TEST_F(ComputePipelineTest, WorkgroupZeroingIsCountedOverThePipelinesModule) {
    for (const bool driver_zeroes : {true, false}) {
        for (const bool use_ir : {false, true}) {
            SCOPED_TRACE(std::string(use_ir ? "IR" : "AST") +
                         (driver_zeroes ? ", driver zeroes" : ", writer zeroes"));
            wgpuDeviceRelease(device_);
            std::vector<const char*> enabled;
            std::vector<const char*> disabled;
            (use_ir ? enabled : disabled).push_back("use_kest_ir");
            (driver_zeroes ? enabled : disabled)
                .push_back("use_vulkan_zero_initialize_workgroup_memory_extension");
            device_ = native::testing_utils::CreateDeviceWithWorkgroupStorage(
                adapter_.GetHandle(), 32768, &callbacks_, enabled, disabled);
            ASSERT_NE(device_, nullptr);
            ASSERT_EQ(reinterpret_cast<DeviceBase*>(device_)->IsToggleEnabled(
                          Toggle::UseVulkanZeroInitializeWorkgroupMemoryExtension),
                      driver_zeroes);
            // The device released above is lost as destroyed.
            callbacks_.lost.clear();
            const native::testing_utils::ZeroingRefusals refusal =
                driver_zeroes ? native::testing_utils::ZeroingRefusals{}
                              : native::testing_utils::WriterZeroingRefusals(use_ir);
            for (const native::testing_utils::ZeroingPipelineCase& test :
                 native::testing_utils::ZeroingPipelineCases(32768, refusal)) {
                // lavapipe takes 7 s over the 8,192 stores of 13 steps that the writers make of
                // two shared variables; the writers' tests validate the SPIR-V of larger shapes,
                // and the Direct3D tests make its pipeline.
                if (!driver_zeroes &&
                    test.shape.name == kest::wgsl::test::kTwoSharedVariables.name) {
                    continue;
                }
                native::testing_utils::ExpectZeroingPipeline(device_, callbacks_, test);
            }
        }
    }
}

// The IR road specialises pointer parameters into private memory in every module, so a shader
// whose calls pass on whole private variables in 2^(K+1) - 1 lists is copied into as many
// variants. Past the limit on what they copy, creating a pipeline is a validation error that
// gives the writer's text, and the device lives on; within it the pipeline is made, and the
// syntax-tree road, which leaves such pointers as they are, makes the pipeline of either.
TEST_F(ComputePipelineTest, VariantsPastTheLimitAreAPipelineError) {
    for (const bool use_ir : {true, false}) {
        SCOPED_TRACE(use_ir);
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        for (const uint32_t k : {8u, 12u}) {
            SCOPED_TRACE(k);
            const std::string code = PointerWindowStages(k);
            WGPUShaderModule module = Module(code.c_str());
            ASSERT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;
            const bool refused = use_ir && k == 12;
            // The backend renames the shader's symbols before it writes it, 'f12' too.
            const std::string error =
                "' copies more than 131072 instructions and operands into function variants";
            // When refused, the one error of the pipeline just created is the writer's.
            const auto expect_refusal = [&] {
                if (!refused) {
                    return;
                }
                ASSERT_EQ(callbacks_.uncaptured.size(), 1u);
                const std::string& message = callbacks_.uncaptured[0].message;
                EXPECT_EQ(callbacks_.uncaptured[0].type, WGPUErrorType_Validation);
                EXPECT_NE(message.find("error: direct variable access of '"), std::string::npos)
                    << message;
                EXPECT_NE(message.find(error), std::string::npos) << message;
                callbacks_.uncaptured.clear();
            };

            WGPUComputePipelineDescriptor compute = {};
            compute.compute.module = module;
            compute.compute.entryPoint = "main";
            WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &compute);
            wgpuDeviceTick(device_);
            EXPECT_EQ(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError(), refused);
            expect_refusal();

            WGPUColorTargetState target = {};
            target.format = WGPUTextureFormat_RGBA8Unorm;
            target.writeMask = WGPUColorWriteMask_All;
            WGPUFragmentState fragment = {};
            fragment.module = module;
            fragment.entryPoint = "fs";
            fragment.targetCount = 1;
            fragment.targets = &target;
            WGPURenderPipelineDescriptor render = {};
            render.vertex.module = module;
            render.vertex.entryPoint = "vs";
            render.primitive.topology = WGPUPrimitiveTopology_TriangleList;
            render.multisample.count = 1;
            render.multisample.mask = 0xFFFFFFFF;
            render.fragment = &fragment;
            WGPURenderPipeline render_pipeline = wgpuDeviceCreateRenderPipeline(device_, &render);
            wgpuDeviceTick(device_);
            EXPECT_EQ(reinterpret_cast<RenderPipelineBase*>(render_pipeline)->IsError(), refused);
            expect_refusal();
            EXPECT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;
            EXPECT_TRUE(callbacks_.lost.empty());
            wgpuRenderPipelineRelease(render_pipeline);
            wgpuComputePipelineRelease(pipeline);
            wgpuShaderModuleRelease(module);
        }
    }
}

// Functions that take pointers and are called once, and a helper called for a few private
// arrays, make pipelines on both roads; a helper called for more arrays, or pairs of them, than
// the module's budgets let the IR road copy is a pipeline error there, with the writer's text,
// and the device lives on. Lavapipe's verdict is all that is checked; it takes seconds over each
// thousand functions, and over each thousand statements of helpers that it inlines at their
// calls, so the larger helpers are left to the other backends and the writers' tests.
// The dense module in GLSL is left to the other backends and to the writers' own tests: lavapipe
// inlines each of its chains of calls and takes 30 to 45 s and 5 GB over it.
TEST_F(ComputePipelineTest, PointerParametersWithinTheModulesBudgetMakePipelines) {
    for (const bool use_ir : {true, false}) {
        SCOPED_TRACE(use_ir);
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        for (const testing_utils::PointerParameterShape& shape :
             testing_utils::PointerParameterShapes()) {
            const bool refused = use_ir && !shape.refusal_on_ir.empty();
            if (!shape.on_lavapipe && !refused) {
                continue;
            }
            SCOPED_TRACE(shape.name);
            const std::vector<testing_utils::RecordedError> errors =
                testing_utils::MainPipelineErrors(device_, shape.wgsl);
            if (refused) {
                // The backend renames the shader's symbols before it writes it.
                ASSERT_EQ(errors.size(), 1u);
                const std::string& message = errors[0].message;
                EXPECT_EQ(errors[0].type, WGPUErrorType_Validation);
                EXPECT_NE(message.find("error: direct variable access of '"), std::string::npos)
                    << message;
                EXPECT_NE(message.find(shape.refusal_on_ir), std::string::npos) << message;
            } else {
                EXPECT_TRUE(errors.empty()) << errors[0].message;
            }
            EXPECT_TRUE(callbacks_.lost.empty());
        }
    }
}

// Constants that the writers would print in full many times make compute pipelines on both
// roads, and the device lives on. lavapipe compiles huge constants slowly (15 levels of the
// nested constant in one variable took it more than 13 minutes), and the SPIR-V that both roads
// write of these shapes does not depend on the naming: only the verdict is checked, on the shapes
// at sizes that still name constants on the way to WGSL and HLSL.
TEST_F(ComputePipelineTest, RepeatedConstantsMakePipelinesOnBothRoads) {
    const kest::wgsl::test::RepeatedConstantsShape shapes[] = {
        {"NestedConstantInVariables", kest::wgsl::test::NestedConstantShader(9, 2)},
        {"LookupTableAtManyPlaces", kest::wgsl::test::LookupTableShader(256, 16)},
        {"LiteralTable", kest::wgsl::test::LiteralTableShader(1024)},
    };
    for (const bool use_ir : {true, false}) {
        SCOPED_TRACE(use_ir);
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        for (const kest::wgsl::test::RepeatedConstantsShape& shape : shapes) {
            SCOPED_TRACE(shape.name);
            WGPUShaderModule module = Module(shape.wgsl.c_str());
            WGPUComputePipelineDescriptor compute = {};
            compute.compute.module = module;
            compute.compute.entryPoint = "main";
            WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &compute);
            wgpuDeviceTick(device_);
            EXPECT_FALSE(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError());
            EXPECT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;
            EXPECT_TRUE(callbacks_.lost.empty());
            callbacks_.uncaptured.clear();
            wgpuComputePipelineRelease(pipeline);
            wgpuShaderModuleRelease(module);
        }
    }
}

// Zero values of arrays, which the SPIR-V writer hands on as OpConstantNull and lavapipe builds
// element by element wherever a function uses one: it took 5.3 GB over the cube of 16,843,009
// elements in 196 bytes, and as much over a zero array of 8,192 floats used at 2,048 places, and
// ended the process. The writer counts them over the module of the pipeline's entry point, on
// both roads: those shapes are errors of the pipeline alone, before lavapipe sees them, and the
// device lives on and makes an ordinary pipeline after them; a cube of 8 x 8 x 8 is made. Both
// roads copy a constant indexed at run time once, not at each use, and write the 8,193 elements
// of the 2,048 uses, which lavapipe builds in 18 s (time that grows with the square of a
// function's stores, as for stores written out in the source), so it is not run. The array
// passed to a function at each of those places is refused on either road.
TEST_F(ComputePipelineTest, ZeroValuesAreCountedOverThePipelinesModule) {
    const std::string module = "the module's zero values hold more than ";
    const std::string at =
        "; it passes the budget at a zero value of type 'array<f32, 8192>', "
        "which holds 8193";
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "AST");
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_, kest::wgsl::test::ZeroCubeShader(256), "main",
            "a zero value of type 'array<array<array<f32, 256>, 256>, 256>' holds more than "
            "65536 elements");
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_, kest::wgsl::test::ZeroConstantArgumentsShader(8192, 2048), "main",
            module, at);
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_, kest::wgsl::test::ZeroCubeShader(8), "main", "");
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_,
            kest::wgsl::test::ZeroValuesPrelude() +
                "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : "
                "vec3u) {\n  o[id.x] = 1.0;\n}\n",
            "main", "");
    }
}

// A constant of 1,024 scalars in 9 levels of arrays, read at run time at 2,048 places (114 KB of
// WGSL), each in a block of its own: both roads copy it into a variable of its own at each
// place, 4 million elements that lavapipe stores one by one, where 64 places took it more than
// 120 s, and it ended the process on the IR road (a null dereference after 14 s, at 5.5 GB under
// an 8 GB address-space limit). The writer counts the copies over the module of the pipeline's
// entry point: the shape is an error of the pipeline alone, before lavapipe sees it, and the
// device lives on and makes an ordinary pipeline after it. Both roads copy the plain shape, read
// in one block, once, and lavapipe builds it in 16 s, most of it for the 2,048 reads, so it is
// not run.
TEST_F(ComputePipelineTest, ConstantCopiesAreCountedOverThePipelinesModule) {
    const std::string module = "the module's copies of constants hold more than ";
    const std::string at = "; it passes the budget at a copy of a constant of type '" +
                           kest::wgsl::test::NestedConstantType(9) + "', which holds 2047";
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "AST");
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_,
            kest::wgsl::test::NestedConstantUsesShader(9, 2048, /* blocks */ true), "main", module,
            at);
        native::testing_utils::ExpectComputePipeline(device_, callbacks_, kOrdinaryShader, "main",
                                                     "");
    }
}

// A table of 1,000 f32 read at run time at 100 places (11 KB of WGSL): with a copy of the table
// at each place, lavapipe took more than 300 s over the syntax-tree road's module. Both roads
// copy it once for the places that one variable serves, and the pipeline is made and computes
// the sum of the entries it reads.
TEST_F(ComputePipelineTest, ATableReadAtManyPlacesIsCopiedOnceOnBothRoads) {
    const std::string shader = kest::wgsl::test::TableReadsShader(1000, 100);
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "AST");
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        WGPUShaderModule module = Module(shader.c_str());
        WGPUBindGroupLayout layout = StorageLayout(0);
        WGPUComputePipeline pipeline = Pipeline(module, layout);
        ASSERT_TRUE(callbacks_.uncaptured.empty()) << callbacks_.uncaptured[0].message;
        ASSERT_FALSE(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError());
        // Invocation 0 reads entries 0 to 99.
        EXPECT_EQ(DispatchAndReadBack(pipeline, layout, 0, 1)[0], 99u * 100u / 2u);
        EXPECT_TRUE(callbacks_.lost.empty());
        wgpuComputePipelineRelease(pipeline);
        wgpuBindGroupLayoutRelease(layout);
        wgpuShaderModuleRelease(module);
    }
}

// Arrays loaded whole and stored at 11,136 places (100 KB of WGSL): a uniform array of 4,096
// mat2x2f, over which lavapipe grew past 9.5 GB and ended the process, and a storage array of
// 4,096 structures (whose name the C functions' renaming hides). Lavapipe stores each element by
// element; the writer counts the stores over the module of the pipeline's entry point, on both
// roads, so both shapes are errors of the pipeline alone, refused in 20 to 55 ms before lavapipe
// sees them, and the device lives on and makes an ordinary pipeline after them.
TEST_F(ComputePipelineTest, StoredValuesAreCountedOverThePipelinesModule) {
    const std::string module = "the module's copies of values hold more than ";
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "AST");
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_, kest::wgsl::test::UniformMatricesTimesLoads(11136), "main", module,
            "; it passes the budget at a copy of a value of type 'array<mat2x2<f32>, 4096>', "
            "which holds 16385");
        native::testing_utils::ExpectComputePipeline(
            device_, callbacks_, kest::wgsl::test::StorageArrayTimesLoads(11136), "main", module,
            "4096>', which holds 20481");
        native::testing_utils::ExpectComputePipeline(device_, callbacks_, kOrdinaryShader, "main",
                                                     "");
    }
}

// Entry points that lavapipe builds with every call copied in, counted by the writer over the
// pipeline's module on both roads: calls that double 17 levels deep (which lavapipe took 7.9 s
// and 1.1 GB over, 18 levels 27 s and 2.1 GB) and a helper called once more than the budget holds
// are errors of the pipeline alone, refused in a millisecond before lavapipe sees them; 8 levels
// make a pipeline, and so does an ordinary shader after them, on a device that lives on.
// Lavapipe takes seconds over what the budget's floor lets through (15 levels: 1.1 s; the helper
// called as often as the floor holds: 4.6 s), so the written side of the floor is left to the
// writers' tests and the Direct3D backends'.
TEST_F(ComputePipelineTest, InlinedSizesAreCountedOverThePipelinesModule) {
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "AST");
        ASSERT_NE(device = RecreateDeviceOnRoad(use_ir), nullptr);
        native::testing_utils::ExpectInlinedSizePipelines(
            device_, callbacks_,
            native::testing_utils::InlinedSizePipelineCases(/* at_the_floor */ false));
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
