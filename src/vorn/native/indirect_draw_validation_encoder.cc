// The compute work that checks a render pass's indirect draw parameters before the pass runs.

#include "vorn/native/indirect_draw_validation_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/common/math.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/commands.h"
#include "vorn/native/compute_pass_encoder.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/features.h"
#include "vorn/native/indirect_draw_metadata.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pass_resource_usage_tracker.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/scratch_buffer.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

namespace {

// Bits of `BatchInfo::flags`, as the shader names them.
constexpr uint32_t kDuplicateBaseVertexInstance = 1;
constexpr uint32_t kIndexedDraw = 2;
constexpr uint32_t kValidationEnabled = 4;
constexpr uint32_t kIndirectFirstInstanceEnabled = 8;

constexpr uint64_t kWorkgroupSize = 64;
constexpr uint64_t kDrawIndirectSize = 4 * sizeof(uint32_t);
constexpr uint64_t kDrawIndexedIndirectSize = 5 * sizeof(uint32_t);
// The duplicated first vertex (or base vertex) and first instance.
constexpr uint64_t kDuplicatedParametersSize = 2 * sizeof(uint32_t);

// One invocation per draw. A draw whose parameters fail gets zeroes, so it draws nothing; one
// that passes (or every draw, when only copying) gets its words, preceded by the duplicated
// first vertex and first instance when the backend needs them.
constexpr char kRenderValidationShader[] = R"(
const kNumDrawIndirectParams = 4u;
const kIndexCountEntry = 0u;
const kFirstIndexEntry = 2u;

const kDuplicateBaseVertexInstance = 1u;
const kIndexedDraw = 2u;
const kValidationEnabled = 4u;
const kIndirectFirstInstanceEnabled = 8u;

struct BatchInfo {
    numIndexBufferElementsLow: u32,
    numIndexBufferElementsHigh: u32,
    numDraws: u32,
    flags: u32,
    indirectOffsets: array<u32>,
}

struct IndirectParams {
    data: array<u32>,
}

@group(0) @binding(0) var<storage, read> batch: BatchInfo;
@group(0) @binding(1) var<storage, read_write> inputParams: IndirectParams;
@group(0) @binding(2) var<storage, read_write> outputParams: IndirectParams;

fn numIndirectParamsPerDrawCallInput() -> u32 {
    if ((batch.flags & kIndexedDraw) != 0u) {
        return kNumDrawIndirectParams + 1u;
    }
    return kNumDrawIndirectParams;
}

fn numIndirectParamsPerDrawCallOutput() -> u32 {
    var count = numIndirectParamsPerDrawCallInput();
    if ((batch.flags & kDuplicateBaseVertexInstance) != 0u) {
        count = count + 2u;
    }
    return count;
}

fn fail(drawIndex: u32) {
    let numParams = numIndirectParamsPerDrawCallOutput();
    let index = drawIndex * numParams;
    for (var i = 0u; i < numParams; i = i + 1u) {
        outputParams.data[index + i] = 0u;
    }
}

fn set_pass(drawIndex: u32) {
    let numInputParams = numIndirectParamsPerDrawCallInput();
    let inIndex = batch.indirectOffsets[drawIndex];
    var outIndex = drawIndex * numIndirectParamsPerDrawCallOutput();
    if ((batch.flags & kDuplicateBaseVertexInstance) != 0u) {
        outputParams.data[outIndex] = inputParams.data[inIndex + numInputParams - 2u];
        outputParams.data[outIndex + 1u] = inputParams.data[inIndex + numInputParams - 1u];
        outIndex = outIndex + 2u;
    }
    for (var i = 0u; i < numInputParams; i = i + 1u) {
        outputParams.data[outIndex + i] = inputParams.data[inIndex + i];
    }
}

@compute @workgroup_size(64, 1, 1)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    if (id.x >= batch.numDraws) {
        return;
    }
    if ((batch.flags & kValidationEnabled) == 0u) {
        set_pass(id.x);
        return;
    }
    let inIndex = batch.indirectOffsets[id.x];
    if ((batch.flags & kIndirectFirstInstanceEnabled) == 0u) {
        let firstInstance = inputParams.data[inIndex + numIndirectParamsPerDrawCallInput() - 1u];
        if (firstInstance != 0u) {
            fail(id.x);
            return;
        }
    }
    if ((batch.flags & kIndexedDraw) == 0u) {
        set_pass(id.x);
        return;
    }
    // A 32-bit first index and count cannot reach past 2^33 elements.
    if (batch.numIndexBufferElementsHigh >= 2u) {
        set_pass(id.x);
        return;
    }
    let firstIndex = inputParams.data[inIndex + kFirstIndexEntry];
    if (batch.numIndexBufferElementsHigh == 0u && batch.numIndexBufferElementsLow < firstIndex) {
        fail(id.x);
        return;
    }
    // Wraps when the high word is 1, which is the count that remains past 2^32.
    let maxIndexCount = batch.numIndexBufferElementsLow - firstIndex;
    if (inputParams.data[inIndex + kIndexCountEntry] > maxIndexCount) {
        fail(id.x);
        return;
    }
    set_pass(id.x);
}
)";

