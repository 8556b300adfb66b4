// SamplerTexturePair: the bindings of a sampler and a texture that one sampling call uses.
#ifndef SRC_KEST_LANG_WGSL_INSPECTOR_SAMPLER_TEXTURE_PAIR_H_
#define SRC_KEST_LANG_WGSL_INSPECTOR_SAMPLER_TEXTURE_PAIR_H_

#include <cstdint>

#include "kest/lang/core/binding_point.h"
#include "kest/utils/math/hash.h"

namespace kest::wgsl::inspector {

/// A sampler binding and a texture binding that an entry point samples together.
struct SamplerTexturePair {
    BindingPoint sampler_binding_point;
    BindingPoint texture_binding_point;

    bool operator==(const SamplerTexturePair&) const = default;

    /// For the hash containers.
    uint64_t HashCode() const { return Hash(sampler_binding_point, texture_binding_point); }
};

}  // namespace kest::wgsl::inspector

#endif  // SRC_KEST_LANG_WGSL_INSPECTOR_SAMPLER_TEXTURE_PAIR_H_
