// EntryPoint: what the inspector reports of one entry point, with the records it is made of.
#ifndef SRC_KEST_LANG_WGSL_INSPECTOR_ENTRY_POINT_H_
#define SRC_KEST_LANG_WGSL_INSPECTOR_ENTRY_POINT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest::ast {
class Function;
}  // namespace kest::ast

namespace kest::wgsl::inspector {

enum class PipelineStage : uint32_t {
    kVertex,
    kFragment,
    kCompute,
};

/// The scalar type of an inter-stage variable.
enum class ComponentType : uint8_t {
    kF32,
    kU32,
    kI32,
    kF16,
    kUnknown,
};

/// Whether an inter-stage variable is a scalar or a vector, and of how many components.
enum class CompositionType : uint8_t {
    kScalar,
    kVec2,
    kVec3,
    kVec4,
    kUnknown,
};

enum class InterpolationType : uint8_t {
    kPerspective,
    kLinear,
    kFlat,
    kUnknown,
};

enum class InterpolationSampling : uint8_t {
    kNone,
    kCenter,
    kCentroid,
    kSample,
    kUnknown,
};

/// The type of one member of a fragment entry point's pixel-local structure.
enum class PixelLocalMemberType : uint8_t {
    kF32,
    kU32,
    kI32,
    kUnknown,
};

enum class OverrideType : uint32_t {
    kBool,
    kFloat32,
    kUint32,
    kInt32,
    kFloat16,
};

/// One input or output of an entry point that is not a builtin: a parameter, the return value,
/// or a member of either when it is a structure.
struct StageVariable {
    /// The parameter's name, or "<retval>"; members append "." and their own name.
    std::string name;
    bool has_location = false;
    /// Meaningful only when `has_location`.
    uint32_t location = 0;
    ComponentType component_type = ComponentType::kUnknown;
    CompositionType composition_type = CompositionType::kUnknown;
    InterpolationType interpolation_type = InterpolationType::kUnknown;
    InterpolationSampling interpolation_sampling = InterpolationSampling::kUnknown;
};

/// An override that an entry point uses, directly or through the functions it calls.
struct Override {
    std::string name;
    /// The id the resolver gave the override, written or not.
    uint16_t id = 0;
    OverrideType type = OverrideType::kBool;
    /// Whether the declaration has an initializer.
    bool is_initialized = false;
    /// Whether the declaration has an `@id` attribute.
    bool is_id_specified = false;
};

struct WorkgroupSize {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

/// One entry point of a module.
struct EntryPoint {
    std::string name;
    /// The same text as `name`.
    std::string alias_name;
    /// Unspecified in a record that describes no entry point.
    PipelineStage stage = PipelineStage::kVertex;
    /// Present for a compute entry point whose three dimensions are all constants.
    std::optional<WorkgroupSize> workgroup_size;
    /// The bytes of workgroup storage a compute entry point uses; 0 for the other stages. The
    /// sum does not wrap: it is kept in 64 bits and saturates, so no set of huge variables can
    /// pass a limit check as a small size.
    uint64_t workgroup_storage_size = 0;
    std::vector<StageVariable> input_variables;
    std::vector<StageVariable> output_variables;
    std::vector<Override> overrides;
    /// Fragment entry points only.
    std::vector<PixelLocalMemberType> pixel_local_members;
    bool input_sample_mask_used = false;
    bool output_sample_mask_used = false;
    bool input_position_used = false;
    bool front_facing_used = false;
    bool sample_index_used = false;
    bool num_workgroups_used = false;
    bool frag_depth_used = false;
    bool vertex_index_used = false;
    bool instance_index_used = false;
};

/// What a caller that makes its records of an entry point only when they are needed must know of
/// it at once: its name, and what about the records could keep them from being made.
struct EntryPointOutline {
    const ast::Function* function = nullptr;
    std::string name;
    /// Whether a stage variable of the interface has a component type, composition,
    /// interpolation type or sampling of kUnknown, or is of a type the inspector cannot classify.
    bool unknown_stage_variables = false;
    /// Whether a pixel-local structure it reaches has a member other than f32, u32 and i32.
    bool unknown_pixel_local_members = false;
    /// One bit, `1 << value`, for the ResourceBinding::TexelFormat of each storage texture it
    /// reaches.
    uint32_t storage_texel_formats = 0;
    /// Whether it, or a variable it reaches, turns off the resolver's check that no two variables
    /// it reaches share a binding point.
    bool unchecked_binding_points = false;
};

}  // namespace kest::wgsl::inspector

#endif  // SRC_KEST_LANG_WGSL_INSPECTOR_ENTRY_POINT_H_
