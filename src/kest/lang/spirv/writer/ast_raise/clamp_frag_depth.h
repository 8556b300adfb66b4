// ClampFragDepth: clamps what fragment entry points write to frag_depth to a host-given range.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_CLAMP_FRAG_DEPTH_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_CLAMP_FRAG_DEPTH_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::writer {

/// Makes every value that a fragment entry point writes to the frag_depth builtin pass through
/// a clamp between two numbers the host supplies at draw time in a push-constant block of two
/// f32: "min" at byte offset 0 and "max" at byte offset 4 (structure "FragDepthClampArgs").
/// Entry points that return the depth as their value get their returns wrapped in a call of
/// "clamp_frag_depth"; those that return it in a structure get a wrapper per structure that
/// rebuilds the structure with the clamped member. All entry points share the one block.
///
/// A module that already uses push constants cannot take the block: when it needs clamping,
/// the result is an invalid program with an error.
class ClampFragDepth final : public Castable<ClampFragDepth, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::writer::ClampFragDepth);

    ClampFragDepth();
    ~ClampFragDepth() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_CLAMP_FRAG_DEPTH_H_
