// Inspector: what a resolved program offers and needs, as the WebGPU implementation asks for it.
#include "kest/lang/wgsl/inspector/inspector.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/resolver/reach_summary.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::inspector {
namespace {

/// The first attribute of class T in `attributes`, or null.
template <typename T>
const T* FindAttribute(VectorRef<const ast::Attribute*> attributes) {
    for (const ast::Attribute* attribute : attributes) {
        if (const auto* found = As<T>(attribute)) {
            return found;
        }
    }
    return nullptr;
}

/// The attributes of the declaration of a member of a declared structure; none otherwise.
VectorRef<const ast::Attribute*> MemberAttributes(const core::type::StructMember* member) {
    const auto* sem_member = As<sem::StructMember>(member);
    // A member that is not a sem::StructMember, or has no declaration, has no syntax to read
    // attributes from. The empty list makes it count as having neither a builtin nor an
    // interpolation attribute.
    if (sem_member == nullptr || sem_member->Declaration() == nullptr) {
        return {};
    }
    return sem_member->Declaration()->attributes;
}

/// The binding point of a module-scope resource variable.
BindingPoint BindingPointOf(const sem::Variable* variable) {
    const auto* global = As<sem::GlobalVariable>(variable);
    // The pairs that GetOriginatingResources returns hold module-scope variables alone, so for
    // them the default-constructed point is used only when a global has no binding point.
    return global != nullptr ? global->BindingPoint().value_or(BindingPoint{}) : BindingPoint{};
}

/// Whether `attributes` turn off the resolver's check of the binding points an entry point reaches.
bool UncheckedBindingPoints(VectorRef<const ast::Attribute*> attributes) {
    for (const ast::Attribute* attribute : attributes) {
        const auto* disable = As<ast::DisableValidationAttribute>(attribute);
        if (disable != nullptr &&
            disable->validation == ast::ValidationKind::kBindingPointCollision) {
            return true;
        }
    }
    return false;
}

/// What an entry point's outline takes from the module-scope variables it reaches.
struct Reach {
    uint32_t storage_texel_formats = 0;
    bool unknown_pixel_local_members = false;
    bool unchecked_binding_points = false;

    // Each field is merged by OR, so the result depends neither on the order in which callees are
    // added nor on how often one is added through different callers.
    void Add(const Reach& other) {
        storage_texel_formats |= other.storage_texel_formats;
        unknown_pixel_local_members |= other.unknown_pixel_local_members;
        unchecked_binding_points |= other.unchecked_binding_points;
    }
};

// OwnReach shifts `1u` by the value of the format, and shifting a 32-bit operand by 32 or more is
// undefined.
static_assert(static_cast<uint32_t>(ResourceBinding::TexelFormat::kNone) < 32,
              "a texel format is a bit of a 32-bit set");

/// What the module-scope variables that `function` names itself give its outline.
Reach OwnReach(const sem::Function* function) {
    Reach reach;
    for (const sem::GlobalVariable* global : function->DirectlyReferencedGlobals()) {
        const core::type::Type* type = global->Type()->UnwrapRef();
        if (const auto* texture = As<core::type::StorageTexture>(type)) {
            // A format whose value is 3 sets bit 3, which adds 8 to the set. A second texture of
            // the same format leaves the set as it is.
            reach.storage_texel_formats |=
                1u << static_cast<uint32_t>(ToBindingTexelFormat(texture->TexelFormat()));
        }
        // Only the bare scalars f32, u32 and i32 have a PixelLocalMemberType, so a `vec2<f32>`
        // member already sets the flag. Once set it stays set for the rest of the variables.
        if (global->AddressSpace() == core::AddressSpace::kPixelLocal) {
            if (const auto* str = As<core::type::Struct>(type)) {
                for (const core::type::StructMember* member : str->Members()) {
                    reach.unknown_pixel_local_members =
                        reach.unknown_pixel_local_members ||
                        !IsAnyOf<core::type::F32, core::type::U32, core::type::I32>(member->Type());
                }
            }
        }
        reach.unchecked_binding_points = reach.unchecked_binding_points ||
                                         UncheckedBindingPoints(global->Declaration()->attributes);
    }
    return reach;
}

/// `value` rounded up to a multiple of `align`, in 64 bits so that it cannot wrap.
uint64_t RoundUp(uint64_t value, uint64_t align) {
    // An alignment of 0 would make the remainder below a division by zero.
    if (align == 0) {
        return value;
    }
    // For 13 aligned to 8, the sum is 20 and its remainder 4, which gives 16. For 16 the sum is 23
    // and the remainder 7, so a multiple stays where it is. The alignment need not be a power of
    // two.
    return (value + align - 1) - ((value + align - 1) % align);
}

}  // namespace

Inspector::Inspector(const Program& program) : program_(program) {}

Inspector::~Inspector() = default;

// Builds a full record for each entry point, in declaration order. The overrides and storage sizes
// come from GlobalsReportOf, so entry points that share a report have them worked out once.
std::vector<EntryPoint> Inspector::GetEntryPoints() {
    std::vector<EntryPoint> entry_points;
    if (program_.AST() == nullptr) {
        return entry_points;
    }
    for (const ast::Function* func : program_.AST()->functions) {
        if (func->IsEntryPoint()) {
            entry_points.push_back(GetEntryPoint(func));
        }
    }
    return entry_points;
}

// Answers ahead of time whether the full records would run into something unknown, without
// building them. It goes through HasUnknownStageVariables and OwnReach, which turn a type that
// cannot be classified into a flag, where GetEntryPoint would meet an assertion or
// KEST_UNREACHABLE. The outlines come in declaration order.
std::vector<EntryPointOutline> Inspector::GetEntryPointOutlines() {
    std::vector<EntryPointOutline> outlines;
    if (program_.AST() == nullptr) {
        return outlines;
    }
    // What each function reaches, worked out once for all the entry points above it.
    Hashmap<const sem::Function*, Reach, 16> reached;
    // Shared by the whole loop, so a structure that serves as the interface of several entry
    // points is examined once.
    Hashmap<const sem::Struct*, bool, 8> structures;
    for (const ast::Function* func : program_.AST()->functions) {
        if (!func->IsEntryPoint()) {
            continue;
        }
        const sem::Function* sem = program_.Sem().Get(func);
        KEST_ASSERT(sem != nullptr);
        if (sem == nullptr) {
            continue;
        }
        EntryPointOutline outline;
        outline.function = func;
        outline.name = func->name->symbol.Name();
        for (const sem::Parameter* param : sem->Parameters()) {
            const ast::Variable* decl = param->Declaration();
            if (decl != nullptr) {
                // The `||` keeps a true found for an earlier parameter and skips the walk once the
                // answer is known.
                outline.unknown_stage_variables =
                    outline.unknown_stage_variables ||
                    HasUnknownStageVariables(param->Type(), decl->attributes, param->Location(),
                                             structures);
            }
        }
        const core::type::Type* return_type = sem->ReturnType();
        if (return_type != nullptr && !Is<core::type::Void>(return_type)) {
            outline.unknown_stage_variables =
                outline.unknown_stage_variables ||
                HasUnknownStageVariables(return_type, func->return_type_attributes,
                                         sem->ReturnLocation(), structures);
        }
        // `reached` outlives this iteration, so the summary of a helper can serve the next entry
        // point that calls it. OwnReach supplies what a function names itself, and the lambda
        // folds a callee's summary into its caller's.
        const Reach reach = resolver::SummaryOfReach(
            sem, reached, OwnReach,
            [](Reach& summary, const Reach& callee) { summary.Add(callee); });
        outline.storage_texel_formats = reach.storage_texel_formats;
        outline.unknown_pixel_local_members = reach.unknown_pixel_local_members;
        // The attribute may sit on the entry point as well as on a variable it reaches. OwnReach
        // reads no function attributes, so the entry point's own are added here.
        outline.unchecked_binding_points =
            reach.unchecked_binding_points || UncheckedBindingPoints(func->attributes);
        outlines.push_back(std::move(outline));
    }
    return outlines;
}

