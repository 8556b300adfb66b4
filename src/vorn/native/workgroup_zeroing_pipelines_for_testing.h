// For the backends' tests: compute pipelines of workgroup variables whose zeroing the writers
// count over the module they are given, made through the C functions, and their verdicts.

#ifndef SRC_VORN_NATIVE_WORKGROUP_ZEROING_PIPELINES_FOR_TESTING_H_
#define SRC_VORN_NATIVE_WORKGROUP_ZEROING_PIPELINES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/limits.h"
#include "vorn/native/test_utils.h"

namespace vorn::native::testing_utils {

/// A pipeline of one entry point of a shape, and its verdict.
struct ZeroingPipelineCase {
    kest::wgsl::test::WorkgroupAtomics shape;
    const char* entry_point;
    /// Empty when the pipeline is made; else a text that its one error holds.
    std::string error;
};

/// The end of the writers' refusal of kTwoSharedVariables, which passes the zeroing budget of a
/// module this small only together: the names before it are the backend's, which renames the
/// shader's symbols.
inline std::string ModuleZeroingRefusal(bool ir_road) {
    return std::string("' takes more than 4096 stores, counted over the whole module, whose ") +
           "budget is " +
           (ir_road ? "16 per IR instruction or type part" : "4 per syntax-tree node") +
           " and never below 4096";
}

/// The pipelines of the zeroing shapes on a device that allows `storage` bytes of workgroup
/// memory, 16384 or 32768, where the writer refuses kTwoSharedVariables with `refusal`. The
/// workgroup storage limit refuses 512 variables before any writer runs; the writers are given
/// one entry point of many at a time, and so zero one variable once.
inline std::vector<ZeroingPipelineCase> ZeroingPipelineCases(uint32_t storage,
                                                             const std::string& refusal) {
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
        {kest::wgsl::test::kTwoSharedVariables, "main0", large ? refusal : too_large(32768)},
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

/// Makes a module of `test.shape` and a compute pipeline of its entry point on `device`, whose
/// callbacks `recorder` records, and checks the verdict: the module is made; the pipeline is
/// made, or is an error object with the one validation error `test.error`; the device lives on.
inline void ExpectZeroingPipeline(WGPUDevice device,
                                  CallbackRecorder& recorder,
                                  const ZeroingPipelineCase& test) {
    SCOPED_TRACE(std::string(test.shape.name) + ", " + test.entry_point);
    const std::string code = kest::wgsl::test::WorkgroupAtomicsShader(test.shape);
    WGPUShaderModule module = CreateShaderModule(device, code.c_str());
    wgpuDeviceTick(device);
    ASSERT_TRUE(recorder.uncaptured.empty()) << recorder.uncaptured[0].message;
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = test.entry_point;
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
    wgpuDeviceTick(device);
    EXPECT_EQ(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError(), !test.error.empty());
    if (test.error.empty()) {
        EXPECT_TRUE(recorder.uncaptured.empty()) << recorder.uncaptured[0].message;
    } else if (recorder.uncaptured.size() != 1) {
        ADD_FAILURE() << recorder.uncaptured.size() << " errors";
    } else {
        EXPECT_EQ(recorder.uncaptured[0].type, WGPUErrorType_Validation);
        EXPECT_NE(recorder.uncaptured[0].message.find(test.error), std::string::npos)
            << recorder.uncaptured[0].message;
    }
    recorder.uncaptured.clear();
    EXPECT_TRUE(recorder.lost.empty());
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_WORKGROUP_ZEROING_PIPELINES_FOR_TESTING_H_
