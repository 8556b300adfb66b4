// Sanitize: the fixed order of the syntax-tree road's transforms and their configuration.

#include "kest/lang/spirv/writer/ast_printer/sanitize.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/spirv/writer/ast_printer/builder.h"
#include "kest/lang/spirv/writer/ast_raise/clamp_frag_depth.h"
#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"
#include "kest/lang/spirv/writer/ast_raise/merge_return.h"
#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"
#include "kest/lang/spirv/writer/ast_raise/vectorize_matrix_conversions.h"
#include "kest/lang/spirv/writer/ast_raise/while_to_loop.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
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
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/generation_id.h"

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

/// Whether none of the steps after the block layout would change `program`. The steps before
/// them add no discard, no uniform matrix and no dynamic index into a value, so the answer for
/// the writer's input holds for what they make of it; external textures are the exception
/// (their parameters hold matrices), and ChainPlan asks this only of programs without them.
bool BackStepsIdle(const Program& program) {
    return !ast::transform::DemoteToHelper::Changes(program) &&
           !ast::transform::Std140::Changes(program) && !VarForDynamicIndex::Changes(program);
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

/// Whether nothing in `program` would make the steps between PreservePadding and Robustness
/// act on PreservePadding's helper and calls, nor ZeroInitWorkgroupMemory (with `zero_init`)
/// and DirectVariableAccess act on anything.
bool PaddingCanWait(const Program& program, bool zero_init) {
    for (const ast::Node* declaration : program.AST()->global_declarations) {
        const ast::Identifier* name = nullptr;
        if (auto* type = declaration->As<ast::TypeDecl>()) {
            name = type->name;
        } else if (auto* function = declaration->As<ast::Function>()) {
            name = function->name;
            for (const ast::Parameter* param : function->params) {
                const sem::Parameter* variable = program.Sem().Get(param);
                if (variable == nullptr || variable->Type()->Is<core::type::Pointer>()) {
                    return false;
                }
            }
        } else if (auto* variable = declaration->As<ast::Variable>()) {
            name = variable->name;
            const sem::Variable* global = program.Sem().Get(variable);
            if (zero_init && global != nullptr &&
                global->AddressSpace() == core::AddressSpace::kWorkgroup) {
                return false;
            }
        }
        // The helper's parameters would shadow it.
        if (name != nullptr &&
            (name->symbol.NameView() == ast::transform::PreservePadding::kDestParameter ||
             name->symbol.NameView() == ast::transform::PreservePadding::kValueParameter)) {
            return false;
        }
    }
    return true;
}

/// What the writer's chain leaves to the builder or does in one shared copy. SanitizeForBuilder
/// decides it once from the writer's input and the options, before any step runs, and then
/// runs the steps it lists in order. Each choice holds for every program the chain makes from
/// that input, so no step has to undo another's.
struct ChainPlan {
    /// The steps the builder does: ExpandCompoundAssignment, CanonicalizeEntryPointIO with
    /// AddEmptyEntryPoint, AddBlockAttribute with the steps after it (which have nothing to
    /// do), and ForLoopToLoop, always.
    BuilderSteps builder;
    /// PromoteSideEffectsToDecl may leave its hoisting to the builder (HoistingStep).
    bool hoisting = false;
    /// Robustness and BuiltinPolyfill edit one copy where they can (SharedCopyStep): the
    /// binding remapping and the external-texture expansion between them have nothing to do.
    bool shared_copy = false;
    /// The shared copy also makes PreservePadding's edits, in DirectVariableAccess's form of
    /// its helper: the steps from ClampFragDepth to MergeReturn leave the input as it is, and
    /// ZeroInitWorkgroupMemory and DirectVariableAccess have nothing else to do.
    bool padding_in_copy = false;
    /// With `padding_in_copy`, what PreservePadding rewrites in the input.
    std::optional<ast::transform::PreservePadding::BufferElements> padded_elements;
};

/// PromoteSideEffectsToDecl, unless all it would do is move into `let`s the indices that the
/// builder can evaluate first itself (Builder::SupportsHoistedIndices); it then says so in
/// `steps` and leaves the program as it is. Only in chains whose plan lets the builder lay out
/// the buffers, which its hoisting relies on.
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
            if (Builder::SupportsHoistedIndices(program, hoisted) &&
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

/// One step that stands for a run of the chain's transforms (`steps`, which it runs in order
/// when it cannot share a copy) and makes the edits of Robustness, BuiltinPolyfill and, with
/// `padding`, PreservePadding with DirectVariableAccess's form of its helper, on one copy: one
/// copy and one resolve instead of up to four. The copy is then the one the rounds would make:
/// the clamps are built where the copy meets them, no call that BuiltinPolyfill rewrites lies
/// where Robustness copies early, and the padding helper is written as the variant the last
/// round would make of it.
///
/// Without `padding`, `steps` are Robustness, the binding remapping, the external-texture
/// expansion and BuiltinPolyfill. With it they are every transform from PreservePadding to
/// DirectVariableAccess, which the plan found to leave the program as it is but for those
/// edits; the program this step is given is then the chain's input, as PreservePadding would
/// have been given it.
class SharedCopyStep final : public Castable<SharedCopyStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(SharedCopyStep, "kest::ast::transform::Robustness");

    /// With `padding`, `elements` are what PreservePadding would rewrite in the program of
    /// `planned_on` (OnlyBufferElements), the one the step is to be given.
    SharedCopyStep(bool padding,
                   BuilderSteps& steps_for_builder,
                   std::optional<ast::transform::PreservePadding::BufferElements> elements = {},
                   GenerationID planned_on = {})
        : padding_(padding),
          builder_steps_(steps_for_builder),
          elements_(std::move(elements)),
          planned_on_(planned_on) {}

    /// The transforms this step stands for.
    ast::transform::Manager& Steps() { return steps_; }

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (std::optional<Program> shared = Share(program, inputs)) {
            return shared;
        }
        if (padding_) {
            // The hoisting the plan's look found for the input is decided again on what
            // PreservePadding makes of it.
            builder_steps_.hoisted_indices = false;
        }
        return steps_.Apply(program, inputs, outputs);
    }

  private:
    /// The shared copy, when it can be made.
    std::optional<Program> Share(const Program& program,
                                 const ast::transform::DataMap& inputs) const {
        // Without a polyfill for the program, BuiltinPolyfill has none for Robustness's copy
        // either, unless Robustness clamps texture builtins (which EditCopy refuses).
        if (!program.IsValid() || program.Types().Find<core::type::ExternalTexture>() != nullptr ||
            (!padding_ && !BuiltinPolyfill::MayChange(program, inputs))) {
            return std::nullopt;
        }
        std::optional<ast::transform::PreservePadding::BufferElements> elements;
        if (padding_) {
            if (elements_ && program.ID() == planned_on_) {
                elements = std::move(elements_);
            } else {
                bool rewrites = true;
                elements = ast::transform::PreservePadding::OnlyBufferElements(program, rewrites);
            }
            elements_.reset();
            if (!elements) {
                return std::nullopt;
            }
        }
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
        Vector<const ast::Expression*, 8> early;
        std::unique_ptr<ast::transform::Robustness::CopyEdits> robustness =
            ast::transform::Robustness::EditCopy(program, inputs, ctx, early);
        std::unique_ptr<ast::transform::SharedEdits> polyfill;
        std::unique_ptr<ast::transform::SharedEdits> padding;
        bool shareable = false;
        if (robustness != nullptr && !BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early)) {
            polyfill = BuiltinPolyfill::EditCopy(program, inputs, ctx, shareable);
        }
        if (shareable && elements) {
            ast::transform::Robustness::CopyEdits* clamps = robustness.get();
            padding = ast::transform::PreservePadding::EditCopyForDirectAccess(
                program, std::move(*elements), ctx,
                [clamps](const ast::IndexAccessorExpression* access) {
                    return clamps->CopyIndex(access);
                });
        }
        // Without a polyfill or padding to make, the copy is Robustness's own, whose nodes come
        // in another order; with padding, the copy must make it.
        if ((padding_ && padding == nullptr) || (polyfill == nullptr && padding == nullptr)) {
            return std::nullopt;
        }
        ctx.Clone();
        Program result = wgsl::resolver::Resolve(b);
        if (!result.IsValid()) {
            // The chain stops at the failure of one of the steps: let them fail alone.
            return std::nullopt;
        }
        return result;
    }

    const bool padding_;
    BuilderSteps& builder_steps_;
    // Taken by the first Apply.
    mutable std::optional<ast::transform::PreservePadding::BufferElements> elements_;
    const GenerationID planned_on_;
    ast::transform::Manager steps_;
};

