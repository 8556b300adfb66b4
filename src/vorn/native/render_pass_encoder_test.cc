// Tests of render pass encoders through the C functions on the null backend: each validation
// error with its message and the call it was encoding, usages that conflict within a pass or a
// dispatch, clear values of integer formats, and calls refused safely without validation.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/encoder_test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::EncoderTest;

// A vertex stage that reads one vertex buffer, and a fragment stage that writes a storage
// buffer and samples a texture.
constexpr char kShader[] = R"(
@group(0) @binding(0) var<storage, read_write> counter : array<u32>;
@group(0) @binding(1) var image : texture_2d<f32>;
@vertex fn vs(@location(0) position : vec4f) -> @builtin(position) vec4f { return position; }
@fragment fn fs() -> @location(0) vec4f {
    counter[0] = 1u;
    return textureLoad(image, vec2i(0, 0), 0);
}
)";

// A pipeline that reads no vertex buffer, for draws that need no range checks.
constexpr char kBufferlessShader[] = R"(
@vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
    return vec4f(f32(index), 0.0, 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)";

// Declared ahead because the callback in PassCase takes a pointer to the fixture, while the
// fixture's own EncodeInAPass takes a PassCase.
class RenderPassTest;

// One row of a table-driven test. EncodeInAPass opens the pass, hands it to the calls together
// with the fixture, and ends it afterwards, so the calls must leave the pass open. The name labels
// the row in failure output.
struct PassCase {
    const char* name;
    std::function<void(RenderPassTest*, WGPURenderPassEncoder)> calls;
    /// The error: its message and the call being encoded.
    const char* expected;
};

