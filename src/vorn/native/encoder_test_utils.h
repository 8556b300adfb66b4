// What the tests of encoders, command buffers and the queue share: a null device and its objects.

#ifndef SRC_VORN_NATIVE_ENCODER_TEST_UTILS_H_
#define SRC_VORN_NATIVE_ENCODER_TEST_UTILS_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// One record of a command stream, with the fields that tests look at.
struct RecordedCommand {
    // Set for each record. The other fields keep their defaults unless ReadCommands has a case for
    // the type, so a zero or null may only mean that the field does not apply.
    Command type;
    /// The buffer of a dispatch or draw from a buffer, of a buffer write, of a vertex or index
    /// buffer.
    BufferBase* buffer = nullptr;
    // The indirect offset of a dispatch or draw from a buffer, or the destination offset of a
    // buffer write.
    uint64_t offset = 0;
    // Filled for a buffer write only, and then equal to the size of `data`.
    uint64_t size = 0;
    /// Dispatch and draw counts: x, y, z, or vertex/index count, instance count, first.
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    /// The pipeline, bind group or the bundles' first one.
    const void* object = nullptr;
    // The bind group's index, or for ExecuteBundles the number of bundles.
    uint32_t index = 0;
    std::vector<uint32_t> dynamicOffsets;
    /// The bytes of a buffer write.
    std::vector<uint8_t> data;
};

