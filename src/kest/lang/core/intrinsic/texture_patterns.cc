// The sampler and texture patterns.

#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/intrinsic/patterns.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"

namespace kest::core::intrinsic {

namespace {

using Dim = type::TextureDimension;
using type::SamplerKind;

// A texture of the pattern's own class and dimension is answered as it is when its template
// arguments match themselves; anything else is built from what the sub-patterns answered.

template <SamplerKind KIND>
const type::Type* MatchSamplerOf(MatchState& state, const type::Type* type) {
    // As<> answers null for another class, so a non-sampler falls through to the Any test below,
    // while a sampler of the other kind is refused here and never reaches it.
    if (auto* sampler = type->As<type::Sampler>()) {
        return sampler->Kind() == KIND ? sampler : nullptr;
    }
    // Any stands in for an argument of no fixed type, so the pattern answers with the sampler it
    // describes, taken from the type manager.
    return type->Is<Any>() ? state.type_manager.Get<type::Sampler>(KIND) : nullptr;
}

// Shared by the sampled and multisampled patterns. The sample type is the one template argument.
// It is read from the texture, or is Any itself when the argument is Any, and is handed to the
// sub-pattern through state.Match.
template <typename TEXTURE, Dim DIM>
const type::Type* MatchSampled(MatchState& state, const type::Type* type) {
    // `texture` stays null on the Any path, and the end of the function relies on that to tell an
    // argument it can return from one it has to build.
    const type::Type* sample_type = nullptr;
    const TEXTURE* texture = nullptr;
    if (type->Is<Any>()) {
        sample_type = type;
    } else if ((texture = type->As<TEXTURE>()) != nullptr && texture->Dim() == DIM) {
        sample_type = texture->SampledType();
    } else {
        return nullptr;
    }
    // The dimension is settled before this call, so a texture of the wrong shape is turned down
    // without the sub-pattern being consulted.
    const type::Type* matched = state.Match(sample_type);
    if (matched == nullptr) {
        return nullptr;
    }
    // Pointer equality is enough to show that the sub-pattern kept the sample type. The null test
    // matters for Any: without it, a sub-pattern that answered Any unchanged would make this
    // return null, which means no match.
    if (texture && matched == sample_type) {
        return texture;
    }
    // Reached for Any, and for a texture whose sample type the sub-pattern replaced with another
    // type.
    return state.type_manager.Get<TEXTURE>(DIM, matched);
}

// Depth textures carry no template argument, so there is no sub-pattern to run and `state` serves
// only to reach the type manager.
template <Dim DIM>
const type::Type* MatchDepth(MatchState& state, const type::Type* type) {
    if (auto* texture = type->As<type::DepthTexture>()) {
        return texture->Dim() == DIM ? texture : nullptr;
    }
    return type->Is<Any>() ? state.type_manager.Get<type::DepthTexture>(DIM) : nullptr;
}

// Both template arguments are numbers here, not types: the texel format and the access are
// enumerators carried as uint32_t in a PatternNumber and cast back at the end.
template <Dim DIM>
const type::Type* MatchStorage(MatchState& state, const type::Type* type) {
    PatternNumber format;
    PatternNumber access;
    const type::StorageTexture* texture = nullptr;
    if (type->Is<Any>()) {
        // With Any there is no format or access to compare, so the sub-patterns have to supply
        // both.
        format = PatternNumber::Wildcard();
        access = PatternNumber::Wildcard();
    } else if ((texture = type->As<type::StorageTexture>()) != nullptr && texture->Dim() == DIM) {
        format = PatternNumber::Known(static_cast<uint32_t>(texture->TexelFormat()));
        access = PatternNumber::Known(static_cast<uint32_t>(texture->Access()));
    } else {
        return nullptr;
    }
    // The format goes first and the access second, the order of the template arguments and of
    // DescribeStorage. A refused format returns before the access sub-pattern is run.
    const PatternNumber matched_format = state.MatchNumber(format);
    // Anything but a known number counts as no match, so a texture is never built from a format or
    // access left open.
    if (!matched_format.IsKnown()) {
        return nullptr;
    }
    const PatternNumber matched_access = state.MatchNumber(access);
    if (!matched_access.IsKnown()) {
        return nullptr;
    }
    // Under Any `texture` is null, which skips this shortcut and keeps the wildcards' values out
    // of the comparison.
    if (texture && matched_format.value == format.value && matched_access.value == access.value) {
        return texture;
    }
    const auto texel_format = static_cast<core::TexelFormat>(matched_format.value);
    // The subtype follows from the format, so it is worked out from the matched format and not
    // copied from the argument.
    const type::Type* subtype = type::StorageTexture::SubtypeFor(texel_format, state.type_manager);
    return state.type_manager.Get<type::StorageTexture>(
        DIM, texel_format, static_cast<core::Access>(matched_access.value), subtype);
}

// `prefix` brings its own opening bracket and the closing one is added here: "texture_2d<" around
// a sub-pattern described as "f32" gives "texture_2d<f32>".
std::string DescribeSampled(MatchState& state, const char* prefix) {
    return prefix + state.DescribeType() + ">";
}

std::string DescribeStorage(MatchState& state, const char* prefix) {
    // The two calls look alike, and only their order says which is the format. They are separate
    // statements because C++ does not fix the order in which the operands of + are evaluated.
    std::string format = state.DescribeNumber();
    std::string access = state.DescribeNumber();
    return prefix + format + ", " + access + ">";
}

}  // namespace

const type::Type* MatchSampler(MatchState& state, const type::Type* type) {
    return MatchSamplerOf<SamplerKind::kSampler>(state, type);
}

// No template argument means no sub-pattern to describe, so the state goes unused and the text is
// fixed.
std::string DescribeSampler(MatchState&) {
    return "sampler";
}

const type::Type* MatchSamplerComparison(MatchState& state, const type::Type* type) {
    return MatchSamplerOf<SamplerKind::kComparisonSampler>(state, type);
}

std::string DescribeSamplerComparison(MatchState&) {
    return "sampler_comparison";
}

// Defines a Match and Describe pair from one row, so the class, dimension and printed name of a
// pattern stay together. DIM is the bare enumerator name, and PREFIX must end in "<" because
// DescribeSampled adds only the ">".
#define KEST_SAMPLED_TEXTURE_PATTERN(NAME, CLASS, DIM, PREFIX)                 \
    const type::Type* Match##NAME(MatchState& state, const type::Type* type) { \
        return MatchSampled<type::CLASS, Dim::DIM>(state, type);               \
    }                                                                          \
    std::string Describe##NAME(MatchState& state) {                            \
        return DescribeSampled(state, PREFIX);                                 \
    }