// Builds one valid pipeline with buffers, views and a bind group that fit it, so a test can leave
// out or break one thing at a time. The sizes set the limits that the tests probe: the target is
// 16 by 16, the vertex buffer holds 256 / 16 = 16 vertices, and the index buffer holds 256 / 2 =
// 128 Uint16 indices. Changing a size or a label changes the messages expected below.
class RenderPassTest : public EncoderTest {
  protected:
    // The toggles are passed on to EncoderTest, which lets a derived fixture run the same setup on
    // a device configured differently.
    explicit RenderPassTest(std::vector<const char*> toggles = {}) : EncoderTest({}, toggles) {
        // One Float32x4 at offset 0 feeds the vec4f at location 0 of kShader. Its four 4-byte
        // floats fill the stride of 16 set below without a gap.
        WGPUVertexAttribute attribute = {WGPUVertexFormat_Float32x4, 0, 0};
        WGPUVertexBufferLayout vertex_buffer = {};
        vertex_buffer.arrayStride = 16;
        vertex_buffer.stepMode = WGPUVertexStepMode_Vertex;
        vertex_buffer.attributeCount = 1;
        // This points at a local variable, so the pipeline has to be created before the
        // constructor returns.
        vertex_buffer.attributes = &attribute;
        // The label "p" is part of the message expected when vertex buffer slot 0 is not set.
        pipeline = RenderPipeline(kShader, WGPUTextureFormat_RGBA8Unorm, "p", &vertex_buffer, 1);

        // The target can be sampled as well as rendered to, so a test can bind it in a group while
        // it is the attachment. Its 16 by 16 size bounds the viewport and the scissor rect.
        target_texture =
            Texture(WGPUTextureFormat_RGBA8Unorm,
                    WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding, 16, 16, 1,
                    1, 1, WGPUTextureDimension_2D, "target");
        target = View(target_texture);
        image = View(Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_TextureBinding));
        // Storage usage is needed besides Vertex so that Group can bind this buffer as the
        // writable binding in the conflict test.
        vertices = Buffer(256, WGPUBufferUsage_Vertex | WGPUBufferUsage_Storage, "v");
        indices = Buffer(256, WGPUBufferUsage_Index, "i");
        counter = Buffer(16, WGPUBufferUsage_Storage, "counter");
        // Group asks the pipeline for its layout, so this has to follow the creation of the
        // pipeline.
        group = Group(counter, image);
        // Reports a failed setup here, so that it is not mistaken for the error a test goes on to
        // look for.
        EXPECT_EQ(Error(), "");
    }

  public:
    using EncoderTest::Buffer;

    // Makes a bind group for group 0 of kShader, with the storage buffer at binding 0 and the
    // sampled texture at binding 1. Passing an object that the pass also uses in another way is
    // how the tests provoke usage conflicts.
    WGPUBindGroup Group(WGPUBuffer storage, WGPUTextureView texture) {
        WGPUBindGroupEntry entries[2] = {};
        entries[0].binding = 0;
        entries[0].buffer = storage;
        entries[0].size = WGPU_WHOLE_SIZE;
        entries[1].binding = 1;
        entries[1].textureView = texture;
        WGPUBindGroupDescriptor descriptor = {};
        // The layout comes from the fixture's pipeline, so a group made here fits group 0 of that
        // pipeline and not that of some other shader.
        descriptor.layout = RenderLayout(pipeline, 0);
        descriptor.entryCount = 2;
        descriptor.entries = entries;
        WGPUBindGroup made = wgpuDeviceCreateBindGroup(device, &descriptor);
        // The release is handed to ReleaseLater, so callers use the returned handle without
        // releasing it themselves.
        ReleaseLater([made] { wgpuBindGroupRelease(made); });
        return made;
    }

    /// Runs the case's calls in a pass of a new encoder and finishes it.
    void EncodeInAPass(const PassCase& c) {
        // Each case gets an encoder and a pass of its own, so neither state nor an error carries
        // over from the case before. The pass starts with no pipeline, group or buffer set, and
        // the caller reads the error after Finish.
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder pass = RenderPass(encoder, target);
        c.calls(this, pass);
        wgpuRenderPassEncoderEnd(pass);
        Finish(encoder);
    }

    /// A pass with a pipeline that reads no vertex buffer and uses no group set.
    WGPURenderPassEncoder BufferlessPass(WGPUCommandEncoder encoder) {
        WGPURenderPassEncoder pass = RenderPass(encoder, target);
        // The pipeline has no vertex buffer layout and its shader declares no bindings, so this
        // one call is all the state that a draw needs.
        wgpuRenderPassEncoderSetPipeline(pass, RenderPipeline(kBufferlessShader));
        return pass;
    }

    /// A pass with the pipeline, the group and the vertex buffer set.
    WGPURenderPassEncoder ReadyPass(WGPUCommandEncoder encoder) {
        // The three setters are also the first three state commands recorded in the pass, which
        // the test that reads the commands back counts on.
        WGPURenderPassEncoder pass = RenderPass(encoder, target);
        wgpuRenderPassEncoderSetPipeline(pass, pipeline);
        wgpuRenderPassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
        wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices, 0, WGPU_WHOLE_SIZE);
        return pass;
    }

    // The members are public because the lambdas in the case tables are not members of the fixture
    // and reach them through a pointer.
    WGPURenderPipeline pipeline;
    WGPUTexture target_texture;
    WGPUTextureView target;
    WGPUTextureView image;
    WGPUBuffer vertices;
    WGPUBuffer indices;
    WGPUBuffer counter;
    WGPUBindGroup group;
};

// Takes the limits exactly, where the error cases go one past them. The viewport and the scissor
// rect cover the whole target, and both draws use up their buffers.
TEST_F(RenderPassTest, AReadyPassDrawsAndSubmits) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    wgpuRenderPassEncoderSetViewport(pass, 0, 0, 16, 16, 0, 1);
    wgpuRenderPassEncoderSetScissorRect(pass, 0, 0, 16, 16);
    wgpuRenderPassEncoderSetStencilReference(pass, 3);
    WGPUColor blend = {0.5, 0.5, 0.5, 1};
    wgpuRenderPassEncoderSetBlendConstant(pass, &blend);
    // 16 vertices of 16 bytes need 256 bytes, the full size of the vertex buffer.
    wgpuRenderPassEncoderDraw(pass, 16, 1, 0, 0);
    wgpuRenderPassEncoderSetIndexBuffer(pass, indices, WGPUIndexFormat_Uint16, 0, WGPU_WHOLE_SIZE);
    // 128 indices of 2 bytes need 256 bytes, the full size of the index buffer.
    wgpuRenderPassEncoderDrawIndexed(pass, 128, 1, 0, 0, 0);
    wgpuRenderPassEncoderEnd(pass);
    EXPECT_EQ(FinishAndSubmitError(encoder), "");
}

