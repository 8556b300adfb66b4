// Sanitize: the fixed order of the syntax-tree road's transforms and their configuration.

#include "kest/lang/spirv/writer/ast_printer/sanitize.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/spirv/writer/ast_printer/builder.h"
#include "kest/lang/spirv/writer/ast_raise/clamp_frag_depth.h"
#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"
#include "kest/lang/spirv/writer/ast_raise/merge_return.h"
#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"
#include "kest/lang/spirv/writer/ast_raise/vectorize_matrix_conversions.h"
#include "kest/lang/spirv/writer/ast_raise/while_to_loop.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"
#include "kest/lang/wgsl/ast/transform/binding_remapper.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"
#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"
#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"
#include "kest/lang/wgsl/ast/transform/remove_phonies.h"
#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"
#include "kest/lang/wgsl/ast/transform/robustness.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/std140.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/transform/unshadow.h"
#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"
#include "kest/lang/wgsl/ast/transform/zero_init_workgroup_memory.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/containers/vector.h"

namespace kest::spirv::writer {

namespace {

using ast::transform::BuiltinPolyfill;

/// The builtins the SPIR-V road polyfills: those whose GLSL.std.450 or core forms are undefined
/// or differ from WGSL for some inputs.
BuiltinPolyfill::Builtins PolyfilledBuiltins() {
    BuiltinPolyfill::Builtins builtins;
    builtins.acosh = BuiltinPolyfill::Level::kRangeCheck;
    builtins.asinh = false;
    builtins.atanh = BuiltinPolyfill::Level::kRangeCheck;
    builtins.bgra8unorm = true;
    builtins.shift_modulo = true;
    builtins.clamp_integer = true;
    builtins.count_leading_zeros = true;
    builtins.count_trailing_zeros = true;
    builtins.float_to_int = true;
    builtins.extract_bits = BuiltinPolyfill::Level::kClampArguments;
    builtins.first_leading_bit = true;
    builtins.first_trailing_bit = true;
    builtins.insert_bits = BuiltinPolyfill::Level::kClampArguments;
    builtins.integer_div_mod = true;
    builtins.float_mod = false;
    builtins.reflect_vec2_f32 = false;
    builtins.saturate = true;
    builtins.sign_integer = false;
    builtins.texture_sample_base_clamp_to_edge = true;
    builtins.quantize_to_f16_vector = true;
    builtins.workgroup_uniform_load = true;
    return builtins;
}

/// Whether some name of `program` is one that PromoteSideEffectsToDecl's lets could take, so
/// that leaving them out could change the names of later steps.
bool HasFreshSymbolNames(const Program& program) {
    bool found = false;
    program.Symbols().Foreach([&](Symbol symbol) {
        const std::string_view name = symbol.NameView();
        found = found || name == "kest_symbol" || name.starts_with("kest_symbol_");
    });
    return found;
}

/// Whether none of the steps after the block layout would change `program`. The entry-point
/// steps leave the answer as it is: they add no discard, no uniform matrix and no dynamic index
/// into a value.
bool BackStepsIdle(const Program& program) {
    return !ast::transform::DemoteToHelper::Changes(program) &&
           !ast::transform::Std140::Changes(program) && !VarForDynamicIndex::Changes(program);
}

/// PromoteSideEffectsToDecl, unless all it would do is move into `let`s the indices that the
/// builder can evaluate first itself (Builder::SupportsHoistedIndices); it then says so in
/// `steps` and leaves the program as it is.
class HoistingStep final : public Castable<HoistingStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(HoistingStep, "kest::ast::transform::PromoteSideEffectsToDecl");