// An unknown name, or the name of a function that is not an entry point, gives a default record
// with an empty name, and the reason goes to `diagnostics_`. Callers must check for that before
// they read the stage, which holds kVertex even then.
EntryPoint Inspector::GetEntryPoint(const std::string& name) {
    const ast::Function* func = FindEntryPointByName(name);
    if (func == nullptr) {
        return EntryPoint{};
    }
    return GetEntryPoint(func);
}

// Turns the name into a symbol, then the symbol into a function through a map built at the first
// lookup that needs it. The map also holds functions that are not entry points, so that the name
// of a helper gets the second error and not the "was not found" one. Each failed lookup adds an
// error, so asking twice for a wrong name reports it twice.
const ast::Function* Inspector::FindEntryPointByName(const std::string& name) {
    const ast::Function* func = nullptr;
    const Symbol symbol = program_.Symbols().Find(name);
    if (symbol.IsValid() && program_.AST() != nullptr) {
        if (functions_by_name_ == nullptr) {
            functions_by_name_ = std::make_unique<Hashmap<Symbol, const ast::Function*, 8>>();
            for (const ast::Function* candidate : program_.AST()->functions) {
                if (candidate->name != nullptr) {
                    // Add keeps the first: the one a search in declaration order finds.
                    functions_by_name_->Add(candidate->name->symbol, candidate);
                }
            }
        }
        func = functions_by_name_->Get(symbol).value_or(nullptr);
    }
    if (func == nullptr) {
        diagnostics_.AddError(diag::System::Inspector, name + " was not found!");
        return nullptr;
    }
    if (!func->IsEntryPoint()) {
        diagnostics_.AddError(diag::System::Inspector, name + " is not an entry point!");
        return nullptr;
    }
    return func;
}

// When the name is at fault, the null comes with an error already in `diagnostics_`, so callers
// such as CollectBindings just return an empty list.
const sem::Function* Inspector::FindSemanticEntryPoint(const std::string& name) {
    const ast::Function* func = FindEntryPointByName(name);
    if (func == nullptr) {
        return nullptr;
    }
    const sem::Function* sem = program_.Sem().Get(func);
    KEST_ASSERT(sem != nullptr);
    return sem;
}

// Fills one record from three sources: the syntax for the name and stage, the semantic parameters
// and return type for the interface, and the GlobalsReport for what the function reaches among the
// module-scope variables. A null function, or one without semantic information, gives a record
// left at its defaults.
EntryPoint Inspector::GetEntryPoint(const ast::Function* func) {
    EntryPoint entry_point;
    KEST_ASSERT(func != nullptr);
    if (func == nullptr) {
        return entry_point;
    }
    KEST_ASSERT(func->IsEntryPoint());
    const sem::Function* sem = program_.Sem().Get(func);
    KEST_ASSERT(sem != nullptr);
    if (sem == nullptr) {
        return entry_point;
    }

    entry_point.name = func->name->symbol.Name();
    entry_point.alias_name = entry_point.name;

    switch (func->PipelineStage()) {
        case ast::PipelineStage::kVertex:
            entry_point.stage = PipelineStage::kVertex;
            break;
        case ast::PipelineStage::kFragment: {
            entry_point.stage = PipelineStage::kFragment;
            GlobalsReport& report = GlobalsReportOf(sem);
            // The report may be shared by several functions, so the list is computed for the first
            // fragment entry point that needs it and copied from then on. GlobalsReportOf leaves
            // it empty because the other stages have no use for it.
            if (!report.pixel_local_members) {
                report.pixel_local_members = ComputePixelLocalMemberTypes(sem);
            }
            entry_point.pixel_local_members = *report.pixel_local_members;
            break;
        }
        case ast::PipelineStage::kCompute: {
            entry_point.stage = PipelineStage::kCompute;
            GlobalsReport& report = GlobalsReportOf(sem);
            // Filled on first need like the pixel-local members above, and only for compute entry
            // points; the record of any other stage keeps its 0.
            if (!report.workgroup_storage_size) {
                report.workgroup_storage_size = ComputeWorkgroupStorageSize(sem);
            }
            entry_point.workgroup_storage_size = *report.workgroup_storage_size;
            const sem::WorkgroupSize& size = sem->WorkgroupSize();
            // A dimension without a constant value leaves the whole size absent, since a partly
            // filled size could be taken for a real one. `@workgroup_size(8, 8, n)` with an
            // override `n` therefore reports no size.
            if (size[0] && size[1] && size[2]) {
                entry_point.workgroup_size = WorkgroupSize{*size[0], *size[1], *size[2]};
            }
            break;
        }
        default:
            KEST_UNREACHABLE << "invalid pipeline stage for entry point '" << entry_point.name
                             << "'";
            break;
    }

    for (const sem::Parameter* param : sem->Parameters()) {
        const ast::Variable* decl = param->Declaration();
        if (decl == nullptr) {
            continue;
        }
        VectorRef<const ast::Attribute*> attributes = decl->attributes;
        AddStageVariables(decl->name->symbol.Name(), param->Type(), attributes, param->Location(),
                          entry_point.input_variables);
        // ContainsBuiltin looks into structures, so a builtin counts whether it is written on the
        // parameter or on a member of its type.
        auto uses = [&](core::BuiltinValue builtin) {
            return ContainsBuiltin(builtin, param->Type(), attributes);
        };
        // The flags are merged with OR because each builtin may come from a different parameter.
        // Plain assignment would let a later parameter clear what an earlier one had set.
        entry_point.input_position_used |= uses(core::BuiltinValue::kPosition);
        entry_point.front_facing_used |= uses(core::BuiltinValue::kFrontFacing);
        entry_point.sample_index_used |= uses(core::BuiltinValue::kSampleIndex);
        entry_point.input_sample_mask_used |= uses(core::BuiltinValue::kSampleMask);
        entry_point.num_workgroups_used |= uses(core::BuiltinValue::kNumWorkgroups);
        entry_point.vertex_index_used |= uses(core::BuiltinValue::kVertexIndex);
        entry_point.instance_index_used |= uses(core::BuiltinValue::kInstanceIndex);
    }

    const core::type::Type* return_type = sem->ReturnType();
    if (return_type != nullptr && !Is<core::type::Void>(return_type)) {
        AddStageVariables("<retval>", return_type, func->return_type_attributes,
                          sem->ReturnLocation(), entry_point.output_variables);
        // There is a single return value, so plain assignment is enough here. The sample mask has
        // separate input and output flags because a fragment shader can read one and write
        // another.
        entry_point.output_sample_mask_used = ContainsBuiltin(
            core::BuiltinValue::kSampleMask, return_type, func->return_type_attributes);
        entry_point.frag_depth_used = ContainsBuiltin(core::BuiltinValue::kFragDepth, return_type,
                                                      func->return_type_attributes);
    }

    // Copied for every stage; GlobalsReportOf fills the overrides at the moment it creates the
    // report, so they need no check as the optional fields do.
    entry_point.overrides = GlobalsReportOf(sem).overrides;
    return entry_point;
}

