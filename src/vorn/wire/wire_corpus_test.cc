// Streams of client commands that use every part of the API, replayed into a server over the
// checking stand-in implementation: the server must handle each of them, make only calls the
// stand-in accepts and release every object it obtained. They are replayed into a server over the
// real implementation on the null backend as well, which must take every call. The streams are
// the seed corpus of the server's fuzzers; with VORN_WIRE_CORPUS_OUT set they are written to that
// directory.
#include <gtest/gtest.h>

#include "kest/utils/test/source_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vorn/native/vorn_native.h"
#include "vorn/utils/in_process_wire.h"
#include "vorn/utils/terrible_command_buffer.h"
#include "vorn/wire/checking_implementation.h"
#include "vorn/wire/null_backend_server.h"
#include "vorn/wire/round_trip_context.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_server.h"

namespace vorn::wire {
namespace {

using testing::CapturingSerializer;
using testing::CheckingImplementation;
using testing::FakeKind;

// What a scenario drives: the client's procedures, and the reserved device and instance that the
// server knows as device 1 and instance 1. `sync` delivers the commands so far and the answers.
struct Client {
    // This is a reference, so the table has to outlive the Client. Devices builds a second Client
    // on the same table with another device.
    const CProcedureTable& wire;
    WGPUDevice device;
    WGPUInstance instance;
    // Answers reach a scenario's callbacks during this call. A local that a callback fills must
    // therefore still be alive when it runs, and must not be read before it has returned.
    std::function<void()> sync;
};

using Scenario = std::function<void(const Client&)>;

// One module serves both kinds of pipeline. The scenarios select "main", "vs" and "fs" by name, so
// renaming an entry point here means changing the pipeline descriptors too. With a workgroup size
// of 64, a dispatch of one workgroup indexes data[0] to data[63], which is 256 bytes.
const char* kShader = R"(
@group(0) @binding(0) var<storage, read_write> data : array<u32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id : vec3u) {
    data[id.x] = data[id.x] * 2u;
}
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)";

// The WGSL source travels in a chained struct. The sType says what the chain entry is, and the
// module descriptor itself carries just the label. The caller owns the returned module and
// releases it.
WGPUShaderModule MakeModule(const Client& c) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = kShader;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &wgsl.chain;
    descriptor.label = "module";
    return c.wire.deviceCreateShaderModule(c.device, &descriptor);
}

// With `mapped` set, the buffer starts out mapped: the caller fills it through
// bufferGetMappedRange and must unmap it before the queue uses it. WebGPU then requires a size
// that is a multiple of 4, as the 72 in Render is. The caller releases the buffer.
WGPUBuffer MakeBuffer(const Client& c, WGPUBufferUsageFlags usage, uint64_t size, bool mapped) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.size = size;
    descriptor.mappedAtCreation = mapped;
    return c.wire.deviceCreateBuffer(c.device, &descriptor);
}

