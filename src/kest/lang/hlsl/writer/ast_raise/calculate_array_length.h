// CalculateArrayLength: arrayLength of storage buffers from the buffers' byte sizes.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_CALCULATE_ARRAY_LENGTH_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_CALCULATE_ARRAY_LENGTH_H_

#include <string>

#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::program {
class CloneContext;
}  // namespace kest::program

namespace kest::hlsl::writer {

/// Replaces every `arrayLength` of a runtime-sized array in a storage buffer by the length
/// computed from the buffer's size in bytes, which a bodiless function marked with
/// BufferSizeIntrinsic reads (the HLSL printer prints its calls as GetDimensions). The size is
/// read once per buffer and block.
class CalculateArrayLength final
    : public Castable<CalculateArrayLength, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::CalculateArrayLength);

    /// Marks the function that stands for GetDimensions: (buffer, result pointer).
    class BufferSizeIntrinsic final : public Castable<BufferSizeIntrinsic, ast::InternalAttribute> {
      public:
        KEST_CLASS_RECORD(kest::hlsl::writer::CalculateArrayLength::BufferSizeIntrinsic);

        BufferSizeIntrinsic(ast::NodeGeneration pid, ast::NodeID nid);

        const BufferSizeIntrinsic* Clone(ast::CloneContext& ctx) const;
        /// "intrinsic_buffer_size".
        std::string InternalName() const;
    };

    CalculateArrayLength();
    ~CalculateArrayLength() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

    /// Registers on `ctx`, whose copy of `program` is not made yet, the edits that Apply makes,
    /// so that another transform's copy makes them too; nothing when no function calls
    /// arrayLength.
    static void EditCopy(const Program& program, program::CloneContext& ctx);
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_CALCULATE_ARRAY_LENGTH_H_