// Finds the report shared by the functions that have the same representative for the pipeline view
// of their globals, or creates it. What is stored in it must therefore depend only on the set of
// globals reached, not on the function's name, stage or parameters. Overrides are filled at
// creation; bindings, pixel-local members and workgroup storage wait for their first use.
Inspector::GlobalsReport& Inspector::GlobalsReportOf(const sem::Function* func) {
    return *globals_reports_.GetOrCreate(
        func->GlobalsRepresentative(sem::GlobalsView::kPipeline), [&] {
            // The map holds plain pointers while the vector owns the reports through unique_ptr.
            // Growth of either container moves no report, so a reference handed out earlier stays
            // valid when more are created.
            globals_report_storage_.push_back(std::make_unique<GlobalsReport>());
            globals_report_storage_.back()->overrides = OverridesOf(func);
            return globals_report_storage_.back().get();
        });
}

// Goes through the pipeline globals that the function reaches, itself or through its callees, and
// keeps those declared with `override`. The result follows the order of that list, and entry point
// records show the same order.
std::vector<Override> Inspector::OverridesOf(const sem::Function* func) const {
    std::vector<Override> overrides;
    for (const sem::GlobalVariable* global : func->TransitivelyReferencedPipelineGlobals()) {
        const auto* decl = As<ast::Override>(global->Declaration());
        if (decl == nullptr) {
            continue;
        }
        Override override;
        override.name = decl->name->symbol.Name();
        override.id = global->OverrideId();
        const core::type::Type* type = global->Type();
        KEST_ASSERT(type->Is<core::type::Scalar>());
        if (type->IsBoolScalarOrVector()) {
            override.type = OverrideType::kBool;
        } else if (type->IsFloatScalar()) {
            // IsFloatScalar takes in both widths, so f16 has to be told apart here; what remains
            // is reported as 32-bit.
            override.type =
                Is<core::type::F16>(type) ? OverrideType::kFloat16 : OverrideType::kFloat32;
        } else if (type->IsSignedIntegerScalar()) {
            override.type = OverrideType::kInt32;
        } else if (Is<core::type::U32>(type)) {
            override.type = OverrideType::kUint32;
        } else {
            KEST_UNREACHABLE;
        }
        // Only the presence of an initializer is noted. Its value, if it is a constant, comes from
        // GetOverrideDefaultValues.
        override.is_initialized = decl->initializer != nullptr;
        override.is_id_specified = FindAttribute<ast::IdAttribute>(decl->attributes) != nullptr;
        overrides.push_back(override);
    }
    return overrides;
}

// Flattens a parameter or return value into one record for each leaf, depth first in member order.
// For a parameter `in` whose structure has a `@builtin(position)` member `pos` and a
// `@location(2)` member `uv`, the one record appended is `in.uv` at location 2. The location
// passed in matters only for a leaf, since each member of a structure brings its own.
void Inspector::AddStageVariables(const std::string& name,
                                  const core::type::Type* type,
                                  VectorRef<const ast::Attribute*> attributes,
                                  std::optional<uint32_t> location,
                                  std::vector<StageVariable>& variables) const {
    // Builtins show only in the entry point's flags.
    if (FindAttribute<ast::BuiltinAttribute>(attributes) != nullptr) {
        return;
    }
    if (const auto* str = As<sem::Struct>(type->UnwrapRef())) {
        for (const core::type::StructMember* member : str->Members()) {
            AddStageVariables(name + "." + member->Name().Name(), member->Type(),
                              MemberAttributes(member), member->Attributes().location, variables);
        }
        return;
    }

    // Validation gives every stage variable that is not a builtin a location; one without is
    // left out.
    KEST_ASSERT(location.has_value());
    if (!location.has_value()) {
        return;
    }
    StageVariable variable;
    variable.name = name;
    std::tie(variable.component_type, variable.composition_type) = ComponentAndCompositionOf(type);
    variable.has_location = true;
    variable.location = *location;
    std::tie(variable.interpolation_type, variable.interpolation_sampling) =
        InterpolationOf(type, attributes);
    variables.push_back(variable);
}

// Walks the interface as AddStageVariables does, but gives up at the first variable that cannot be
// classified and raises no assertion. The two differ on a variable without a location: here it
// counts as unknown, there it is left out of the list.
bool Inspector::HasUnknownStageVariables(const core::type::Type* type,
                                         VectorRef<const ast::Attribute*> attributes,
                                         std::optional<uint32_t> location,
                                         Hashmap<const sem::Struct*, bool, 8>& structures) const {
    if (FindAttribute<ast::BuiltinAttribute>(attributes) != nullptr) {
        return false;
    }
    if (const auto* str = As<sem::Struct>(type->UnwrapRef())) {
        // The answer depends only on the types, attributes and locations of the members, not on
        // where the structure is used, so the structure alone is a sufficient key.
        if (auto known = structures.Get(str)) {
            return *known;
        }
        bool unknown = false;
        for (const core::type::StructMember* member : str->Members()) {
            unknown =
                unknown || HasUnknownStageVariables(member->Type(), MemberAttributes(member),
                                                    member->Attributes().location, structures);
        }
        structures.Add(str, unknown);
        return unknown;
    }
    // The conditions under which ComponentAndCompositionOf and AddStageVariables give up.
    if (!location.has_value() || !type->IsNumericScalarOrVector()) {
        return true;
    }
    // Being numeric is not enough: ComponentType has a value for just these four element types.
    if (!IsAnyOf<core::type::F32, core::type::F16, core::type::I32, core::type::U32>(
            type->DeepestElement())) {
        return true;
    }
    if (const auto* vector = As<core::type::Vector>(type)) {
        if (vector->Width() < 2 || vector->Width() > 4) {
            return true;
        }
    }
    // The last possible cause is an interpolation type or sampling for which InterpolationOf has
    // no case.
    const auto [interpolation, sampling] = InterpolationOf(type, attributes);
    return interpolation == InterpolationType::kUnknown ||
           sampling == InterpolationSampling::kUnknown;
}

// For a structure, the attributes passed in are set aside and each member is asked with its own,
// to any depth. A leaf matches when its builtin attribute has the wanted value, and a leaf without
// such an attribute matches nothing.
bool Inspector::ContainsBuiltin(core::BuiltinValue builtin,
                                const core::type::Type* type,
                                VectorRef<const ast::Attribute*> attributes) const {
    if (const auto* str = As<sem::Struct>(type->UnwrapRef())) {
        for (const core::type::StructMember* member : str->Members()) {
            if (ContainsBuiltin(builtin, member->Type(), MemberAttributes(member))) {
                return true;
            }
        }
        return false;
    }
    const auto* attribute = FindAttribute<ast::BuiltinAttribute>(attributes);
    if (attribute == nullptr) {
        return false;
    }
    // The value is read from the semantic node of the attribute, as the syntax node alone does not
    // say which builtin was resolved. An attribute without that node counts as no match.
    const auto* value =
        program_.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attribute);
    return value != nullptr && value->Value() == builtin;
}

// Takes the component from the innermost element and the width from the type itself: `vec3<f16>`
// gives kF16 with kVec3, and `u32` gives kU32 with kScalar. The type must be a numeric scalar or
// vector. HasUnknownStageVariables repeats these conditions, so a type added here has to be added
// there too.
std::pair<ComponentType, CompositionType> Inspector::ComponentAndCompositionOf(
    const core::type::Type* type) const {
    KEST_ASSERT(type->IsNumericScalarOrVector());

    ComponentType component = ComponentType::kUnknown;
    const core::type::Type* element = type->DeepestElement();
    if (Is<core::type::F32>(element)) {
        component = ComponentType::kF32;
    } else if (Is<core::type::F16>(element)) {
        component = ComponentType::kF16;
    } else if (Is<core::type::I32>(element)) {
        component = ComponentType::kI32;
    } else if (Is<core::type::U32>(element)) {
        component = ComponentType::kU32;
    } else {
        KEST_UNREACHABLE << "unhandled component type";
    }

    CompositionType composition = CompositionType::kScalar;
    if (const auto* vector = As<core::type::Vector>(type)) {
        switch (vector->Width()) {
            case 2:
                composition = CompositionType::kVec2;
                break;
            case 3:
                composition = CompositionType::kVec3;
                break;
            case 4:
                composition = CompositionType::kVec4;
                break;
            default:
                KEST_UNREACHABLE << "unhandled composition type";
                composition = CompositionType::kUnknown;
                break;
        }
    }
    return {component, composition};
}