/// The configuration of every step of the chain for `options`, and its binding remapping.
void AddConfiguration(ast::transform::DataMap& data,
                      const Options& options,
                      BindingMap& remapping) {
    // A copy of a program it leaves as it is would only cost the chain a resolve.
    data.Add<ast::transform::PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    if (!options.disable_robustness) {
        using Action = ast::transform::Robustness::BoundsAction;
        ast::transform::Robustness::Config robustness;
        if (options.disable_image_robustness) {
            robustness.action_textures = Action::kLeave;
        }
        robustness.skip_runtime_array_clamp = options.disable_runtime_sized_array_index_clamping;
        data.Add<ast::transform::Robustness::Config>(robustness);
    }

    ExternalTexturePlanesMap external_textures;
    BuildBindingRemapping(options, remapping, external_textures);
    ast::transform::BindingRemapper::BindingPoints binding_points;
    for (const auto& [from, to] : remapping) {
        binding_points.Add(from, to);
    }
    data.Add<ast::transform::BindingRemapper::Remappings>(
        std::move(binding_points), ast::transform::BindingRemapper::AccessModes{},
        /* allow_shared */ false);

    ast::transform::MultiplanarExternalTexture::ExpandedBindingsMap expanded;
    for (const auto& [plane0, planes] : external_textures) {
        expanded.Add(plane0, ast::transform::MultiplanarExternalTexture::ExpandedBindings{
                                 planes.plane1, planes.params});
    }
    data.Add<ast::transform::MultiplanarExternalTexture::NewBindingPoints>(std::move(expanded));
    data.Add<BuiltinPolyfill::Config>(PolyfilledBuiltins());

    ast::transform::DirectVariableAccess::PointerOptions pointers;
    pointers.private_pointer_parameters = true;
    pointers.function_pointer_parameters = true;
    data.Add<ast::transform::DirectVariableAccess::Config>(pointers);
    data.Add<ast::transform::CanonicalizeEntryPointIO::Config>(
        ast::transform::CanonicalizeEntryPointIO::ShaderStyle::kSpirv, 0xFFFFFFFFu,
        options.emit_vertex_point_size);
}

