// The type patterns of the SPIR-V dialect's own: structures ending in a runtime-sized array, and
// sampled images.

#ifndef SRC_KEST_LANG_SPIRV_INTRINSIC_PATTERNS_H_
#define SRC_KEST_LANG_SPIRV_INTRINSIC_PATTERNS_H_

#include <string>

#include "kest/lang/core/intrinsic/table_data.h"

namespace kest::core::intrinsic {
class MatchState;
}  // namespace kest::core::intrinsic

namespace kest::spirv::intrinsic {

/// A structure whose last member is a runtime-sized array; matched unchanged.
const core::type::Type* MatchStructWithRuntimeArray(core::intrinsic::MatchState& state,
                                                    const core::type::Type* type);
std::string DescribeStructWithRuntimeArray(core::intrinsic::MatchState& state);
inline constexpr core::intrinsic::TypePattern kStructWithRuntimeArrayPattern{
    &MatchStructWithRuntimeArray, &DescribeStructWithRuntimeArray};

/// A sampled image whose image matches the next type pattern.
const core::type::Type* MatchSampledImage(core::intrinsic::MatchState& state,
                                          const core::type::Type* type);
std::string DescribeSampledImage(core::intrinsic::MatchState& state);
inline constexpr core::intrinsic::TypePattern kSampledImagePattern{&MatchSampledImage,
                                                                   &DescribeSampledImage};

}  // namespace kest::spirv::intrinsic

#endif  // SRC_KEST_LANG_SPIRV_INTRINSIC_PATTERNS_H_
