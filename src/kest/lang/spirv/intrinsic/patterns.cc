// The SPIR-V dialect's type patterns: struct_with_runtime_array and sampled_image.

#include "kest/lang/spirv/intrinsic/patterns.h"

#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/spirv/type/sampled_image.h"

namespace kest::spirv::intrinsic {

using core::ir::IsExactly;

// A matcher takes a candidate type and returns the type the match settles on, or nullptr to reject
// it, while a describer gives the text of the same pattern. The structure pattern only inspects
// its candidate. The sampled image pattern unwraps its candidate, hands the image to the next type
// pattern through the MatchState, and builds its result from the answer.
const core::type::Type* MatchStructWithRuntimeArray(core::intrinsic::MatchState&,
                                                    const core::type::Type* type) {
    auto* str = type->As<core::type::Struct>();
    // The emptiness test comes first because Back() below needs at least one member.
    if (str == nullptr || str->Members().IsEmpty()) {
        return nullptr;
    }
    const core::type::Type* last = str->Members().Back()->Type();
    auto* array = IsExactly<core::type::Array>(last) ? last->As<core::type::Array>() : nullptr;
    if (array == nullptr || !IsExactly<core::type::RuntimeArrayCount>(array->Count())) {
        return nullptr;
    }
    return type;
}

std::string DescribeStructWithRuntimeArray(core::intrinsic::MatchState&) {
    return "struct_with_runtime_array";
}

const core::type::Type* MatchSampledImage(core::intrinsic::MatchState& state,
                                          const core::type::Type* type) {
    const core::type::Type* image = nullptr;
    // An Any candidate has no image to unwrap, so it goes to the nested pattern itself.
    if (IsExactly<core::intrinsic::Any>(type)) {
        image = type;
    } else if (auto* sampled =
                   IsExactly<type::SampledImage>(type) ? type->As<type::SampledImage>() : nullptr) {
        image = sampled->Image();
    } else {
        return nullptr;
    }
    const core::type::Type* matched = state.Match(image);
    if (matched == nullptr) {
        return nullptr;
    }
    // Built from the matched image rather than returned as given, so an Any candidate also comes
    // back as a sampled image.
    return state.type_manager.Get<type::SampledImage>(matched);
}

std::string DescribeSampledImage(core::intrinsic::MatchState& state) {
    return "sampled_image<" + state.DescribeType() + ">";
}

}  // namespace kest::spirv::intrinsic
