// FirstIndexOffset: vertex shaders add the draw's first vertex and first instance to their
// vertex_index and instance_index inputs.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_FIRST_INDEX_OFFSET_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_FIRST_INDEX_OFFSET_H_

#include <cstdint>

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// For backends whose `vertex_index` and `instance_index` start at 0 in every draw: declares a
/// uniform buffer of two u32 values, the draw's first vertex (byte offset 0) and first instance
/// (byte offset 4), and adds them to every read of a `vertex_index` or `instance_index` input,
/// whether the input is a parameter or a member of an input structure. The caller fills the
/// buffer for each draw and learns from the output record which of the two the shader reads.
///
/// A program without a vertex entry point is left alone and yields no record.
class FirstIndexOffset final : public Castable<FirstIndexOffset, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::FirstIndexOffset);

    /// The input record: where the uniform buffer of the offsets is bound. Without one, group 0
    /// and binding 0.
    class BindingPoint final : public Castable<BindingPoint, transform::Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::FirstIndexOffset::BindingPoint);

        BindingPoint();
        BindingPoint(uint32_t binding, uint32_t group);
        ~BindingPoint() override;

        uint32_t binding = 0;
        uint32_t group = 0;
    };

    /// The output record of a program with a vertex entry point.
    class Data final : public Castable<Data, transform::Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::FirstIndexOffset::Data);

        Data(bool uses_vertex_index, bool uses_instance_index);
        Data(const Data&);
        ~Data() override;

        /// Some parameter or structure member carries `@builtin(vertex_index)`.
        const bool uses_vertex_index;
        /// Some parameter or structure member carries `@builtin(instance_index)`.
        const bool uses_instance_index;
    };

    FirstIndexOffset();
    ~FirstIndexOffset() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

  private:
    uint32_t binding_ = 0;
    uint32_t group_ = 0;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_FIRST_INDEX_OFFSET_H_
