// Structures that share member types: K + 1 declarations whose last one unfolds into 2^(K+1)
// leaves resolve, or are refused where a structure grows past its size limit, whatever the use.
// The walks over a type's members keep their answers per type; their time is measured in
// bench/kest_wgsl_bench.cc.
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/resolver/shared_members_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

using test::SharedMembersCase;

class ResolverSharedMembersTest
    : public testing::TestWithParam<std::tuple<SharedMembersCase, uint32_t>> {};

TEST_P(ResolverSharedMembersTest, ResolvesOrRefusesTheFirstStructureTooLarge) {
    const auto& [shape, k] = GetParam();
    Program program = ResolveWgsl(test::SharedMembersShader(shape.use, k));
    const std::optional<uint32_t> too_large = test::FirstStructTooLarge(shape.use, k);
    if (!too_large) {
        EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        return;
    }
    std::ostringstream expected;
    expected << test::SharedMembersLine(shape.use, *too_large) << ":1 error: struct size (0x"
             << std::hex << test::SharedMembersSize(shape.use, *too_large)
             << ") must not exceed 0xffffffff bytes";
    EXPECT_EQ(DiagnosticsOf(program), expected.str());
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         ResolverSharedMembersTest,
                         testing::Combine(testing::ValuesIn(test::kSharedMembersCases),
                                          testing::Values(16u, 20u, 24u, 28u, 32u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "K" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kest::wgsl::resolver