/// Reads every record of the stream; the stream rewinds after.
inline std::vector<RecordedCommand> ReadCommands(CommandIterator* commands) {
    // Walks the stream one record at a time: NextCommandId gives the type, and the case for it
    // must then consume the command struct and whatever data trails it. A case that left something
    // unread would make the next id come from the wrong place. Buffers and objects are stored as
    // plain pointers without a reference, good for comparing with the objects of a test, while
    // offsets and written bytes are copied.
    std::vector<RecordedCommand> records;
    Command type;
    while (commands->NextCommandId(&type)) {
        RecordedCommand record{type};
        switch (type) {
            case Command::Dispatch: {
                auto* cmd = commands->NextCommand<DispatchCmd>();
                record.x = cmd->x;
                record.y = cmd->y;
                record.z = cmd->z;
                break;
            }
            case Command::DispatchIndirect: {
                auto* cmd = commands->NextCommand<DispatchIndirectCmd>();
                record.buffer = cmd->indirectBuffer.Get();
                record.offset = cmd->indirectOffset;
                break;
            }
            case Command::Draw: {
                auto* cmd = commands->NextCommand<DrawCmd>();
                record.x = cmd->vertexCount;
                record.y = cmd->instanceCount;
                record.z = cmd->firstVertex;
                break;
            }
            case Command::DrawIndirect: {
                auto* cmd = commands->NextCommand<DrawIndirectCmd>();
                record.buffer = cmd->indirectBuffer.Get();
                record.offset = cmd->indirectOffset;
                break;
            }
            case Command::DrawIndexedIndirect: {
                auto* cmd = commands->NextCommand<DrawIndexedIndirectCmd>();
                record.buffer = cmd->indirectBuffer.Get();
                record.offset = cmd->indirectOffset;
                break;
            }
            case Command::ExecuteBundles: {
                auto* cmd = commands->NextCommand<ExecuteBundlesCmd>();
                // The bundle references follow the command struct in the stream, so they are read
                // after it and with its count.
                auto* bundles = commands->NextData<Ref<RenderBundleBase>>(cmd->count);
                record.index = cmd->count;
                // With no bundles there is no element 0 to look at.
                record.object = cmd->count > 0 ? bundles[0].Get() : nullptr;
                break;
            }
            case Command::SetComputePipeline:
                record.object = commands->NextCommand<SetComputePipelineCmd>()->pipeline.Get();
                break;
            case Command::SetRenderPipeline:
                record.object = commands->NextCommand<SetRenderPipelineCmd>()->pipeline.Get();
                break;
            case Command::SetBindGroup: {
                auto* cmd = commands->NextCommand<SetBindGroupCmd>();
                record.index = cmd->index;
                record.object = cmd->group.Get();
                // Offsets are read only when the count says there are some; otherwise
                // dynamicOffsets stays empty.
                if (cmd->dynamicOffsetCount > 0) {
                    const uint32_t* offsets = commands->NextData<uint32_t>(cmd->dynamicOffsetCount);
                    record.dynamicOffsets.assign(offsets, offsets + cmd->dynamicOffsetCount);
                }
                break;
            }
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                record.buffer = cmd->buffer.Get();
                record.offset = cmd->offset;
                record.size = cmd->size;
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                // Copies the payload, so the record does not depend on the stream's memory.
                record.data.assign(data, data + cmd->size);
                break;
            }
            default:
                // Types without a case, a plain indexed draw for example, are stepped over with
                // their data, and the record holds the type alone. A test that needs such a
                // command's fields has to get a new case here.
                SkipCommand(commands, type);
                break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

inline std::vector<RecordedCommand> ReadCommands(WGPUCommandBuffer commands) {
    // The C handle is the native object's address under another type, so a cast is enough. The
    // overload is chosen by the handle's type, which lets tests read command buffers and bundles
    // alike.
    return ReadCommands(reinterpret_cast<CommandBufferBase*>(commands)->GetCommands());
}

inline std::vector<RecordedCommand> ReadCommands(WGPURenderBundle bundle) {
    return ReadCommands(reinterpret_cast<RenderBundleBase*>(bundle)->GetCommands());
}

/// The ids alone.
inline std::vector<Command> CommandTypes(const std::vector<RecordedCommand>& records) {
    // Keeps the order and the repeats, so a test can compare the whole sequence with one expected
    // list.
    std::vector<Command> types;
    for (const RecordedCommand& record : records) {
        types.push_back(record.type);
    }
    return types;
}

/// A little-endian u32 of a byte array.
inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t byte_offset) {
    uint32_t word = 0;
    // The word must lie wholly inside the array: of 12 bytes, offset 8 reads the last four, while
    // offset 9 gives 0. A result of 0 can therefore also mean that the data was too short.
    if (byte_offset + 4 <= bytes.size()) {
        // memcpy allows an offset that is not a multiple of 4, where reading through a uint32_t
        // pointer would need alignment.
        std::memcpy(&word, bytes.data() + byte_offset, sizeof(word));
    }
    return word;
}

inline BufferBase* FromAPI(WGPUBuffer buffer) {
    return reinterpret_cast<BufferBase*>(buffer);
}

/// A null device with the features the tests need, and helpers that make its objects through the
/// C functions. Every object made is released with the fixture.
class EncoderTest : public ::testing::Test {
  protected:
    explicit EncoderTest(std::vector<WGPUFeatureName> features = {},
                         std::vector<const char*> enabled_toggles = {}) {
        // The list moves into the member first and the descriptor is made from the member, so the
        // storage lasts as long as the fixture and not just as long as the parameter.
        WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features_ = std::move(features));
        toggles_ = std::move(enabled_toggles);
        // Declared outside the `if` because the device descriptor may point to its chain until the
        // NullDevice below has been built.
        WGPUVornTogglesDescriptor toggles = TogglesDescriptor(toggles_);
        // Without toggles nothing is chained, and the device is created from the features alone.
        if (!toggles_.empty()) {
            descriptor.nextInChain = &toggles.chain;
        }
        null_ = std::make_unique<NullDevice>(&descriptor, UnsafeInstanceDescriptor());
        device = null_->device;
        // wgpuDeviceGetQueue returns a reference of its own, which the destructor gives back. The
        // device handle is only borrowed from null_.
        queue = wgpuDeviceGetQueue(device);
    }
    ~EncoderTest() override {
        // Runs in order of creation, so a shader module goes before the pipeline made from it. A
        // release function must not call ReleaseLater or a helper that makes objects, since
        // growing the vector would invalidate this loop.
        for (auto& release : releases_) {
            release();
        }
        // null_ is a member and is destroyed after this body, so the device is still there for all
        // the releases above and for the queue.
        wgpuQueueRelease(queue);
    }

    /// The uncaptured errors since the last call, first lines only.
    std::vector<std::string> Errors() {
        std::vector<std::string> lines;
        for (const std::string& message : null_->TakeErrors()) {
            // A message without a line break is kept whole, because find then returns npos and
            // substr takes everything.
            lines.push_back(message.substr(0, message.find('\n')));
        }
        return lines;
    }
    /// The one error since the last call, whole.
    std::string FullError() {
        std::vector<std::string> messages = null_->TakeErrors();
        // An EXPECT, not an ASSERT, because a function that returns a value cannot use ASSERT.
        // With no error the test fails and gets ""; with several it fails and gets the first.
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? "" : messages[0];
    }
    /// The first line of the one error since the last call; "" for none.
    std::string Error() { return null_->TakeError(); }
    std::vector<std::string> Warnings() {
        // Comes before the log is read, so that messages recorded by the flush are included.
        null_->Flush();
        std::vector<std::string> warnings;
        for (const auto& [type, message] : null_->recorder.logged) {
            if (type == WGPULoggingType_Warning) {
                warnings.push_back(message);
            }
        }
        // Clears the whole log, not just the warnings: messages of other types are lost to a test
        // that reads recorder.logged afterwards.
        null_->recorder.logged.clear();
        return warnings;
    }

    // Like the other helpers that make objects, it registers the release at once, so a test must
    // not release the handle itself unless it took another reference. A null label leaves the
    // buffer unnamed.
    WGPUBuffer Buffer(uint64_t size, WGPUBufferUsageFlags usage, const char* label = nullptr) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.size = size;
        descriptor.usage = usage;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
        releases_.push_back([buffer] { wgpuBufferRelease(buffer); });
        return buffer;
    }
    WGPUTexture Texture(WGPUTextureFormat format,
                        WGPUTextureUsageFlags usage,
                        uint32_t width = 16,
                        uint32_t height = 16,
                        uint32_t layers = 1,
                        uint32_t mip_levels = 1,
                        uint32_t sample_count = 1,
                        WGPUTextureDimension dimension = WGPUTextureDimension_2D,
                        const char* label = nullptr) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.usage = usage;
        descriptor.dimension = dimension;
        // The third extent is the number of array layers for a 2D texture, but the depth when
        // `dimension` is 3D.
        descriptor.size = {width, height, layers};
        descriptor.format = format;
        descriptor.mipLevelCount = mip_levels;
        descriptor.sampleCount = sample_count;
        WGPUTexture texture = wgpuDeviceCreateTexture(device, &descriptor);
        releases_.push_back([texture] { wgpuTextureRelease(texture); });
        return texture;
    }
    WGPUTextureView View(WGPUTexture texture,
                         const WGPUTextureViewDescriptor* descriptor = nullptr) {
        // A null descriptor asks for the default view, which covers the whole texture.
        WGPUTextureView view = wgpuTextureCreateView(texture, descriptor);
        releases_.push_back([view] { wgpuTextureViewRelease(view); });
        return view;
    }
    WGPUQuerySet QuerySet(WGPUQueryType type, uint32_t count, const char* label = nullptr) {
        WGPUQuerySetDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.type = type;
        descriptor.count = count;
        WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device, &descriptor);
        releases_.push_back([query_set] { wgpuQuerySetRelease(query_set); });
        return query_set;
    }
    WGPUShaderModule Shader(const char* wgsl) {
        WGPUShaderModuleWGSLDescriptor source = {};
        // The sType is how the device recognizes the chained struct as WGSL source; the module
        // descriptor itself has no field for the code.
        source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        source.code = wgsl;
        WGPUShaderModuleDescriptor descriptor = {};
        // The chain points to a local, which is enough because the creation call reads it before
        // returning.
        descriptor.nextInChain = &source.chain;
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &descriptor);
        releases_.push_back([module] { wgpuShaderModuleRelease(module); });
        return module;
    }
    /// A compute pipeline of the module's entry point with the layout its shader implies.
    WGPUComputePipeline ComputePipeline(const char* wgsl,
                                        const char* entry_point = "main",
                                        const char* label = nullptr) {
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.label = label;
        // The module is registered for release by Shader, separately from the pipeline. The
        // descriptor's layout stays null, which asks for the implied one.
        descriptor.compute.module = Shader(wgsl);
        descriptor.compute.entryPoint = entry_point;
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
        releases_.push_back([pipeline] { wgpuComputePipelineRelease(pipeline); });
        return pipeline;
    }
    /// A render pipeline of the module's entry points "vs" and "fs" with the vertex buffers,
    /// drawing triangles into one target of `format`, with the layout its shader implies.
    WGPURenderPipeline RenderPipeline(const char* wgsl,
                                      WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm,
                                      const char* label = nullptr,
                                      const WGPUVertexBufferLayout* vertex_buffers = nullptr,
                                      size_t vertex_buffer_count = 0) {
        WGPUColorTargetState target = {};
        target.format = format;
        // A zeroed mask would mean that no channel is written.
        target.writeMask = WGPUColorWriteMask_All;
        WGPUFragmentState fragment = {};
        fragment.module = Shader(wgsl);
        fragment.entryPoint = "fs";
        fragment.targetCount = 1;
        fragment.targets = &target;
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.label = label;
        // Both stages share one module, so the WGSL must contain "vs" and "fs" together, and it is
        // compiled into a module only once.
        descriptor.vertex.module = fragment.module;
        descriptor.vertex.entryPoint = "vs";
        descriptor.vertex.bufferCount = vertex_buffer_count;
        descriptor.vertex.buffers = vertex_buffers;
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        // Zero is no valid sample count, so the zeroed descriptor needs this. The full mask on the
        // next line lets every sample be written.
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = 0xFFFFFFFF;
        descriptor.fragment = &fragment;
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device, &descriptor);
        releases_.push_back([pipeline] { wgpuRenderPipelineRelease(pipeline); });
        return pipeline;
    }
    /// A bind group of whole buffers at bindings 0, 1, ... of the layout.
    WGPUBindGroup BufferBindGroup(WGPUBindGroupLayout layout,
                                  std::vector<WGPUBuffer> buffers,
                                  const char* label = nullptr) {
        // Sized up front, and the entry's position is its binding: buffers {a, b} give a at
        // binding 0 and b at binding 1. A layout with gaps in its binding numbers cannot be served
        // by this helper.
        std::vector<WGPUBindGroupEntry> entries(buffers.size());
        for (size_t i = 0; i < buffers.size(); ++i) {
            entries[i].binding = static_cast<uint32_t>(i);
            entries[i].buffer = buffers[i];
            // The offset stays 0, so this binds the buffer from start to end; a size left at 0
            // would be an empty range.
            entries[i].size = WGPU_WHOLE_SIZE;
        }
        WGPUBindGroupDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.layout = layout;
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device, &descriptor);
        releases_.push_back([group] { wgpuBindGroupRelease(group); });
        return group;
    }
    WGPUBindGroupLayout ComputeLayout(WGPUComputePipeline pipeline, uint32_t group) {
        // The getter returns a new reference each time, so two calls for the same group register
        // two releases.
        WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, group);
        releases_.push_back([layout] { wgpuBindGroupLayoutRelease(layout); });
        return layout;
    }
    WGPUBindGroupLayout RenderLayout(WGPURenderPipeline pipeline, uint32_t group) {
        WGPUBindGroupLayout layout = wgpuRenderPipelineGetBindGroupLayout(pipeline, group);
        releases_.push_back([layout] { wgpuBindGroupLayoutRelease(layout); });
        return layout;
    }
    /// A compute pass without descriptor; released with the fixture.
    WGPUComputePassEncoder ComputePass(WGPUCommandEncoder encoder) {
        // The pass is only begun here. The test has to end it before finishing the encoder, since
        // releasing it does not stand in for ending it.
        WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
        releases_.push_back([pass] { wgpuComputePassEncoderRelease(pass); });
        return pass;
    }
    /// A render pass that clears one view and stores it; released with the fixture.
    WGPURenderPassEncoder RenderPass(WGPUCommandEncoder encoder,
                                     WGPUTextureView view,
                                     WGPUColor clear = {}) {
        WGPURenderPassColorAttachment color = {};
        color.view = view;
        color.clearValue = clear;
        // Loading by clear makes the target's earlier content irrelevant; the default clear value
        // is zero in all four channels.
        color.loadOp = WGPULoadOp_Clear;
        color.storeOp = WGPUStoreOp_Store;
        WGPURenderPassDescriptor descriptor = {};
        descriptor.colorAttachmentCount = 1;
        descriptor.colorAttachments = &color;
        // The descriptor and its attachment are locals that only this call reads. Ending the pass
        // is left to the test.
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
        releases_.push_back([pass] { wgpuRenderPassEncoderRelease(pass); });
        return pass;
    }
    WGPUCommandEncoder Encoder(const char* label = nullptr) {
        WGPUCommandEncoderDescriptor descriptor = {};
        descriptor.label = label;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &descriptor);
        releases_.push_back([encoder] { wgpuCommandEncoderRelease(encoder); });
        return encoder;
    }
    /// Finishes the encoder; the command buffer is released with the fixture.
    WGPUCommandBuffer Finish(WGPUCommandEncoder encoder, const char* label = nullptr) {
        WGPUCommandBufferDescriptor descriptor = {};
        descriptor.label = label;
        // After this the encoder accepts no further commands, although its handle stays valid
        // until the fixture releases it.
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, &descriptor);
        releases_.push_back([commands] { wgpuCommandBufferRelease(commands); });
        return commands;
    }
    void Submit(WGPUCommandBuffer commands) { wgpuQueueSubmit(queue, 1, &commands); }
    /// Finishes and submits; the errors of both are left for the test.
    void FinishAndSubmit(WGPUCommandEncoder encoder) { Submit(Finish(encoder)); }
    /// Finishes, and submits what finished without error: the first line of the one error of
    /// either, or "" when the commands finished and were submitted.
    std::string FinishAndSubmitError(WGPUCommandEncoder encoder) {
        WGPUCommandBuffer commands = Finish(encoder);
        // Takes the error of finishing before anything is submitted, so the two steps cannot be
        // confused. Errors from earlier calls should have been taken already, or they would show
        // up here as if finishing had caused them.
        std::string error = Error();
        if (!error.empty()) {
            // Returns without submitting, because submitting a command buffer that failed would
            // raise a second error.
            return error;
        }
        Submit(commands);
        return Error();
    }

    /// Releases the object with the fixture.
    template <typename F>
    void ReleaseLater(F release) {
        // Takes a function to call, not a handle, and it must be copyable to fit in std::function.
        // It runs in its turn among the releases registered by the helpers.
        releases_.push_back(std::move(release));
    }

    NullDevice& null() { return *null_; }

    // Borrowed from null_, so tests must not release it.
    WGPUDevice device = nullptr;
    WGPUQueue queue = nullptr;

  private:
    std::vector<WGPUFeatureName> features_;
    // Holds only the pointers, so the toggle names themselves must outlive the fixture, as string
    // literals do.
    std::vector<const char*> toggles_;
    std::unique_ptr<NullDevice> null_;
    // One entry for each reference the fixture owes, in the order the objects were made.
    std::vector<std::function<void()>> releases_;
};

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_ENCODER_TEST_UTILS_H_
