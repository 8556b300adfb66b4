// ZeroInitWorkgroupMemory: compute entry points zero their workgroup variables before using them.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Makes the zero initial value of workgroup variables explicit for backends that do not give
/// it. Every compute entry point that uses workgroup variables, directly or through the functions
/// it calls, starts by assigning them the zero value, the elements of arrays spread over the
/// invocations of the workgroup by their local invocation index, and then calls
/// `workgroupBarrier`, so that its own statements see zeroed memory.
///
/// It reads no input record and writes no output record.
class ZeroInitWorkgroupMemory final : public Castable<ZeroInitWorkgroupMemory, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::ZeroInitWorkgroupMemory);

    ZeroInitWorkgroupMemory();
    ~ZeroInitWorkgroupMemory() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_