// Sets the same objects over and over, then checks two things: the recorded commands come back
// complete and in order, and the reference counts rise with the records and fall back when the
// command buffer is released.
TEST_F(RenderPassTest, StateSetAgainIsRecordedEveryTimeAndEachRecordHoldsItsObject) {
    // The C handles are viewed as the native objects behind them, which gives access to their
    // reference counts and to the addresses that the records hold.
    auto* native_pipeline = reinterpret_cast<RefCounted*>(pipeline);
    auto* native_group = reinterpret_cast<RefCounted*>(group);
    auto* native_vertices = reinterpret_cast<RefCounted*>(vertices);
    // The counts are taken before encoding starts, so references held by the fixture and its bind
    // group are part of the baseline.
    uint64_t pipeline_count = native_pipeline->GetRefCount();
    uint64_t group_count = native_group->GetRefCount();
    uint64_t vertices_count = native_vertices->GetRefCount();
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    constexpr uint32_t kDraws = 5;
    for (uint32_t i = 0; i < kDraws; ++i) {
        wgpuRenderPassEncoderSetPipeline(pass, pipeline);
        wgpuRenderPassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
        wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices, 0, WGPU_WHOLE_SIZE);
        // The loop index is passed as the first vertex, which tells the five draws apart when they
        // are read back.
        wgpuRenderPassEncoderDraw(pass, 3, 1, i, 0);
    }
    wgpuRenderPassEncoderEnd(pass);
    // Finished through the C function and not the helper, because the test releases the command
    // buffer itself further down and checks the counts right after.
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    EXPECT_EQ(Error(), "");

    std::vector<Command> types;
    std::vector<uint32_t> first_vertices;
    for (const testing_utils::RecordedCommand& record : testing_utils::ReadCommands(commands)) {
        // The commands that open and close the pass are left out, so the list holds just the state
        // changes and the draws.
        if (record.type == Command::BeginRenderPass || record.type == Command::EndRenderPass) {
            continue;
        }
        types.push_back(record.type);
        if (record.type == Command::SetRenderPipeline) {
            EXPECT_EQ(record.object, static_cast<const void*>(native_pipeline));
        } else if (record.type == Command::SetBindGroup) {
            EXPECT_EQ(record.object, static_cast<const void*>(native_group));
            EXPECT_EQ(record.index, 0u);
        } else if (record.type == Command::Draw) {
            // For a draw, z holds the first vertex, here the loop index.
            first_vertices.push_back(record.z);
        }
    }
    // The setters of ReadyPass come first, followed by four commands for each turn of the loop, so
    // 3 + 5 * 4 = 23 types are expected. Dropping a repeated setter as redundant would shorten the
    // list.
    std::vector<Command> expected = {Command::SetRenderPipeline, Command::SetBindGroup,
                                     Command::SetVertexBuffer};
    for (uint32_t i = 0; i < kDraws; ++i) {
        expected.insert(expected.end(), {Command::SetRenderPipeline, Command::SetBindGroup,
                                         Command::SetVertexBuffer, Command::Draw});
    }
    EXPECT_EQ(types, expected);
    // The values are written out, so they have to be extended together with kDraws.
    EXPECT_EQ(first_vertices, (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    // One reference per record, whatever the encoder did with repeated objects; none once the
    // commands are gone. The pass's usages may hold their own until the buffer is freed.
    EXPECT_GE(native_pipeline->GetRefCount(), pipeline_count + kDraws + 1);
    // The extra one stands for the setter in ReadyPass: with five draws the count has to be at
    // least 6 above the baseline. The comparison is a lower bound because the usages of the pass
    // may hold references too.
    EXPECT_GE(native_group->GetRefCount(), group_count + kDraws + 1);
    EXPECT_GE(native_vertices->GetRefCount(), vertices_count + kDraws + 1);
    wgpuCommandBufferRelease(commands);
    // These are exact comparisons, unlike the ones before the release: a reference left behind by
    // a record or by the usages would show up here as a leak.
    EXPECT_EQ(native_pipeline->GetRefCount(), pipeline_count);
    EXPECT_EQ(native_group->GetRefCount(), group_count);
    EXPECT_EQ(native_vertices->GetRefCount(), vertices_count);
}

// Runs one faulty sequence per row and compares the full text of the error, including the line
// that names the call and its arguments. State that a row does not mean to test is set correctly,
// so that the intended rule is the one that fails.
TEST_F(RenderPassTest, EachRuleWithTheCallItWasEncoding) {
    const std::vector<PassCase> cases = {
        {"viewport outside",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             // The target is 16 wide, so a width of 17 from x = 0 ends one past it while the
             // height still fits.
             wgpuRenderPassEncoderSetViewport(pass, 0, 0, 17, 16, 0, 1);
         },
         "Viewport bounds (x: 0.000000, y: 0.000000, width: 17.000000, height: 16.000000) are not "
         "contained in the render target dimensions (16 x 16).\n"
         " - While encoding [RenderPassEncoder].SetViewport(0.000000, 0.000000, 17.000000, "
         "16.000000, 0.000000, 1.000000).\n"},
        {"negative viewport",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             // At x = -1 and width 4 the right edge is at 3, inside the target, so it is the
             // negative origin that fails.
             wgpuRenderPassEncoderSetViewport(pass, -1, 0, 4, 4, 0, 1);
         },
         "Viewport bounds (x: -1.000000, y: 0.000000, width: 4.000000, height: 4.000000) contains "
         "a negative value.\n"
         " - While encoding [RenderPassEncoder].SetViewport(-1.000000, 0.000000, 4.000000, "
         "4.000000, 0.000000, 1.000000).\n"},
        {"scissor outside",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             // Horizontally 8 + 9 = 17 passes the limit of 16, while vertically 8 + 8 = 16 just
             // fits.
             wgpuRenderPassEncoderSetScissorRect(pass, 8, 8, 9, 8);
         },
         "Scissor rect (x: 8, y: 8, width: 9, height: 8) is not contained in the render target "
         "dimensions (16 x 16).\n"
         " - While encoding [RenderPassEncoder].SetScissorRect(8, 8, 9, 8).\n"},
        {"draw without pipeline",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
         },
         "No pipeline set.\n"
         " - While encoding [RenderPassEncoder].Draw(3, 1, 0, 0).\n"},
        {"draw without vertex buffer",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetPipeline(pass, test->pipeline);
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             // The pipeline and the group are in place, which leaves the missing vertex buffer as
             // the reason for the failure.
             wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
         },
         "Vertex buffer slot 0 required by [RenderPipeline \"p\"] was not set.\n"
         " - While encoding [RenderPassEncoder].Draw(3, 1, 0, 0).\n"},
        {"draw past the vertex buffer",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetPipeline(pass, test->pipeline);
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             wgpuRenderPassEncoderSetVertexBuffer(pass, 0, test->vertices, 0, 256);
             // 17 vertices with a stride of 16 need 272 bytes, one vertex more than the 256 bound.
             wgpuRenderPassEncoderDraw(pass, 17, 1, 0, 0);
         },
         "Vertex range (first: 0, count: 17) requires a larger buffer (272) than the bound buffer "
         "size (256) of the vertex buffer at slot 0 with stride 16.\n"
         " - While encoding [RenderPassEncoder].Draw(17, 1, 0, 0).\n"},
        {"draw past the vertex buffer with the pipeline set again",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetPipeline(pass, test->pipeline);
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             wgpuRenderPassEncoderSetVertexBuffer(pass, 0, test->vertices, 0, 256);
             // This draw is valid and uses the buffer to its end. It puts the pass in a state
             // where the earlier checks have already succeeded.
             wgpuRenderPassEncoderDraw(pass, 16, 1, 0, 0);
             wgpuRenderPassEncoderSetPipeline(pass, test->pipeline);
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             // The count is still 16 but the first vertex is 1, so the range ends at (1 + 16) * 16
             // = 272 bytes. Setting the same pipeline and group again must not let the draw get by
             // on the result of the one before.
             wgpuRenderPassEncoderDraw(pass, 16, 1, 1, 0);
         },
         "Vertex range (first: 1, count: 16) requires a larger buffer (272) than the bound buffer "
         "size (256) of the vertex buffer at slot 0 with stride 16.\n"
         " - While encoding [RenderPassEncoder].Draw(16, 1, 1, 0).\n"},
        {"group set again with offsets it has no buffers for",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             uint32_t offset = 0;
             // The group is the one already set at this index, but the call differs by its one
             // dynamic offset, so it has to be checked again and not treated as a repeat.
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 1, &offset);
         },
         "The number of dynamic offsets (1) does not match the number of dynamic buffers (0) in "
         "[BindGroupLayout].\n"
         " - While encoding [RenderPassEncoder].SetBindGroup(0, [BindGroup], 1, ...).\n"},
        {"group set again at an index past the slots",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             // Repeating a group that was accepted at index 0 must not skip the check of the new
             // index.
             wgpuRenderPassEncoderSetBindGroup(pass, 4, test->group, 0, nullptr);
         },
         "Bind group index (4) exceeds the maximum (4).\n"
         " - While encoding [RenderPassEncoder].SetBindGroup(4, [BindGroup], 0, ...).\n"},
        {"indexed draw without index buffer",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetPipeline(pass, test->pipeline);
             wgpuRenderPassEncoderSetBindGroup(pass, 0, test->group, 0, nullptr);
             wgpuRenderPassEncoderSetVertexBuffer(pass, 0, test->vertices, 0, WGPU_WHOLE_SIZE);
             // The vertex buffer is set, so the index buffer is the one thing this draw lacks.
             wgpuRenderPassEncoderDrawIndexed(pass, 3, 1, 0, 0, 0);
         },
         "Index buffer was not set.\n"
         " - While encoding [RenderPassEncoder].DrawIndexed(3, 1, 0, 0, 0).\n"},
        {"misaligned index buffer",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             // An offset of 2 would suit 2-byte indices, but Uint32 needs a multiple of 4.
             wgpuRenderPassEncoderSetIndexBuffer(pass, test->indices, WGPUIndexFormat_Uint32, 2, 4);
         },
         "Index buffer offset (2) is not a multiple of the size (4) of IndexFormat::Uint32.\n"
         " - While encoding [RenderPassEncoder].SetIndexBuffer([Buffer \"i\"], "
         "IndexFormat::Uint32, 2, 4).\n"},
        {"vertex slot past the slots",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             // Slots run from 0 to 7, so 8 is the first one refused.
             wgpuRenderPassEncoderSetVertexBuffer(pass, 8, test->vertices, 0, 16);
         },
         "Vertex buffer slot (8) is larger the maximum (7)\n"
         " - While encoding [RenderPassEncoder].SetVertexBuffer(8, [Buffer \"v\"], 0, 16).\n"},
        {"group index past the slots",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetBindGroup(pass, 4, test->group, 0, nullptr);
         },
         "Bind group index (4) exceeds the maximum (4).\n"
         " - While encoding [RenderPassEncoder].SetBindGroup(4, [BindGroup], 0, ...).\n"},
        {"occlusion query without a set",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             // The pass comes from the helper without an occlusion query set, so beginning a query
             // fails whatever its index.
             wgpuRenderPassEncoderBeginOcclusionQuery(pass, 0);
         },
         "The occlusionQuerySet in RenderPassDescriptor is not set.\n"
         " - While encoding [RenderPassEncoder].BeginOcclusionQuery(0).\n"},
        {"ending no occlusion query",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderEndOcclusionQuery(pass);
         },
         "No occlusion queries are active.\n"
         " - While encoding [RenderPassEncoder].EndOcclusionQuery().\n"},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeInAPass(c);
        // FullError gives the message along with its context lines, while Error, used in the tests
        // without validation, is compared with the message alone.
        EXPECT_EQ(FullError(), c.expected);
    }
}