// The record uploaded ahead of each batch's offsets.
struct BatchInfoHeader {
    uint32_t numIndexBufferElementsLow;
    uint32_t numIndexBufferElementsHigh;
    uint32_t numDraws;
    uint32_t flags;
};
static_assert(sizeof(BatchInfoHeader) == 16);

struct BatchPlan {
    const IndirectDrawBatch* batch;
    uint64_t numIndexBufferElements;
    uint64_t dataOffset;
    uint64_t dataSize;
    uint64_t inputBindingOffset;
    uint64_t inputBindingSize;
    uint64_t outputBindingOffset;
    uint64_t outputBindingSize;
};

// The batches of one compute pass: one indirect buffer, draw type and duplication setting, and
// batch data that fits one storage binding.
struct PassPlan {
    uint32_t flags;
    BufferBase* inputBuffer;
    IndirectDrawType drawType;
    uint64_t dataSize;
    std::unique_ptr<uint8_t[]> data;
    std::vector<BatchPlan> batches;
};

void PointDrawAt(IndirectDrawType type, void* cmd, BufferBase* buffer, uint64_t offset) {
    if (type == IndirectDrawType::Indexed) {
        auto* draw = static_cast<DrawIndexedIndirectCmd*>(cmd);
        draw->indirectBuffer = buffer;
        draw->indirectOffset = offset;
    } else {
        auto* draw = static_cast<DrawIndirectCmd*>(cmd);
        draw->indirectBuffer = buffer;
        draw->indirectOffset = offset;
    }
}

}  // namespace

ResultOrError<Ref<ComputePipelineBase>> GetOrCreateRenderValidationPipeline(DeviceBase* device) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (store->renderValidationPipeline != nullptr) {
        return store->renderValidationPipeline;
    }
    if (store->renderValidationShader == nullptr) {
        VORN_TRY_ASSIGN(store->renderValidationShader,
                        utils::CreateShaderModule(device, kRenderValidationShader));
    }
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> bind_group_layout,
                    utils::MakeBindGroupLayout(
                        device,
                        {
                            {0, WGPUShaderStage_Compute, WGPUBufferBindingType_ReadOnlyStorage},
                            {1, WGPUShaderStage_Compute, kInternalStorageBufferBinding},
                            {2, WGPUShaderStage_Compute, WGPUBufferBindingType_Storage},
                        },
                        /*allow_internal_binding_types=*/true));
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> pipeline_layout,
                    utils::MakeBasicPipelineLayout(device, bind_group_layout));
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.layout = reinterpret_cast<WGPUPipelineLayout>(pipeline_layout.Get());
    descriptor.compute.module =
        reinterpret_cast<WGPUShaderModule>(store->renderValidationShader.Get());
    descriptor.compute.entryPoint = "main";
    VORN_TRY_ASSIGN(store->renderValidationPipeline, device->CreateComputePipeline(&descriptor));
    return store->renderValidationPipeline;
}

