// Structures that share member types, written by both roads: the words grow by the same count
// with every level of nesting, and where a step writes the type part by part (padding kept by a
// store, workgroup memory zeroed atomic by atomic), or a driver builds what a road writes whole
// (zero values, a constant or a value stored whole), the shader is refused past the step's limit.
// The time of each road is measured in bench/kest_wgsl_bench.cc. SPIRV-Tools' validator
// takes time exponential in K on these modules, so it checks the smaller ones.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/resolver/shared_members_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

using wgsl::test::SharedMembersCase;
using wgsl::test::SharedMembersUse;

/// The limit on the parts into which the SPIR-V roads write SK of `use` one by one, or a driver
/// builds what they write whole (the zero values of SK, the constant cK, which both roads write
/// as one constant of each level, and SK loaded and stored whole, which lavapipe stores element
/// by element), with the error of a shader past it; none for the uses that unfold nothing.
using Limit = wgsl::test::SharedMembersLimit;
std::optional<Limit> LimitOf(SharedMembersUse use, uint32_t k) {
    const std::string sk = "S" + std::to_string(k);
    if (use == SharedMembersUse::kStorageWhole || use == SharedMembersUse::kUniformWhole ||
        use == SharedMembersUse::kRuntimeArray) {
        return Limit{core::kMaxStoredValueElements,
                     "a copy of a value of type '" + sk + "' holds more than 65536 elements"};
    }
    if (use == SharedMembersUse::kWorkgroupWhole) {
        // Stored twice, into workgroup memory and back, besides its zero value: the stores
        // pass the floor together at half of it.
        return Limit{core::kMaxStoredValueElements / 2, " more than 65536 elements"};
    }
    if (use == SharedMembersUse::kPaddedStore) {
        return Limit{core::kMaxPaddingHelpers, "keeping the padding of a stored value of type '" +
                                                   sk + "' takes more than 4096 helper functions"};
    }
    if (use == SharedMembersUse::kConstantWhole) {
        return Limit{core::kMaxConstantCopyElements,
                     "a copy of a constant of type '" + sk + "' holds more than 65536 elements"};
    }
    return wgsl::test::SharedMembersWriterLimit(use, k);
}

/// The parts of SK of `use` that LimitOf limits.
uint64_t PartsOf(SharedMembersUse use, uint32_t k) {
    if (use == SharedMembersUse::kStorageWhole || use == SharedMembersUse::kUniformWhole ||
        use == SharedMembersUse::kRuntimeArray) {
        return wgsl::test::SharedMembersStoredElements(use, k);
    }
    return wgsl::test::SharedMembersParts(use, k);
}

class SpirvSharedMembersTest : public testing::TestWithParam<std::tuple<SharedMembersCase, bool>> {
  protected:
    /// The words of the shader of K = `k` on the road of the test; empty, with the failure's text
    /// in `error`, when the writer refuses it. The shader must resolve.
    std::vector<uint32_t> Write(uint32_t k, std::string* error = nullptr) {
        const auto& [shape, use_ir] = GetParam();
        test::ParsedProgram parsed = test::Parse(wgsl::test::SharedMembersShader(shape.use, k));
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Options options;
        options.use_kest_ir = use_ir;
        Result<Output> result = Generate(parsed.program, options);
        if (result != Success) {
            if (error != nullptr) {
                *error = result.Failure().reason.Str();
            } else {
                ADD_FAILURE() << result.Failure().reason.Str();
            }
            return {};
        }
        return result->spirv;
    }

    ICECaptureForTesting ice;
};

TEST_P(SpirvSharedMembersTest, WordsGrowLinearlyOrThePartsAreLimited) {
    const SharedMembersUse use = std::get<0>(GetParam()).use;
    for (const uint32_t k : {16u, 20u, 24u, 28u}) {
        SCOPED_TRACE("K = " + std::to_string(k));
        if (wgsl::test::FirstStructTooLarge(use, k)) {
            continue;  // The resolver refuses the shader.
        }
        const std::optional<Limit> limit = LimitOf(use, k);
        if (limit && PartsOf(use, k) > limit->parts) {
            std::string error;
            EXPECT_TRUE(Write(k, &error).empty());
            EXPECT_NE(error.find(limit->error), std::string::npos) << error;
            continue;
        }
        const std::vector<uint32_t> words = Write(k);
        // SPIRV-Tools' validator itself walks these types unfolded: it checks K = 16 only.
        if (k == 16) {
            EXPECT_EQ(test::Validate(words), "");
        }
        // One more level adds one structure type, its decorations and names: the same words for
        // every K.
        const size_t before = Write(k - 1).size();
        EXPECT_EQ(words.size() - before, before - Write(k - 2).size());
    }
}

/// The uses that a step writes part by part.
class SpirvSharedMembersLimitTest : public SpirvSharedMembersTest {};

TEST_P(SpirvSharedMembersLimitTest, TheLastKWithinTheLimitIsWritten) {
    const SharedMembersUse use = std::get<0>(GetParam()).use;
    uint32_t k = 1;
    while (PartsOf(use, k + 1) <= LimitOf(use, k + 1)->parts) {
        k++;
    }
    const std::vector<uint32_t> words = Write(k);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(test::Validate(words), "");
    std::string error;
    EXPECT_TRUE(Write(k + 1, &error).empty());
    EXPECT_NE(error.find(LimitOf(use, k + 1)->error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SpirvSharedMembersTest,
                         testing::Combine(testing::ValuesIn(wgsl::test::kSharedMembersCases),
                                          testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "IR" : "AST");
                         });

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    SpirvSharedMembersLimitTest,
    testing::Combine(
        testing::Values(SharedMembersCase{"PaddedStore", SharedMembersUse::kPaddedStore},
                        SharedMembersCase{"AtomicWorkgroup", SharedMembersUse::kAtomicWorkgroup},
                        SharedMembersCase{"StorageWhole", SharedMembersUse::kStorageWhole},
                        SharedMembersCase{"UniformWhole", SharedMembersUse::kUniformWhole},
                        SharedMembersCase{"RuntimeArray", SharedMembersUse::kRuntimeArray},
                        SharedMembersCase{"WorkgroupWhole", SharedMembersUse::kWorkgroupWhole},
                        SharedMembersCase{"ZeroValue", SharedMembersUse::kZeroValue},
                        SharedMembersCase{"ConstantWhole", SharedMembersUse::kConstantWhole}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "IR" : "AST");
    });

}  // namespace
}  // namespace kest::spirv::writer
