// ForLoopToLoop: lowers one loop form to `loop` statements for the SPIR-V writer.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_FOR_LOOP_TO_LOOP_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_FOR_LOOP_TO_LOOP_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::writer {

/// Rewrites every `for` statement as a `loop`: the condition becomes a leading break, the
/// continuing statement the loop's continuing block, and an initializer goes into a block around
/// the loop.
class ForLoopToLoop final : public Castable<ForLoopToLoop, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::writer::ForLoopToLoop);

    ForLoopToLoop();
    ~ForLoopToLoop() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_FOR_LOOP_TO_LOOP_H_
