// For the backends' tests: compute pipelines of workgroup variables whose zeroing the writers
// count over the module they are given, and of zero values that the HLSL writer counts, made
// through the C functions, and their verdicts.

#ifndef SRC_VORN_NATIVE_WORKGROUP_ZEROING_PIPELINES_FOR_TESTING_H_
#define SRC_VORN_NATIVE_WORKGROUP_ZEROING_PIPELINES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/limits.h"
#include "vorn/native/test_utils.h"

namespace vorn::native::testing_utils {

/// A pipeline of one entry point of a shape, and its verdict.
struct ZeroingPipelineCase {
    kest::wgsl::test::WorkgroupAtomics shape;
    const char* entry_point;
    /// Empty when the pipeline is made; else texts that its one error holds, the second after
    /// the first.
    std::string error;
    std::string error_end = "";
};

/// What the writer's refusals of zeroing through the C API hold on one road, for modules small
/// enough for their budget to be the floor: the names between them are the backend's, which
/// renames the shader's symbols. Empty where no writer zeroes workgroup memory.
struct ZeroingRefusals {
    /// Of a module whose variables pass the budget together, and where the count passed it.
    std::string module;
    std::string module_end;
    /// Of a variable that passes it alone.
    std::string alone;
    std::string alone_end;
};

/// The refusals of the writers of `ir_road`, which zero workgroup memory.
inline ZeroingRefusals WriterZeroingRefusals(bool ir_road) {
    return {
        .module = std::string("zero-initializing the workgroup variables of the module's entry ") +
                  "points takes more than 32768 stores, counted over the whole module, whose " +
                  "budget is " +
                  (ir_road ? "16 per IR instruction or type part" : "4 per syntax-tree node") +
                  " and never below 32768; it passes the budget at variable '",
        .module_end = "', which takes 21504",
        .alone = "zero-initializing workgroup variable '",
        .alone_end = "' takes more than 32768 stores",
    };
}

/// The pipelines of the zeroing shapes on a device that allows `storage` bytes of workgroup
/// memory, 16384 or 32768, where the writer refuses with `refusals`. The workgroup storage limit
/// refuses 512 variables before any writer runs; the writers are given one entry point of many
/// at a time, and so zero one variable once. Every entry point within the storage limit whose
/// paths are of ordinary depth is written; two variables whose long paths pass the budget
/// together are refused, as is one of 252-step paths, which passes it alone.
inline std::vector<ZeroingPipelineCase> ZeroingPipelineCases(uint32_t storage,
                                                             const ZeroingRefusals& refusals) {
    const auto too_large = [storage](uint64_t bytes) {
        return "The total use of workgroup storage (" + std::to_string(bytes) +
               " bytes) is larger than the maximum allowed (" + std::to_string(storage) +
               " bytes).";
    };
    const bool large = storage >= 32768;
    return {
        {kest::wgsl::test::kManyVariables, "main0", too_large(8388608)},
        {kest::wgsl::test::kManyEntryPoints, "main0", ""},
        {kest::wgsl::test::kManyEntryPoints, "main511", ""},
        {kest::wgsl::test::kOneLargeVariable, "main0", large ? "" : too_large(32768)},
        {kest::wgsl::test::kTwoSharedVariables, "main0", large ? "" : too_large(32768)},
        {kest::wgsl::test::kSeventeenSmallVariables, "main0", large ? "" : too_large(17408)},
        {kest::wgsl::test::kTwoDeepVariables, "main0", refusals.module, refusals.module_end},
        {kest::wgsl::test::kDeeplyWrappedAtomics, "main0", refusals.alone, refusals.alone_end},
    };
}

/// A device of `adapter` that allows `storage` bytes of workgroup memory, with the toggles
/// `enabled` and `disabled` and callbacks that record into `recorder`.
inline WGPUDevice CreateDeviceWithWorkgroupStorage(WGPUAdapter adapter,
                                                   uint32_t storage,
                                                   CallbackRecorder* recorder,
                                                   const std::vector<const char*>& enabled = {},
                                                   const std::vector<const char*>& disabled = {}) {
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled, disabled);
    WGPURequiredLimits required = {};
    required.limits = UndefinedLimits();
    required.limits.maxComputeWorkgroupStorageSize = storage;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    descriptor.requiredLimits = &required;
    descriptor.deviceLostCallback = &CallbackRecorder::OnLost;
    descriptor.deviceLostUserdata = recorder;
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
    if (device != nullptr) {
        wgpuDeviceSetUncapturedErrorCallback(device, &CallbackRecorder::OnUncaptured, recorder);
    }
    return device;
}