/// Whether ZeroInitWorkgroupMemory is in the chain for `options`.
bool ZeroInitializes(const Options& options) {
    return !options.disable_workgroup_init &&
           !options.use_zero_initialize_workgroup_memory_extension;
}

/// Adds the steps from ExpandCompoundAssignment to MergeReturn to `manager`, leaving out
/// PreservePadding without `padding`; with `hoisting`, a HoistingStep that records in it takes
/// PromoteSideEffectsToDecl's place.
void AddStepsToMergeReturn(ast::transform::Manager& manager,
                           bool expand_compound_assignments,
                           bool padding,
                           BuilderSteps* hoisting) {
    if (expand_compound_assignments) {
        manager.Add<ast::transform::ExpandCompoundAssignment>();
    }
    if (padding) {
        manager.Add<ast::transform::PreservePadding>();
    }
    manager.Add<ast::transform::Unshadow>();
    manager.Add<ast::transform::RemoveUnreachableStatements>();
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
}

/// Adds Robustness (unless `options` turn it off), the binding remapping, the external-texture
/// expansion and BuiltinPolyfill to `manager`.
void AddRobustnessToPolyfill(ast::transform::Manager& manager, const Options& options) {
    if (!options.disable_robustness) {
        manager.Add<ast::transform::Robustness>();
    }
    manager.Add<ast::transform::BindingRemapper>();
    manager.Add<ast::transform::MultiplanarExternalTexture>();
    manager.Add<BuiltinPolyfill>();
}