// Applies the WGSL defaults where the source is silent. An f32 without the attribute gives
// perspective and center, `@interpolate(linear)` gives linear and center, `@interpolate(flat)`
// gives flat and kNone, and an integer gives flat and kNone in each case.
std::pair<InterpolationType, InterpolationSampling> Inspector::InterpolationOf(
    const core::type::Type* type,
    VectorRef<const ast::Attribute*> attributes) const {
    // Integers are never interpolated, whatever the attribute says.
    if (type->IsIntegerScalarOrVector()) {
        return {InterpolationType::kFlat, InterpolationSampling::kNone};
    }
    const auto* attribute = FindAttribute<ast::InterpolateAttribute>(attributes);
    if (attribute == nullptr) {
        return {InterpolationType::kPerspective, InterpolationSampling::kCenter};
    }

    // Both values start at kUndefined and keep it if the attribute's argument has no resolved
    // value of that kind. The sampling argument may be left out, so that is an ordinary case for
    // it.
    core::InterpolationType interpolation_type = core::InterpolationType::kUndefined;
    if (const auto* value = program_.Sem().Get<sem::BuiltinEnumExpression<core::InterpolationType>>(
            attribute->type)) {
        interpolation_type = value->Value();
    }
    core::InterpolationSampling sampling = core::InterpolationSampling::kUndefined;
    if (const auto* value =
            program_.Sem().Get<sem::BuiltinEnumExpression<core::InterpolationSampling>>(
                attribute->sampling)) {
        sampling = value->Value();
    }
    // Flat takes one value for the whole primitive and needs no sampling point, so it alone keeps
    // kUndefined, which becomes kNone in the second switch.
    if (interpolation_type != core::InterpolationType::kFlat &&
        sampling == core::InterpolationSampling::kUndefined) {
        sampling = core::InterpolationSampling::kCenter;
    }

    // Both halves start as unknown, and a value without a case below leaves its half that way.
    // HasUnknownStageVariables looks for exactly this.
    std::pair<InterpolationType, InterpolationSampling> result{InterpolationType::kUnknown,
                                                               InterpolationSampling::kUnknown};
    switch (interpolation_type) {
        case core::InterpolationType::kPerspective:
            result.first = InterpolationType::kPerspective;
            break;
        case core::InterpolationType::kLinear:
            result.first = InterpolationType::kLinear;
            break;
        case core::InterpolationType::kFlat:
            result.first = InterpolationType::kFlat;
            break;
        default:
            break;
    }
    switch (sampling) {
        case core::InterpolationSampling::kUndefined:
            result.second = InterpolationSampling::kNone;
            break;
        case core::InterpolationSampling::kCenter:
            result.second = InterpolationSampling::kCenter;
            break;
        case core::InterpolationSampling::kCentroid:
            result.second = InterpolationSampling::kCentroid;
            break;
        case core::InterpolationSampling::kSample:
            result.second = InterpolationSampling::kSample;
            break;
        default:
            break;
    }
    return result;
}

// Adds up the workgroup variables the function reaches, each at its size rounded up to its own
// alignment. A `vec3<f32>` has 12 bytes and alignment 16, so it counts as 16; together with an
// `f32` of 4 bytes the total is 20.
uint64_t Inspector::ComputeWorkgroupStorageSize(const sem::Function* func) const {
    // Summed in 64 bits and saturated: two variables of 2 GiB must not add up to a size that
    // passes a limit check.
    uint64_t total = 0;
    for (const sem::GlobalVariable* global : func->TransitivelyReferencedPipelineGlobals()) {
        if (global->AddressSpace() != core::AddressSpace::kWorkgroup) {
            continue;
        }
        const core::type::Type* type = global->Type()->UnwrapRef();
        const uint64_t size = RoundUp(type->Size(), type->Align());
        // The room left is compared with the size, because a sum that had wrapped could no longer
        // be recognised. Once the total is at the maximum, further sizes keep it there.
        total = size > std::numeric_limits<uint64_t>::max() - total
                    ? std::numeric_limits<uint64_t>::max()
                    : total + size;
    }
    return total;
}

// Gives one entry for each member of the first pixel-local structure reached, so that the position
// in the result is the position in the structure. The result is empty when the function reaches no
// pixel-local variable.
std::vector<PixelLocalMemberType> Inspector::ComputePixelLocalMemberTypes(
    const sem::Function* func) const {
    std::vector<PixelLocalMemberType> members;
    for (const sem::GlobalVariable* global : func->TransitivelyReferencedPipelineGlobals()) {
        if (global->AddressSpace() != core::AddressSpace::kPixelLocal) {
            continue;
        }
        // Validation makes a pixel-local variable a structure; only the first one counts.
        const auto* str = As<core::type::Struct>(global->Type()->UnwrapRef());
        if (str == nullptr) {
            break;
        }
        members.reserve(str->Members().Length());
        for (const core::type::StructMember* member : str->Members()) {
            const core::type::Type* type = member->Type();
            if (Is<core::type::F32>(type)) {
                members.push_back(PixelLocalMemberType::kF32);
            } else if (Is<core::type::U32>(type)) {
                members.push_back(PixelLocalMemberType::kU32);
            } else if (Is<core::type::I32>(type)) {
                members.push_back(PixelLocalMemberType::kI32);
            } else {
                KEST_UNREACHABLE << "unhandled component type";
                // An entry is pushed for this member too, so the members after it keep their
                // positions. The outline of the entry point reports such a structure through
                // `unknown_pixel_local_members`.
                members.push_back(PixelLocalMemberType::kUnknown);
            }
        }
        break;
    }
    return members;
}

// Covers the overrides of the whole module, whether or not an entry point uses them, while the
// `overrides` of an entry point hold only those it reaches. The std::map returns them sorted by
// name.
std::map<std::string, uint16_t> Inspector::GetNamedOverrideIds() {
    std::map<std::string, uint16_t> ids;
    if (program_.AST() == nullptr) {
        return ids;
    }
    for (const ast::Variable* var : program_.AST()->global_variables) {
        const auto* global = program_.Sem().Get<sem::GlobalVariable>(var);
        if (global != nullptr && Is<ast::Override>(var)) {
            ids[var->name->symbol.Name()] = global->OverrideId();
        }
    }
    return ids;
}