// This row becomes MatchTexture1d, which calls MatchSampled<type::SampledTexture, Dim::k1d>, and
// DescribeTexture1d.
KEST_SAMPLED_TEXTURE_PATTERN(Texture1d, SampledTexture, k1d, "texture_1d<")
KEST_SAMPLED_TEXTURE_PATTERN(Texture2d, SampledTexture, k2d, "texture_2d<")
KEST_SAMPLED_TEXTURE_PATTERN(Texture2dArray, SampledTexture, k2dArray, "texture_2d_array<")
KEST_SAMPLED_TEXTURE_PATTERN(Texture3d, SampledTexture, k3d, "texture_3d<")
KEST_SAMPLED_TEXTURE_PATTERN(TextureCube, SampledTexture, kCube, "texture_cube<")
KEST_SAMPLED_TEXTURE_PATTERN(TextureCubeArray, SampledTexture, kCubeArray, "texture_cube_array<")
KEST_SAMPLED_TEXTURE_PATTERN(TextureMultisampled2d,
                             MultisampledTexture,
                             k2d,
                             "texture_multisampled_2d<")
#undef KEST_SAMPLED_TEXTURE_PATTERN

#define KEST_DEPTH_TEXTURE_PATTERN(NAME, DIM, TEXT)                            \
    const type::Type* Match##NAME(MatchState& state, const type::Type* type) { \
        return MatchDepth<Dim::DIM>(state, type);                              \
    }                                                                          \
    std::string Describe##NAME(MatchState&) {                                  \
        return TEXT;                                                           \
    }
KEST_DEPTH_TEXTURE_PATTERN(TextureDepth2d, k2d, "texture_depth_2d")
KEST_DEPTH_TEXTURE_PATTERN(TextureDepth2dArray, k2dArray, "texture_depth_2d_array")
KEST_DEPTH_TEXTURE_PATTERN(TextureDepthCube, kCube, "texture_depth_cube")
KEST_DEPTH_TEXTURE_PATTERN(TextureDepthCubeArray, kCubeArray, "texture_depth_cube_array")
#undef KEST_DEPTH_TEXTURE_PATTERN

const type::Type* MatchTextureDepthMultisampled2d(MatchState& state, const type::Type* type) {
    // Follows the same steps as MatchDepth, but for a separate class: a DepthTexture is not
    // accepted here, nor this class there.
    if (auto* texture = type->As<type::DepthMultisampledTexture>()) {
        return texture->Dim() == Dim::k2d ? texture : nullptr;
    }
    return type->Is<Any>() ? state.type_manager.Get<type::DepthMultisampledTexture>(Dim::k2d)
                           : nullptr;
}

std::string DescribeTextureDepthMultisampled2d(MatchState&) {
    return "texture_depth_multisampled_2d";
}

// PREFIX again ends in "<"; DescribeStorage adds the format, the comma, the access and the ">".
#define KEST_STORAGE_TEXTURE_PATTERN(NAME, DIM, PREFIX)                        \
    const type::Type* Match##NAME(MatchState& state, const type::Type* type) { \
        return MatchStorage<Dim::DIM>(state, type);                            \
    }                                                                          \
    std::string Describe##NAME(MatchState& state) {                            \
        return DescribeStorage(state, PREFIX);                                 \
    }
KEST_STORAGE_TEXTURE_PATTERN(TextureStorage1d, k1d, "texture_storage_1d<")
KEST_STORAGE_TEXTURE_PATTERN(TextureStorage2d, k2d, "texture_storage_2d<")
KEST_STORAGE_TEXTURE_PATTERN(TextureStorage2dArray, k2dArray, "texture_storage_2d_array<")
KEST_STORAGE_TEXTURE_PATTERN(TextureStorage3d, k3d, "texture_storage_3d<")
#undef KEST_STORAGE_TEXTURE_PATTERN

const type::Type* MatchTextureExternal(MatchState& state, const type::Type* type) {
    // The type has neither dimension nor template argument, so being of this class is the whole
    // test.
    if (type->Is<type::ExternalTexture>()) {
        return type;
    }
    return type->Is<Any>() ? state.type_manager.Get<type::ExternalTexture>() : nullptr;
}

std::string DescribeTextureExternal(MatchState&) {
    return "texture_external";
}

}  // namespace kest::core::intrinsic