/// Makes a module of `code` and a compute pipeline of its entry point `entry_point` on `device`,
/// whose callbacks `recorder` records, and checks the verdict: the module is made; the pipeline
/// is made when `error` is empty, or else is an error object with one validation error that holds
/// `error` and then `error_end`; the device lives on.
inline void ExpectComputePipeline(WGPUDevice device,
                                  CallbackRecorder& recorder,
                                  const std::string& code,
                                  const char* entry_point,
                                  const std::string& error,
                                  const std::string& error_end = "") {
    WGPUShaderModule module = CreateShaderModule(device, code.c_str());
    wgpuDeviceTick(device);
    ASSERT_TRUE(recorder.uncaptured.empty()) << recorder.uncaptured[0].message;
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = entry_point;
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
    wgpuDeviceTick(device);
    EXPECT_EQ(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError(), !error.empty());
    if (error.empty()) {
        EXPECT_TRUE(recorder.uncaptured.empty()) << recorder.uncaptured[0].message;
    } else if (recorder.uncaptured.size() != 1) {
        ADD_FAILURE() << recorder.uncaptured.size() << " errors";
    } else {
        EXPECT_EQ(recorder.uncaptured[0].type, WGPUErrorType_Validation);
        const std::string& message = recorder.uncaptured[0].message;
        const size_t at = message.find(error);
        EXPECT_NE(at, std::string::npos) << message;
        EXPECT_NE(message.find(error_end, at), std::string::npos) << message;
    }
    recorder.uncaptured.clear();
    EXPECT_TRUE(recorder.lost.empty());
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

/// ExpectComputePipeline for a module of `test.shape`.
inline void ExpectZeroingPipeline(WGPUDevice device,
                                  CallbackRecorder& recorder,
                                  const ZeroingPipelineCase& test) {
    SCOPED_TRACE(std::string(test.shape.name) + ", " + test.entry_point);
    ExpectComputePipeline(device, recorder, kest::wgsl::test::WorkgroupAtomicsShader(test.shape),
                          test.entry_point, test.error, test.error_end);
}

/// A pipeline whose shader holds zero values of arrays, which the HLSL writer counts element by
/// element over the module of the pipeline's entry point, and its verdict.
struct ZeroValuePipelineCase {
    const char* name;
    std::string code;
    /// Empty when the pipeline is made; else a text that its one error holds.
    std::string error;
};

/// The zero-value pipelines where `hlsl`, the writer prints HLSL (the Direct3D backends), and
/// where it does not: an array of 16,843,009 elements in 196 bytes, refused by the HLSL writer
/// before a compiler builds it; one of 65,536 elements, the budget's floor, and one more.
inline std::vector<ZeroValuePipelineCase> ZeroValuePipelineCases(bool hlsl) {
    const auto refused = [hlsl](const std::string& type) {
        return hlsl ? "a zero value of type '" + type + "' holds more than 65536 elements"
                    : std::string();
    };
    return {
        {"Cube256", kest::wgsl::test::ZeroCubeShader(256),
         refused("array<array<array<f32, 256>, 256>, 256>")},
        {"PrivateAtTheFloor", kest::wgsl::test::ZeroVariableShader("private", "array<f32, 65535>"),
         ""},
        {"PrivatePastTheFloor",
         kest::wgsl::test::ZeroVariableShader("private", "array<vec2f, 32768>"),
         refused("array<vec2<f32>, 32768>")},
    };
}

/// ExpectComputePipeline for each of ZeroValuePipelineCases(`hlsl`) on `device`.
inline void ExpectZeroValuePipelines(WGPUDevice device, CallbackRecorder& recorder, bool hlsl) {
    for (const ZeroValuePipelineCase& test : ZeroValuePipelineCases(hlsl)) {
        SCOPED_TRACE(test.name);
        ExpectComputePipeline(device, recorder, test.code, "main", test.error);
    }
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_WORKGROUP_ZEROING_PIPELINES_FOR_TESTING_H_