// Nothing here depends on an answer, so the scenario never syncs. Its commands wait in the log
// until the sync that Record makes after the scenario returns, and the two callbacks ignore what
// they are told.
void Compute(const Client& c) {
    const CProcedureTable& w = c.wire;
    WGPUQueue queue = w.deviceGetQueue(c.device);
    WGPUShaderModule module = MakeModule(c);
    WGPUBindGroupLayoutEntry layoutEntry = {};
    // Binding 0 and the storage type have to agree with the `data` variable in kShader, which is
    // declared read_write in group 0.
    layoutEntry.binding = 0;
    layoutEntry.visibility = WGPUShaderStage_Compute;
    layoutEntry.buffer.type = WGPUBufferBindingType_Storage;
    WGPUBindGroupLayoutDescriptor layoutDescriptor = {};
    layoutDescriptor.entryCount = 1;
    layoutDescriptor.entries = &layoutEntry;
    WGPUBindGroupLayout layout = w.deviceCreateBindGroupLayout(c.device, &layoutDescriptor);
    WGPUPipelineLayoutDescriptor pipelineLayoutDescriptor = {};
    pipelineLayoutDescriptor.bindGroupLayoutCount = 1;
    // A count of 1 with the address of a single local stands for a one-element array. The same
    // form is used for entries, constants, targets and command buffers in the scenarios.
    pipelineLayoutDescriptor.bindGroupLayouts = &layout;
    WGPUPipelineLayout pipelineLayout =
        w.deviceCreatePipelineLayout(c.device, &pipelineLayoutDescriptor);
    WGPUConstantEntry constant = {};
    constant.key = "scale";
    constant.value = 2.0;
    WGPUComputePipelineDescriptor pipelineDescriptor = {};
    pipelineDescriptor.label = "compute";
    pipelineDescriptor.layout = pipelineLayout;
    pipelineDescriptor.compute.module = module;
    pipelineDescriptor.compute.entryPoint = "main";
    pipelineDescriptor.compute.constantCount = 1;
    pipelineDescriptor.compute.constants = &constant;
    WGPUComputePipeline pipeline = w.deviceCreateComputePipeline(c.device, &pipelineDescriptor);

    // 256 bytes hold the 64 u32 elements that one workgroup of the shader touches, and match the
    // `values` array written below.
    WGPUBuffer storage = MakeBuffer(
        c, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 256, false);
    WGPUBuffer indirect =
        MakeBuffer(c, WGPUBufferUsage_Indirect | WGPUBufferUsage_CopyDst, 16, false);
    WGPUBuffer readback =
        MakeBuffer(c, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 256, false);
    WGPUBindGroupEntry entry = {};
    entry.buffer = storage;
    entry.size = 256;
    WGPUBindGroupDescriptor groupDescriptor = {};
    // The layout is asked back from the pipeline instead of reusing `layout`, so that the getter
    // is in the stream as well. The getter returns a handle of its own, which is why two bind
    // group layouts are released at the end.
    groupDescriptor.layout = w.computePipelineGetBindGroupLayout(pipeline, 0);
    groupDescriptor.entryCount = 1;
    groupDescriptor.entries = &entry;
    WGPUBindGroup group = w.deviceCreateBindGroup(c.device, &groupDescriptor);

    WGPUQuerySetDescriptor queryDescriptor = {};
    queryDescriptor.type = WGPUQueryType_Timestamp;
    // Two slots are just enough: the pass descriptor below names index 0 for its beginning and
    // index 1 for its end, and both are named again by the separate timestamp commands.
    queryDescriptor.count = 2;
    WGPUQuerySet queries = w.deviceCreateQuerySet(c.device, &queryDescriptor);

    uint32_t values[64] = {};
    for (uint32_t i = 0; i < 64; ++i) {
        values[i] = i;
    }
    w.queueWriteBuffer(queue, storage, 0, values, sizeof(values));
    // An indirect dispatch reads three u32 workgroup counts. These 12 bytes go to offset 0 of the
    // 16-byte buffer, the offset that the indirect dispatch below names.
    const uint32_t dispatch[3] = {1, 1, 1};
    w.queueWriteBuffer(queue, indirect, 0, dispatch, sizeof(dispatch));

    WGPUCommandEncoderDescriptor encoderDescriptor = {};
    encoderDescriptor.label = "encoder";
    WGPUCommandEncoder encoder = w.deviceCreateCommandEncoder(c.device, &encoderDescriptor);
    // Debug groups must balance within the encoder that opened them. This group is popped on the
    // encoder after the pass has ended, and "dispatches" is popped on the pass before its end.
    w.commandEncoderPushDebugGroup(encoder, "group");
    w.commandEncoderInsertDebugMarker(encoder, "marker");
    WGPUComputePassTimestampWrites timestamps = {};
    timestamps.querySet = queries;
    timestamps.beginningOfPassWriteIndex = 0;
    timestamps.endOfPassWriteIndex = 1;
    WGPUComputePassDescriptor passDescriptor = {};
    passDescriptor.label = "pass";
    passDescriptor.timestampWrites = &timestamps;
    WGPUComputePassEncoder pass = w.commandEncoderBeginComputePass(encoder, &passDescriptor);
    w.computePassEncoderSetPipeline(pass, pipeline);
    // The dynamic offset count passed with this array is 0, so the call has a non-null pointer but
    // no offsets to read.
    uint32_t offsets[1] = {0};
    w.computePassEncoderSetBindGroup(pass, 0, group, 0, offsets);
    w.computePassEncoderPushDebugGroup(pass, "dispatches");
    w.computePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
    w.computePassEncoderDispatchWorkgroupsIndirect(pass, indirect, 0);
    w.computePassEncoderInsertDebugMarker(pass, "done");
    w.computePassEncoderPopDebugGroup(pass);
    w.computePassEncoderWriteTimestamp(pass, queries, 0);
    w.computePassEncoderSetLabel(pass, "pass again");
    // The pass has to end before the encoder takes further commands: while a pass is open its
    // parent encoder is locked, and the pop, copies and finish below would be errors.
    w.computePassEncoderEnd(pass);
    w.commandEncoderPopDebugGroup(encoder);
    w.commandEncoderCopyBufferToBuffer(encoder, storage, 0, readback, 0, 256);
    w.commandEncoderClearBuffer(encoder, storage, 0, 64);
    const uint8_t inline_data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The data is carried within the command itself. The 8 bytes go to offsets 64 to 71, directly
    // after the 64 bytes that the clear covers.
    w.commandEncoderWriteBuffer(encoder, storage, 64, inline_data, sizeof(inline_data));
    w.commandEncoderWriteTimestamp(encoder, queries, 1);
    w.commandEncoderResolveQuerySet(encoder, queries, 0, 2, storage, 0);
    w.commandEncoderSetLabel(encoder, "encoder again");
    WGPUCommandBufferDescriptor finishDescriptor = {};
    finishDescriptor.label = "commands";
    WGPUCommandBuffer commands = w.commandEncoderFinish(encoder, &finishDescriptor);
    w.commandBufferSetLabel(commands, "submitted");
    w.queueSubmit(queue, 1, &commands);
    w.queueOnSubmittedWorkDone(
        queue, 0, [](WGPUQueueWorkDoneStatus, void*) {}, nullptr);
    // There is no sync between the map request and the unmap, so the answer cannot have come back
    // yet. The unmap and the destroy are thus sent with the map still pending, a path that
    // Devices, which waits for its map, does not take.
    w.bufferMapAsync(
        readback, WGPUMapMode_Read, 0, 256, [](WGPUBufferMapAsyncStatus, void*) {}, nullptr);
    w.bufferUnmap(readback);
    w.bufferDestroy(readback);
    w.querySetSetLabel(queries, "queries");
    // Destroying and releasing are separate commands. The handle still names the object after a
    // destroy, so the release further down is still due.
    w.querySetDestroy(queries);
    w.bindGroupSetLabel(group, "group");
    w.bindGroupLayoutSetLabel(layout, "layout");
    w.pipelineLayoutSetLabel(pipelineLayout, "layout");
    w.computePipelineSetLabel(pipeline, "pipeline");
    w.shaderModuleSetLabel(module, "module again");
    w.queueSetLabel(queue, "queue");

    // Every handle obtained above from a create, get, begin or finish call is given back once. A
    // new object in this scenario needs its own release here, so that the stream covers that
    // release too.
    w.commandBufferRelease(commands);
    w.commandEncoderRelease(encoder);
    w.computePassEncoderRelease(pass);
    w.bindGroupRelease(group);
    w.bindGroupLayoutRelease(groupDescriptor.layout);
    w.computePipelineRelease(pipeline);
    w.pipelineLayoutRelease(pipelineLayout);
    w.bindGroupLayoutRelease(layout);
    w.bufferRelease(storage);
    w.bufferRelease(indirect);
    w.bufferRelease(readback);
    w.querySetRelease(queries);
    w.shaderModuleRelease(module);
    w.queueRelease(queue);
}

