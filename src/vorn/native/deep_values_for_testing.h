// For the backends' tests: SPIR-V modules whose values spell out a deep type, or whose cost was
// the product of two of their counts, made through the C functions, read or refused by the
// reader, with the compute pipelines of those it reads.

#ifndef SRC_VORN_NATIVE_DEEP_VALUES_FOR_TESTING_H_
#define SRC_VORN_NATIVE_DEEP_VALUES_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/utils/test/small_stack.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// The uncaptured errors `recorder` recorded for `device` since the last call, taken out.
inline std::vector<std::string> TakeErrors(WGPUDevice device, CallbackRecorder* recorder) {
    wgpuDeviceTick(device);
    std::vector<std::string> errors;
    for (const RecordedError& error : recorder->uncaptured) {
        errors.push_back(error.message);
    }
    recorder->uncaptured.clear();
    return errors;
}

/// Makes on `device`, whose uncaptured errors `recorder` records, the module of `assembly` on a
/// 256 KiB stack. With an empty `refusal` it is made, and so is its compute pipeline, whose HLSL
/// or SPIR-V the backend compiles; otherwise the reader refuses it with `refusal` of its words,
/// which the module's compilation messages give.
inline void ExpectReaderVerdict(WGPUDevice device,
                                CallbackRecorder* recorder,
                                const std::string& assembly,
                                std::string (*refusal_of)(size_t word_count)) {
    std::vector<uint32_t> words;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                    .Assemble(assembly, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
    WGPUShaderModule module = nullptr;
    ::kest::test::RunOnSmallStack([&] { module = CreateSpirvShaderModule(device, words); },
                                  256 << 10);
    std::vector<std::string> errors = TakeErrors(device, recorder);
    EXPECT_EQ(reinterpret_cast<ShaderModuleBase*>(module)->IsError(), refusal_of != nullptr);
    if (refusal_of == nullptr) {
        EXPECT_TRUE(errors.empty()) << errors[0];
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
        errors = TakeErrors(device, recorder);
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_FALSE(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError());
        wgpuComputePipelineRelease(pipeline);
        wgpuShaderModuleRelease(module);
        return;
    }
    const std::string refusal = refusal_of(words.size());
    ASSERT_EQ(errors.size(), 1u);
    // The context of the call follows.
    EXPECT_EQ(errors[0].rfind("Kest SPIR-V reader failure:\nParser: error: " + refusal + "\n\n", 0),
              0u)
        << errors[0];
    std::vector<std::string> messages;
    wgpuShaderModuleGetCompilationInfo(
        module,
        [](WGPUCompilationInfoRequestStatus, const WGPUCompilationInfo* info, void* userdata) {
            for (size_t i = 0; i < info->messageCount; ++i) {
                static_cast<std::vector<std::string>*>(userdata)->push_back(
                    info->messages[i].message);
            }
        },
        &messages);
    EXPECT_EQ(messages, std::vector<std::string>{refusal});
    wgpuShaderModuleRelease(module);
}

/// Makes on `device`, whose uncaptured errors and losses `recorder` records, the module of each
/// of the reader's DeepValuesShapes at the count within its budget and at the count of about
/// 1 MB, as ExpectReaderVerdict does: the first is made with its pipeline, the second is refused
/// with the reader's text. The device lives on.
inline void ExpectDeepValuesVerdicts(WGPUDevice device, CallbackRecorder* recorder) {
    namespace test = kest::spirv::reader::test;
    for (const test::DeepValuesShape& shape : test::kDeepValuesShapes) {
        for (const int count : {shape.within, shape.far_past}) {
            SCOPED_TRACE(std::to_string(count) + " " + shape.name);
            ExpectReaderVerdict(device, recorder, test::DeepValuesAssembly(shape.kind, count),
                                count != shape.within ? test::ValuesSpellTooManyText : nullptr);
        }
    }
    EXPECT_TRUE(recorder->lost.empty()) << recorder->lost[0].message;
}

/// Makes on `device` the module of each of the reader's ProductShapes, as ExpectReaderVerdict
/// does. The device lives on.
inline void ExpectProductShapeVerdicts(WGPUDevice device, CallbackRecorder* recorder) {
    for (const kest::spirv::reader::test::ProductShape& shape :
         kest::spirv::reader::test::kProductShapes) {
        SCOPED_TRACE(shape.name);
        ExpectReaderVerdict(device, recorder, shape.assembly(), shape.refusal);
    }
    EXPECT_TRUE(recorder->lost.empty()) << recorder->lost[0].message;
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_DEEP_VALUES_FOR_TESTING_H_
