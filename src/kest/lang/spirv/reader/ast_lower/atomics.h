// Atomics: the reader emits each atomic instruction as a call of a stub function; this lowering
// makes the memory those calls reach atomic, rewrites the calls into atomic builtins and the
// plain loads and stores of that memory into atomicLoad and atomicStore.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_LOWER_ATOMICS_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_LOWER_ATOMICS_H_

#include <string>

#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/builtin_fn.h"

namespace kest::spirv::reader {

class Atomics final : public Castable<Atomics, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::Atomics);

    /// Marks a function without a body as standing for the atomic builtin `builtin`.
    class Stub final : public Castable<Stub, ast::InternalAttribute> {
      public:
        KEST_CLASS_RECORD(kest::spirv::reader::Atomics::Stub);

        Stub(ast::NodeGeneration pid, ast::NodeID nid, wgsl::BuiltinFn builtin);

        const Stub* Clone(ast::CloneContext& ctx) const;
        /// "spirv-atomic " and the builtin's name.
        std::string InternalName() const;

        const wgsl::BuiltinFn builtin;
    };

    Atomics();
    ~Atomics() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_LOWER_ATOMICS_H_