// Maps the id of each override in the module to the value of its initializer. An override with no
// initializer, or with one that has no constant value, still gets an entry with a default
// ScalarValue, so finding an id here does not mean that the override has a default.
std::map<uint16_t, ScalarValue> Inspector::GetOverrideDefaultValues() {
    std::map<uint16_t, ScalarValue> values;
    if (program_.AST() == nullptr) {
        return values;
    }
    for (const ast::Variable* var : program_.AST()->global_variables) {
        const auto* global = program_.Sem().Get<sem::GlobalVariable>(var);
        if (global == nullptr || !Is<ast::Override>(var)) {
            continue;
        }
        const uint16_t id = global->OverrideId();
        if (values.count(id) != 0) {
            continue;  // the first override with an id wins
        }
        ScalarValue value;
        const sem::ValueExpression* initializer = program_.Sem().Get(var->initializer);
        const core::constant::Value* constant =
            initializer != nullptr ? initializer->ConstantValue() : nullptr;
        if (constant != nullptr) {
            const core::type::Type* type = constant->Type();
            if (Is<core::type::I32>(type)) {
                value = ScalarValue(constant->ValueAs<core::i32>().value);
            } else if (Is<core::type::U32>(type)) {
                value = ScalarValue(constant->ValueAs<core::u32>().value);
            } else if (Is<core::type::F32>(type)) {
                value = ScalarValue(constant->ValueAs<core::f32>().value);
            } else if (Is<core::type::F16>(type)) {
                // The constant is read as an f32 and then passed through Quantize, which brings it
                // to a value of f16 precision. The f16 and f32 cases have to stay separate for
                // this step.
                value = ScalarValue(core::f16::Quantize(constant->ValueAs<core::f32>().value));
            } else if (Is<core::type::Bool>(type)) {
                value = ScalarValue(constant->ValueAs<bool>());
            }
        }
        values[id] = value;
    }
    return values;
}

// Lists the extensions held by the semantic module and gives no positions. GetEnableDirectives
// reads the syntax tree instead and returns each name with its source.
std::vector<std::string> Inspector::GetUsedExtensionNames() {
    std::vector<std::string> names;
    const sem::Module* module = program_.Sem().Module();
    if (module == nullptr) {
        return names;
    }
    names.reserve(module->Extensions().Length());
    for (wgsl::Extension extension : module->Extensions()) {
        names.emplace_back(wgsl::ToString(extension));
    }
    return names;
}

// Gives one entry for each extension named, not for each directive: a directive that lists two
// extensions yields two entries, each with the source of its own name. Nothing is merged, so an
// extension enabled twice appears twice.
std::vector<std::pair<std::string, Source>> Inspector::GetEnableDirectives() {
    std::vector<std::pair<std::string, Source>> directives;
    if (program_.AST() == nullptr) {
        return directives;
    }
    for (const ast::Node* decl : program_.AST()->global_declarations) {
        if (const auto* enable = As<ast::Enable>(decl)) {
            for (const ast::Extension* extension : enable->extensions) {
                directives.emplace_back(std::string(wgsl::ToString(extension->name)),
                                        extension->source);
            }
        }
    }
    return directives;
}

// Collects the bindings of all kinds once and keeps them in the function's GlobalsReport, where
// entry points with the same representative find them. The name is resolved before the stored list
// is looked at, so a wrong name adds its error and returns an empty list.
std::vector<ResourceBinding> Inspector::GetResourceBindings(const std::string& entry_point) {
    const ast::Function* func = FindEntryPointByName(entry_point);
    if (func == nullptr) {
        return {};
    }
    const sem::Function* sem = program_.Sem().Get(func);
    if (sem == nullptr) {
        return {};
    }
    GlobalsReport& report = GlobalsReportOf(sem);
    if (report.bindings) {
        return *report.bindings;
    }
    // One collector per kind, in the order of ResourceType.
    using Collector = std::vector<ResourceBinding> (Inspector::*)(const std::string&);
    static constexpr Collector kCollectors[] = {
        &Inspector::GetUniformBufferResourceBindings,
        &Inspector::GetStorageBufferResourceBindings,
        &Inspector::GetReadOnlyStorageBufferResourceBindings,
        &Inspector::GetSamplerResourceBindings,
        &Inspector::GetComparisonSamplerResourceBindings,
        &Inspector::GetSampledTextureResourceBindings,
        &Inspector::GetMultisampledTextureResourceBindings,
        &Inspector::GetStorageTextureResourceBindings,
        &Inspector::GetDepthTextureResourceBindings,
        &Inspector::GetDepthMultisampledTextureResourceBindings,
        &Inspector::GetExternalTextureResourceBindings,
    };
    // The result is grouped by kind in the order of the table and is not sorted by group or
    // binding. Each collector looks the name up again, which adds no error because the lookup
    // above has succeeded.
    std::vector<ResourceBinding> bindings;
    for (Collector collector : kCollectors) {
        std::vector<ResourceBinding> found = (this->*collector)(entry_point);
        bindings.insert(bindings.end(), found.begin(), found.end());
    }
    report.bindings = bindings;
    return bindings;
}

namespace {

/// A binding of `type` at `binding_point`.
ResourceBinding MakeBinding(ResourceBinding::ResourceType type, const BindingPoint& binding_point) {
    // The size, dimension, sampled kind and format fields keep their defaults until the caller
    // sets those that its kind of resource has.
    ResourceBinding binding;
    binding.resource_type = type;
    binding.bind_group = binding_point.group;
    binding.binding = binding_point.binding;
    return binding;
}

/// A buffer binding of `type` for `global`, with the sizes of its store type.
ResourceBinding MakeBufferBinding(ResourceBinding::ResourceType type,
                                  const sem::GlobalVariable* global,
                                  const BindingPoint& binding_point) {
    ResourceBinding binding = MakeBinding(type, binding_point);
    const core::type::Type* store_type = global->Type()->UnwrapRef();
    binding.size = store_type->Size();
    const auto* str = As<sem::Struct>(store_type);
    // Only a structure tells its size without padding apart from its size; for another store type,
    // such as an array, both fields hold the same number.
    binding.size_no_padding = str != nullptr ? str->SizeNoPadding() : binding.size;
    return binding;
}

}  // namespace

// The frame shared by the collectors. `select` takes the function and gives pairs of a variable
// and its binding point; `make` turns one pair into a binding, or returns nullopt to leave it out.
// Both are called only before this method returns, which is what lets the collectors capture their
// locals by reference.
template <typename SELECT, typename MAKE>
std::vector<ResourceBinding> Inspector::CollectBindings(const std::string& entry_point,
                                                        SELECT&& select,
                                                        MAKE&& make) {
    const sem::Function* func = FindSemanticEntryPoint(entry_point);
    if (func == nullptr) {
        return {};
    }
    std::vector<ResourceBinding> bindings;
    for (auto& [global, binding_point] : select(func)) {
        if (std::optional<ResourceBinding> binding = make(global, binding_point)) {
            bindings.push_back(*binding);
        }
    }
    return bindings;
}

// Turns each uniform variable selected into a binding. The result is wrapped in an optional only
// because CollectBindings expects one from `make`.
std::vector<ResourceBinding> Inspector::GetUniformBufferResourceBindings(
    const std::string& entry_point) {
    return CollectBindings(
        entry_point,
        [](const sem::Function* func) { return func->TransitivelyReferencedUniformVariables(); },
        [](const sem::GlobalVariable* global, const BindingPoint& binding_point) {
            return std::optional{MakeBufferBinding(ResourceBinding::ResourceType::kUniformBuffer,
                                                   global, binding_point)};
        });
}

std::vector<ResourceBinding> Inspector::GetStorageBufferResourceBindings(
    const std::string& entry_point) {
    return CollectStorageBuffers(entry_point, false);
}

std::vector<ResourceBinding> Inspector::GetReadOnlyStorageBufferResourceBindings(
    const std::string& entry_point) {
    return CollectStorageBuffers(entry_point, true);
}

