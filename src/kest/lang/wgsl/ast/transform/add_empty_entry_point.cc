// AddEmptyEntryPoint: the empty compute shader, made before the module is copied behind it.

#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::ast::transform {

// Gives a program without an entry point an empty compute shader. Apply first looks for an
// existing entry point and leaves before building anything if it finds one. Otherwise it adds the
// new function to an empty builder, clones the source module in behind it and resolves the whole.
AddEmptyEntryPoint::AddEmptyEntryPoint() = default;
AddEmptyEntryPoint::~AddEmptyEntryPoint() = default;

Transform::ApplyResult AddEmptyEntryPoint::Apply(const Program& src,
                                                 const DataMap&,
                                                 DataMap&) const {
    for (const Function* function : src.AST()->functions) {
        if (function->IsEntryPoint()) {
            // One entry point of whatever stage is enough; the empty result reports a skip.
            return std::nullopt;
        }
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    const Source& source = b.CurrentSource();
    const Attribute* stage = b.Stage(source, PipelineStage::kCompute);
    const Attribute* workgroup_size =
        b.WorkgroupSize(source, b.Literal(source, int64_t{1}, IntLiteralExpression::Suffix::kI));
    // Gives `unused_entry_point_1` when the program already uses the plain name, so an ordinary
    // function of that name is kept.
    const Symbol name = b.Symbols().New("unused_entry_point");
    // Must come before ctx.Clone(): declarations are kept in the order they are added, and this
    // one is to be first. The default Type stands for no return type.
    b.Func(source, name, Vector<const Parameter*, 0>{}, Type{}, Vector<const Statement*, 0>{},
           Vector<const Attribute*, 2>{stage, workgroup_size});
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
