// The HLSL writer's shapes of deep types and long names at many places, as compute pipelines of the
// Direct3D backends: the writer names such types once, through typedefs and short names, and the
// stand-in's compilers take the text; and buffers of one type whose access functions take just
// their budget, whose pipeline is made, or one part past it, whose pipeline is refused with the
// writer's error.

#ifndef SRC_VORN_NATIVE_D3D_TEST_SPELLED_TYPES_D3D_H_
#define SRC_VORN_NATIVE_D3D_TEST_SPELLED_TYPES_D3D_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/ast_raise/decompose_memory_access.h"
#include "kest/lang/hlsl/writer/spelled_types.h"
#include "kest/lang/hlsl/writer/type_spelling_shapes_for_testing.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_pointer_parameters.h"
#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::d3d {

/// For each shape that the writer writes whatever its size, made at a scale past a spelled type's
/// depth, whose module or pipeline fails on `device`, its name and first error.
inline std::vector<std::string> TypeSpellingPipelineErrors(WGPUDevice device) {
    namespace test = kest::hlsl::writer::test;
    constexpr uint32_t kScale = 2 * kest::hlsl::writer::kMaxSpelledArrayDepth;
    std::vector<std::string> failures;
    for (const test::TypeSpellingShape& shape : test::kTypeSpellingShapes) {
        if (shape.budgeted) {
            continue;
        }
        const std::string text = shape.text(kScale);
        std::vector<uint32_t> words;
        if (shape.spirv && !spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Assemble(text, &words)) {
            failures.push_back(std::string(shape.name) + ": does not assemble");
            continue;
        }
        const std::vector<testing_utils::RecordedError> errors =
            shape.spirv
                ? testing_utils::MainPipelineErrors(
                      device, [&] { return testing_utils::CreateSpirvShaderModule(device, words); })
                : testing_utils::MainPipelineErrors(device, text);
        if (!errors.empty()) {
            failures.push_back(std::string(shape.name) + ": " + errors[0].message);
        }
    }
    return failures;
}

/// The members of a structure whose access functions, in 8 storage buffers, the most a stage may
/// use, take just the parts of their budget: one for each member, kPartsPerAccessFunction for the
/// function and one for f32's, 8,192 for each buffer. One member more passes the budget.
inline constexpr uint32_t kMembersAtTheAccessBudget =
    static_cast<uint32_t>(kest::hlsl::writer::kMaxAccessFunctionParts / 8 -
                          kest::hlsl::writer::kPartsPerAccessFunction - 1);

/// Expects the pipeline of 8 storage buffers of a structure of one member more than
/// kMembersAtTheAccessBudget, each loaded once, to be refused on `device` with the writer's error
/// alone, and the device then to make an ordinary pipeline.
inline void ExpectAccessBudgetRefusal(WGPUDevice device) {
    namespace test = kest::hlsl::writer::test;
    const std::string wgsl = test::StructureBuffers(8, kMembersAtTheAccessBudget + 1);
    bool module_made = false;
    const std::vector<testing_utils::RecordedError> errors =
        testing_utils::MainPipelineErrors(device, [&] {
            WGPUShaderModule module = testing_utils::CreateShaderModule(device, wgsl.c_str());
            module_made = !reinterpret_cast<ShaderModuleBase*>(module)->IsError();
            return module;
        });
    // The module is made: the writer, and so the refusal, comes with the pipeline.
    EXPECT_TRUE(module_made);
    ASSERT_EQ(errors.size(), 1u);
    // The names are the backend's, which renames the shader's symbols.
    EXPECT_THAT(errors[0].message, ::testing::HasSubstr("error: the access functions of buffer '"));
    const std::string limit = std::to_string(kest::hlsl::writer::kMaxAccessFunctionParts);
    EXPECT_THAT(
        errors[0].message,
        ::testing::HasSubstr("' take more than " + limit +
                             " parts, counted over the whole module, whose budget is " +
                             std::to_string(kest::hlsl::writer::kAccessFunctionPartsPerNode) +
                             " per syntax-tree node and never below " + limit));
    EXPECT_THAT(testing_utils::MainPipelineErrors(device, test::StructureBuffers(1, 4)),
                ::testing::IsEmpty());
}

/// The errors of the pipeline of 8 storage buffers of a structure of kMembersAtTheAccessBudget
/// members, each loaded once, on `device`. Its 65,464 loads of members take the stand-in's check
/// about 4 s (glslang looks up each of their 8,183 offsets among the constants made so far), so
/// one backend makes it: the writer's tests take both sides of the budget on each chain.
inline std::vector<testing_utils::RecordedError> PipelineErrorsAtTheAccessBudget(
    WGPUDevice device) {
    return testing_utils::MainPipelineErrors(
        device, kest::hlsl::writer::test::StructureBuffers(8, kMembersAtTheAccessBudget));
}

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_TEST_SPELLED_TYPES_D3D_H_
