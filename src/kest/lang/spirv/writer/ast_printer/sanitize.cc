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

/// What the steps that share a copy tell the steps after them.
struct SharedCopy {
    /// Whether PreservePadding may leave its edits to the copy Robustness makes.
    bool defer_padding = false;
    /// What PaddingStep left to the shared copy, and on which program; empty when it left
    /// nothing.
    std::optional<ast::transform::PreservePadding::BufferElements> elements;
    GenerationID deferred_on;
    /// The shared copy did the work of PreservePadding and DirectVariableAccess.
    bool padded = false;
    /// The shared copy did BuiltinPolyfill's work.
    bool polyfilled = false;
    /// The padding was left to a copy that could not make it: the chain must start over
    /// without leaving it.
    bool restart = false;
    /// The last program BackStepsIdle looked at, and its answer.
    GenerationID idle_checked;
    bool idle = false;
};

/// Whether none of the steps after the block layout would change `program`. The entry-point
/// steps leave the answer as it is: they add no discard, no uniform matrix and no dynamic index
/// into a value.
bool BackStepsIdle(const Program& program) {
    return !ast::transform::DemoteToHelper::Changes(program) &&
           !ast::transform::Std140::Changes(program) && !VarForDynamicIndex::Changes(program);
}

/// BackStepsIdle, asked once per program of the chain (`shared` remembers the last).
bool BackStepsIdle(const Program& program, SharedCopy* shared) {
    if (shared == nullptr) {
        return BackStepsIdle(program);
    }
    if (!program.ID() || shared->idle_checked != program.ID()) {
        shared->idle = BackStepsIdle(program);
        shared->idle_checked = program.ID();
    }
    return shared->idle;
}

/// PromoteSideEffectsToDecl, unless all it would do is move into `let`s the indices that the
/// builder can evaluate first itself (Builder::SupportsHoistedIndices); it then says so in
/// `steps` and leaves the program as it is.
class HoistingStep final : public Castable<HoistingStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(HoistingStep, "kest::ast::transform::PromoteSideEffectsToDecl");

    HoistingStep(BuilderSteps& steps, SharedCopy* shared) : steps_(steps), shared_(shared) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        Vector<const ast::Expression*, 8> hoisted;
        if (ast::transform::PromoteSideEffectsToDecl::OnlyHoists(program, hoisted)) {
            if (hoisted.IsEmpty()) {
                // The transform would leave the program as it is.
                return std::nullopt;
            }
            if (BackStepsIdle(program, shared_) &&
                Builder::SupportsHoistedIndices(program, hoisted) &&
                !HasFreshSymbolNames(program)) {
                steps_.hoisted_indices = true;
                return std::nullopt;
            }
        }
        if (shared_ != nullptr && shared_->elements) {
            // The copy would not find the program PreservePadding left: the chain starts
            // over at once (RobustnessStep).
            shared_->restart = true;
            ProgramBuilder b;
            return ast::transform::ErrorProgram(b, "the padding was left to a shared copy");
        }
        return ast::transform::PromoteSideEffectsToDecl().Apply(program, inputs, outputs);
    }

  private:
    BuilderSteps& steps_;
    SharedCopy* const shared_;
};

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
/// and DirectVariableAccess act on anything; and whether the builder will do the steps after
/// them, so that nothing else reads the copy.
bool PaddingCanWait(const Program& program, bool zero_init, SharedCopy& shared) {
    if (!Builder::SupportsEntryPointIO(program) || !HasEntryPoint(program) ||
        !BackStepsIdle(program, &shared)) {
        return false;
    }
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

/// PreservePadding, unless it can leave its edits to the copy that Robustness makes
/// (SharedCopy::defer_padding, PaddingCanWait, PreservePadding::OnlyBufferElements).
class PaddingStep final : public Castable<PaddingStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(PaddingStep, "kest::ast::transform::PreservePadding");

    PaddingStep(SharedCopy& shared, bool zero_init) : shared_(shared), zero_init_(zero_init) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        shared_.elements.reset();
        if (shared_.defer_padding) {
            bool rewrites = true;
            shared_.elements =
                ast::transform::PreservePadding::OnlyBufferElements(program, rewrites);
            if (!rewrites) {
                return std::nullopt;
            }
            if (shared_.elements && PaddingCanWait(program, zero_init_, shared_)) {
                shared_.deferred_on = program.ID();
                return std::nullopt;
            }
            shared_.elements.reset();
        }
        return ast::transform::PreservePadding().Apply(program, inputs, outputs);
    }

  private:
    SharedCopy& shared_;
    const bool zero_init_;
};

