// The tests' shaders whose HLSL the platform's FXC and DXC take but glslang's HLSL front end, on
// which the stand-in's compilers stand, takes only in another form; and their pipelines.

#ifndef SRC_VORN_NATIVE_D3D_TEST_GLSLANG_LIMITS_D3D_H_
#define SRC_VORN_NATIVE_D3D_TEST_GLSLANG_LIMITS_D3D_H_

#include <string>
#include <vector>

#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::d3d {

/// A shader with one of those forms in its HLSL; a render shader has the entry points "vs" and
/// "fs" and draws into one RGBA8 target, a compute shader has "main".
struct GlslangLimitShader {
    const char* name;
    const char* wgsl;
    bool render;
};

inline constexpr GlslangLimitShader kGlslangLimitShaders[] = {
    // Zero values of arrays print as a cast of 0 to the array type: (float[4])0.
    {"ZeroArrays", R"(
struct Particle {
  position : vec2f,
  history : array<vec2f, 3>,
}
var<private> p : array<f32, 4>;
var<private> particles : array<Particle, 2>;
@group(0) @binding(0) var<storage, read_write> output : array<f32>;

@compute @workgroup_size(1)
fn main() {
  var local : array<vec4f, 3>;
  var grid : array<array<u32, 2>, 2>;
  output[0] = p[1] + local[2].x + particles[1].history[2].y + f32(grid[1][1]);
}
)",
     false},
    {"ZeroArraysInBothStages", R"(
var<private> corners : array<vec4f, 3>;
var<private> weights : array<f32, 2>;

@vertex
fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
  return corners[index % 3u];
}

@fragment
fn fs() -> @location(0) vec4f {
  return vec4f(weights[0], weights[1], 0.0, 1.0);
}
)",
     true},
    // Atomics of storage buffers print as the Interlocked methods of a byte-address buffer,
    // given signed operands: the 0 of a load, the values of i32 atomics.
    {"StorageBufferAtomics", R"(
struct Counters {
  unsigned_count : atomic<u32>,
  signed_count : atomic<i32>,
}
@group(0) @binding(0) var<storage, read_write> counters : Counters;

@compute @workgroup_size(1)
fn main() {
  let loaded = atomicLoad(&counters.unsigned_count);
  atomicStore(&counters.signed_count, -1);
  let added = atomicAdd(&counters.signed_count, 2);
  let subtracted = atomicSub(&counters.signed_count, 3);
  let highest = atomicMax(&counters.signed_count, -4);
  let exchanged = atomicCompareExchangeWeak(&counters.signed_count, 1, 2);
  atomicStore(&counters.unsigned_count,
              loaded + u32(added + subtracted + highest + exchanged.old_value));
}
)",
     false},
};

/// The first lines of the validation and internal errors that making the shader's module and
/// pipeline on the device gave.
inline std::vector<std::string> PipelineErrors(WGPUDevice device,
                                               const GlslangLimitShader& shader) {
    testing_utils::CallbackRecorder recorder;
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Internal);
    WGPUShaderModule module = testing_utils::CreateShaderModule(device, shader.wgsl);
    if (shader.render) {
        WGPUColorTargetState target = {};
        target.format = WGPUTextureFormat_RGBA8Unorm;
        target.writeMask = WGPUColorWriteMask_All;
        WGPUFragmentState fragment = {};
        fragment.module = module;
        fragment.entryPoint = "fs";
        fragment.targetCount = 1;
        fragment.targets = &target;
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.vertex.module = module;
        descriptor.vertex.entryPoint = "vs";
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = 0xFFFFFFFF;
        descriptor.fragment = &fragment;
        wgpuRenderPipelineRelease(wgpuDeviceCreateRenderPipeline(device, &descriptor));
    } else {
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(device, &descriptor));
    }
    wgpuShaderModuleRelease(module);
    wgpuDevicePopErrorScope(device, &testing_utils::CallbackRecorder::OnPopped, &recorder);
    wgpuDevicePopErrorScope(device, &testing_utils::CallbackRecorder::OnPopped, &recorder);
    wgpuDeviceTick(device);
    std::vector<std::string> errors;
    for (const testing_utils::RecordedError& error : recorder.popped) {
        if (error.type != WGPUErrorType_NoError) {
            errors.push_back(error.message.substr(0, error.message.find('\n')));
        }
    }
    return errors;
}

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_TEST_GLSLANG_LIMITS_D3D_H_