// Splits one list of storage buffers by access. Both calls select the same variables and each
// drops the other's share, so a buffer with `read` access appears only when `read_only` is true
// and another only when it is false. A buffer therefore lands in exactly one of the two results.
std::vector<ResourceBinding> Inspector::CollectStorageBuffers(const std::string& entry_point,
                                                              bool read_only) {
    const ResourceBinding::ResourceType type =
        read_only ? ResourceBinding::ResourceType::kReadOnlyStorageBuffer
                  : ResourceBinding::ResourceType::kStorageBuffer;
    return CollectBindings(
        entry_point,
        [](const sem::Function* func) {
            return func->TransitivelyReferencedStorageBufferVariables();
        },
        [&](const sem::GlobalVariable* global,
            const BindingPoint& binding_point) -> std::optional<ResourceBinding> {
            // Read-write, write and undefined access all count as not read-only.
            if (read_only != (global->Access() == core::Access::kRead)) {
                return std::nullopt;
            }
            return MakeBufferBinding(type, global, binding_point);
        });
}

std::vector<ResourceBinding> Inspector::GetSamplerResourceBindings(const std::string& entry_point) {
    return CollectSamplers(entry_point, core::type::SamplerKind::kSampler);
}

std::vector<ResourceBinding> Inspector::GetComparisonSamplerResourceBindings(
    const std::string& entry_point) {
    return CollectSamplers(entry_point, core::type::SamplerKind::kComparisonSampler);
}

// `kind` decides both which samplers are selected and how they are labelled, so the two cannot
// drift apart. A sampler has no size, dimension or format, and those fields keep their defaults.
std::vector<ResourceBinding> Inspector::CollectSamplers(const std::string& entry_point,
                                                        core::type::SamplerKind kind) {
    const ResourceBinding::ResourceType type =
        kind == core::type::SamplerKind::kSampler
            ? ResourceBinding::ResourceType::kSampler
            : ResourceBinding::ResourceType::kComparisonSampler;
    return CollectBindings(
        entry_point,
        [&](const sem::Function* func) {
            return func->TransitivelyReferencedSamplerVariables(kind);
        },
        [&](const sem::GlobalVariable*, const BindingPoint& binding_point) {
            return std::optional{MakeBinding(type, binding_point)};
        });
}

std::vector<ResourceBinding> Inspector::GetSampledTextureResourceBindings(
    const std::string& entry_point) {
    return CollectSampledTextures(entry_point, false);
}

std::vector<ResourceBinding> Inspector::GetMultisampledTextureResourceBindings(
    const std::string& entry_point) {
    return CollectSampledTextures(entry_point, true);
}

// `multisampled` chooses the label and the list of variables together. The dimension is read
// through the common Texture class, while the sampled kind needs the exact class.
std::vector<ResourceBinding> Inspector::CollectSampledTextures(const std::string& entry_point,
                                                               bool multisampled) {
    const ResourceBinding::ResourceType type =
        multisampled ? ResourceBinding::ResourceType::kMultisampledTexture
                     : ResourceBinding::ResourceType::kSampledTexture;
    return CollectBindings(
        entry_point,
        [&](const sem::Function* func) {
            return multisampled ? func->TransitivelyReferencedMultisampledTextureVariables()
                                : func->TransitivelyReferencedSampledTextureVariables();
        },
        [&](const sem::GlobalVariable* global, const BindingPoint& binding_point) {
            ResourceBinding binding = MakeBinding(type, binding_point);
            const core::type::Type* store_type = global->Type()->UnwrapRef();
            if (const auto* texture = As<core::type::Texture>(store_type)) {
                binding.dim = ToBindingTextureDimension(texture->Dim());
            }
            // The two texture classes each have their own SampledType, so each needs its own cast.
            // A variable of neither class would keep the default sampled kind.
            if (const auto* sampled = As<core::type::SampledTexture>(store_type)) {
                binding.sampled_kind = SampledKindOf(sampled->SampledType());
            } else if (const auto* ms = As<core::type::MultisampledTexture>(store_type)) {
                binding.sampled_kind = SampledKindOf(ms->SampledType());
            }
            return std::optional{binding};
        });
}

std::vector<ResourceBinding> Inspector::GetStorageTextureResourceBindings(
    const std::string& entry_point) {
    return CollectStorageTextures(entry_point);
}

// Covers the three access modes in one pass. Bindings of different modes therefore come out mixed,
// in the order of the selected variables, and are told apart by their resource type.
std::vector<ResourceBinding> Inspector::CollectStorageTextures(const std::string& entry_point) {
    return CollectBindings(
        entry_point,
        [](const sem::Function* func) {
            return func->TransitivelyReferencedVariablesOfType<core::type::StorageTexture>();
        },
        [](const sem::GlobalVariable* global,
           const BindingPoint& binding_point) -> std::optional<ResourceBinding> {
            const auto* texture = As<core::type::StorageTexture>(global->Type()->UnwrapRef());
            if (texture == nullptr) {
                return std::nullopt;
            }
            // The type given here is overwritten in each branch of the switch below, since it
            // depends on the access of the texture.
            ResourceBinding binding = MakeBinding({}, binding_point);
            switch (texture->Access()) {
                case core::Access::kRead:
                    binding.resource_type = ResourceBinding::ResourceType::kReadOnlyStorageTexture;
                    break;
                case core::Access::kReadWrite:
                    binding.resource_type = ResourceBinding::ResourceType::kReadWriteStorageTexture;
                    break;
                case core::Access::kWrite:
                    binding.resource_type = ResourceBinding::ResourceType::kWriteOnlyStorageTexture;
                    break;
                default:
                    // Validation gives every storage texture an access; the write-only kind
                    // stands in for one that has none.
                    KEST_UNREACHABLE << "unhandled storage texture access";
                    binding.resource_type = ResourceBinding::ResourceType::kWriteOnlyStorageTexture;
                    break;
            }
            binding.dim = ToBindingTextureDimension(texture->Dim());
            // A storage texture has no sampled type, so the kind is derived from the element type
            // of its texels.
            binding.sampled_kind = SampledKindOf(texture->ElementType());
            binding.image_format = ToBindingTexelFormat(texture->TexelFormat());
            return binding;
        });
}

std::vector<ResourceBinding> Inspector::GetDepthTextureResourceBindings(
    const std::string& entry_point) {
    return CollectTexturesOfType(entry_point, &ClassInfo::Of<core::type::DepthTexture>(),
                                 ResourceBinding::ResourceType::kDepthTexture);
}

std::vector<ResourceBinding> Inspector::GetDepthMultisampledTextureResourceBindings(
    const std::string& entry_point) {
    return CollectTexturesOfType(entry_point,
                                 &ClassInfo::Of<core::type::DepthMultisampledTexture>(),
                                 ResourceBinding::ResourceType::kDepthMultisampledTexture);
}

std::vector<ResourceBinding> Inspector::GetExternalTextureResourceBindings(
    const std::string& entry_point) {
    return CollectTexturesOfType(entry_point, &ClassInfo::Of<core::type::ExternalTexture>(),
                                 ResourceBinding::ResourceType::kExternalTexture);
}

// The class is passed as a ClassInfo pointer, so one method serves depth, multisampled depth and
// external textures. The sampled kind is not set for them; the resource type already says what
// they are.
std::vector<ResourceBinding> Inspector::CollectTexturesOfType(const std::string& entry_point,
                                                              const ClassInfo* texture_class,
                                                              ResourceBinding::ResourceType type) {
    return CollectBindings(
        entry_point,
        [&](const sem::Function* func) {
            return func->TransitivelyReferencedVariablesOfType(texture_class);
        },
        [&](const sem::GlobalVariable* global, const BindingPoint& binding_point) {
            ResourceBinding binding = MakeBinding(type, binding_point);
            if (const auto* texture = As<core::type::Texture>(global->Type()->UnwrapRef())) {
                binding.dim = ToBindingTextureDimension(texture->Dim());
            }
            return std::optional{binding};
        });
}

