// The conversion of resolved timestamps from ticks to nanoseconds, by a compute pass.

#include "vorn/native/query_helper.h"

#include <algorithm>
#include <cmath>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/compute_pass_encoder.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

// Turns resolved timestamp ticks into nanoseconds on the GPU, in place. The host reduces the tick
// period to an integer factor and a right shift, because WGSL has neither 64-bit integers nor
// doubles, and the shader multiplies each 64-bit tick count in 16-bit chunks with those two
// numbers. The compute pipeline is built on first use, kept in the device's internal pipeline
// store and reused by later passes. The encoding function binds the timestamps, the availability
// words and the parameters in the order of the shader's bindings 0, 1 and 2, then records one
// dispatch.
const char kTimestampConversionShader[] = R"(
struct Timestamp {
  low : u32,
  high : u32,
}

struct TimestampArr {
  t : array<Timestamp>,
}

struct AvailabilityArr {
  v : array<u32>,
}

struct TimestampParams {
  first : u32,
  count : u32,
  offset : u32,
  quantization_mask : u32,
  multiplier : u32,
  right_shift : u32,
}

@group(0) @binding(0) var<storage, read_write> timestamps : TimestampArr;
@group(0) @binding(1) var<storage, read> availability : AvailabilityArr;
@group(0) @binding(2) var<uniform> params : TimestampParams;

const sizeofTimestamp : u32 = 8u;

// Bits [16, 32) of the shifted product from two neighbouring 16-bit chunks.
fn shiftChunk(chunk : u32, next : u32, right_shift : u32) -> u32 {
  return (chunk >> right_shift) | ((next << (16u - right_shift)) & 0xFFFFu);
}

// (high:low × multiplier) >> right_shift, the low 64 bits, with the mask on the low word. The
// product is formed in 16-bit chunks so that every partial product fits in 32 bits.
fn convertTicks(low : u32, high : u32, multiplier : u32, right_shift : u32,
                quantization_mask : u32) -> vec2u {
  let c0 = (low & 0xFFFFu) * multiplier;
  let c1 = (low >> 16u) * multiplier + (c0 >> 16u);
  let c2 = (high & 0xFFFFu) * multiplier + (c1 >> 16u);
  let c3 = (high >> 16u) * multiplier + (c2 >> 16u);
  let chunk0 = c0 & 0xFFFFu;
  let chunk1 = c1 & 0xFFFFu;
  let chunk2 = c2 & 0xFFFFu;
  let chunk3 = c3 & 0xFFFFu;
  let chunk4 = c3 >> 16u;
  let low_out = shiftChunk(chunk0, chunk1, right_shift) |
                (shiftChunk(chunk1, chunk2, right_shift) << 16u);
  let high_out = shiftChunk(chunk2, chunk3, right_shift) |
                 (shiftChunk(chunk3, chunk4, right_shift) << 16u);
  return vec2u(low_out & quantization_mask, high_out);
}

@compute @workgroup_size(8, 1, 1)
fn main(@builtin(global_invocation_id) GlobalInvocationID : vec3u) {
  let x = GlobalInvocationID.x;
  if (x >= params.count) {
    return;
  }
  let index = x + params.offset / sizeofTimestamp;
  if (availability.v[x + params.first] == 0u) {
    timestamps.t[index].low = 0u;
    timestamps.t[index].high = 0u;
    return;
  }
  let converted = convertTicks(timestamps.t[index].low, timestamps.t[index].high,
                               params.multiplier, params.right_shift, params.quantization_mask);
  timestamps.t[index].low = converted.x;
  timestamps.t[index].high = converted.y;
}
)";

// Starts from a multiplier of 0 and a shift of 16, which is already the complete result for an
// unusable period. For 83.333 ns the logarithm is about 6.4 and its ceiling 7, so the shift is 9
// and the multiplier 83.333 × 512 = 42666.5, truncated to 42666.
TimestampParams::TimestampParams(uint32_t first,
                                 uint32_t count,
                                 uint32_t offset,
                                 uint32_t quantization_mask,
                                 float period)
    : first(first),
      count(count),
      offset(offset),
      quantizationMask(quantization_mask),
      multiplier(0),
      rightShift(16) {
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // caught together with zero and negative periods. Infinity needs the second test.
    if (!(period > 0.0f) || !std::isfinite(period)) {
        return;
    }
    // The ceiling of the logarithm lies in [-150, 128] for every positive finite float.
    int upper_log2 = static_cast<int>(std::ceil(std::log2(period)));
    // The clamp keeps the shift in the range the shader's `16u - right_shift` can take. A period
    // of 0.25 ns has logarithm -2, which is held to 0 and gives shift 16; 100000 ns has ceiling
    // 17, which is held to 16 and gives shift 0.
    rightShift = static_cast<uint32_t>(16 - std::clamp(upper_log2, 0, 16));
    // Scaling a float by a power of two changes only its exponent, so no precision is lost before
    // the truncation. The range test must come before the cast, since converting a float that does
    // not fit in the integer type is undefined behaviour.
    float scaled = static_cast<float>(1u << rightShift) * period;
    // Above 2^32 ns per tick the factor saturates; no clock ticks that slowly.
    multiplier = scaled >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled);
}

