// VertexPulling: reads a vertex shader's attributes from storage buffers instead of vertex
// inputs.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_VERTEX_PULLING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_VERTEX_PULLING_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// How a vertex attribute is stored in its buffer; the WebGPU vertex formats without
/// "undefined", in the same order.
enum class VertexFormat : uint32_t {
    kUint8x2,
    kUint8x4,
    kSint8x2,
    kSint8x4,
    kUnorm8x2,
    kUnorm8x4,
    kSnorm8x2,
    kSnorm8x4,
    kUint16x2,
    kUint16x4,
    kSint16x2,
    kSint16x4,
    kUnorm16x2,
    kUnorm16x4,
    kSnorm16x2,
    kSnorm16x4,
    kFloat16x2,
    kFloat16x4,
    kFloat32,
    kFloat32x2,
    kFloat32x3,
    kFloat32x4,
    kUint32,
    kUint32x2,
    kUint32x3,
    kUint32x4,
    kSint32,
    kSint32x2,
    kSint32x3,
    kSint32x4,
    kUnorm10_10_10_2,
};

/// The WebGPU name of `format`; "<unknown>" for a value outside VertexFormat.
std::string_view ToString(VertexFormat format);

/// Which index selects a vertex buffer's element.
enum class VertexStepMode : uint32_t {
    kVertex,
    kInstance,
};

/// The kind of the components of a value: of a fetched vertex format or of a shader input.
enum class VertexComponentKind : uint32_t {
    kInvalid,
    kU32,
    kI32,
    kF32,
    kF16,
};

/// The kind and number of components of a value.
struct VertexComponents {
    VertexComponentKind kind = VertexComponentKind::kInvalid;
    uint32_t width = 0;

    bool operator==(const VertexComponents&) const = default;
};

/// What fetching `format` delivers: unsigned, signed or float components (16-bit floats are
/// fetched as f32); the invalid kind and width 0 for a value outside VertexFormat.
VertexComponents ClassifyVertexFormat(VertexFormat format);

/// One attribute of a vertex buffer's element.
struct VertexAttributeDescriptor {
    VertexFormat format = VertexFormat::kUint8x2;
    /// From the start of the element; need not be a multiple of 4.
    uint32_t offset = 0;
    /// The `@location` of the vertex input that receives it.
    uint32_t shader_location = 0;
};

/// One vertex buffer slot.
struct VertexBufferLayout {
    VertexBufferLayout();
    VertexBufferLayout(uint32_t stride,
                       VertexStepMode mode,
                       std::vector<VertexAttributeDescriptor> attribute_list);
    VertexBufferLayout(const VertexBufferLayout&);
    VertexBufferLayout& operator=(const VertexBufferLayout&);
    ~VertexBufferLayout();

    /// Bytes between the starts of consecutive elements: a multiple of 4; 0 reads element 0
    /// for every vertex or instance.
    uint32_t array_stride = 0;
    VertexStepMode step_mode = VertexStepMode::kVertex;
    std::vector<VertexAttributeDescriptor> attributes;
};

/// Replaces the `@location` inputs of a program's one vertex entry point by function-scope
/// variables that a preamble fills from storage buffers: each vertex buffer slot of the Config
/// becomes a read-only storage buffer of u32 words at group `pulling_group`, binding = slot, and
/// each attribute is loaded from its words and converted to the input's type, indexed by the
/// vertex or instance index.
class VertexPulling final : public Castable<VertexPulling, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::VertexPulling);

    /// How the render pipeline feeds the vertex shader.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::VertexPulling::Config);

        Config();
        Config(const Config&);
        Config& operator=(const Config&);
        ~Config() override;

        /// By slot number, which is also the binding of the slot's storage buffer.
        std::vector<VertexBufferLayout> buffer_layouts;
        /// The bind group of every generated storage buffer.
        uint32_t pulling_group = 4;
    };

    VertexPulling();
    ~VertexPulling() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;

  private:
    /// Used when the inputs carry no Config.
    Config cfg_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_VERTEX_PULLING_H_