    explicit HoistingStep(BuilderSteps& steps) : steps_(steps) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        Vector<const ast::Expression*, 8> hoisted;
        if (ast::transform::PromoteSideEffectsToDecl::OnlyHoists(program, hoisted)) {
            if (hoisted.IsEmpty()) {
                // The transform would leave the program as it is.
                return std::nullopt;
            }
            if (BackStepsIdle(program) && Builder::SupportsHoistedIndices(program, hoisted) &&
                !HasFreshSymbolNames(program)) {
                steps_.hoisted_indices = true;
                return std::nullopt;
            }
        }
        return ast::transform::PromoteSideEffectsToDecl().Apply(program, inputs, outputs);
    }

  private:
    BuilderSteps& steps_;
};

/// Robustness, and BuiltinPolyfill with it on the same copy when the steps between have nothing
/// to do (`polyfill` says so): one copy and one resolve fewer. The copy is then the one the two
/// rounds would make: the clamps are built where the copy meets them, and no call that
/// BuiltinPolyfill rewrites lies where Robustness copies early. It sets `polyfilled` when it did
/// BuiltinPolyfill's work too.
class RobustnessStep final : public Castable<RobustnessStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(RobustnessStep, "kest::ast::transform::Robustness");

    RobustnessStep(bool polyfill, bool& polyfilled)
        : polyfill_(polyfill), polyfilled_(polyfilled) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        polyfilled_ = false;
        // Without a polyfill for the program, BuiltinPolyfill has none for Robustness's copy
        // either, unless Robustness clamps texture builtins (which EditCopy refuses).
        if (polyfill_ && program.IsValid() &&
            program.Types().Find<core::type::ExternalTexture>() == nullptr &&
            BuiltinPolyfill::MayChange(program, inputs)) {
            ProgramBuilder b;
            program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
            Vector<const ast::Expression*, 8> early;
            std::unique_ptr<ast::transform::SharedEdits> robustness =
                ast::transform::Robustness::EditCopy(program, inputs, ctx, early);
            std::unique_ptr<ast::transform::SharedEdits> polyfill;
            if (robustness != nullptr &&
                !BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early)) {
                polyfill = BuiltinPolyfill::EditCopy(program, inputs, ctx);
            }
            // Without a polyfill to make, the copy is Robustness's own, whose nodes come in
            // another order.
            if (polyfill != nullptr) {
                ctx.Clone();
                Program result = wgsl::resolver::Resolve(b);
                if (result.IsValid()) {
                    polyfilled_ = true;
                    return result;
                }
                // The chain stops at Robustness's own failure; let it fail alone.
            }
        }
        return ast::transform::Robustness().Apply(program, inputs, outputs);
    }

  private:
    const bool polyfill_;
    bool& polyfilled_;
};

/// BuiltinPolyfill, unless RobustnessStep did its work.
class PolyfillStep final : public Castable<PolyfillStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(PolyfillStep, "kest::ast::transform::BuiltinPolyfill");

    explicit PolyfillStep(const bool& polyfilled) : polyfilled_(polyfilled) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (polyfilled_) {
            return std::nullopt;
        }
        return BuiltinPolyfill().Apply(program, inputs, outputs);
    }

  private:
    const bool& polyfilled_;
};

