// For the wire's tests: buffers, and a compute pipeline dispatched over one storage buffer that is
// then copied into a readback buffer, each step through a table of the C functions, so that the
// same calls reach a mock implementation or a real backend.

#ifndef SRC_VORN_WIRE_STORAGE_DISPATCH_FOR_TESTING_H_
#define SRC_VORN_WIRE_STORAGE_DISPATCH_FOR_TESTING_H_

#include <cstdint>

#include "webgpu/vorn_proc_table.h"

namespace vorn::wire::testing_utils {

/// A buffer of `size` bytes for `usage`, not mapped at its creation.
inline WGPUBuffer CreateBuffer(const CProcedureTable& wire,
                               WGPUDevice device,
                               WGPUBufferUsageFlags usage,
                               uint64_t size) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.size = size;
    return wire.deviceCreateBuffer(device, &descriptor);
}

/// The pipeline's bind group layout 0, and a bind group of it with the first `size` bytes of
/// `storage` at binding 0.
struct StorageBinding {
    WGPUBindGroupLayout layout = nullptr;
    WGPUBindGroup group = nullptr;

    void Release(const CProcedureTable& wire) const {
        wire.bindGroupRelease(group);
        wire.bindGroupLayoutRelease(layout);
    }
};

inline StorageBinding BindStorage(const CProcedureTable& wire,
                                  WGPUDevice device,
                                  WGPUComputePipeline pipeline,
                                  WGPUBuffer storage,
                                  uint64_t size) {
    StorageBinding binding;
    binding.layout = wire.computePipelineGetBindGroupLayout(pipeline, 0);
    WGPUBindGroupEntry entry = {};
    entry.binding = 0;
    entry.buffer = storage;
    entry.size = size;
    WGPUBindGroupDescriptor descriptor = {};
    descriptor.layout = binding.layout;
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    binding.group = wire.deviceCreateBindGroup(device, &descriptor);
    return binding;
}

/// The encoder, pass and finished commands of a dispatch of `workgroups` workgroups of `pipeline`
/// with `group` at 0, followed by a copy of the first `size` bytes of `storage` to `readback`.
struct RecordedDispatch {
    WGPUCommandEncoder encoder = nullptr;
    WGPUComputePassEncoder pass = nullptr;
    WGPUCommandBuffer commands = nullptr;

    void Release(const CProcedureTable& wire) const {
        wire.commandBufferRelease(commands);
        wire.computePassEncoderRelease(pass);
        wire.commandEncoderRelease(encoder);
    }
};

inline RecordedDispatch RecordDispatchAndCopy(const CProcedureTable& wire,
                                              WGPUDevice device,
                                              WGPUComputePipeline pipeline,
                                              WGPUBindGroup group,
                                              uint32_t workgroups,
                                              WGPUBuffer storage,
                                              WGPUBuffer readback,
                                              uint64_t size) {
    RecordedDispatch recorded;
    recorded.encoder = wire.deviceCreateCommandEncoder(device, nullptr);
    recorded.pass = wire.commandEncoderBeginComputePass(recorded.encoder, nullptr);
    wire.computePassEncoderSetPipeline(recorded.pass, pipeline);
    wire.computePassEncoderSetBindGroup(recorded.pass, 0, group, 0, nullptr);
    wire.computePassEncoderDispatchWorkgroups(recorded.pass, workgroups, 1, 1);
    wire.computePassEncoderEnd(recorded.pass);
    wire.commandEncoderCopyBufferToBuffer(recorded.encoder, storage, 0, readback, 0, size);
    recorded.commands = wire.commandEncoderFinish(recorded.encoder, nullptr);
    return recorded;
}

}  // namespace vorn::wire::testing_utils

#endif  // SRC_VORN_WIRE_STORAGE_DISPATCH_FOR_TESTING_H_