// Makes a 16 by 16 2D texture. The internal usage is chained separately from `usage`, so CopySrc
// is requested there even for the depth texture, whose ordinary usage is RenderAttachment alone.
// The caller releases the texture.
WGPUTexture MakeTexture(const Client& c, WGPUTextureFormat format, WGPUTextureUsageFlags usage) {
    WGPUVornTextureInternalUsageDescriptor internal = {};
    internal.chain.sType = WGPUSType_VornTextureInternalUsageDescriptor;
    internal.internalUsage = WGPUTextureUsage_CopySrc;
    WGPUTextureFormat viewFormat = format;
    WGPUTextureDescriptor descriptor = {};
    descriptor.nextInChain = &internal.chain;
    descriptor.usage = usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {16, 16, 1};
    descriptor.format = format;
    // The descriptor starts zeroed, and WebGPU does not accept 0 mip levels or 0 samples, so both
    // have to be set.
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    descriptor.viewFormatCount = 1;
    descriptor.viewFormats = &viewFormat;
    return c.wire.deviceCreateTexture(c.device, &descriptor);
}

// Like Compute, this uses no answers and never syncs. The objects are made first, then a bundle is
// recorded, then a pass that executes it, and last the copies and queue operations that name the
// same textures.
void Render(const Client& c) {
    const CProcedureTable& w = c.wire;
    WGPUQueue queue = w.deviceGetQueue(c.device);
    WGPUShaderModule module = MakeModule(c);
    WGPUTexture color = MakeTexture(
        c, WGPUTextureFormat_RGBA8Unorm,
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst);
    WGPUTexture depth =
        MakeTexture(c, WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureUsage_RenderAttachment);
    WGPUTextureViewDescriptor viewDescriptor = {};
    viewDescriptor.label = "view";
    viewDescriptor.format = WGPUTextureFormat_RGBA8Unorm;
    viewDescriptor.dimension = WGPUTextureViewDimension_2D;
    viewDescriptor.mipLevelCount = 1;
    viewDescriptor.arrayLayerCount = 1;
    WGPUTextureView colorView = w.textureCreateView(color, &viewDescriptor);
    // The descriptor is optional here. Passing null sends the call without one, next to the color
    // view above, which has a full descriptor; the two samplers below make the same pair.
    WGPUTextureView depthView = w.textureCreateView(depth, nullptr);
    WGPUSamplerDescriptor samplerDescriptor = {};
    samplerDescriptor.maxAnisotropy = 4;
    WGPUSampler sampler = w.deviceCreateSampler(c.device, &samplerDescriptor);
    WGPUSampler defaultSampler = w.deviceCreateSampler(c.device, nullptr);

    // The first attribute takes 8 bytes at offset 0 for location 0, the second 16 bytes at offset
    // 8 for location 1. Together they fill the 24-byte stride, so the three vertices need 3 * 24 =
    // 72 bytes, the size of the vertex buffer below.
    WGPUVertexAttribute attributes[2] = {{WGPUVertexFormat_Float32x2, 0, 0},
                                         {WGPUVertexFormat_Float32x4, 8, 1}};
    WGPUVertexBufferLayout vertexBuffer = {};
    vertexBuffer.arrayStride = 24;
    vertexBuffer.stepMode = WGPUVertexStepMode_Vertex;
    vertexBuffer.attributeCount = 2;
    vertexBuffer.attributes = attributes;
    WGPUPrimitiveDepthClipControl clip = {};
    clip.chain.sType = WGPUSType_PrimitiveDepthClipControl;
    clip.unclippedDepth = true;
    WGPUDepthStencilState depthStencil = {};
    depthStencil.format = WGPUTextureFormat_Depth24PlusStencil8;
    depthStencil.depthWriteEnabled = true;
    depthStencil.depthCompare = WGPUCompareFunction_Less;
    depthStencil.stencilReadMask = 0xFF;
    WGPUBlendState blend = {};
    // Source-alpha blending for color: result = src * a + dst * (1 - a). The fragment shader
    // writes 1.0 to all four channels, so a is 1 and the source replaces the destination. The
    // alpha equation, src * 1 + dst * 0, also keeps the source.
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha,
                   WGPUBlendFactor_OneMinusSrcAlpha};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_RGBA8Unorm;
    target.blend = &blend;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor pipelineDescriptor = {};
    pipelineDescriptor.label = "render";
    pipelineDescriptor.vertex.module = module;
    pipelineDescriptor.vertex.entryPoint = "vs";
    pipelineDescriptor.vertex.bufferCount = 1;
    pipelineDescriptor.vertex.buffers = &vertexBuffer;
    // This extension hangs off the nested primitive state rather than the pipeline descriptor, so
    // the chain has to be followed inside a member struct.
    pipelineDescriptor.primitive.nextInChain = &clip.chain;
    pipelineDescriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    pipelineDescriptor.depthStencil = &depthStencil;
    // Both values must be set: a zeroed state would ask for 0 samples and a mask that lets no
    // sample through.
    pipelineDescriptor.multisample.count = 1;
    pipelineDescriptor.multisample.mask = 0xFFFFFFFF;
    pipelineDescriptor.fragment = &fragment;
    WGPURenderPipeline pipeline = w.deviceCreateRenderPipeline(c.device, &pipelineDescriptor);
    WGPUBindGroupLayout pipelineGroup = w.renderPipelineGetBindGroupLayout(pipeline, 0);

    // The buffer is mapped at creation, so its contents travel with the mapping instead of through
    // a queue write, and it needs no CopyDst usage for that.
    WGPUBuffer vertices = MakeBuffer(c, WGPUBufferUsage_Vertex, 72, true);
    float triangle[18] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    // The 18 floats are exactly the 72 bytes of the range: three vertices of two plus four floats.
    // The pointer is good only until the unmap on the next line, so the copy has to come first.
    std::memcpy(w.bufferGetMappedRange(vertices, 0, 72), triangle, sizeof(triangle));
    w.bufferUnmap(vertices);
    // The same 16 bytes are bound in two ways: as eight 16-bit indices in the bundle and as four
    // 32-bit indices in the pass. Each indexed draw given its counts directly stays inside: the
    // bundle reads indices 0 to 2, the pass 1 to 3.
    WGPUBuffer indices = MakeBuffer(c, WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst, 16, false);
    WGPUBuffer indirect = MakeBuffer(c, WGPUBufferUsage_Indirect, 32, false);

    // A bundle can be executed only in a pass whose attachments have the same formats and sample
    // count. These three values therefore have to follow the color and depth textures made above.
    WGPURenderBundleEncoderDescriptor bundleDescriptor = {};
    WGPUTextureFormat colorFormat = WGPUTextureFormat_RGBA8Unorm;
    bundleDescriptor.colorFormatCount = 1;
    bundleDescriptor.colorFormats = &colorFormat;
    bundleDescriptor.depthStencilFormat = WGPUTextureFormat_Depth24PlusStencil8;
    bundleDescriptor.sampleCount = 1;
    WGPURenderBundleEncoder bundleEncoder =
        w.deviceCreateRenderBundleEncoder(c.device, &bundleDescriptor);
    w.renderBundleEncoderSetPipeline(bundleEncoder, pipeline);
    w.renderBundleEncoderSetVertexBuffer(bundleEncoder, 0, vertices, 0, 72);
    // The vertex buffer is optional in this call, and null with a zero size leaves slot 1 empty.
    // The bind group below is left out in the same way, for group 1.
    w.renderBundleEncoderSetVertexBuffer(bundleEncoder, 1, nullptr, 0, 0);
    w.renderBundleEncoderSetIndexBuffer(bundleEncoder, indices, WGPUIndexFormat_Uint16, 0, 16);
    w.renderBundleEncoderSetBindGroup(bundleEncoder, 1, nullptr, 0, nullptr);
    w.renderBundleEncoderPushDebugGroup(bundleEncoder, "bundle");
    w.renderBundleEncoderDraw(bundleEncoder, 3, 1, 0, 0);
    // The base vertex is the one signed argument of an indexed draw; -1 puts a negative value in
    // the stream.
    w.renderBundleEncoderDrawIndexed(bundleEncoder, 3, 1, 0, -1, 0);
    w.renderBundleEncoderDrawIndirect(bundleEncoder, indirect, 0);
    w.renderBundleEncoderDrawIndexedIndirect(bundleEncoder, indirect, 16);
    w.renderBundleEncoderInsertDebugMarker(bundleEncoder, "drawn");
    w.renderBundleEncoderPopDebugGroup(bundleEncoder);
    w.renderBundleEncoderSetLabel(bundleEncoder, "bundle encoder");
    // Finishing consumes the recording but not the handle: the bundle encoder is still released at
    // the end, separately from the bundle it gave.
    WGPURenderBundleDescriptor finish = {};
    finish.label = "bundle";
    WGPURenderBundle bundle = w.renderBundleEncoderFinish(bundleEncoder, &finish);
    w.renderBundleSetLabel(bundle, "bundle again");

    WGPUQuerySetDescriptor occlusionDescriptor = {};
    occlusionDescriptor.type = WGPUQueryType_Occlusion;
    occlusionDescriptor.count = 1;
    WGPUQuerySet occlusion = w.deviceCreateQuerySet(c.device, &occlusionDescriptor);

    // Two extensions are chained to one pass: the descriptor points to pixelLocal, which points to
    // maxDraws, whose next stays null and ends the chain. The structs are linked by address, so
    // they all have to live until the pass is begun.
    WGPURenderPassDescriptorMaxDrawCount maxDraws = {};
    maxDraws.chain.sType = WGPUSType_RenderPassDescriptorMaxDrawCount;
    maxDraws.maxDrawCount = 1000;
    WGPURenderPassStorageAttachment storage = {};
    storage.storage = colorView;
    WGPURenderPassPixelLocalStorage pixelLocal = {};
    pixelLocal.chain.sType = WGPUSType_RenderPassPixelLocalStorage;
    pixelLocal.chain.next = &maxDraws.chain;
    pixelLocal.totalPixelLocalStorageSize = 16;
    pixelLocal.storageAttachmentCount = 1;
    pixelLocal.storageAttachments = &storage;
    WGPURenderPassColorAttachment colorAttachment = {};
    colorAttachment.view = colorView;
    colorAttachment.loadOp = WGPULoadOp_Clear;
    colorAttachment.storeOp = WGPUStoreOp_Store;
    colorAttachment.clearValue = {0.25, 0.5, 0.75, 1.0};
    WGPURenderPassDepthStencilAttachment depthAttachment = {};
    depthAttachment.view = depthView;
    depthAttachment.depthLoadOp = WGPULoadOp_Clear;
    depthAttachment.depthStoreOp = WGPUStoreOp_Store;
    depthAttachment.depthClearValue = 1.0f;
    depthAttachment.stencilLoadOp = WGPULoadOp_Clear;
    depthAttachment.stencilStoreOp = WGPUStoreOp_Discard;
    WGPURenderPassDescriptor passDescriptor = {};
    passDescriptor.nextInChain = &pixelLocal.chain;
    passDescriptor.label = "render pass";
    passDescriptor.colorAttachmentCount = 1;
    passDescriptor.colorAttachments = &colorAttachment;
    passDescriptor.depthStencilAttachment = &depthAttachment;
    passDescriptor.occlusionQuerySet = occlusion;

    WGPUCommandEncoder encoder = w.deviceCreateCommandEncoder(c.device, nullptr);
    WGPURenderPassEncoder pass = w.commandEncoderBeginRenderPass(encoder, &passDescriptor);
    w.renderPassEncoderSetPipeline(pass, pipeline);
    // WGPU_WHOLE_SIZE means the rest of the buffer from the offset on, here all 72 bytes. The
    // bundle binds the same range with the size written out.
    w.renderPassEncoderSetVertexBuffer(pass, 0, vertices, 0, WGPU_WHOLE_SIZE);
    w.renderPassEncoderSetIndexBuffer(pass, indices, WGPUIndexFormat_Uint32, 0, 16);
    w.renderPassEncoderSetViewport(pass, 0, 0, 16, 16, 0, 1);
    // The rectangle covers x from 1 to 3 and y from 2 to 5, so it lies within the 16 by 16
    // attachment, as a scissor rectangle must.
    w.renderPassEncoderSetScissorRect(pass, 1, 2, 3, 4);
    WGPUColor constant = {1, 0.5, 0.25, 0};
    w.renderPassEncoderSetBlendConstant(pass, &constant);
    w.renderPassEncoderSetStencilReference(pass, 3);
    // Index 0 is the single slot of the query set. The query must be ended before the pass is, and
    // a second one cannot begin while it is open.
    w.renderPassEncoderBeginOcclusionQuery(pass, 0);
    w.renderPassEncoderDraw(pass, 3, 1, 0, 0);
    w.renderPassEncoderDrawIndexed(pass, 3, 2, 1, 5, 1);
    w.renderPassEncoderDrawIndirect(pass, indirect, 0);
    w.renderPassEncoderDrawIndexedIndirect(pass, indirect, 16);
    w.renderPassEncoderEndOcclusionQuery(pass);
    // Executing bundles resets the pipeline, bind groups and vertex and index buffers of the pass.
    // The direct draws therefore come before this, and a draw added after it would have to set
    // them again.
    w.renderPassEncoderExecuteBundles(pass, 1, &bundle);
    w.renderPassEncoderPushDebugGroup(pass, "pass");
    w.renderPassEncoderInsertDebugMarker(pass, "marker");
    w.renderPassEncoderPopDebugGroup(pass);
    w.renderPassEncoderPixelLocalStorageBarrier(pass);
    w.renderPassEncoderSetLabel(pass, "render pass again");
    w.renderPassEncoderEnd(pass);

    WGPUImageCopyTexture source = {};
    source.texture = color;
    source.aspect = WGPUTextureAspect_All;
    WGPUImageCopyBuffer buffer = {};
    buffer.buffer = indirect;
    // Copies between buffers and textures on an encoder need a row pitch that is a multiple of
    // 256, although the one RGBA8 texel copied here takes just 4 bytes.
    buffer.layout.bytesPerRow = 256;
    buffer.layout.rowsPerImage = 1;
    WGPUExtent3D size = {1, 1, 1};
    w.commandEncoderCopyTextureToBuffer(encoder, &source, &buffer, &size);
    w.commandEncoderCopyBufferToTexture(encoder, &buffer, &source, &size);
    WGPUImageCopyTexture destination = source;
    destination.origin = {1, 1, 0};
    w.commandEncoderCopyTextureToTexture(encoder, &source, &destination, &size);
    WGPUCommandBuffer commands = w.commandEncoderFinish(encoder, nullptr);
    w.queueSubmit(queue, 1, &commands);

    uint8_t texels[4] = {255, 0, 0, 255};
    WGPUTextureDataLayout layout = {};
    // A queue write has no 256-byte rule for its rows, so the pitch can be the 4 bytes of the
    // single texel.
    layout.bytesPerRow = 4;
    layout.rowsPerImage = 1;
    w.queueWriteTexture(queue, &destination, texels, sizeof(texels), &layout, &size);
    WGPUCopyTextureForBrowserOptions options = {};
    // The options take bare pointers with no element count beside them, so the lengths of these
    // arrays, 7 and 9, are part of the contract: a shorter array would be read past its end.
    const float transfer[7] = {1, 0, 0, 0, 0, 0, 1};
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    options.flipY = true;
    options.needsColorSpaceConversion = true;
    options.srcTransferFunctionParameters = transfer;
    options.conversionMatrix = matrix;
    options.dstTransferFunctionParameters = transfer;
    w.queueCopyTextureForBrowser(queue, &source, &destination, &size, &options);

    w.textureSetLabel(color, "color");
    w.textureViewSetLabel(colorView, "color view");
    w.samplerSetLabel(sampler, "sampler");
    w.renderPipelineSetLabel(pipeline, "pipeline");
    w.textureDestroy(depth);

    // As in Compute, each handle obtained above is released once, including both samplers, both
    // views and the layout that came from the pipeline. The depth texture was destroyed already
    // and still needs its release.
    w.commandBufferRelease(commands);
    w.renderPassEncoderRelease(pass);
    w.commandEncoderRelease(encoder);
    w.querySetRelease(occlusion);
    w.renderBundleRelease(bundle);
    w.renderBundleEncoderRelease(bundleEncoder);
    w.bufferRelease(vertices);
    w.bufferRelease(indices);
    w.bufferRelease(indirect);
    w.bindGroupLayoutRelease(pipelineGroup);
    w.renderPipelineRelease(pipeline);
    w.samplerRelease(sampler);
    w.samplerRelease(defaultSampler);
    w.textureViewRelease(colorView);
    w.textureViewRelease(depthView);
    w.textureRelease(color);
    w.textureRelease(depth);
    w.shaderModuleRelease(module);
    w.queueRelease(queue);
}