/// Adds ZeroInitWorkgroupMemory (when `options` ask for it) and DirectVariableAccess.
void AddZeroInitAndDirectAccess(ast::transform::Manager& manager, const Options& options) {
    if (ZeroInitializes(options)) {
        manager.Add<ast::transform::ZeroInitWorkgroupMemory>();
    }
    manager.Add<ast::transform::DirectVariableAccess>();
}

/// Adds the entry-point steps to `manager`.
void AddEntryPointSteps(ast::transform::Manager& manager) {
    manager.Add<ast::transform::CanonicalizeEntryPointIO>();
    manager.Add<ast::transform::AddEmptyEntryPoint>();
}

/// Adds the rest of the chain to `manager`; `lower_for_loops` adds the last step, which the
/// builder can do itself.
void AddBackSteps(ast::transform::Manager& manager, bool lower_for_loops) {
    manager.Add<ast::transform::AddBlockAttribute>();
    manager.Add<ast::transform::DemoteToHelper>();
    manager.Add<ast::transform::Std140>();
    manager.Add<VarForDynamicIndex>();
    if (lower_for_loops) {
        manager.Add<ForLoopToLoop>();
    }
}

/// The plan for `program` and `options` (ChainPlan). `data` holds the chain's configuration;
/// the look at whether the steps before Robustness leave the program as it is may record in
/// the plan that the builder hoists.
ChainPlan PlanChain(const Program& program,
                    const Options& options,
                    const BindingMap& remapping,
                    const ast::transform::DataMap& data) {
    ChainPlan plan;
    plan.builder.compound_assignments = Builder::SupportsCompoundAssignments(program);
    const bool robust = !options.disable_robustness;
    const bool external_textures = program.Types().Find<core::type::ExternalTexture>() != nullptr;
    bool pads = true;
    std::optional<ast::transform::PreservePadding::BufferElements> padded_elements =
        ast::transform::PreservePadding::OnlyBufferElements(program, pads);
    plan.shared_copy = robust && remapping.empty() && !external_textures;
    const bool back_steps_idle = !external_textures && BackStepsIdle(program);

    // Only the builder reads the shared copy of the padding: it takes the entry points'
    // interface as they are and lays out the buffers.
    if (plan.shared_copy && padded_elements && pads && back_steps_idle &&
        Builder::SupportsEntryPointIO(program) && HasEntryPoint(program) &&
        PaddingCanWait(program, ZeroInitializes(options))) {
        // The steps between must leave the program as it is. They skip a program they have
        // nothing to do for before making a copy, so the look costs little then.
        ast::transform::Manager between;
        if (options.clamp_frag_depth) {
            between.Add<ClampFragDepth>();
        }
        BuilderSteps hoisting = plan.builder;
        const bool may_hoist = !options.disable_runtime_sized_array_index_clamping;
        AddStepsToMergeReturn(between, !plan.builder.compound_assignments,
                              /* padding */ false, may_hoist ? &hoisting : nullptr);
        ast::transform::DataMap outputs;
        if (!between.Apply(program, data, outputs)) {
            plan.padding_in_copy = true;
            plan.padded_elements = std::move(padded_elements);
            plan.builder.hoisted_indices = hoisting.hoisted_indices;
        }
    }

    // The builder lays out the buffers when nothing after the layout has work. PreservePadding's
    // own helper may index a value dynamically, so it must have nothing to do, or do it in the
    // shared copy.
    plan.builder.buffer_blocks = back_steps_idle && (!pads || plan.padding_in_copy);
    plan.builder.entry_point_io = plan.builder.buffer_blocks &&
                                  Builder::SupportsEntryPointIO(program) && HasEntryPoint(program);
    // The builder's hoisting relies on Robustness's clamps of runtime-sized array indices and
    // on laying out the buffers itself.
    plan.hoisting =
        robust && !options.disable_runtime_sized_array_index_clamping && plan.builder.buffer_blocks;
    return plan;
}

}  // namespace