// Merges the pairs that BuildSamplerTextureCache filed under the entry point and under the
// functions it calls, puts them in order of first use and stores the result under the entry
// point's name. The returned VectorRef refers to that stored list and is not a copy.
VectorRef<SamplerTexturePair> Inspector::GetSamplerTextureUses(const std::string& entry_point) {
    // The return type only refers to its elements, so the empty list has to outlive the call.
    static const Vector<SamplerTexturePair, 0> kNoPairs;
    const ast::Function* func = FindEntryPointByName(entry_point);
    if (func == nullptr) {
        return kNoPairs;
    }
    BuildSamplerTextureCache();
    if (const auto* pairs = sampler_texture_cache_.Find(entry_point).Get()) {
        return *pairs;
    }
    const sem::Function* sem = program_.Sem().Get(func);
    KEST_ASSERT(sem != nullptr);

    // Each pair at its first use in a function the entry point reaches, the entry point included,
    // in any order of the functions: the pairs are sorted by their places below.
    Hashmap<SamplerTexturePair, uint64_t, 8> first_use;
    PlacedPairs found;
    const auto take = [&](const sem::Function* function) {
        // A function without a texture call that takes a sampler has no list in the map and adds
        // nothing.
        if (const PlacedPairs* placed = pairs_by_function_->Find(function).Get()) {
            for (const auto& [place, pair] : *placed) {
                // The value stored for a pair is its index in `found`, taken before the push, so a
                // repeat is located without a search. A pair met at place 7 in one function and at
                // place 3 in another keeps one element, whose place becomes 3.
                auto added = first_use.Add(pair, found.Length());
                if (added.outcome == PutOutcome::kAdded) {
                    found.Push(std::make_pair(place, pair));
                } else if (place < found[*added.value].first) {
                    found[*added.value].first = place;
                }
            }
        }
    };
    if (sem != nullptr) {
        take(sem);
        for (const sem::Function* callee : sem->TransitivelyCalledFunctions()) {
            take(callee);
        }
    }
    // Places come from a single counter, so no two elements compare equal. The order is therefore
    // the same whichever function was taken first, even though std::sort is not stable.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto& pairs = sampler_texture_cache_.GetOrCreate(
        entry_point, [] { return UniqueVector<SamplerTexturePair, 4>{}; });
    for (const auto& [place, pair] : found) {
        pairs.Add(pair);
    }
    return pairs;
}

// Reads the pairs held by the semantic function and leaves the call scan and its cache aside. A
// sampler that is absent or has no binding point is given `placeholder`, while a texture in the
// same position gets a default BindingPoint. Nothing here removes duplicates.
std::vector<SamplerTexturePair> Inspector::GetSamplerTextureUses(const std::string& entry_point,
                                                                 const BindingPoint& placeholder) {
    const sem::Function* func = FindSemanticEntryPoint(entry_point);
    if (func == nullptr) {
        return {};
    }
    auto binding_point_of = [](const sem::Variable* variable) {
        const auto* global = As<sem::GlobalVariable>(variable);
        return global != nullptr ? global->BindingPoint() : std::nullopt;
    };
    std::vector<SamplerTexturePair> pairs;
    for (const auto& [texture, sampler] : func->TextureSamplerPairs()) {
        // The source pairs put the texture first and SamplerTexturePair puts the sampler first, so
        // the members are swapped.
        pairs.push_back(SamplerTexturePair{binding_point_of(sampler).value_or(placeholder),
                                           binding_point_of(texture).value_or(BindingPoint{})});
    }
    return pairs;
}

// Scans the calls of the whole program once and files the pairs of binding points under the
// function that contains the call, without regard to entry points. GetSamplerTextureUses then
// picks out the functions that an entry point reaches.
void Inspector::BuildSamplerTextureCache() {
    if (pairs_by_function_ != nullptr) {
        return;
    }
    // Created before the scan, so its presence marks the work as done even when the program has no
    // such calls and the map stays empty.
    pairs_by_function_ = std::make_unique<Hashmap<const sem::Function*, PlacedPairs, 8>>();

    // Each pair of binding points that a texture call in a function can use, with its place in
    // the order of the calls and their combinations, kept once for each function: a later call
    // in the same function gives its entry points nothing new.
    Hashset<std::pair<const sem::Function*, SamplerTexturePair>, 8> used_in_function;
    uint64_t order = 0;
    for (const ast::Node* node : program_.ASTNodes().Objects()) {
        const auto* call_expr = As<ast::CallExpression>(node);
        if (call_expr == nullptr) {
            continue;
        }
        const sem::ValueExpression* value = program_.Sem().Get(call_expr);
        const auto* call = value != nullptr ? As<sem::Call>(value->UnwrapMaterialize()) : nullptr;
        // Calls of user functions are dropped here. The texture calls inside those functions are
        // nodes of their own in this loop, and their arguments are traced back to the callers from
        // there.
        const auto* builtin = call != nullptr ? As<sem::BuiltinFn>(call->Target()) : nullptr;
        if (builtin == nullptr) {
            continue;
        }
        const int32_t sampler_index = builtin->Signature().IndexOf(core::ParameterUsage::kSampler);
        const int32_t texture_index = builtin->Signature().IndexOf(core::ParameterUsage::kTexture);
        if (sampler_index == -1 || texture_index == -1) {
            continue;  // no sampler, as in textureLoad
        }

        const sem::Function* func = call->Stmt() != nullptr ? call->Stmt()->Function() : nullptr;
        // Pairs are filed by function, so a call that stands in no function, such as one in a
        // module-scope initializer, has no list to go to.
        if (func == nullptr) {
            continue;
        }

        // An index beyond the arguments is reported by the vector, which gives null.
        const ast::Expression* texture = call_expr->args[static_cast<size_t>(texture_index)];
        const ast::Expression* sampler = call_expr->args[static_cast<size_t>(sampler_index)];
        if (texture == nullptr || sampler == nullptr) {
            continue;
        }
        for (const auto& [texture_var, sampler_var] : GetOriginatingResources(texture, sampler)) {
            const SamplerTexturePair pair{BindingPointOf(sampler_var), BindingPointOf(texture_var)};
            // The counter advances for repeats too, which keeps places unique across the program.
            // It only grows, so the place kept for a pair in a function is the lowest: if the pair
            // turns up at 4 and again at 9, only 4 is stored.
            const uint64_t place = order++;
            if (used_in_function.Add(std::make_pair(func, pair))) {
                pairs_by_function_->GetOrCreate(func, [] { return PlacedPairs{}; })
                    .Push(std::make_pair(place, pair));
            }
        }
    }
}

// Finds the variable at the root of an expression. It must be a module-scope variable or a
// parameter, the two kinds the walk in OriginatingCombinations can handle. Anything else is
// reported through KEST_ICE and gives null, which the users of the result check for.
const sem::Variable* Inspector::OriginOf(const ast::Expression* expr) const {
    const sem::ValueExpression* value = program_.Sem().Get(expr);
    const sem::Variable* root = value != nullptr ? value->RootIdentifier() : nullptr;
    if (!IsAnyOf<sem::GlobalVariable, sem::Parameter>(root)) {
        KEST_ICE << "cannot resolve originating resource with expression type "
                 << (expr != nullptr ? expr->ClassRecord().name : "<null>");
        return nullptr;
    }
    return root;
}