// Covers the calls that are answered through callbacks, and the surface, swap chain, error object
// and external texture calls. It syncs once, to get the adapter; answers to the requests after
// that arrive when Record syncs, after this function has returned.
void Requests(const Client& c) {
    const CProcedureTable& w = c.wire;
    WGPUSurfaceDescriptorFromCanvasHTMLSelector selector = {};
    selector.chain.sType = WGPUSType_SurfaceDescriptorFromCanvasHTMLSelector;
    selector.selector = "#canvas";
    WGPUSurfaceDescriptor surfaceDescriptor = {};
    surfaceDescriptor.nextInChain = &selector.chain;
    WGPUSurface surface = w.instanceCreateSurface(c.instance, &surfaceDescriptor);
    WGPURequestAdapterOptions options = {};
    options.compatibleSurface = surface;
    options.powerPreference = WGPUPowerPreference_HighPerformance;
    options.backendType = WGPUBackendType_Null;
    w.instanceRequestAdapter(
        c.instance, &options, [](WGPURequestAdapterStatus, WGPUAdapter, const char*, void*) {},
        nullptr);
    // Stays null if the request fails, which is why the release at the end is conditional. The
    // callback writes through this address during the sync below, so the sync must not be moved
    // out of the function.
    WGPUAdapter adapter = nullptr;
    w.instanceRequestAdapter(
        c.instance, nullptr,
        [](WGPURequestAdapterStatus, WGPUAdapter made, const char*, void* userdata) {
            *static_cast<WGPUAdapter*>(userdata) = made;
        },
        &adapter);
    w.instanceProcessEvents(c.instance);
    c.sync();

    WGPUSwapChainDescriptor swapChainDescriptor = {};
    swapChainDescriptor.usage = WGPUTextureUsage_RenderAttachment;
    swapChainDescriptor.format = WGPUTextureFormat_BGRA8Unorm;
    swapChainDescriptor.width = 640;
    swapChainDescriptor.height = 480;
    swapChainDescriptor.presentMode = WGPUPresentMode_Fifo;
    // The swap chain is made on the reserved device with the surface made above. The texture and
    // the view it gives are separate handles, used again further down and released after the
    // present.
    WGPUSwapChain swapChain = w.deviceCreateSwapChain(c.device, surface, &swapChainDescriptor);
    WGPUTexture current = w.swapChainGetCurrentTexture(swapChain);
    WGPUTextureView currentView = w.swapChainGetCurrentTextureView(swapChain);
    w.swapChainPresent(swapChain);

    // The order matters: the scope has to be open when the error is injected, and its filter has
    // to match the error's type, for the pop to report that error instead of leaving it
    // uncaptured.
    w.devicePushErrorScope(c.device, WGPUErrorFilter_Validation);
    w.deviceInjectError(c.device, WGPUErrorType_Validation, "injected");
    w.devicePopErrorScope(
        c.device, [](WGPUErrorType, const char*, void*) {}, nullptr);
    WGPUShaderModule module = MakeModule(c);
    // No sync follows in this function, so this answer and those of the two pipeline requests come
    // after its locals are gone. Their callbacks get null userdata and touch nothing; one that
    // wrote to a local here would write to a dead stack frame.
    w.shaderModuleGetCompilationInfo(
        module, [](WGPUCompilationInfoRequestStatus, const WGPUCompilationInfo*, void*) {},
        nullptr);
    WGPUComputePipelineDescriptor compute = {};
    compute.compute.module = module;
    compute.compute.entryPoint = "main";
    w.deviceCreateComputePipelineAsync(
        c.device, &compute,
        [](WGPUCreatePipelineAsyncStatus, WGPUComputePipeline pipeline, const char*, void*) {},
        nullptr);
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_BGRA8Unorm;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor render = {};
    render.vertex.module = module;
    render.vertex.entryPoint = "vs";
    render.fragment = &fragment;
    w.deviceCreateRenderPipelineAsync(
        c.device, &render,
        [](WGPUCreatePipelineAsyncStatus, WGPURenderPipeline pipeline, const char*, void*) {},
        nullptr);

    WGPUBufferDescriptor errorBufferDescriptor = {};
    errorBufferDescriptor.size = 4;
    // The error variants of the create calls return handles like any other, and these need
    // releasing too.
    WGPUBuffer errorBuffer = w.deviceCreateErrorBuffer(c.device, &errorBufferDescriptor);
    WGPUTextureDescriptor textureDescriptor = {};
    textureDescriptor.size = {1, 1, 1};
    textureDescriptor.format = WGPUTextureFormat_R8Unorm;
    textureDescriptor.mipLevelCount = 1;
    textureDescriptor.sampleCount = 1;
    // Validating creates no object, so there is nothing to release for it. The same descriptor is
    // then used for the error texture.
    w.deviceValidateTextureDescriptor(c.device, &textureDescriptor);
    WGPUTexture errorTexture = w.deviceCreateErrorTexture(c.device, &textureDescriptor);
    WGPUShaderModuleDescriptor errorModuleDescriptor = {};
    WGPUShaderModule errorModule =
        w.deviceCreateErrorShaderModule(c.device, &errorModuleDescriptor, "broken shader");
    WGPUExternalTexture errorExternal = w.deviceCreateErrorExternalTexture(c.device);
    // One array serves all four parameter pointers below. None of them comes with a length, so it
    // has to be at least as long as the longest of them needs.
    const float parameters[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    WGPUExternalTextureDescriptor externalDescriptor = {};
    externalDescriptor.plane0 = currentView;
    externalDescriptor.visibleSize = {640, 480};
    externalDescriptor.yuvToRgbConversionMatrix = parameters;
    externalDescriptor.srcTransferFunctionParameters = parameters;
    externalDescriptor.dstTransferFunctionParameters = parameters;
    externalDescriptor.gamutConversionMatrix = parameters;
    WGPUExternalTexture external = w.deviceCreateExternalTexture(c.device, &externalDescriptor);
    w.externalTextureSetLabel(external, "external");
    w.externalTextureRefresh(external);
    w.externalTextureExpire(external);
    // The external texture is destroyed here but not yet released, so the browser copy below can
    // still name it in its source. The release has to stay after that copy.
    w.externalTextureDestroy(external);
    WGPUQueue queue = w.deviceGetQueue(c.device);
    WGPUImageCopyExternalTexture source = {};
    source.externalTexture = external;
    source.naturalSize = {640, 480};
    WGPUImageCopyTexture destination = {};
    destination.texture = current;
    WGPUExtent3D size = {1, 1, 1};
    // Here the options stay zeroed, with null for the optional parameter pointers; Render sends
    // the same struct with them filled in.
    WGPUCopyTextureForBrowserOptions copyOptions = {};
    w.queueCopyExternalTextureForBrowser(queue, &source, &destination, &size, &copyOptions);
    WGPUCommandEncoderDescriptor injectDescriptor = {};
    WGPUVornEncoderInternalUsageDescriptor internal = {};
    internal.chain.sType = WGPUSType_VornEncoderInternalUsageDescriptor;
    internal.useInternalUsages = true;
    injectDescriptor.nextInChain = &internal.chain;
    WGPUCommandEncoder encoder = w.deviceCreateCommandEncoder(c.device, &injectDescriptor);
    // The encoder is not finished after this, so no command buffer comes of it and its release is
    // all that is left.
    w.commandEncoderInjectValidationError(encoder, "invalid");
    w.deviceSetLabel(c.device, "device");
    w.deviceTick(c.device);

    w.commandEncoderRelease(encoder);
    w.queueRelease(queue);
    w.externalTextureRelease(external);
    w.externalTextureRelease(errorExternal);
    w.shaderModuleRelease(errorModule);
    w.textureRelease(errorTexture);
    w.bufferRelease(errorBuffer);
    w.shaderModuleRelease(module);
    w.textureViewRelease(currentView);
    w.textureRelease(current);
    w.swapChainRelease(swapChain);
    w.surfaceRelease(surface);
    if (adapter != nullptr) {
        w.adapterRelease(adapter);
    }
}

// Each stage needs the answer of the one before: the adapter to ask for a device, the device to
// make a buffer, the finished map to get its range. Hence a sync after each request. The ASSERTs
// return from this function, so a missing answer ends the scenario instead of passing null to the
// next call.
void Devices(const Client& c) {
    const CProcedureTable& w = c.wire;
    WGPUAdapter adapter = nullptr;
    w.instanceRequestAdapter(
        c.instance, nullptr,
        [](WGPURequestAdapterStatus, WGPUAdapter made, const char*, void* userdata) {
            *static_cast<WGPUAdapter*>(userdata) = made;
        },
        &adapter);
    c.sync();
    ASSERT_NE(adapter, nullptr);
    WGPURequiredLimits limits = {};
    limits.limits.maxBindGroups = 4;
    WGPUFeatureName feature = WGPUFeatureName_ShaderF16;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.label = "second device";
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &feature;
    descriptor.requiredLimits = &limits;
    descriptor.defaultQueue.label = "second queue";
    WGPUDevice device = nullptr;
    w.adapterRequestDevice(
        adapter, &descriptor,
        [](WGPURequestDeviceStatus, WGPUDevice made, const char*, void* userdata) {
            *static_cast<WGPUDevice*>(userdata) = made;
        },
        &device);
    c.sync();
    ASSERT_NE(device, nullptr);
    WGPUQueue queue = w.deviceGetQueue(device);
    // A Client is put together with the second device in place of the reserved one, so that
    // MakeBuffer creates the buffer on the device just obtained.
    WGPUBuffer buffer = MakeBuffer({w, device, c.instance, c.sync},
                                   WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, 64, false);
    // Maps bytes 16 to 47 of the 64. WebGPU wants the offset to be a multiple of 8 and the size a
    // multiple of 4, and the range fetched below has to lie within the mapped part.
    w.bufferMapAsync(
        buffer, WGPUMapMode_Write, 16, 32, [](WGPUBufferMapAsyncStatus, void*) {}, nullptr);
    // Until the answer has arrived the buffer is not mapped and its range would be null, so this
    // cannot be dropped or moved below the next line.
    c.sync();
    void* mapped = w.bufferGetMappedRange(buffer, 16, 32);
    ASSERT_NE(mapped, nullptr);
    std::memset(mapped, 7, 32);
    // After this `mapped` must not be used again. The unmap is also what hands the written bytes
    // over.
    w.bufferUnmap(buffer);
    w.queueWriteBuffer(queue, buffer, 0, "12345678", 8);
    // Losing and destroying the device ends its work but not the client's handles: the queue, the
    // buffer and the device itself are still released afterwards.
    w.deviceForceLoss(device, WGPUDeviceLostReason_Destroyed, "forced");
    w.deviceDestroy(device);
    w.queueRelease(queue);
    w.bufferRelease(buffer);
    w.deviceRelease(device);
    w.adapterRelease(adapter);
}

// A swap chain asked for with no surface: the surface is optional in the call, so the server
// decodes object id 0 as none and passes it on.
void NoSurface(const Client& c) {
    const CProcedureTable& w = c.wire;
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.width = 16;
    descriptor.height = 16;
    descriptor.presentMode = WGPUPresentMode_Fifo;
    WGPUSwapChain swapChain = w.deviceCreateSwapChain(c.device, nullptr, &descriptor);
    WGPUTexture texture = w.swapChainGetCurrentTexture(swapChain);
    w.swapChainPresent(swapChain);
    // The texture came from the swap chain but is a handle of its own, so it is released in
    // addition to the swap chain.
    w.textureRelease(texture);
    w.swapChainRelease(swapChain);
}

struct NamedScenario {
    // Used both as the test's name suffix and as the name of the corpus file. It must be unique
    // and, because googletest demands it of parameter names, made of letters, digits and
    // underscores.
    const char* name;
    Scenario run;
    // Whether the scenario uses what a callback answered (an adapter, a device): replayed whole
    // into the real implementation, whose answers come later, such commands name objects the
    // server does not have yet, which it refuses.
    bool usesAnswers = false;
};

// Keeps every byte granted, and hands what is new to the server at every flush.
class RecordingTransport final : public CommandSerializer {
  public:
    // Growing the vector may move it, so the returned pointer is good only until the next call.
    // The caller has to fill its space before asking for more.
    void* GetCmdSpace(size_t size) override {
        size_t start = log.size();
        log.resize(start + size);
        return log.data() + start;
    }
    bool Flush() override {
        // Passes just the bytes added since the last flush. If 100 bytes were delivered and 40
        // have been added, the server gets 40 bytes starting at offset 100. A null result from the
        // server turns into false here.
        bool handled = handler->HandleCommands(log.data() + delivered, log.size() - delivered);
        // Advances even when the server refused the bytes, so a failing command is not handed over
        // a second time by the next flush.
        delivered = log.size();
        return handled;
    }
    // In effect no limit: a command is not refused or split for its size on account of this
    // transport.
    size_t GetMaximumAllocationSize() const override { return SIZE_MAX / 2; }

    // Delivered bytes are kept, not dropped, because the whole log is what Record returns.
    // `delivered` is an offset into it and never exceeds its size.
    std::vector<char> log;
    size_t delivered = 0;
    // Not owned, and null until Record sets it. It must be set before the first flush, which uses
    // it without a check.
    CommandHandler* handler = nullptr;
};

// Records a scenario's commands, with a server over the checking implementation answering them.
std::vector<char> Record(const Scenario& scenario) {
    CheckingImplementation implementation;
    RecordingTransport commands;
    utils::TerribleCommandBuffer replies;
    WireServerDescriptor descriptor;
    descriptor.procs = &implementation.GetProcs();
    descriptor.serializer = &replies;
    {
        WireServer server(&descriptor);
        commands.handler = &server;
        WireClient client(WireClientDescriptor{&commands});
        replies.SetHandler(&client);
        // The client's handles exist before the server knows them. Injecting the fake objects
        // under the reserved id and generation ties the two together, and it has to happen before
        // any command that names them is delivered.
        ReservedDevice device = client.ReserveDevice();
        ReservedInstance instance = client.ReserveInstance();
        EXPECT_TRUE(
            server.InjectInstance(CheckingImplementation::Make<WGPUInstance>(FakeKind::Instance),
                                  instance.id, instance.generation));
        EXPECT_TRUE(server.InjectDevice(CheckingImplementation::Make<WGPUDevice>(FakeKind::Device),
                                        device.id, device.generation));
        // Captures locals by reference, so a scenario must not keep it beyond its own run. A
        // failed flush is recorded as a test failure but does not stop the scenario.
        auto sync = [&] {
            EXPECT_TRUE(utils::FlushInProcessWire(&commands, &replies, &server, &client));
        };
        scenario({client::GetClientProcTable(), device.device, instance.instance, sync});
        // Delivers what was written since the scenario's last sync. For Compute, Render and
        // NoSurface, which never sync, that is the entire stream, and without this the server
        // would handle none of it.
        sync();
    }
    return commands.log;
}

// Replays a stream into a new server over the checking implementation.
bool Replay(const std::vector<char>& bytes) {
    CheckingImplementation implementation;
    CapturingSerializer replies;
    WireServerDescriptor descriptor;
    descriptor.procs = &implementation.GetProcs();
    descriptor.serializer = &replies;
    bool handled;
    {
        // The block ends the server before the live objects are counted, so that what a stream
        // left unreleased has been let go by then.
        WireServer server(&descriptor);
        // The ids are fixed inside the recorded bytes, so the objects must be injected where the
        // recording client reserved them: id 1, generation 0, for each type. If Record reserved
        // anything more or in another way, these numbers would have to change with it.
        EXPECT_TRUE(server.InjectInstance(
            CheckingImplementation::Make<WGPUInstance>(FakeKind::Instance), 1, 0));
        EXPECT_TRUE(
            server.InjectDevice(CheckingImplementation::Make<WGPUDevice>(FakeKind::Device), 1, 0));
        handled = server.HandleCommands(bytes.data(), bytes.size()) != nullptr;
    }
    // Only the two objects made here are left: the server released all it obtained.
    EXPECT_EQ(testing::LiveFakeObjectCount(), 2u);
    return handled;
}

class WireCorpusTest : public ::testing::TestWithParam<NamedScenario> {};

TEST_P(WireCorpusTest, TheServerHandlesTheStream) {
    std::vector<char> bytes = Record(GetParam().run);
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_TRUE(Replay(bytes));
    // The real implementation takes every call the server makes for the stream.
    testing::NullBackendServer nullBackend(native::GetNativeProcTable());
    ASSERT_TRUE(nullBackend.HasAdapter());
    bool handled = nullBackend.Replay(bytes.data(), bytes.size());
    if (!GetParam().usesAnswers) {
        EXPECT_TRUE(handled);
    }
    // Unset, nothing is written. The directory must already exist, as opening the stream does not
    // create it, and a file of the same name is replaced. Binary mode keeps the platform from
    // translating newline bytes within the commands.
    if (const char* out = std::getenv("VORN_WIRE_CORPUS_OUT")) {
        std::ofstream file(std::filesystem::path(out) / GetParam().name, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios,
                         WireCorpusTest,
                         ::testing::Values(NamedScenario{"compute", Compute},
                                           NamedScenario{"render", Render},
                                           NamedScenario{"requests", Requests, true},
                                           NamedScenario{"devices", Devices, true},
                                           NamedScenario{"noSurface", NoSurface}),
                         [](const ::testing::TestParamInfo<NamedScenario>& info) {
                             return std::string(info.param.name);
                         });

// The committed corpus, whatever it holds now, never makes the server fail a check.
TEST(WireCorpusFilesTest, ReplayWithoutAFailedCheck) {
    std::filesystem::path corpus =
        std::filesystem::path(kest::test::SourceTree()) / "fuzz/corpus/wire";
    // One server over the real implementation is used for all the files, whereas Replay builds a
    // new checking server for each. The directory is walked in no particular order, so a result
    // must not depend on which file came before.
    testing::NullBackendServer nullBackend(native::GetNativeProcTable());
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        // The result is ignored on purpose: a corpus file may be malformed, and refusing it is a
        // proper outcome. The object count inside Replay still has to come out right, also for a
        // stream that is refused halfway.
        Replay(bytes);
        nullBackend.Replay(bytes.data(), bytes.size());
        ++replayed;
    }
    // Without this, an empty directory would let the test pass having replayed nothing.
    EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace vorn::wire
