// Options: what a caller asks of the HLSL writer.

#ifndef SRC_KEST_LANG_HLSL_WRITER_OPTIONS_H_
#define SRC_KEST_LANG_HLSL_WRITER_OPTIONS_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kest/lang/core/access.h"
#include "kest/lang/core/binding_point.h"

namespace kest::hlsl::writer {

/// Hashes a binding point for the standard unordered maps of the options.
struct BindingPointHasher {
    size_t operator()(const BindingPoint& point) const {
        return static_cast<size_t>(point.HashCode());
    }
};

/// Where the two extra resources of each external texture are bound.
struct ExternalTextureOptions {
    /// The bindings one external texture expands into, besides its own (its first plane).
    struct BindingPoints {
        /// The second plane.
        BindingPoint plane_1;
        /// The uniform buffer of the conversion parameters.
        BindingPoint params;
    };

    /// By the binding point of each external texture.
    using BindingsMap = std::unordered_map<BindingPoint, BindingPoints, BindingPointHasher>;

    BindingsMap bindings_map;
};

/// How `arrayLength` learns the sizes of storage buffers: from a uniform buffer of sizes.
struct ArrayLengthFromUniformOptions {
    /// Where the uniform buffer of the sizes is bound.
    BindingPoint ubo_binding;
    /// The index of each storage buffer's size in that uniform buffer, by the buffer's binding.
    std::unordered_map<BindingPoint, uint32_t, BindingPointHasher> bindpoint_to_size_index;
};

/// What the caller of the writer wants. The Direct3D compile path fills it from its compilation
/// request. A plain value: copies share nothing.
struct Options {
    /// No robustness clamping at all.
    bool disable_robustness = false;
    /// Workgroup variables are not zero-initialised.
    bool disable_workgroup_init = false;
    /// Vertex outputs that the next stage does not read (see `interstage_locations`) are dropped.
    bool truncate_interstage_variables = false;
    /// `reflect` of vec2<f32> is computed in WGSL rather than by the HLSL intrinsic.
    bool polyfill_reflect_vec2_f32 = false;
    /// Where `arrayLength` finds the sizes of storage buffers.
    ArrayLengthFromUniformOptions array_length_from_uniform;
    /// The interstage locations that the next stage reads (bit n is location n).
    std::bitset<16> interstage_locations;
    /// Where the uniform that supplies `num_workgroups` is bound. Without one, a shader that
    /// reads `num_workgroups` is still written: the uniform takes binding 0 of the group after
    /// the highest group the shader's resources use (group 0 when it has none).
    std::optional<BindingPoint> root_constant_binding_point;
    /// The bindings of the planes and parameters of external textures.
    ExternalTextureOptions external_texture_options;
    /// A new binding point for each listed resource binding.
    std::unordered_map<BindingPoint, BindingPoint, BindingPointHasher> remapped_binding_points;
    /// Resource bindings whose accesses are not clamped.
    std::vector<BindingPoint> robustness_ignored_bindings;
    /// A new access mode for each listed storage binding.
    std::unordered_map<BindingPoint, core::Access, BindingPointHasher> remapped_access;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_OPTIONS_H_