/// Adds the chain for `options` up to the entry-point steps to `manager`, and the configuration
/// of both to `data`; without `expand_compound_assignments` the builder expands them. With
/// `hoisting`, a HoistingStep that records in it takes PromoteSideEffectsToDecl's place. With
/// `polyfilled`, Robustness and BuiltinPolyfill share a copy when they can (RobustnessStep).
void AddFrontSteps(ast::transform::Manager& manager,
                   ast::transform::DataMap& data,
                   const Options& options,
                   bool expand_compound_assignments,
                   BuilderSteps* hoisting = nullptr,
                   bool* polyfilled = nullptr) {
    if (options.clamp_frag_depth) {
        manager.Add<ClampFragDepth>();
    }
    manager.Add<ast::transform::DisableUniformityAnalysis>();
    if (expand_compound_assignments) {
        manager.Add<ast::transform::ExpandCompoundAssignment>();
    }
    manager.Add<ast::transform::PreservePadding>();
    manager.Add<ast::transform::Unshadow>();
    manager.Add<ast::transform::RemoveUnreachableStatements>();
    // A copy of a program it leaves as it is would only cost the chain a resolve.
    data.Add<ast::transform::PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    if (hoisting != nullptr) {
        manager.Add<HoistingStep>(*hoisting);
    } else {
        manager.Add<ast::transform::PromoteSideEffectsToDecl>();
    }
    manager.Add<ast::transform::SimplifyPointers>();
    manager.Add<ast::transform::RemovePhonies>();
    manager.Add<ast::transform::VectorizeScalarMatrixInitializers>();
    manager.Add<VectorizeMatrixConversions>();
    manager.Add<WhileToLoop>();
    manager.Add<MergeReturn>();

    if (!options.disable_robustness) {
        using Action = ast::transform::Robustness::BoundsAction;
        ast::transform::Robustness::Config robustness;
        if (options.disable_image_robustness) {
            robustness.action_textures = Action::kLeave;
        }
        robustness.skip_runtime_array_clamp = options.disable_runtime_sized_array_index_clamping;
        data.Add<ast::transform::Robustness::Config>(robustness);
    }

    BindingMap remapping;
    ExternalTexturePlanesMap external_textures;
    BuildBindingRemapping(options, remapping, external_textures);
    if (!options.disable_robustness) {
        if (polyfilled != nullptr) {
            // The binding remapping between has nothing to do without remappings.
            manager.Add<RobustnessStep>(remapping.empty(), *polyfilled);
        } else {
            manager.Add<ast::transform::Robustness>();
        }
    }
    ast::transform::BindingRemapper::BindingPoints binding_points;
    for (const auto& [from, to] : remapping) {
        binding_points.Add(from, to);
    }
    data.Add<ast::transform::BindingRemapper::Remappings>(
        std::move(binding_points), ast::transform::BindingRemapper::AccessModes{},
        /* allow_shared */ false);
    manager.Add<ast::transform::BindingRemapper>();

    ast::transform::MultiplanarExternalTexture::ExpandedBindingsMap expanded;
    for (const auto& [plane0, planes] : external_textures) {
        expanded.Add(plane0, ast::transform::MultiplanarExternalTexture::ExpandedBindings{
                                 planes.plane1, planes.params});
    }
    data.Add<ast::transform::MultiplanarExternalTexture::NewBindingPoints>(std::move(expanded));
    manager.Add<ast::transform::MultiplanarExternalTexture>();

    data.Add<BuiltinPolyfill::Config>(PolyfilledBuiltins());
    if (polyfilled != nullptr && !options.disable_robustness) {
        manager.Add<PolyfillStep>(*polyfilled);
    } else {
        manager.Add<BuiltinPolyfill>();
    }

    if (!options.disable_workgroup_init &&
        !options.use_zero_initialize_workgroup_memory_extension) {
        manager.Add<ast::transform::ZeroInitWorkgroupMemory>();
    }

    ast::transform::DirectVariableAccess::PointerOptions pointers;
    pointers.private_pointer_parameters = true;
    pointers.function_pointer_parameters = true;
    data.Add<ast::transform::DirectVariableAccess::Config>(pointers);
    manager.Add<ast::transform::DirectVariableAccess>();

    data.Add<ast::transform::CanonicalizeEntryPointIO::Config>(
        ast::transform::CanonicalizeEntryPointIO::ShaderStyle::kSpirv, 0xFFFFFFFFu,
        options.emit_vertex_point_size);
}

/// Adds the entry-point steps to `manager`; AddFrontSteps adds their configuration.
void AddEntryPointSteps(ast::transform::Manager& manager) {
    manager.Add<ast::transform::CanonicalizeEntryPointIO>();
    manager.Add<ast::transform::AddEmptyEntryPoint>();
}

