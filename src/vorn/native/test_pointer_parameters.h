// The tests' compute shaders whose functions take pointers, which the SPIR-V writer's IR road
// turns into function variants, through the C functions: large ones whose variants copy nothing
// or within their module's budgets, which every backend makes pipelines of, and helpers called
// for more variables, or pairs of them, than the budgets let the IR road copy, which it refuses.

#ifndef SRC_VORN_NATIVE_TEST_POINTER_PARAMETERS_H_
#define SRC_VORN_NATIVE_TEST_POINTER_PARAMETERS_H_

#include <cstdint>
#include <functional>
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
    /// Whether the Vulkan tests give lavapipe what the roads write of it. Lavapipe inlines a
    /// helper at each of its calls, and takes minutes over helpers of thousands of statements
    /// called for many variables or pairs of them, whose output the writers' tests check; the
    /// IR road's refusal of such a shape is checked all the same.
    bool on_lavapipe = true;
};

inline std::vector<PointerParameterShape> PointerParameterShapes() {
    using kest::wgsl::test::ArrayPairsHelperShader;
    using kest::wgsl::test::PointerParameterFunctionsShader;
    using kest::wgsl::test::PrivateArrayHelperShader;
    // Past the floor of every copy, in modules too small for more.
    const std::string refusal = kest::wgsl::test::PastTheFloorOfEveryCopy(true);
    return {
        // 3,400 functions, each called once with a pointer: no copies. Last turn's count took
        // the first variant of each for a copy and refused the IR road past 3,360; drivers take
        // seconds over each thousand functions.
        {"FunctionPointers", PointerParameterFunctionsShader("function", 3400), ""},
        {"PrivatePointers", PointerParameterFunctionsShader("private", 3400), ""},
        // A helper of 1,000 statements for 8 and for 18 private arrays: 7 and 17 copies, which
        // the calls ask for, within the floor of every copy.
        {"HelperOf8Arrays", PrivateArrayHelperShader(1000, 8), ""},
        {"HelperOf18Arrays", PrivateArrayHelperShader(1000, 18), "", false},
        // A short helper for 3,451 arrays copies past that floor.
        {"ShortHelperOf3451Arrays", PrivateArrayHelperShader(10, 3451), refusal, false},
        // A helper over two pointers called for 64 pairs of private arrays, one of 1,000
        // statements for 17 pairs, and the first number of pairs of 250 statements past the
        // floor, 132.
        {"PairsOf64", ArrayPairsHelperShader("private", 250, 64), "", false},
        {"PairsOf17", ArrayPairsHelperShader("private", 1000, 17), "", false},
        {"PairsOf132", ArrayPairsHelperShader("private", 250, 132), refusal, false},
    };
}

/// The functions of the dense module in GLSL that DenseGlslWords compiles: each takes its
/// arguments as pointers into function memory, as glslang passes them, and last turn's count
/// took the first variant of each for a copy and refused the IR road past about 150. All are
/// reached from the entry point, which glslang keeps.
inline constexpr size_t kDenseGlslFunctions = 224;

/// glslang's SPIR-V of the dense module in GLSL with kDenseGlslFunctions functions, whose
/// compute entry point is "main"; empty, with glslang's output in `error`, when it fails. A test
/// of it starts with SKIP_WITHOUT_GLSLANG().
inline std::vector<uint32_t> DenseGlslWords(std::string* error) {
    return kest::spirv::reader::test::CompileGlsl(
        "comp", kest::bench::GenerateDenseGlsl(kDenseGlslFunctions), error);
}

/// The errors of making a shader module with `make_module` and a compute pipeline of its entry
/// point "main", with the default layout, on `device`: the validation and internal errors that
/// the device reports, and one more when the pipeline is an error object all the same.
inline std::vector<RecordedError> MainPipelineErrors(
    WGPUDevice device,
    const std::function<WGPUShaderModule()>& make_module) {
    CallbackRecorder recorder;
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Internal);
    WGPUShaderModule module = make_module();
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
    wgpuDevicePopErrorScope(device, &CallbackRecorder::OnPopped, &recorder);
    wgpuDevicePopErrorScope(device, &CallbackRecorder::OnPopped, &recorder);
    wgpuDeviceTick(device);
    std::vector<RecordedError> errors;
    for (const RecordedError& error : recorder.popped) {
        if (error.type != WGPUErrorType_NoError) {
            errors.push_back(error);
        }
    }
    if (errors.empty() && reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError()) {
        errors.push_back({WGPUErrorType_Unknown, "the pipeline is an error object"});
    }
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
    return errors;
}

/// MainPipelineErrors of the WGSL text `wgsl`.
inline std::vector<RecordedError> MainPipelineErrors(WGPUDevice device, const std::string& wgsl) {
    return MainPipelineErrors(device, [&] { return CreateShaderModule(device, wgsl.c_str()); });
}

/// The messages of MainPipelineErrors of the SPIR-V of DenseGlslWords on `device`, or
/// glslang's when it fails.
inline std::vector<std::string> DenseGlslPipelineErrors(WGPUDevice device) {
    std::string error;
    const std::vector<uint32_t> words = DenseGlslWords(&error);
    if (words.empty()) {
        return {"glslang failed: " + error};
    }
    std::vector<std::string> messages;
    for (const RecordedError& recorded :
         MainPipelineErrors(device, [&] { return CreateSpirvShaderModule(device, words); })) {
        messages.push_back(recorded.message);
    }
    return messages;
}

/// For each shape of PointerParameterShapes whose module or pipeline fails on `device`, its name
/// and its first error.
inline std::vector<std::string> PointerParameterPipelineErrors(WGPUDevice device) {
    std::vector<std::string> failures;
    for (const PointerParameterShape& shape : PointerParameterShapes()) {
        const std::vector<RecordedError> errors = MainPipelineErrors(device, shape.wgsl);
        if (!errors.empty()) {
            failures.push_back(shape.name + ": " + errors[0].message);
        }
    }
    return failures;
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_TEST_POINTER_PARAMETERS_H_