// A render pass is one synchronization scope as a whole. Setting an object is enough to count as
// using it, so the first two blocks conflict without a single draw, and the error arrives when the
// encoder is finished.
TEST_F(RenderPassTest, UsagesConflictWithinThePass) {
    // The vertex buffer written as storage by the same pass.
    {
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder pass = ReadyPass(encoder);
        // ReadyPass has already set this buffer as the vertex buffer. The new group replaces group
        // 0 and adds a writable storage usage of the same buffer.
        wgpuRenderPassEncoderSetBindGroup(pass, 0, Group(vertices, image), 0, nullptr);
        wgpuRenderPassEncoderEnd(pass);
        Finish(encoder);
        EXPECT_EQ(FullError(),
                  "[Buffer \"v\"] usage (BufferUsage::(Vertex|Storage)) includes "
                  "writable usage and another usage in the same synchronization scope.\n"
                  " - While validating render pass usage.\n");
    }
    // The attachment sampled by the same pass.
    {
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder pass = ReadyPass(encoder);
        // The counter is bound as writable storage by both groups of this pass, which is no
        // conflict. The error concerns the target, which is attached and sampled at once.
        wgpuRenderPassEncoderSetBindGroup(pass, 0, Group(counter, target), 0, nullptr);
        wgpuRenderPassEncoderEnd(pass);
        Finish(encoder);
        EXPECT_EQ(FullError(),
                  "[Texture \"target\"] usage "
                  "(TextureUsage::(TextureBinding|RenderAttachment)) includes "
                  "writable usage and another usage in the same synchronization scope.\n"
                  " - While validating render pass usage.\n");
    }
    // One pass's attachment may be another's sampled texture.
    {
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder first = ReadyPass(encoder);
        wgpuRenderPassEncoderDraw(first, 3, 1, 0, 0);
        wgpuRenderPassEncoderEnd(first);
        WGPUTextureView other =
            View(Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment));
        // The second pass renders to another texture, which frees the target of the first to be
        // sampled. Each pass is a scope of its own, so the two usages never meet.
        WGPURenderPassEncoder second = RenderPass(encoder, other);
        wgpuRenderPassEncoderSetPipeline(second, pipeline);
        wgpuRenderPassEncoderSetBindGroup(second, 0, Group(counter, target), 0, nullptr);
        wgpuRenderPassEncoderSetVertexBuffer(second, 0, vertices, 0, WGPU_WHOLE_SIZE);
        wgpuRenderPassEncoderDraw(second, 3, 1, 0, 0);
        wgpuRenderPassEncoderEnd(second);
        // Submitting as well as finishing shows that the order of write and read across passes is
        // accepted to the end.
        EXPECT_EQ(FinishAndSubmitError(encoder), "");
    }
}

