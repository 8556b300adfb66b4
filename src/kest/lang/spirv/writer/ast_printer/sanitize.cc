// Sanitize: the fixed order of the syntax-tree road's transforms and their configuration.

#include "kest/lang/spirv/writer/ast_printer/sanitize.h"

#include <utility>

#include "kest/lang/spirv/writer/ast_raise/clamp_frag_depth.h"
#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"
#include "kest/lang/spirv/writer/ast_raise/merge_return.h"
#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"
#include "kest/lang/spirv/writer/ast_raise/vectorize_matrix_conversions.h"
#include "kest/lang/spirv/writer/ast_raise/while_to_loop.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"
#include "kest/lang/wgsl/ast/transform/binding_remapper.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"
#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"
#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"
#include "kest/lang/wgsl/ast/transform/remove_phonies.h"
#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/std140.h"
#include "kest/lang/wgsl/ast/transform/unshadow.h"
#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::spirv::writer {

// The chain names, at their places, the transforms of the polyfill, memory-layout and
// entry-point interface rewrites that are not built yet; until they are, the programs that need
// them fail in the builder with a message that names what was not done.
Program Sanitize(const Program& program, const Options& options) {
    ast::transform::Manager manager;
    ast::transform::DataMap data;

    if (options.clamp_frag_depth) {
        manager.Add<ClampFragDepth>();
    }
    manager.Add<ast::transform::DisableUniformityAnalysis>();
    manager.Add<ast::transform::ExpandCompoundAssignment>();
    manager.Add<ast::transform::PreservePadding>();
    manager.Add<ast::transform::Unshadow>();
    manager.Add<ast::transform::RemoveUnreachableStatements>();
    manager.Add<ast::transform::PromoteSideEffectsToDecl>();
    manager.Add<ast::transform::SimplifyPointers>();
    manager.Add<ast::transform::RemovePhonies>();
    manager.Add<ast::transform::VectorizeScalarMatrixInitializers>();
    manager.Add<VectorizeMatrixConversions>();
    manager.Add<WhileToLoop>();
    manager.Add<MergeReturn>();
    // Not built yet: Robustness (unless disable_robustness), configured with every action
    // clamping, texture builtins left alone under disable_image_robustness, and the
    // runtime-sized-array flag from disable_runtime_sized_array_index_clamping.

    BindingMap remapping;
    ExternalTexturePlanesMap external_textures;
    BuildBindingRemapping(options, remapping, external_textures);
    ast::transform::BindingRemapper::BindingPoints binding_points;
    for (const auto& [from, to] : remapping) {
        binding_points.Add(from, to);
    }
    data.Add<ast::transform::BindingRemapper::Remappings>(
        std::move(binding_points), ast::transform::BindingRemapper::AccessModes{},
        /* allow_shared */ false);
    manager.Add<ast::transform::BindingRemapper>();
    // Not built yet: MultiplanarExternalTexture with `external_textures`, and BuiltinPolyfill.
    if (!external_textures.empty()) {
        // Handing out a module whose external textures are not expanded would be worse than
        // refusing it.
        ProgramBuilder b;
        b.Diagnostics().AddError(diag::System::Writer,
                                 "the SPIR-V writer does not support external textures yet");
        return wgsl::resolver::Resolve(b);
    }
    // Not built yet: ZeroInitWorkgroupMemory (unless disable_workgroup_init or
    // use_zero_initialize_workgroup_memory_extension), DirectVariableAccess (both of its flags)
    // and CanonicalizeEntryPointIO (SPIR-V style, fixed sample mask 0xFFFFFFFF,
    // emit_vertex_point_size from the options).
    manager.Add<ast::transform::AddEmptyEntryPoint>();
    manager.Add<ast::transform::AddBlockAttribute>();
    manager.Add<ast::transform::DemoteToHelper>();
    manager.Add<ast::transform::Std140>();
    manager.Add<VarForDynamicIndex>();
    manager.Add<ForLoopToLoop>();

    ast::transform::DataMap outputs;
    return manager.Run(program, data, outputs);
}

}  // namespace kest::spirv::writer
