// program::CloneContext: copies a program's syntax tree into a builder with registered edits.

#ifndef SRC_KEST_LANG_WGSL_PROGRAM_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_WGSL_PROGRAM_CLONE_CONTEXT_H_

#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest {
class Program;
class ProgramBuilder;
}  // namespace kest

namespace kest::program {

/// Copies a program's syntax tree into a builder, with the edits registered on `ctx`.
class CloneContext {
  public:
    /// With `auto_clone_symbols`, every symbol of `src` is registered in `dst` first, whether the
    /// copy uses it or not, so that names made later in `dst` never take one of them.
    CloneContext(ProgramBuilder* dst, const Program* src, bool auto_clone_symbols = true);
    ~CloneContext();

    CloneContext(const CloneContext&) = delete;
    CloneContext& operator=(const CloneContext&) = delete;

    /// Copies every global declaration of the source's module, in order, into the destination's
    /// module.
    void Clone();

    /// The destination builder.
    ProgramBuilder* const dst;
    /// The source program.
    const Program* const src;
    /// The node copier, on which edits are registered.
    ast::CloneContext ctx;
};

}  // namespace kest::program

#endif  // SRC_KEST_LANG_WGSL_PROGRAM_CLONE_CONTEXT_H_