// One storage buffer at group 0 and one uniform buffer at group 1.
constexpr char kComputeShader[] = R"(
@group(0) @binding(0) var<storage, read_write> data : array<u32>;
@group(1) @binding(0) var<uniform> scale : u32;
@compute @workgroup_size(1) fn main() { data[0] = scale; }
)";

// In a compute pass the scope is a single dispatch. The same buffer may change its role between
// dispatches, and a group that is set but not dispatched with does not count.
TEST_F(RenderPassTest, UsagesConflictWithinADispatchOnly) {
    WGPUComputePipeline compute = ComputePipeline(kComputeShader);
    // Storage and Uniform usage together allow the buffer to be bound through either group of the
    // shader.
    WGPUBuffer shared = Buffer(256, WGPUBufferUsage_Storage | WGPUBufferUsage_Uniform, "shared");
    WGPUBuffer other = Buffer(256, WGPUBufferUsage_Uniform);
    WGPUBindGroup as_storage = BufferBindGroup(ComputeLayout(compute, 0), {shared});
    WGPUBindGroup as_uniform = BufferBindGroup(ComputeLayout(compute, 1), {shared});
    WGPUBindGroup other_uniform = BufferBindGroup(ComputeLayout(compute, 1), {other});
    // The blocks below mean nothing if one of these objects failed to be made, so the test stops
    // here in that case.
    ASSERT_EQ(Error(), "");
    // Written and read by one dispatch.
    {
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ComputePass(encoder);
        wgpuComputePassEncoderSetPipeline(pass, compute);
        wgpuComputePassEncoderSetBindGroup(pass, 0, as_storage, 0, nullptr);
        wgpuComputePassEncoderSetBindGroup(pass, 1, as_uniform, 0, nullptr);
        // This is the call that brings the two usages together: both groups are set and the
        // pipeline uses both.
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        wgpuComputePassEncoderEnd(pass);
        Finish(encoder);
        EXPECT_EQ(FullError(),
                  "[Buffer \"shared\"] usage (BufferUsage::(Uniform|Storage)) includes "
                  "writable usage and another usage in the same synchronization scope.\n"
                  " - While validating compute pass usage.\n");
    }
    // Written by one dispatch and read by the next, or set without a dispatch: no conflict.
    {
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ComputePass(encoder);
        wgpuComputePassEncoderSetPipeline(pass, compute);
        wgpuComputePassEncoderSetBindGroup(pass, 0, as_storage, 0, nullptr);
        wgpuComputePassEncoderSetBindGroup(pass, 1, other_uniform, 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        // Replaces the writable binding with a separate buffer. Without this, the next dispatch
        // would still write the shared buffer while reading it as a uniform.
        wgpuComputePassEncoderSetBindGroup(
            pass, 0,
            BufferBindGroup(ComputeLayout(compute, 0), {Buffer(16, WGPUBufferUsage_Storage)}), 0,
            nullptr);
        wgpuComputePassEncoderSetBindGroup(pass, 1, as_uniform, 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        // Now the shared buffer is set as storage and as uniform at once, but no dispatch follows,
        // so this has to pass.
        wgpuComputePassEncoderSetBindGroup(pass, 0, as_storage, 0, nullptr);
        wgpuComputePassEncoderEnd(pass);
        EXPECT_EQ(FinishAndSubmitError(encoder), "");
    }
}

// Reads the clear color back from the recorded command to see what the encoder made of it. Integer
// formats have each channel limited to the range of its own bits, with fractions kept.
TEST_F(RenderPassTest, IntegerClearValuesAreClampedPerChannel) {
    struct Case {
        WGPUTextureFormat format;
        WGPUColor clear;
        WGPUColor expected;
    };
    // In the first row 2000 is limited to 1023, the largest 10-bit value, -5 becomes 0, and the
    // 2-bit alpha goes from 7 to 3. The Unorm row is the counterexample: 2 and -1 stay as they
    // are, because the format is not an integer one.
    for (const Case& c : {
             // Packed: three 10-bit channels and a 2-bit one.
             Case{WGPUTextureFormat_RGB10A2Uint, {1000, 2000, -5, 7}, {1000, 1023, 0, 3}},
             Case{WGPUTextureFormat_RGBA8Uint, {300, 255, 1.5, -1}, {255, 255, 1.5, 0}},
             Case{WGPUTextureFormat_RGBA8Sint, {200, -200, 5, 0}, {127, -128, 5, 0}},
             Case{WGPUTextureFormat_RG16Uint, {70000, 65535, 0, 0}, {65535, 65535, 0, 0}},
             Case{WGPUTextureFormat_R32Sint, {3e9, -3e9, 0, 0}, {2147483647, -2147483648, 0, 0}},
             Case{WGPUTextureFormat_RGBA32Uint, {5e9, 1, 2, 3}, {4294967295, 1, 2, 3}},
             Case{WGPUTextureFormat_RGBA8Unorm, {2, -1, 0.5, 0}, {2, -1, 0.5, 0}},
         }) {
        SCOPED_TRACE(c.format);
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder pass = RenderPass(
            encoder, View(Texture(c.format, WGPUTextureUsage_RenderAttachment)), c.clear);
        wgpuRenderPassEncoderEnd(pass);
        WGPUCommandBuffer commands = Finish(encoder);
        ASSERT_EQ(Error(), "");
        CommandIterator* iterator = reinterpret_cast<CommandBufferBase*>(commands)->GetCommands();
        Command type;
        // Beginning the pass has to be the first command recorded, since the data after it is read
        // as that type.
        ASSERT_TRUE(iterator->NextCommandId(&type));
        ASSERT_EQ(type, Command::BeginRenderPass);
        // This refers to the recorded command, so the comparisons below are made before the buffer
        // is submitted.
        const WGPUColor& clear =
            iterator->NextCommand<BeginRenderPassCmd>()->colorAttachments[0].clearColor;
        // Reading moved the iterator past the first command. It is put back so that the submission
        // finds the commands from the start.
        iterator->Reset();
        // Exact comparison works because the limits are whole numbers that a double holds exactly,
        // and 1.5 is exact too.
        EXPECT_EQ(clear.r, c.expected.r);
        EXPECT_EQ(clear.g, c.expected.g);
        EXPECT_EQ(clear.b, c.expected.b);
        EXPECT_EQ(clear.a, c.expected.a);
        Submit(commands);
        EXPECT_EQ(Error(), "");
    }
}

// After two ordinary draws have shown the state to be complete, draws with a count of zero must
// still be looked at. They are valid and recorded, but each gives a warning.
TEST_F(RenderPassTest, DrawsOfAReadyStateStillWarnForCountsOfZero) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = BufferlessPass(encoder);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 2, 1, 0);
    wgpuRenderPassEncoderDraw(pass, 0, 1, 0, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 0, 0, 0);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    std::vector<std::vector<uint32_t>> draws;
    for (const testing_utils::RecordedCommand& record : testing_utils::ReadCommands(commands)) {
        if (record.type == Command::Draw) {
            // The fields x, y and z are the vertex count, the instance count and the first vertex.
            draws.push_back({record.x, record.y, record.z});
        }
    }
    EXPECT_EQ(draws,
              (std::vector<std::vector<uint32_t>>{{3, 1, 0}, {3, 2, 1}, {0, 1, 0}, {3, 0, 0}}));
    // One warning is expected for each zero count, in the order of the draws, and none for the
    // first two.
    EXPECT_THAT(Warnings(),
                testing::ElementsAre(
                    "Calling [RenderPassEncoder].Draw with a vertex count of 0 is unusual.",
                    "Calling [RenderPassEncoder].Draw with an instance count of 0 is unusual."));
}

