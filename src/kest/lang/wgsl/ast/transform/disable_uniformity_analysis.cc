// DisableUniformityAnalysis: the enable directive put in front of the copied module.

#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"

#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/module.h"

namespace kest::ast::transform {

DisableUniformityAnalysis::DisableUniformityAnalysis() = default;
DisableUniformityAnalysis::~DisableUniformityAnalysis() = default;

Transform::ApplyResult DisableUniformityAnalysis::Apply(const Program& src,
                                                        const DataMap&,
                                                        DataMap&) const {
    const sem::Module* module = src.Sem().Module();
    if (module != nullptr &&
        module->Extensions().Contains(wgsl::Extension::kBrisalinDisableUniformityAnalysis)) {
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