/// Robustness, and with it on the same copy BuiltinPolyfill, when the steps between have
/// nothing to do (`polyfill` says so), and PreservePadding with DirectVariableAccess's form of
/// its helper, when PaddingStep left them: one copy and one resolve instead of up to four. The
/// copy is then the one the rounds would make: the clamps are built where the copy meets them,
/// no call that BuiltinPolyfill rewrites lies where Robustness copies early, and the padding
/// helper is written as the variant the last round would make of it.
class RobustnessStep final : public Castable<RobustnessStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(RobustnessStep, "kest::ast::transform::Robustness");

    RobustnessStep(bool polyfill, SharedCopy& shared) : polyfill_(polyfill), shared_(shared) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        shared_.polyfilled = false;
        shared_.padded = false;
        const bool pad = shared_.elements.has_value();
        // Without a polyfill for the program, BuiltinPolyfill has none for Robustness's copy
        // either, unless Robustness clamps texture builtins (which EditCopy refuses).
        if (polyfill_ && program.IsValid() &&
            program.Types().Find<core::type::ExternalTexture>() == nullptr &&
            // The steps between must have left the program as it was.
            (pad ? program.ID() == shared_.deferred_on
                 : BuiltinPolyfill::MayChange(program, inputs))) {
            ProgramBuilder b;
            program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
            Vector<const ast::Expression*, 8> early;
            std::unique_ptr<ast::transform::Robustness::CopyEdits> robustness =
                ast::transform::Robustness::EditCopy(program, inputs, ctx, early);
            std::unique_ptr<ast::transform::SharedEdits> polyfill;
            std::unique_ptr<ast::transform::SharedEdits> padding;
            bool shareable = false;
            if (robustness != nullptr &&
                !BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early)) {
                polyfill = BuiltinPolyfill::EditCopy(program, inputs, ctx, shareable);
            }
            if (shareable && pad) {
                ast::transform::Robustness::CopyEdits* clamps = robustness.get();
                padding = ast::transform::PreservePadding::EditCopyForDirectAccess(
                    program, std::move(*shared_.elements), ctx,
                    [clamps](const ast::IndexAccessorExpression* access) {
                        return clamps->CopyIndex(access);
                    });
            }
            // Without a polyfill or padding to make, the copy is Robustness's own, whose nodes
            // come in another order.
            if (polyfill != nullptr || padding != nullptr) {
                ctx.Clone();
                Program result = wgsl::resolver::Resolve(b);
                if (result.IsValid()) {
                    // BuiltinPolyfill finds nothing new in a copy it did not share.
                    shared_.polyfilled = true;
                    shared_.padded = padding != nullptr;
                    return result;
                }
                // The chain stops at Robustness's own failure; let it fail alone.
            }
        }
        if (pad) {
            // The padding was not made: the chain starts over, and stops here.
            shared_.restart = true;
            ProgramBuilder b;
            return ast::transform::ErrorProgram(b, "the padding was left to a shared copy");
        }
        return ast::transform::Robustness().Apply(program, inputs, outputs);
    }

  private:
    const bool polyfill_;
    SharedCopy& shared_;
};

/// BuiltinPolyfill, unless RobustnessStep did its work.
class PolyfillStep final : public Castable<PolyfillStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(PolyfillStep, "kest::ast::transform::BuiltinPolyfill");

    explicit PolyfillStep(const SharedCopy& shared) : shared_(shared) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (shared_.polyfilled) {
            return std::nullopt;
        }
        return BuiltinPolyfill().Apply(program, inputs, outputs);
    }

  private:
    const SharedCopy& shared_;
};

/// DirectVariableAccess, unless RobustnessStep did its work: then its variants are made and
/// no function takes a pointer.
class DirectAccessStep final : public Castable<DirectAccessStep, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(DirectAccessStep, "kest::ast::transform::DirectVariableAccess");

    explicit DirectAccessStep(const SharedCopy& shared) : shared_(shared) {}

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override {
        if (shared_.padded) {
            return std::nullopt;
        }
        return ast::transform::DirectVariableAccess().Apply(program, inputs, outputs);
    }

  private:
    const SharedCopy& shared_;
};