// Runs the fixture on a device where a draw may not start at an instance other than zero.
class BaseInstanceDisabledRenderPassTest : public RenderPassTest {
  protected:
    BaseInstanceDisabledRenderPassTest() : RenderPassTest({"disable_base_instance"}) {}
};

TEST_F(BaseInstanceDisabledRenderPassTest, AReadyStateStillRefusesAFirstInstance) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = BufferlessPass(encoder);
    // This draw succeeds and leaves the state ready. The next one differs from it just in its
    // first instance, which still has to be checked.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 1);
    wgpuRenderPassEncoderEnd(pass);
    Finish(encoder);
    EXPECT_EQ(FullError(),
              "First instance (1) must be zero.\n"
              " - While encoding [RenderPassEncoder].Draw(3, 1, 0, 1).\n");
}

// Runs the fixture with validation switched off, leaving the checks that guard against invalid
// access.
class SkippedValidationRenderPassTest : public RenderPassTest {
  protected:
    SkippedValidationRenderPassTest() : RenderPassTest({"skip_validation"}) {}
};

// Without validation, calls that would reach past fixed arrays or use state that is not there
// are still refused, with an error rather than a crash.
TEST_F(SkippedValidationRenderPassTest, CallsWithoutTheirStateAreRefusedSafely) {
    // The expected text is the bare message, since the loop reads it with Error. An empty string
    // means that the calls give no error.
    const std::vector<PassCase> cases = {
        {"draw without pipeline",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
         },
         "No pipeline set."},
        {"indexed draw without pipeline",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderDrawIndexed(pass, 3, 1, 0, 0, 0);
         },
         "No pipeline set."},
        {"indirect draw without pipeline",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             // The buffer is a proper indirect buffer of 64 bytes, so the missing pipeline is the
             // one thing wrong.
             wgpuRenderPassEncoderDrawIndirect(pass, test->Buffer(64, WGPUBufferUsage_Indirect), 0);
         },
         "No pipeline set."},
        {"vertex slot past the slots",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetVertexBuffer(pass, 8, test->vertices, 0, 16);
         },
         "Vertex buffer slot (8) is larger the maximum (7)"},
        {"group index past the slots",
         [](RenderPassTest* test, WGPURenderPassEncoder pass) {
             wgpuRenderPassEncoderSetBindGroup(pass, 4, test->group, 0, nullptr);
         },
         "Bind group index (4) exceeds the maximum (4)."},
        {"pop below an empty debug group",
         [](RenderPassTest*, WGPURenderPassEncoder pass) {
             // The first pop has no group to close and is let through without an error. The push
             // and the pop after it must still balance, so the stray pop may not upset the count
             // of open groups.
             wgpuRenderPassEncoderPopDebugGroup(pass);
             wgpuRenderPassEncoderPushDebugGroup(pass, "a");
             wgpuRenderPassEncoderPopDebugGroup(pass);
         },
         ""},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeInAPass(c);
        EXPECT_EQ(Error(), c.expected);
    }
}

// A missing descriptor must still yield a pass object, so that a caller who goes on encoding does
// not use a null handle.
TEST_F(SkippedValidationRenderPassTest, AMissingDescriptorGivesAnErrorPass) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, nullptr);
    ASSERT_NE(pass, nullptr);
    // Drawing without a pipeline would be an error in a working pass. Here it must not add to or
    // replace the first error.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass);
    // The pass was begun through the C function and not the helper, so the test releases it.
    wgpuRenderPassEncoderRelease(pass);
    Finish(encoder);
    EXPECT_EQ(Error(), "The render pass descriptor is missing.");
}

}  // namespace
}  // namespace vorn::native
