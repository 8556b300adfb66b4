// DisableUniformityAnalysis: the enable directive put in front of the copied module.

#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"

#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/module.h"

namespace kest::ast::transform {

// Puts one enable directive ahead of a module, or reports that there is nothing to do when the
// module has it already. LeadingEnable only names the extension and builds nothing, while Apply
// makes a whole copy of the program with the directive in front and resolves it. Both put the same
// question to AlreadyDisabled first, so they agree on when to skip, and a second run over the
// result changes nothing.
DisableUniformityAnalysis::DisableUniformityAnalysis() = default;
DisableUniformityAnalysis::~DisableUniformityAnalysis() = default;

namespace {

// Reads the resolved module's set of extensions, so the place of the directive among others does
// not matter. A program without a semantic module counts as not disabled.
bool AlreadyDisabled(const Program& src) {
    const sem::Module* module = src.Sem().Module();
    return module != nullptr &&
           module->Extensions().Contains(wgsl::Extension::kBrisalinDisableUniformityAnalysis);
}

}  // namespace

std::optional<wgsl::Extension> DisableUniformityAnalysis::LeadingEnable(const Program& src,
                                                                        const DataMap&) const {
    if (AlreadyDisabled(src)) {
        return std::nullopt;
    }
    return wgsl::Extension::kBrisalinDisableUniformityAnalysis;
}

Transform::ApplyResult DisableUniformityAnalysis::Apply(const Program& src,
                                                        const DataMap&,
                                                        DataMap&) const {
    if (AlreadyDisabled(src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    // Made before anything is copied, so it is the first declaration of the result.
    b.Enable(wgsl::Extension::kBrisalinDisableUniformityAnalysis);
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