// Gives the pairs of module-scope variables that one texture call can use. The members stay paired
// on the way up: if a helper `f(t, s)` is called as `f(t1, s1)` and `f(t2, s2)`, the result is
// those two pairs and not the four possible combinations. It is empty when either origin is
// missing, or when a parameter belongs to a function that is never called.
Vector<Inspector::VariablePair, 4> Inspector::GetOriginatingResources(
    const ast::Expression* texture,
    const ast::Expression* sampler) const {
    if (!program_.IsValid()) {
        KEST_ICE << "attempting to get originating resources in invalid program";
        return {};
    }
    const VariablePair start{OriginOf(texture), OriginOf(sampler)};
    if (start.first == nullptr || start.second == nullptr) {
        return {};
    }
    Vector<VariablePair, 4> combinations;
    // A member that is a module-scope variable stays what it is at every call site, so only the
    // other is followed: alone, its walk is the same for every call that pairs it with any
    // module-scope variable, and is made once.
    const bool texture_global = Is<sem::GlobalVariable>(start.first);
    const bool sampler_global = Is<sem::GlobalVariable>(start.second);
    if (texture_global && sampler_global) {
        combinations.Push(start);
    } else if (texture_global || sampler_global) {
        const sem::Variable* followed = texture_global ? start.second : start.first;
        // The parameter fills both slots, so both move to the same argument at each call site and
        // each result has two equal members. With a module-scope texture `t` and a sampler
        // parameter that is passed `s1` and `s2`, the walk gives {s1, s1} and {s2, s2}, which
        // become {t, s1} and {t, s2}.
        for (const VariablePair& origins : OriginatingCombinations({followed, followed})) {
            combinations.Push(texture_global ? VariablePair{start.first, origins.second}
                                             : VariablePair{origins.first, start.second});
        }
    } else {
        for (const VariablePair& combination : OriginatingCombinations(start)) {
            combinations.Push(combination);
        }
    }
    return combinations;
}

// A depth-first search with memory. `origins_.walked` maps a pair to the index of its result in
// `origins_.results`, or to kInProgress while its frame is on the stack. The reference returned
// points into `results`, so the callers copy the pairs out before another walk can add to it.
const UniqueVector<Inspector::VariablePair, 4>& Inspector::OriginatingCombinations(
    const VariablePair& start) const {
    // Each argument is followed through the call sites of the function whose parameter it is,
    // until both are module-scope variables. The combinations found from one pair of origins
    // are the same wherever the pair is met, so each pair is walked once, whichever call it is
    // met for: a helper called twice from each of a chain of callers would otherwise be walked
    // once per path, which is exponential in the chain's length. The walk keeps its own stack,
    // as call chains are as long as the program makes them.
    using Combinations = UniqueVector<VariablePair, 4>;
    // The largest size_t cannot be an index into `results`, so the mark can share the map with
    // real indices.
    constexpr size_t kInProgress = std::numeric_limits<size_t>::max();
    Origins& origins = origins_;

    // One suspended step of the walk, in the place of a recursive call: the pair, its position
    // among the call sites, and the combinations gathered from the sites visited so far.
    struct Frame {
        VariablePair origins;
        /// The call sites through which parameter origins are followed, each once.
        UniqueVector<const sem::Call*, 4> call_sites;
        size_t next_call_site = 0;
        Combinations found;
    };
    std::vector<Frame> stack;

    auto is_global = [](const sem::Variable* variable) {
        return Is<sem::GlobalVariable>(variable);
    };
    // The call sites of the functions whose parameters `origins` are; none at all when one of
    // those functions is never called, as such a function gives nothing.
    auto call_sites_of = [](const VariablePair& origins) {
        UniqueVector<const sem::Call*, 4> call_sites;
        for (const sem::Variable* origin : {origins.first, origins.second}) {
            const auto* param = As<sem::Parameter>(origin);
            if (param == nullptr) {
                continue;
            }
            const auto* owner = As<sem::Function>(param->Owner());
            if (owner == nullptr || owner->CallSites().IsEmpty()) {
                return UniqueVector<const sem::Call*, 4>{};
            }
            for (const sem::Call* call_site : owner->CallSites()) {
                // Two parameters of the same function bring the same call sites. The set keeps
                // each once, so a site is not followed a second time for the second parameter.
                call_sites.Add(call_site);
            }
        }
        return call_sites;
    };
    auto push = [&](const VariablePair& pair) {
        // The mark is set before the frame runs. A chain of calls that leads back to this pair
        // then finds it in the map and does not push it again, which would never end.
        origins.walked.Add(pair, kInProgress);
        stack.push_back(Frame{pair, call_sites_of(pair), 0, {}});
    };
    // The origin of argument `origin` at `call_site`: the argument's own origin for a parameter,
    // `origin` itself for a module-scope variable.
    auto follow = [&](const sem::Variable* origin,
                      const sem::Call* call_site) -> const sem::Variable* {
        const auto* param = As<sem::Parameter>(origin);
        if (param == nullptr) {
            return origin;
        }
        const ast::CallExpression* call_expr = call_site->Declaration();
        if (call_expr == nullptr) {
            return nullptr;
        }
        // The argument is written in the calling function, so its origin is one of that function's
        // parameters or a module-scope variable: one step up the call chain.
        const ast::Expression* argument = call_expr->args[param->Index()];
        return argument != nullptr ? OriginOf(argument) : nullptr;
    };

    if (const std::optional<size_t> index = origins.walked.Get(start);
        index && *index != kInProgress) {
        return origins.results[*index];
    }
    push(start);
    while (!stack.empty()) {
        // This refers to an element of `stack`, which may move when `push` adds another. That is
        // why `frame` is not touched after `push(next)` and the loop starts over from the new top.
        Frame& frame = stack.back();
        const bool both_global = is_global(frame.origins.first) && is_global(frame.origins.second);
        if (both_global) {
            // A pair of module-scope variables is its own only result. It has no call sites to
            // follow, so it goes straight on to the completion steps below.
            frame.found.Add(frame.origins);
        } else if (frame.next_call_site < frame.call_sites.Length()) {
            // The position moves on before the site is followed, so that this frame continues with
            // the next site when the deeper frame is done.
            const sem::Call* call_site = frame.call_sites[frame.next_call_site++];
            const VariablePair next{follow(frame.origins.first, call_site),
                                    follow(frame.origins.second, call_site)};
            if (next.first == nullptr || next.second == nullptr) {
                // An argument whose origin cannot be found drops this call site alone; the other
                // sites still contribute.
                continue;
            }
            // If `g` calls a helper twice with its own parameters, the first site pushes the pair
            // of `g` and the second finds it here with its result ready. A pair still in progress
            // contributes nothing at this point.
            if (const std::optional<size_t> index = origins.walked.Get(next)) {
                if (*index != kInProgress) {  // in progress only for a call cycle
                    for (const VariablePair& combination : origins.results[*index]) {
                        frame.found.Add(combination);
                    }
                }
                continue;
            }
            push(next);
            continue;
        }

        // The frame is complete: record what it found and hand it to its caller.
        Combinations done = std::move(frame.found);
        // Copied, like `done` above, before the frame is destroyed by the pop, since the map still
        // has to be updated under this key.
        const VariablePair frame_origins = frame.origins;
        stack.pop_back();
        // The size is read before the push_back below, so it is the index that `done` is about to
        // take, and nothing may be added to `results` in between. A pair that led nowhere is
        // recorded as well, with an empty set, and is not walked again.
        origins.walked.Replace(frame_origins, origins.results.size());
        if (!stack.empty()) {
            for (const VariablePair& combination : done) {
                stack.back().found.Add(combination);
            }
        }
        // This comes last because the loop above still reads `done`, which the move empties.
        origins.results.push_back(std::move(done));
    }
    // The starting pair lies at the bottom of the stack and finishes last, so by now its mark has
    // been replaced by a real index.
    return origins.results[*origins.walked.Get(start)];
}

}  // namespace kest::wgsl::inspector