namespace {

// Returns the stored pipeline or builds it. The store's pipeline field is assigned in the last
// step, so a failure on the way leaves it null and the next call tries again.
ResultOrError<Ref<ComputePipelineBase>> GetOrCreateTimestampComputePipeline(DeviceBase* device) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (store->timestampConversionPipeline != nullptr) {
        return store->timestampConversionPipeline;
    }
    // The module is stored apart from the pipeline, so a retry after a later step failed does not
    // compile the shader a second time.
    if (store->timestampConversionShader == nullptr) {
        VORN_TRY_ASSIGN(store->timestampConversionShader,
                        utils::CreateShaderModule(device, kTimestampConversionShader));
    }
    // The layout is spelled out instead of being derived from the shader because binding 0 uses an
    // internal storage type, which the final argument has to permit. The binding numbers and
    // access modes must stay in step with the declarations in the WGSL source.
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout,
                    utils::MakeBindGroupLayout(
                        device,
                        {
                            {0, WGPUShaderStage_Compute, kInternalStorageBufferBinding},
                            {1, WGPUShaderStage_Compute, WGPUBufferBindingType_ReadOnlyStorage},
                            {2, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform},
                        },
                        /* allow_internal_binding_types */ true));
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> pipeline_layout,
                    utils::MakeBasicPipelineLayout(device, layout));
    WGPUComputePipelineDescriptor descriptor = {};
    // The descriptor carries plain handles without ownership; the local reference and the store
    // keep the two objects alive during the call.
    descriptor.layout = reinterpret_cast<WGPUPipelineLayout>(pipeline_layout.Get());
    descriptor.compute.module =
        reinterpret_cast<WGPUShaderModule>(store->timestampConversionShader.Get());
    // Must match the name of the `@compute` function in the shader source.
    descriptor.compute.entryPoint = "main";
    VORN_TRY_ASSIGN(store->timestampConversionPipeline, device->CreateComputePipeline(&descriptor));
    return store->timestampConversionPipeline;
}

}  // namespace

// Has to be called after the resolve is recorded on the same encoder, as the pass reads the ticks
// that the resolve writes. Pipeline and bind group are created before the pass begins, so a
// failure there returns without leaving an open pass.
MaybeError EncodeConvertTimestampsToNanoseconds(CommandEncoder* encoder,
                                                BufferBase* timestamps,
                                                uint64_t timestamps_offset,
                                                BufferBase* availability,
                                                BufferBase* params,
                                                uint32_t query_count) {
    DeviceBase* device = encoder->GetDevice();
    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> pipeline, GetOrCreateTimestampComputePipeline(device));
    // Asking the pipeline for its layout works the same whether it was just built or came from the
    // store.
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));
    // Binding 0 covers 8 bytes per query, multiplied in 64 bits: 17 queries at offset 512 bind
    // bytes 512 to 647. The shader counts timestamps from the start of that range, but looks up
    // availability at `x + params.first`, so the availability buffer is indexed by position in the
    // query set.
    VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group,
                    utils::MakeBindGroup(device, layout,
                                         {{0, Ref<BufferBase>(timestamps), timestamps_offset,
                                           uint64_t{sizeof(uint64_t)} * query_count},
                                          {1, Ref<BufferBase>(availability)},
                                          {2, Ref<BufferBase>(params)}},
                                         UsageValidationMode::Internal));
    Ref<ComputePassEncoder> pass = encoder->BeginComputePass();
    pass->APISetPipeline(pipeline.Get());
    pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
    // One invocation per resolved query: the invocations past the count would return at once,
    // and a dispatch over the whole buffer could exceed the workgroup count limit.
    pass->APIDispatchWorkgroups((query_count + 7) / 8, 1, 1);
    // The pass must be closed here, because a command encoder takes no further commands of its own
    // while a pass is open.
    pass->APIEnd();
    return {};
}

}  // namespace vorn::native