MaybeError EncodeIndirectDrawValidationCommands(DeviceBase* device,
                                                CommandEncoder* command_encoder,
                                                RenderPassResourceUsageTracker* usage_tracker,
                                                IndirectDrawTracker* indirect_draw_tracker) {
    VORN_TRY(device->ValidateIsAlive());
    if (indirect_draw_tracker->IsEmpty()) {
        return {};
    }

    const auto& limits = device->GetLimits().v1;
    const uint64_t max_binding_size = limits.maxStorageBufferBindingSize;
    const uint64_t alignment = limits.minStorageBufferOffsetAlignment;
    uint32_t common_flags = 0;
    if (device->IsValidationEnabled()) {
        common_flags |= kValidationEnabled;
    }
    if (device->HasFeature(Feature::IndirectFirstInstance)) {
        common_flags |= kIndirectFirstInstanceEnabled;
    }

    // Plan the passes and batches; the output records of all of them follow one another in the
    // output buffer.
    std::vector<PassPlan> passes;
    uint64_t output_size = 0;
    for (const auto& [config, draws] : indirect_draw_tracker->GetConfigs()) {
        const uint64_t input_record_size = config.drawType == IndirectDrawType::Indexed
                                               ? kDrawIndexedIndirectSize
                                               : kDrawIndirectSize;
        const uint64_t output_record_size =
            input_record_size +
            (config.duplicateBaseVertexInstance ? kDuplicatedParametersSize : 0);
        uint32_t flags = common_flags;
        if (config.duplicateBaseVertexInstance) {
            flags |= kDuplicateBaseVertexInstance;
        }
        if (config.drawType == IndirectDrawType::Indexed) {
            flags |= kIndexedDraw;
        }
        for (const IndirectDrawBatch& batch : draws.GetBatches()) {
            BatchPlan plan = {};
            plan.batch = &batch;
            plan.numIndexBufferElements = config.numIndexBufferElements;
            plan.inputBindingOffset = batch.minOffset - batch.minOffset % alignment;
            plan.inputBindingSize = batch.maxOffset + input_record_size - plan.inputBindingOffset;
            plan.dataSize = sizeof(BatchInfoHeader) + batch.entries.size() * sizeof(uint32_t);
            plan.outputBindingSize = batch.entries.size() * output_record_size;
            // The running total stays far below 2^64: each binding is at most the limit.
            plan.outputBindingOffset = RoundUp(output_size, alignment);
            output_size = plan.outputBindingOffset + plan.outputBindingSize;
            if (output_size > max_binding_size) {
                return VORN_INTERNAL_ERROR("Too many drawIndexedIndirect calls to validate");
            }

            PassPlan* pass = passes.empty() ? nullptr : &passes.back();
            if (pass != nullptr && pass->inputBuffer == config.indirectBuffer &&
                pass->drawType == config.drawType &&
                (pass->flags & kDuplicateBaseVertexInstance) ==
                    (flags & kDuplicateBaseVertexInstance) &&
                RoundUp(pass->dataSize, alignment) + plan.dataSize <= max_binding_size) {
                plan.dataOffset = RoundUp(pass->dataSize, alignment);
                pass->dataSize = plan.dataOffset + plan.dataSize;
                pass->batches.push_back(plan);
                continue;
            }
            plan.dataOffset = 0;
            passes.push_back(
                {flags, config.indirectBuffer, config.drawType, plan.dataSize, nullptr, {plan}});
        }
    }

    InternalPipelineStore* store = device->GetInternalPipelineStore();
    uint64_t largest_data_size = 0;
    for (const PassPlan& pass : passes) {
        largest_data_size = std::max(largest_data_size, pass.dataSize);
    }
    VORN_TRY(store->scratchStorage.EnsureCapacity(largest_data_size));
    Ref<BufferBase> batch_data_buffer(store->scratchStorage.GetBuffer());
    usage_tracker->BufferUsedAs(batch_data_buffer.Get(), WGPUBufferUsage_Storage);
    VORN_TRY(store->scratchIndirectStorage.EnsureCapacity(output_size));
    Ref<BufferBase> output_buffer(store->scratchIndirectStorage.GetBuffer());
    usage_tracker->BufferUsedAs(output_buffer.Get(), WGPUBufferUsage_Indirect);

    // Fill the batch data, and point every draw at its output record.
    for (PassPlan& pass : passes) {
        pass.data = std::make_unique<uint8_t[]>(pass.dataSize);
        std::memset(pass.data.get(), 0, pass.dataSize);
        const uint64_t output_record_size =
            (pass.drawType == IndirectDrawType::Indexed ? kDrawIndexedIndirectSize
                                                        : kDrawIndirectSize) +
            ((pass.flags & kDuplicateBaseVertexInstance) != 0 ? kDuplicatedParametersSize : 0);
        for (const BatchPlan& plan : pass.batches) {
            uint8_t* info = pass.data.get() + plan.dataOffset;
            const BatchInfoHeader header = {
                static_cast<uint32_t>(plan.numIndexBufferElements),
                static_cast<uint32_t>(plan.numIndexBufferElements >> 32),
                static_cast<uint32_t>(plan.batch->entries.size()), pass.flags};
            std::memcpy(info, &header, sizeof(header));
            uint8_t* offsets = info + sizeof(header);
            uint64_t output_offset = plan.outputBindingOffset;
            for (const IndirectDrawEntry& entry : plan.batch->entries) {
                const auto word =
                    static_cast<uint32_t>((entry.inputOffset - plan.inputBindingOffset) / 4);
                std::memcpy(offsets, &word, sizeof(word));
                offsets += sizeof(word);
                PointDrawAt(pass.drawType, entry.cmd, output_buffer.Get(), output_offset);
                output_offset += output_record_size;
            }
        }
    }

    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> pipeline, GetOrCreateRenderValidationPipeline(device));
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));

    // Every pass reuses the start of the batch data buffer: its data is written right before it.
    for (const PassPlan& pass : passes) {
        command_encoder->APIWriteBuffer(batch_data_buffer.Get(), 0, pass.data.get(), pass.dataSize);
        Ref<ComputePassEncoder> compute = command_encoder->BeginComputePass();
        compute->APISetPipeline(pipeline.Get());
        for (const BatchPlan& plan : pass.batches) {
            ResultOrError<Ref<BindGroupBase>> bind_group = utils::MakeBindGroup(
                device, layout,
                {
                    {0, batch_data_buffer, plan.dataOffset, plan.dataSize},
                    {1, Ref<BufferBase>(pass.inputBuffer), plan.inputBindingOffset,
                     plan.inputBindingSize},
                    {2, output_buffer, plan.outputBindingOffset, plan.outputBindingSize},
                },
                UsageValidationMode::Internal);
            if (bind_group.IsError()) {
                // The pass ends, so that the error is the encoder's first one.
                compute->APIEnd();
                std::unique_ptr<ErrorData> error = bind_group.TakeError();
                error->AppendBacktrace(__FILE__, __func__, __LINE__);
                return {std::move(error)};
            }
            compute->APISetBindGroup(0, bind_group.TakeValue().Get(), 0, nullptr);
            const uint64_t workgroups =
                (plan.batch->entries.size() + kWorkgroupSize - 1) / kWorkgroupSize;
            compute->APIDispatchWorkgroups(static_cast<uint32_t>(workgroups), 1, 1);
        }
        compute->APIEnd();
    }
    return {};
}

}  // namespace vorn::native