Program Sanitize(const Program& program, const Options& options) {
    ast::transform::Manager manager;
    ast::transform::DataMap data;
    BindingMap remapping;
    AddConfiguration(data, options, remapping);
    if (options.clamp_frag_depth) {
        manager.Add<ClampFragDepth>();
    }
    manager.Add<ast::transform::DisableUniformityAnalysis>();
    AddStepsToMergeReturn(manager, /* expand_compound_assignments */ true, /* padding */ true,
                          /* hoisting */ nullptr);
    AddRobustnessToPolyfill(manager, options);
    AddZeroInitAndDirectAccess(manager, options);
    AddEntryPointSteps(manager);
    AddBackSteps(manager, /* lower_for_loops */ true);
    ast::transform::DataMap outputs;
    return manager.Run(program, data, outputs);
}

SanitizedProgram SanitizeForBuilder(const Program& program, const Options& options) {
    ast::transform::DataMap data;
    BindingMap remapping;
    AddConfiguration(data, options, remapping);
    ChainPlan plan = PlanChain(program, options, remapping, data);
    BuilderSteps steps = plan.builder;

    // The list of steps the plan leaves to the chain, in the chain's order.
    ast::transform::Manager chain;
    if (options.clamp_frag_depth && !plan.padding_in_copy) {
        chain.Add<ClampFragDepth>();
    }
    chain.Add<ast::transform::DisableUniformityAnalysis>();
    BuilderSteps* hoisting = plan.hoisting ? &steps : nullptr;
    if (plan.padding_in_copy) {
        // Everything from PreservePadding to DirectVariableAccess in one step.
        SharedCopyStep& shared = chain.Add<SharedCopyStep>(
            /* padding */ true, steps, std::move(plan.padded_elements), program.ID());
        AddStepsToMergeReturn(shared.Steps(), !steps.compound_assignments, /* padding */ true,
                              hoisting);
        AddRobustnessToPolyfill(shared.Steps(), options);
        AddZeroInitAndDirectAccess(shared.Steps(), options);
    } else {
        AddStepsToMergeReturn(chain, !steps.compound_assignments, /* padding */ true, hoisting);
        if (plan.shared_copy) {
            SharedCopyStep& shared = chain.Add<SharedCopyStep>(/* padding */ false, steps);
            AddRobustnessToPolyfill(shared.Steps(), options);
        } else {
            AddRobustnessToPolyfill(chain, options);
        }
        AddZeroInitAndDirectAccess(chain, options);
    }
    if (!steps.entry_point_io) {
        AddEntryPointSteps(chain);
    }
    if (!steps.buffer_blocks) {
        AddBackSteps(chain, /* lower_for_loops */ false);
    }

    ast::transform::DataMap outputs;
    std::optional<Program> result = chain.Apply(program, data, outputs);
    if (result && result->IsValid() &&
        ((steps.buffer_blocks && !BackStepsIdle(*result)) ||
         (steps.entry_point_io && !Builder::SupportsEntryPointIO(*result)))) [[unlikely]] {
        KEST_ICE << "a step of the SPIR-V writer's chain changed what the plan left to the "
                    "builder";
    }
    return SanitizedProgram{result ? std::move(*result) : ast::transform::ResolvedCopy(program),
                            steps};
}

}  // namespace kest::spirv::writer
