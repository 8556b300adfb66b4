// program::CloneContext: copies a program's syntax tree into a builder with registered edits.

#ifndef SRC_KEST_LANG_WGSL_PROGRAM_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_WGSL_PROGRAM_CLONE_CONTEXT_H_

#include <cstddef>

#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/extension.h"

namespace kest {
class Program;
class ProgramBuilder;
}  // namespace kest

namespace kest::program {

class CloneContext;

/// While one lives, the clone contexts made from `program` copy it as if it began with the
/// directive `enable <extension>;`: symbols are registered in the order the copy of such a
/// program would register them, and the directive is copied first among the declarations, after
/// the insertions at the front. A transform whose whole edit would be that directive can so be
/// left to the copy that the next transform makes anyway, saving a copy and a resolve. One scope
/// is in force per thread: a newer one hides an older one until it ends.
class LeadingEnableScope {
  public:
    LeadingEnableScope(const Program& program, wgsl::Extension extension);
    ~LeadingEnableScope();
    LeadingEnableScope(const LeadingEnableScope&) = delete;
    LeadingEnableScope& operator=(const LeadingEnableScope&) = delete;

    /// Whether exactly one copy took the directive as the source's own would have been copied:
    /// no replacer registered for its classes could have changed it.
    bool TakenOnce() const { return taken_ == 1 && !replaceable_; }

  private:
    friend class CloneContext;

    const Program* const program_;
    const wgsl::Extension extension_;
    LeadingEnableScope* const outer_;
    size_t taken_ = 0;
    bool replaceable_ = false;
};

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

  private:
    /// Registers the symbols of `src` in the order a copy of `src` that begins with an enable
    /// directive has them.
    void CloneSymbolsInLeadingEnableOrder();
};

}  // namespace kest::program

#endif  // SRC_KEST_LANG_WGSL_PROGRAM_CLONE_CONTEXT_H_