/// Adds the chain for `options` up to the entry-point steps to `manager`, and the configuration
/// of both to `data`; without `expand_compound_assignments` the builder expands them. With
/// `hoisting`, a HoistingStep that records in it takes PromoteSideEffectsToDecl's place. With
/// `shared`, Robustness, BuiltinPolyfill and PreservePadding share a copy when they can
/// (RobustnessStep).
void AddFrontSteps(ast::transform::Manager& manager,
                   ast::transform::DataMap& data,
                   const Options& options,
                   bool expand_compound_assignments,
                   BuilderSteps* hoisting = nullptr,
                   SharedCopy* shared = nullptr) {
    const bool zero_init =
        !options.disable_workgroup_init && !options.use_zero_initialize_workgroup_memory_extension;
    if (options.clamp_frag_depth) {
        manager.Add<ClampFragDepth>();
    }
    manager.Add<ast::transform::DisableUniformityAnalysis>();
    if (expand_compound_assignments) {
        manager.Add<ast::transform::ExpandCompoundAssignment>();
    }
    if (shared != nullptr) {
        manager.Add<PaddingStep>(*shared, zero_init);
    } else {
        manager.Add<ast::transform::PreservePadding>();
    }
    manager.Add<ast::transform::Unshadow>();
    manager.Add<ast::transform::RemoveUnreachableStatements>();
    // A copy of a program it leaves as it is would only cost the chain a resolve.
    data.Add<ast::transform::PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    if (hoisting != nullptr) {
        manager.Add<HoistingStep>(*hoisting, shared);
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
        if (shared != nullptr) {
            // The binding remapping between has nothing to do without remappings.
            manager.Add<RobustnessStep>(remapping.empty(), *shared);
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
    if (shared != nullptr && !options.disable_robustness) {
        manager.Add<PolyfillStep>(*shared);
    } else {
        manager.Add<BuiltinPolyfill>();
    }

    if (zero_init) {
        manager.Add<ast::transform::ZeroInitWorkgroupMemory>();
    }

    ast::transform::DirectVariableAccess::PointerOptions pointers;
    pointers.private_pointer_parameters = true;
    pointers.function_pointer_parameters = true;
    data.Add<ast::transform::DirectVariableAccess::Config>(pointers);
    if (shared != nullptr) {
        manager.Add<DirectAccessStep>(*shared);
    } else {
        manager.Add<ast::transform::DirectVariableAccess>();
    }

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

/// SanitizeForBuilder; `hoisting` lets the builder do PromoteSideEffectsToDecl, `share` lets
/// PreservePadding wait for the copy that Robustness makes.
SanitizedProgram SanitizeForBuilder(const Program& program,
                                    const Options& options,
                                    bool hoisting,
                                    bool share);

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
    return SanitizeForBuilder(program, options, /* hoisting */ true, /* share */ true);
}

namespace {

SanitizedProgram SanitizeForBuilder(const Program& program,
                                    const Options& options,
                                    bool hoisting,
                                    bool share) {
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
    SharedCopy shared;
    // Only the copy that Robustness makes can take the padding.
    shared.defer_padding = share && !options.disable_robustness;
    // A failure is reported on the chain's own program.
    auto fail = [&] {
        if (shared.padded || shared.restart) {
            return SanitizeForBuilder(program, options, hoisting, /* share */ false);
        }
        return steps.hoisted_indices
                   ? SanitizeForBuilder(program, options, /* hoisting */ false, share)
                   : finish();
    };
    ast::transform::Manager front;
    // The builder's hoisting relies on Robustness's clamps of runtime-sized array indices.
    const bool may_hoist = hoisting && !options.disable_robustness &&
                           !options.disable_runtime_sized_array_index_clamping;
    AddFrontSteps(front, data, options, !steps.compound_assignments, may_hoist ? &steps : nullptr,
                  &shared);
    if (!run(front) || shared.restart) {
        return fail();
    }

    // Each step the builder does itself saves a copy and a resolve of the whole program.
    const Program& current = result ? *result : program;
    const bool back_steps_idle = BackStepsIdle(current, &shared);
    if (Builder::SupportsEntryPointIO(current) && HasEntryPoint(current) && back_steps_idle) {
        steps.entry_point_io = true;
        steps.buffer_blocks = true;
        return finish();
    }
    if (shared.padded) {
        // Only the builder reads the shared copy of the padding (PaddingCanWait).
        return SanitizeForBuilder(program, options, hoisting, /* share */ false);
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
        return SanitizeForBuilder(program, options, /* hoisting */ false, share);
    }
    ast::transform::Manager back;
    AddBackSteps(back, /* lower_for_loops */ false);
    run(back);
    return finish();
}

}  // namespace

}  // namespace kest::spirv::writer
