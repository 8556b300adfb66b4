// Structures that share member types, written as HLSL: the text grows by the same length with
// every level of nesting, and where the writer goes part by part (workgroup memory zeroed atomic
// by atomic), or its compilers do (zero values), the shader is refused past the step's limit.
// The time is measured in bench/kest_wgsl_bench.cc.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/resolver/shared_members_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::hlsl::writer {
namespace {

using wgsl::test::SharedMembersCase;
using wgsl::test::SharedMembersUse;

/// The limit on the parts into which the writer writes SK of `use` one by one, or its compilers
/// build what it writes whole (the zero values of SK, and SK stored whole into a buffer through
/// an access function, which they inline), with the error of a shader past it; none for the uses
/// that unfold nothing. The constant cK holds c(i-1) twice at every level, and each ci of more
/// than kMaxRepeatedConstantScalars scalars is declared once and named, but each copy of it is
/// all of its elements.
using Limit = wgsl::test::SharedMembersLimit;
std::optional<Limit> LimitOf(SharedMembersUse use, uint32_t k) {
    if (wgsl::test::StoresSKWholeIntoBuffers(use)) {
        return Limit{core::kMaxStoredValueElements, "a copy of a value of type 'S" +
                                                        std::to_string(k) +
                                                        "' holds more than 65536 elements"};
    }
    if (use == SharedMembersUse::kConstantWhole) {
        // The constant's copy stored into the buffer, as the SPIR-V writers count it.
        return Limit{core::kMaxConstantCopyElements, "a copy of a constant of type 'S" +
                                                         std::to_string(k) +
                                                         "' holds more than 65536 elements"};
    }
    return wgsl::test::SharedMembersWriterLimit(use, k);
}

/// The parts of SK of `use` that LimitOf limits.
uint64_t PartsOf(SharedMembersUse use, uint32_t k) {
    return wgsl::test::StoresSKWholeIntoBuffers(use)
               ? wgsl::test::SharedMembersStoredElements(use, k)
               : wgsl::test::SharedMembersParts(use, k);
}

/// glslang's HLSL front end names a structure type by its whole unfolded members, a name too
/// long for SPIR-V past K = 12: it checks the smaller shaders only.
constexpr uint32_t kLargestForGlslang = 12;

class HlslSharedMembersTest : public testing::TestWithParam<SharedMembersCase> {
  protected:
    /// The output for K = `k`; none, with the failure's text in `error`, when the writer refuses
    /// the shader. The shader must resolve.
    std::optional<Output> Write(uint32_t k, std::string* error = nullptr) {
        test::ParsedProgram parsed =
            test::Parse(wgsl::test::SharedMembersShader(GetParam().use, k));
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, Options{});
        if (result != Success) {
            if (error != nullptr) {
                *error = result.Failure().reason.Str();
            } else {
                ADD_FAILURE() << result.Failure().reason.Str();
            }
            return std::nullopt;
        }
        return result.Get();
    }

    /// The length of the text for K = `k` without its digits, which grow with the numbers of
    /// names and offsets.
    size_t LengthWithoutDigits(uint32_t k) {
        std::optional<Output> output = Write(k);
        if (!output) {
            return 0;
        }
        return static_cast<size_t>(std::count_if(output->hlsl.begin(), output->hlsl.end(),
                                                 [](char c) { return c < '0' || c > '9'; }));
    }

    ICECaptureForTesting ice;
};

TEST_P(HlslSharedMembersTest, TextGrowsLinearlyOrThePartsAreLimited) {
    const SharedMembersUse use = GetParam().use;
    for (const uint32_t k : {16u, 20u, 24u, 28u}) {
        SCOPED_TRACE("K = " + std::to_string(k));
        if (wgsl::test::FirstStructTooLarge(use, k)) {
            continue;  // The resolver refuses the shader.
        }
        const std::optional<Limit> limit = LimitOf(use, k);
        if (limit && PartsOf(use, k) > limit->parts) {
            std::string error;
            EXPECT_FALSE(Write(k, &error));
            EXPECT_NE(error.find(limit->error), std::string::npos) << error;
            continue;
        }
        // One more level adds one structure and one access function of each kind the shader
        // uses: the same text, but for the digits of names and offsets.
        const size_t before = LengthWithoutDigits(k - 1);
        EXPECT_EQ(LengthWithoutDigits(k) - before, before - LengthWithoutDigits(k - 2));
    }
}

TEST_P(HlslSharedMembersTest, GlslangTakesTheText) {
    std::optional<Output> output = Write(8);
    ASSERT_TRUE(output);
    EXPECT_EQ(test::CheckAllEntryPoints(*output), "");
}

/// The uses that the writer writes part by part, or whose copies of SK it counts.
class HlslSharedMembersLimitTest : public HlslSharedMembersTest {};

TEST_P(HlslSharedMembersLimitTest, TheLastKWithinTheLimitIsWritten) {
    const SharedMembersUse use = GetParam().use;
    uint32_t k = 1;
    while (PartsOf(use, k + 1) <= LimitOf(use, k + 1)->parts) {
        k++;
    }
    std::optional<Output> output = Write(k);
    ASSERT_TRUE(output);
    if (k <= kLargestForGlslang) {
        EXPECT_EQ(test::CheckAllEntryPoints(*output), "");
    }
    std::string error;
    EXPECT_FALSE(Write(k + 1, &error));
    EXPECT_NE(error.find(LimitOf(use, k + 1)->error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HlslSharedMembersTest,
                         testing::ValuesIn(wgsl::test::kSharedMembersCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    HlslSharedMembersLimitTest,
    testing::Values(SharedMembersCase{"AtomicWorkgroup", SharedMembersUse::kAtomicWorkgroup},
                    SharedMembersCase{"WorkgroupWhole", SharedMembersUse::kWorkgroupWhole},
                    SharedMembersCase{"ZeroValue", SharedMembersUse::kZeroValue},
                    SharedMembersCase{"ConstantWhole", SharedMembersUse::kConstantWhole},
                    SharedMembersCase{"StorageWhole", SharedMembersUse::kStorageWhole},
                    SharedMembersCase{"UniformWhole", SharedMembersUse::kUniformWhole},
                    SharedMembersCase{"RuntimeArray", SharedMembersUse::kRuntimeArray},
                    SharedMembersCase{"PaddedStore", SharedMembersUse::kPaddedStore}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::hlsl::writer
