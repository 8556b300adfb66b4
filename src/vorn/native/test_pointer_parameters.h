// The tests' compute shaders whose functions take pointers, which the SPIR-V writer's IR road
// turns into function variants, through the C functions: large ones whose variants copy nothing
// or within their module's budget, which every backend makes pipelines of, and helpers called
// for more variables than the budget lets the IR road copy, which it refuses.

#ifndef SRC_VORN_NATIVE_TEST_POINTER_PARAMETERS_H_
#define SRC_VORN_NATIVE_TEST_POINTER_PARAMETERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "bench/dense_module.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/wgsl/ast/transform/pointer_parameters_for_testing.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// One shader, with the compute entry point "main" and no bindings.
struct PointerParameterShape {
    std::string name;
    std::string wgsl;
    /// The end of the IR road's refusal, after the renamed function's name: the module passes
    /// its budget; empty when every road writes it.
    std::string refusal_on_ir;
};

inline std::vector<PointerParameterShape> PointerParameterShapes() {
    using kest::wgsl::test::PointerParameterFunctionsShader;
    using kest::wgsl::test::PrivateArrayHelperModuleInstructionsAndOperands;
    using kest::wgsl::test::PrivateArrayHelperShader;
    const auto refusal = [](uint64_t limit) {
        return "' copies more than " + std::to_string(limit) +
               " instructions and operands into function variants, counted over the whole "
               "module, whose budget is 16 per instruction or operand and never below 131072";
    };
    return {
        // 3,400 functions, each called once with a pointer: no copies. Last turn's count took
        // the first variant of each for a copy and refused the IR road past 3,360; drivers take
        // seconds over each thousand functions.
        {"FunctionPointers", PointerParameterFunctionsShader("function", 3400), ""},
        {"PrivatePointers", PointerParameterFunctionsShader("private", 3400), ""},
        // A helper of 1,000 statements for 8 private arrays: 7 copies, past the floor and
        // within 16 times the module.
        {"HelperOf8Arrays", PrivateArrayHelperShader(1000, 8), ""},
        // For 18, 17 copies, past 16 times the module.
        {"HelperOf18Arrays", PrivateArrayHelperShader(1000, 18),
         refusal(16 * PrivateArrayHelperModuleInstructionsAndOperands(1000, 18))},
        // A short helper for 600 arrays copies past the floor in a module too small for more.
        {"ShortHelperOf600Arrays", PrivateArrayHelperShader(10, 600), refusal(131072)},
    };
}

/// The functions of the dense module in GLSL that DenseGlslModule takes: each takes its
/// arguments as pointers into function memory, as glslang passes them, and last turn's count
/// took the first variant of each for a copy and refused the IR road past about 150. All are
/// reached from the entry point, which glslang keeps.
inline constexpr size_t kDenseGlslFunctions = 224;

/// glslang's SPIR-V of the dense module in GLSL with kDenseGlslFunctions functions, as a shader
/// module of `device` with the compute entry point "main"; null, with the reason in `error`,
/// when glslang is missing or fails.
inline WGPUShaderModule DenseGlslModule(WGPUDevice device, std::string* error) {
    if (!kest::spirv::reader::test::HaveGlslang()) {
        *error = "glslangValidator is not installed";
        return nullptr;
    }
    const std::vector<uint32_t> words = kest::spirv::reader::test::CompileGlsl(
        "comp", kest::bench::GenerateDenseGlsl(kDenseGlslFunctions), error);
    if (words.empty()) {
        return nullptr;
    }
    WGPUShaderModuleSPIRVDescriptor spirv = {};
    spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    spirv.codeSize = static_cast<uint32_t>(words.size());
    spirv.code = words.data();
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &spirv.chain;
    return wgpuDeviceCreateShaderModule(device, &descriptor);
}

/// A compute pipeline of `module`'s entry point "main" with the default layout.
inline WGPUComputePipeline MainPipeline(WGPUDevice device, WGPUShaderModule module) {
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    return wgpuDeviceCreateComputePipeline(device, &descriptor);
}

/// The validation and internal errors that making a compute pipeline of `module`'s entry point
/// "main" gave, and whether the pipeline is an error object.
struct PipelineVerdict {
    std::vector<std::string> errors;
    bool is_error = false;
};

inline PipelineVerdict MainPipelineVerdict(WGPUDevice device, WGPUShaderModule module) {
    CallbackRecorder recorder;
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Internal);
    WGPUComputePipeline pipeline = MainPipeline(device, module);
    wgpuDevicePopErrorScope(device, &CallbackRecorder::OnPopped, &recorder);
    wgpuDevicePopErrorScope(device, &CallbackRecorder::OnPopped, &recorder);
    wgpuDeviceTick(device);
    PipelineVerdict verdict;
    for (const RecordedError& error : recorder.popped) {
        if (error.type != WGPUErrorType_NoError) {
            verdict.errors.push_back(error.message);
        }
    }
    verdict.is_error = reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError();
    wgpuComputePipelineRelease(pipeline);
    return verdict;
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_TEST_POINTER_PARAMETERS_H_
