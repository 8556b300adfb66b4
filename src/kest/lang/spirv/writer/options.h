// Options: what a caller asks of the SPIR-V writer, and the checks and maps of its bindings.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_OPTIONS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_OPTIONS_H_

#include <cstddef>
#include <unordered_map>

#include "kest/lang/core/binding_point.h"

namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::spirv::writer {

/// Hashes a binding point for the standard unordered maps of the options.
struct BindingPointHasher {
    size_t operator()(const BindingPoint& point) const {
        return static_cast<size_t>(point.HashCode());
    }
};

/// The SPIR-V bindings that one external texture expands into.
struct ExternalTextureBinding {
    /// The uniform buffer that holds the texture's conversion parameters.
    BindingPoint params;
    /// The first plane: where the external texture variable itself ends up.
    BindingPoint plane0;
    /// The second plane.
    BindingPoint plane1;
};

/// From the WGSL binding point of a resource to the SPIR-V binding point it must have.
using BindingMap = std::unordered_map<BindingPoint, BindingPoint, BindingPointHasher>;

/// From the WGSL binding point of an external texture to the bindings it expands into.
using ExternalTextureBindingMap =
    std::unordered_map<BindingPoint, ExternalTextureBinding, BindingPointHasher>;

/// Where every resource must be bound in the output, by resource kind. The names of the members
/// are the words the binding checks use in their messages.
struct Bindings {
    BindingMap uniform;
    BindingMap storage;
    BindingMap texture;
    BindingMap storage_texture;
    BindingMap sampler;
    ExternalTextureBindingMap external_texture;
};

/// What the caller of the writer wants. The Vulkan backend fills it from its toggles, features
/// and the pipeline layout.
struct Options {
    /// No robustness clamping at all.
    bool disable_robustness = false;
    /// No clamping of texture coordinates and indices.
    bool disable_image_robustness = false;
    /// No index clamping on runtime-sized arrays.
    bool disable_runtime_sized_array_index_clamping = false;
    /// Workgroup variables are not zero-initialised at all.
    bool disable_workgroup_init = false;
    /// Workgroup variables are zero-initialised by a null initializer on the variable rather
    /// than by code.
    bool use_zero_initialize_workgroup_memory_extension = false;
    /// Vertex stages also write a point size of 1.0.
    bool emit_vertex_point_size = true;
    /// Every fragment depth written is clamped to the range given in push constants.
    bool clamp_frag_depth = false;
    /// The IR road passes matrix parameters by pointer.
    bool pass_matrix_by_pointer = false;
    /// Take the IR road instead of the syntax-tree road.
    bool use_kest_ir = false;
    /// The module declares SPV_KHR_subgroup_uniform_control_flow and every compute entry point
    /// gets the SubgroupUniformControlFlowKHR execution mode.
    bool experimental_require_subgroup_uniform_control_flow = false;
    /// The binding tables.
    Bindings bindings;
};

/// The second plane and the parameter buffer of an external texture, by where its first plane
/// ends up: what the multi-planar external texture rewrite needs to expand it.
struct ExternalTexturePlanes {
    BindingPoint plane1;
    BindingPoint params;
};

/// From a plane-0 binding point to the other two bindings of its external texture.
using ExternalTexturePlanesMap =
    std::unordered_map<BindingPoint, ExternalTexturePlanes, BindingPointHasher>;

/// True when no WGSL binding point and no SPIR-V binding point is claimed twice across all the
/// binding tables of `options`. Otherwise appends one error naming the first duplicate met and
/// one note naming the table it was met in, and returns false.
bool ValidateBindingOptions(const Options& options, diag::List& diagnostics);

/// Fills `remapping` with every binding that moves (WGSL point to SPIR-V point) and
/// `external_textures` with the extra bindings of every external texture, keyed by its plane-0
/// binding point. Call it only after ValidateBindingOptions passed.
void BuildBindingRemapping(const Options& options,
                           BindingMap& remapping,
                           ExternalTexturePlanesMap& external_textures);

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_OPTIONS_H_
