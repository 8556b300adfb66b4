// WhileToLoop: lowers one loop form to `loop` statements for the SPIR-V writer.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_WHILE_TO_LOOP_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_WHILE_TO_LOOP_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::writer {

/// Rewrites every `while` statement as a `loop` that begins by breaking out when the condition
/// fails.
class WhileToLoop final : public Castable<WhileToLoop, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::writer::WhileToLoop);

    WhileToLoop();
    ~WhileToLoop() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_WHILE_TO_LOOP_H_