/// Adds the rest of the chain to `manager`; `lower_for_loops` adds the last step, which the
/// builder can do itself. These steps take no configuration.
void AddBackSteps(ast::transform::Manager& manager, bool lower_for_loops) {
    manager.Add<ast::transform::AddBlockAttribute>();
    manager.Add<ast::transform::DemoteToHelper>();
    manager.Add<ast::transform::Std140>();
    manager.Add<VarForDynamicIndex>();
    if (lower_for_loops) {
        manager.Add<ForLoopToLoop>();
    }
}

/// Whether `program` has an entry point, so that AddEmptyEntryPoint leaves it alone.
bool HasEntryPoint(const Program& program) {
    for (const ast::Function* function : program.AST()->functions) {
        if (function->IsEntryPoint()) {
            return true;
        }
    }
    return false;
}

/// SanitizeForBuilder; `hoisting` lets the builder do PromoteSideEffectsToDecl.
SanitizedProgram SanitizeForBuilder(const Program& program, const Options& options, bool hoisting);

}  // namespace

Program Sanitize(const Program& program, const Options& options) {
    ast::transform::Manager manager;
    ast::transform::DataMap data;
    AddFrontSteps(manager, data, options, /* expand_compound_assignments */ true);
    AddEntryPointSteps(manager);
    AddBackSteps(manager, /* lower_for_loops */ true);
    ast::transform::DataMap outputs;
    return manager.Run(program, data, outputs);
}

SanitizedProgram SanitizeForBuilder(const Program& program, const Options& options) {
    return SanitizeForBuilder(program, options, /* hoisting */ true);
}

namespace {

SanitizedProgram SanitizeForBuilder(const Program& program, const Options& options, bool hoisting) {
    ast::transform::DataMap data;
    ast::transform::DataMap outputs;
    std::optional<Program> result;
    // Runs `manager` over the latest program; false when it made an invalid one.
    auto run = [&](const ast::transform::Manager& manager) {
        if (std::optional<Program> produced =
                manager.Apply(result ? *result : program, data, outputs)) {
            result = std::move(produced);
        }
        return !result || result->IsValid();
    };
    BuilderSteps steps;
    // The steps between see the statements unexpanded, to the same effect.
    steps.compound_assignments = Builder::SupportsCompoundAssignments(program);
    auto finish = [&]() {
        return SanitizedProgram{result ? std::move(*result) : ast::transform::ResolvedCopy(program),
                                steps};
    };
    // A failure is reported on the chain's own program.
    auto fail = [&] {
        return steps.hoisted_indices ? SanitizeForBuilder(program, options, /* hoisting */ false)
                                     : finish();
    };
    ast::transform::Manager front;
    // The builder's hoisting relies on Robustness's clamps of runtime-sized array indices.
    const bool may_hoist = hoisting && !options.disable_robustness &&
                           !options.disable_runtime_sized_array_index_clamping;
    bool polyfilled = false;
    AddFrontSteps(front, data, options, !steps.compound_assignments, may_hoist ? &steps : nullptr,
                  &polyfilled);
    if (!run(front)) {
        return fail();
    }

    // Each step the builder does itself saves a copy and a resolve of the whole program.
    const Program& current = result ? *result : program;
    const bool back_steps_idle = BackStepsIdle(current);
    if (Builder::SupportsEntryPointIO(current) && HasEntryPoint(current) && back_steps_idle) {
        steps.entry_point_io = true;
        steps.buffer_blocks = true;
        return finish();
    }
    ast::transform::Manager entry_point;
    AddEntryPointSteps(entry_point);
    if (!run(entry_point)) {
        return fail();
    }
    if (back_steps_idle) {
        steps.buffer_blocks = true;
        return finish();
    }
    if (steps.hoisted_indices) {
        // The builder evaluates the hoisted indices only in buffers it lays out itself.
        return SanitizeForBuilder(program, options, /* hoisting */ false);
    }
    ast::transform::Manager back;
    AddBackSteps(back, /* lower_for_loops */ false);
    run(back);
    return finish();
}

}  // namespace

}  // namespace kest::spirv::writer
