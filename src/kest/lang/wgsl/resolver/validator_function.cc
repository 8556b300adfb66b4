// The validator's checks of functions, entry points and their interface attributes.
#include "kest/lang/wgsl/resolver/validator.h"

#include <algorithm>
#include <string>

#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/resolver/reach_summary.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

namespace {

/// The store type that a builtin value needs, or null for the values without a requirement.
struct BuiltinRequirement {
    /// The type as the message names it.
    const char* type_name = nullptr;
    // Null means that there is no requirement at all. `BuiltinAttribute` then accepts the value
    // without looking at the stage flags.
    bool (*accepts)(const core::type::Type*) = nullptr;
    /// Whether the value may be an input, and an output, of each stage.
    bool vertex_input = false;
    // The flags default to false, so a stage and direction that `RequirementOf` does not set is
    // refused.
    bool vertex_output = false;
    bool fragment_input = false;
    bool fragment_output = false;
    // There is no flag for compute outputs because `AllowedIn` refuses them outright.
    bool compute_input = false;
};

// Needs the exact width and element type: `vec3<f32>` is refused where four components are wanted.
// A type that is no vector gives false.
bool IsVectorOf(const core::type::Type* type,
                uint32_t width,
                bool (*element)(const core::type::Type*)) {
    auto* vector = type->As<core::type::Vector>();
    return vector != nullptr && vector->Width() == width && element(vector->ElementType());
}
bool IsF32(const core::type::Type* type) {
    return type->Is<core::type::F32>();
}
bool IsU32(const core::type::Type* type) {
    return type->Is<core::type::U32>();
}
bool IsBool(const core::type::Type* type) {
    return type->Is<core::type::Bool>();
}
bool IsVec4F32(const core::type::Type* type) {
    return IsVectorOf(type, 4, IsF32);
}
bool IsVec3U32(const core::type::Type* type) {
    return IsVectorOf(type, 3, IsU32);
}

// Maps a builtin to its type and to the stages that may read or write it. Each braced assignment
// replaces the whole structure and so sets the flags back to false, which is why the flags are set
// after it.
BuiltinRequirement RequirementOf(core::BuiltinValue value) {
    BuiltinRequirement requirement;
    switch (value) {
        case core::BuiltinValue::kPosition:
            // The position is written by the vertex stage and read by the fragment stage, so it is
            // an output of one and an input of the other.
            requirement = {"vec4<f32>", IsVec4F32};
            requirement.vertex_output = true;
            requirement.fragment_input = true;
            break;
        case core::BuiltinValue::kFragDepth:
            requirement = {"f32", IsF32};
            requirement.fragment_output = true;
            break;
        case core::BuiltinValue::kFrontFacing:
            requirement = {"bool", IsBool};
            requirement.fragment_input = true;
            break;
        case core::BuiltinValue::kSampleIndex:
            requirement = {"u32", IsU32};
            requirement.fragment_input = true;
            break;
        case core::BuiltinValue::kSampleMask:
            // The sample mask is the one value here that the same stage may both read and write.
            requirement = {"u32", IsU32};
            requirement.fragment_input = true;
            requirement.fragment_output = true;
            break;
        case core::BuiltinValue::kVertexIndex:
        case core::BuiltinValue::kInstanceIndex:
            requirement = {"u32", IsU32};
            requirement.vertex_input = true;
            break;
        case core::BuiltinValue::kLocalInvocationIndex:
            requirement = {"u32", IsU32};
            requirement.compute_input = true;
            break;
        case core::BuiltinValue::kLocalInvocationId:
        case core::BuiltinValue::kGlobalInvocationId:
        case core::BuiltinValue::kWorkgroupId:
        case core::BuiltinValue::kNumWorkgroups:
            requirement = {"vec3<u32>", IsVec3U32};
            requirement.compute_input = true;
            break;
        // A value without a case leaves `accepts` null, so a newly added builtin goes unchecked
        // until it gets a case. The subgroup values never get this far, as `BuiltinAttribute`
        // returns before asking.
        default:
            break;
    }
    return requirement;
}

/// Whether `requirement` allows its value in `stage`, as an input or an output.
bool AllowedIn(const BuiltinRequirement& requirement, ast::PipelineStage stage, bool is_input) {
    switch (stage) {
        case ast::PipelineStage::kVertex:
            return is_input ? requirement.vertex_input : requirement.vertex_output;
        case ast::PipelineStage::kFragment:
            return is_input ? requirement.fragment_input : requirement.fragment_output;
        case ast::PipelineStage::kCompute:
            // A compute shader has no pipeline outputs, so the answer is false for them whatever
            // the builtin.
            return is_input && requirement.compute_input;
        // Without a pipeline stage there is nothing to compare with, so the use is allowed.
        case ast::PipelineStage::kNone:
            return true;
    }
    return true;
}

/// The index a location takes in the sets of used locations when it has no `@index`.
constexpr uint32_t kNoIndex = 0xffffffffu;

/// The fewest builtins and locations of a structure of entry-point IO that a side takes whole.
constexpr uint64_t kTakenWholeFrom = 4;

/// Whether no element of `a` is in `b`, looking up the elements of the smaller in the larger.
template <typename SET>
bool NoneShared(const SET& a, const SET& b) {
    // Both lines test the same condition, so on a tie they still pick two different sets. With 2
    // elements against 40 this costs 2 lookups, and an empty set shares nothing, giving true.
    const SET& smaller = a.Count() <= b.Count() ? a : b;
    const SET& larger = a.Count() <= b.Count() ? b : a;
    return std::none_of(smaller.begin(), smaller.end(),
                        [&](const auto& element) { return larger.Contains(element); });
}

}  // namespace

// Checks the store type first and then the stage and direction, stopping at the first error.
// `@builtin(frag_depth)` on an `f32` fragment input has the right type but fails the second check.
// An attribute whose value did not resolve returns false with no error from here.
bool Validator::BuiltinAttribute(const ast::BuiltinAttribute* attribute,
                                 const core::type::Type* store_type,
                                 ast::PipelineStage stage,
                                 bool is_input) const {
    auto* value = sem_.Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attribute->builtin);
    if (value == nullptr) {
        return false;
    }
    const core::type::Type* type = store_type->UnwrapRef();
    const core::BuiltinValue builtin = value->Value();
    const std::string name = "@builtin(" + std::string(core::ToString(builtin)) + ")";

    // These two values depend on an extension, so they are handled apart from the table in
    // `RequirementOf`. The extension is checked before the type and the stage: without it, the
    // missing extension is the one error reported.
    if (builtin == core::BuiltinValue::kSubgroupInvocationId ||
        builtin == core::BuiltinValue::kSubgroupSize) {
        if (!IsEnabled(Extension::kBrisalinExperimentalSubgroups)) {
            AddError("use of " + name +
                         " attribute requires enabling extension 'brisalin_experimental_subgroups'",
                     attribute->source);
            return false;
        }
        if (!IsU32(type)) {
            AddError("store type of " + name + " must be 'u32'", attribute->source);
            return false;
        }
        if (stage == ast::PipelineStage::kVertex || stage == ast::PipelineStage::kFragment) {
            AddError(name + " is only valid as a compute shader input", attribute->source);
            return false;
        }
        return true;
    }

    const BuiltinRequirement requirement = RequirementOf(builtin);
    // A value without a table entry is accepted as it is.
    if (requirement.accepts == nullptr) {
        return true;
    }
    if (!requirement.accepts(type)) {
        AddError("store type of " + name + " must be '" + requirement.type_name + "'",
                 attribute->source);
        return false;
    }
    if (!AllowedIn(requirement, stage, is_input)) {
        AddError(name + " cannot be used in " + (is_input ? "input" : "output") + " of " +
                     std::string(ast::ToString(stage)) + " pipeline stage",
                 attribute->source);
        return false;
    }
    return true;
}

// Enforces two rules: integers must be interpolated flat, and flat takes no sampling.
// `@interpolate(flat, center)` breaks the second one on any store type.
bool Validator::InterpolateAttribute(const ast::InterpolateAttribute* attribute,
                                     const core::type::Type* store_type) const {
    auto* expression = sem_.Get<sem::Expression>(attribute->type);
    if (expression == nullptr) {
        return false;
    }
    auto* interpolation = expression->As<sem::BuiltinEnumExpression<core::InterpolationType>>();
    // The argument resolved to an expression, but one of another kind, so the error names what was
    // expected.
    if (interpolation == nullptr) {
        sem_.ReportUnexpectedKind(expression, "interpolation type");
        return false;
    }
    const core::InterpolationType type = interpolation->Value();
    // Integer values cannot be blended between vertices, so `flat` is the one type they accept.
    // This check sees an attribute that is present; a missing one is dealt with in
    // `EntryPointIOAttributes`.
    if (store_type->UnwrapRef()->IsIntegerScalarOrVector() &&
        type != core::InterpolationType::kFlat) {
        AddError("interpolation type must be 'flat' for integral user-defined IO types",
                 attribute->source);
        return false;
    }
    if (type == core::InterpolationType::kFlat && attribute->sampling != nullptr) {
        AddError("flat interpolation attribute must not have a sampling parameter",
                 attribute->source);
        return false;
    }
    return true;
}

// Checks attributes, the number of parameters, the return type and the end of the body, and then,
// for an entry point, its interface. The first error ends the check, so `EntryPoint` can rely on a
// return type that is void or constructible.
bool Validator::Function(const sem::Function* function, ast::PipelineStage stage) const {
    const ast::Function* declaration = function->Declaration();
    // A missing return type is treated as void, so the code below may use the return type freely
    // once this is false.
    const bool returns_void =
        function->ReturnType() == nullptr || function->ReturnType()->Is<core::type::Void>();

    for (auto* attribute : declaration->attributes) {
        if (attribute->Is<ast::WorkgroupAttribute>() &&
            declaration->PipelineStage() != ast::PipelineStage::kCompute) {
            AddError("@workgroup_size is only valid for compute stages", attribute->source);
            return false;
        }
        if (attribute->Is<ast::MustUseAttribute>() && returns_void) {
            AddError("@must_use can only be applied to functions that return a value",
                     attribute->source);
            return false;
        }
    }

    // 255 parameters are accepted and 256 are not.
    if (declaration->params.Length() > 255) {
        AddError("function declares " + std::to_string(declaration->params.Length()) +
                     " parameters, maximum is 255",
                 declaration->source);
        return false;
    }

    if (!returns_void) {
        if (!function->ReturnType()->IsConstructible()) {
            AddError(
                "function return type must be a constructible type",
                declaration->return_type ? declaration->return_type->source : declaration->source);
            return false;
        }
        if (declaration->body != nullptr) {
            // An empty body falls through, and so does a last statement without semantic
            // information. Otherwise the last statement decides: an `if` whose two branches both
            // return lacks `kNext`, so no further `return` is needed after it.
            bool falls_through = true;
            if (!declaration->body->statements.IsEmpty()) {
                auto* last = sem_.Get<sem::Statement>(declaration->body->statements.Back());
                falls_through = last == nullptr || last->Behaviors().Contains(sem::Behavior::kNext);
            }
            if (falls_through) {
                AddError("missing return at end of function", declaration->source);
                return false;
            }
        } else if (IsValidationEnabled(declaration->attributes,
                                       ast::ValidationKind::kFunctionHasNoBody)) {
            // A function that returns a value but has no body is an internal error, unless an
            // attribute turns this check off.
            KEST_ICE << "Function " << declaration->name->symbol.Name() << " has no body";
        }
    }

    // The interface is examined only for functions declared with a pipeline stage. `EntryPoint`
    // adds its own errors, so its failure is just passed on.
    if (declaration->PipelineStage() != ast::PipelineStage::kNone && !EntryPoint(function, stage)) {
        return false;
    }

    // Seen from a caller, a function that returns simply goes on to the next statement, so its
    // behaviors must have been reduced to `kNext` by now. Anything else is an internal error and
    // not a fault of the shader.
    if (function->Behaviors() != sem::Behaviors{sem::Behavior::kNext}) {
        KEST_ICE << "function '" << declaration->name->symbol.Name()
                 << "' behaviors are: " << function->Behaviors();
    }
    return true;
}

// Walks the parameters as inputs and then the return type as output, using one interface object
// that is cleared in between. The rules of the stage follow, and last the search for variables
// that share a binding point.
bool Validator::EntryPoint(const sem::Function* function, ast::PipelineStage stage) const {
    const ast::Function* declaration = function->Declaration();
    const std::string name = declaration->name->symbol.Name();

    EntryPointInterface interface;
    interface.function = function;
    interface.stage = stage;

    // The structures that the inputs can take whole: a set of them found disjoint for an entry
    // point before is not compared pair by pair again.
    for (auto* parameter : function->Parameters()) {
        const IOConsumption* whole = TakenWhole(parameter->Type(), stage, /* is_input */ true);
        // Empty structures are left out because `TakeCheckedStructure` accepts them without
        // listing them. Including them here would make the comparison of `structures` with
        // `expected` below fail.
        if (whole != nullptr && whole->Size() != 0) {
            interface.expected.Push(whole);
        }
    }
    std::string expected_key;
    // A single structure has no partner to overlap with, so a key is worth making only from two
    // upwards.
    if (interface.expected.Length() >= 2) {
        // The key is made of the raw bytes of the pointers, in parameter order: two structures
        // give 16 bytes with 8-byte pointers. It identifies a set only while the recorded objects
        // stay at their addresses, and the same structures in another order form another key.
        expected_key.assign(reinterpret_cast<const char*>(interface.expected.begin()),
                            interface.expected.Length() * sizeof(const IOConsumption*));
        interface.expected_disjoint = disjoint_io_sets_.Contains(expected_key);
    }
    // A parameter passes no `@index` value; the return type below is the one that can have it.
    for (auto* parameter : function->Parameters()) {
        const ast::Variable* parameter_declaration = parameter->Declaration();
        if (!EntryPointIO(interface, parameter_declaration->attributes, parameter->Type(),
                          parameter_declaration->source, /* is_input */ true, parameter->Location(),
                          std::nullopt)) {
            return false;
        }
    }
    // Equal lists mean that each expected structure was taken whole, in the same order, and so
    // compared with those before it. If one of them had to be walked member by member, the lists
    // differ and nothing is remembered.
    if (!expected_key.empty() && !interface.expected_disjoint &&
        interface.structures == interface.expected) {
        disjoint_io_sets_.Add(expected_key);
    }

    // Inputs and outputs are counted apart: a fragment shader may read `@location(0)` and also
    // write `@location(0)`. Without this the output would be reported as a duplicate.
    interface.Clear();

    const core::type::Type* return_type = function->ReturnType();
    if (return_type != nullptr && !return_type->Is<core::type::Void>()) {
        if (!EntryPointIO(
                interface, declaration->return_type_attributes, return_type,
                declaration->return_type ? declaration->return_type->source : declaration->source,
                /* is_input */ false, function->ReturnLocation(), function->ReturnIndex())) {
            return false;
        }
    }

    // The interface holds just the outputs at this point. If the position is not among them, it
    // may still be a module-scope variable with that builtin, reached directly or through a
    // callee.
    if (stage == ast::PipelineStage::kVertex &&
        !interface.HasBuiltin(core::BuiltinValue::kPosition)) {
        bool has_position = false;
        for (auto& [global, attribute] : function->TransitivelyReferencedBuiltinVariables()) {
            (void)global;
            auto* value =
                sem_.Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attribute->builtin);
            if (value != nullptr && value->Value() == core::BuiltinValue::kPosition) {
                has_position = true;
                break;
            }
        }
        if (!has_position) {
            AddError("a vertex shader must include the 'position' builtin in its return type",
                     declaration->source);
            return false;
        }
    }

    if (stage == ast::PipelineStage::kCompute) {
        bool has_workgroup_size = false;
        for (auto* attribute : declaration->attributes) {
            has_workgroup_size = has_workgroup_size || attribute->Is<ast::WorkgroupAttribute>();
        }
        // The attribute is looked for on the declaration itself. `Function` rejects the opposite
        // case, a workgroup size on another stage.
        if (!has_workgroup_size) {
            AddError("a compute shader must include 'workgroup_size' in its attributes",
                     declaration->source);
            return false;
        }
    }

    // Every variable the entry point reaches is resolved by now.
    if (!binding_point_shared_ ||
        IsValidationDisabled(declaration->attributes,
                             ast::ValidationKind::kBindingPointCollision)) {
        // `AddBoundVariable` has seen no two variables with the same binding point, or an
        // attribute turns the check off, so no walk is needed.
        return true;
    }
    // Only where two of the variables reached share a binding point, or they are too many to
    // tell, are they walked in order; entry points that share their globals share the answer.
    const BoundVariables bound = BoundVariablesOf(function);
    // A complete list without a shared point settles the question. `many` means that the list was
    // given up, so a collision cannot be ruled out.
    if (!bound.many && !bound.may_collide) {
        return true;
    }
    const sem::Function* shared = function->GlobalsRepresentative(sem::GlobalsView::kPipeline);
    BindingCollision collision;
    // A function that represents itself is walked directly and its result is not stored. Others
    // use the stored answer of their representative, and a null representative leaves `collision`
    // empty, which counts as no collision.
    if (shared == function) {
        collision = FirstBindingCollision(function);
    } else if (shared != nullptr) {
        collision = shared_binding_collisions_.GetOrCreate(
            shared, [&] { return FirstBindingCollision(shared); });
    }
    if (collision.variable == nullptr) {
        return true;
    }
    const BindingPoint binding_point = collision.binding_point;
    // The name is that of this entry point and not of the representative. Stored collisions hold
    // no name, so entry points that share one each report it as their own.
    AddError("entry point '" + name +
                 "' references multiple variables that use the same resource binding "
                 "@group(" +
                 std::to_string(binding_point.group) + "), @binding(" +
                 std::to_string(binding_point.binding) + ")",
             collision.variable->source);
    AddNote("first resource binding usage declared here", collision.first->source);
    return false;
}

// Requires a global that has a binding point, as it is read without a test. Each one must be added
// before an entry point that uses it is checked, since `EntryPoint` skips its search while
// `binding_point_shared_` is false. The flag is never reset here, and adding the same global twice
// does not set it.
void Validator::AddBoundVariable(const sem::GlobalVariable* global) {
    auto added = bound_variables_by_point_.Add(*global->BindingPoint(), global);
    binding_point_shared_ =
        binding_point_shared_ ||
        (added.outcome != PutOutcome::kAdded && added.value != nullptr && *added.value != global);
}

Validator::BindingCollision Validator::FirstBindingCollision(const sem::Function* function) const {
    // The variables in the order of the transitive globals, walked without making the list, and
    // only through the functions that reach one: many entry points can share callees that name
    // many other globals.
    Hashmap<BindingPoint, const ast::Variable*, 8> bindings;
    BindingCollision collision;
    // The first callback prunes: returning null leaves out a function that reaches no bound
    // variable. The second sees the globals, where true continues the walk and false ends it.
    function->WalkDirectlyReferencedGlobals(
        [&](const sem::Function* callee) {
            // When `many` is set the list is empty, so the flag has to be tested as well or the
            // functions with the most variables would be skipped.
            const BoundVariables bound = BoundVariablesOf(callee);
            return bound.many || !bound.variables.IsEmpty() ? callee : nullptr;
        },
        [&](const sem::GlobalVariable* global) {
            const ast::Variable* variable = global->Declaration();
            if (!variable->Is<ast::Var>() || !global->BindingPoint()) {
                return true;
            }
            const BindingPoint binding_point = *global->BindingPoint();
            // The first variable at a point stays in the map, so later ones are compared with it.
            // If `a` and then `b` use group 0, binding 1, the error is placed on `b` and the note
            // on `a`.
            auto added = bindings.Add(binding_point, variable);
            if (added.outcome == PutOutcome::kAdded || added.value == nullptr) {
                return true;
            }
            const ast::Variable* first = *added.value;
            // The walk meets a variable again where a second function names it.
            if (first == variable ||
                IsValidationDisabled(first->attributes,
                                     ast::ValidationKind::kBindingPointCollision)) {
                return true;
            }
            collision = BindingCollision{variable, first, binding_point};
            return false;
        });
    return collision;
}

// Summarises the bound variables that a function reaches, by itself or through callees, as a short
// list of distinct globals with two flags. `may_collide` records that two of them share a point,
// and `many` that the list outgrew `kFew` and was dropped.
Validator::BoundVariables Validator::BoundVariablesOf(const sem::Function* function) const {
    auto add = [](BoundVariables& bound, const sem::GlobalVariable* global) {
        // Skipping a global already listed keeps one that is reached through two callees from
        // colliding with itself. Once `many` is set there is no list left to extend.
        if (bound.many || std::find(bound.variables.begin(), bound.variables.end(), global) !=
                              bound.variables.end()) {
            return;
        }
        for (const sem::GlobalVariable* other : bound.variables) {
            bound.may_collide =
                bound.may_collide || *other->BindingPoint() == *global->BindingPoint();
        }
        bound.variables.Push(global);
        // Past the limit the list is emptied for good, and `may_collide` keeps whatever it had
        // found. Readers must therefore test `many` before drawing conclusions from an empty list.
        if (bound.variables.Length() > BoundVariables::kFew) {
            bound.many = true;
            bound.variables.Clear();
        }
    };
    // The first callback summarises what a function names directly, and the second merges the
    // summary of a callee into that of its caller.
    return SummaryOfReach(
        function, bound_variables_,
        [&](const sem::Function* of) {
            BoundVariables bound;
            for (const sem::GlobalVariable* global : of->DirectlyReferencedGlobals()) {
                if (global->Declaration()->Is<ast::Var>() && global->BindingPoint()) {
                    add(bound, global);
                }
            }
            return bound;
        },
        [&](BoundVariables& bound, const BoundVariables& callee) {
            // A collision inside a callee is one for the caller too. It has to be carried over
            // separately because a callee with `many` set brings no variables to compare.
            bound.may_collide = bound.may_collide || callee.may_collide;
            if (callee.many) {
                bound.many = true;
                bound.variables.Clear();
            }
            for (const sem::GlobalVariable* global : callee.variables) {
                add(bound, global);
            }
        });
}

// Checks the attributes of a parameter or return type and then, for a structure, its members. A
// structure that already passed for this stage and direction may be taken whole; otherwise its
// members are walked, which also records what they use.
bool Validator::EntryPointIO(EntryPointInterface& interface,
                             VectorRef<const ast::Attribute*> attributes,
                             const core::type::Type* type,
                             const Source& source,
                             bool is_input,
                             std::optional<uint32_t> location,
                             std::optional<uint32_t> index) const {
    if (!EntryPointIOAttributes(interface, attributes, type, source, is_input,
                                /* is_struct_member */ false, location, index)) {
        return false;
    }
    auto* structure = type->As<sem::Struct>();
    if (structure == nullptr) {
        return true;
    }
    const IOConsumption* whole = TakenWhole(structure, interface.stage, is_input);
    // False here is no error. It means an overlap, and the walk that follows finds the member at
    // fault and reports it at its own position.
    if (whole != nullptr && TakeCheckedStructure(interface, whole)) {
        return true;
    }
    // What a structure uses does not depend on the stage, so it is recorded once. Whether its
    // members are valid does, so a new stage or direction leads to another walk without a new
    // record.
    const bool recorded_before = io_consumptions_.Contains(structure);
    // A first use, a structure too small to take whole, or one that consumes something twice:
    // the walk reports the member that does where it meets it.
    std::optional<IOConsumption> recorded;
    if (!recorded_before) {
        // The pointer refers to a local object, so both ways out of the loop have to reset it
        // before the function returns.
        interface.recording = &recorded.emplace();
    }
    for (auto* member : structure->Members()) {
        auto* declared = member->As<sem::StructMember>();
        const ast::StructMember* member_declaration =
            declared != nullptr ? declared->Declaration() : nullptr;
        if (member_declaration == nullptr) {
            continue;
        }
        if (!EntryPointIOAttributes(interface, member_declaration->attributes, member->Type(),
                                    member_declaration->source, is_input,
                                    /* is_struct_member */ true, member->Attributes().location,
                                    member->Attributes().index)) {
            interface.recording = nullptr;
            const ast::Function* function = interface.function->Declaration();
            // The error sits on the structure, which several entry points can share, so the note
            // tells which one was being checked.
            AddNote("while analyzing entry point '" + function->name->symbol.Name() + "'",
                    function->source);
            return false;
        }
    }
    interface.recording = nullptr;
    // This is reached only after every member has passed. Marking the use earlier would let a
    // later entry point take over a structure that had failed.
    checked_io_uses_.Add(UseOf(structure, interface.stage, is_input));
    if (!recorded_before) {
        // The store owns the record while the map holds its address. That address also goes into
        // the keys of the disjointness caches, so records must not move.
        io_consumptions_.Add(structure, &io_consumption_store_.emplace_back(std::move(*recorded)));
    }
    return true;
}

// Returns the record of a structure if it may be taken without a walk, and null otherwise. That
// needs a record, a passed check for this very stage and direction, and a size worth the effort.
const Validator::IOConsumption* Validator::TakenWhole(const core::type::Type* type,
                                                      ast::PipelineStage stage,
                                                      bool is_input) const {
    auto* structure = type->As<sem::Struct>();
    if (structure == nullptr) {
        return nullptr;
    }
    const std::optional<const IOConsumption*> consumption = io_consumptions_.Get(structure);
    if (!consumption) {
        return nullptr;
    }
    // Taken whole, a structure costs a lookup for each member walked after it: a small one is
    // walked instead.
    const uint64_t size = (*consumption)->Size();
    // Records of size 1 to 3 are walked and those from 4 upwards are taken. Size 0 is let through,
    // as `TakeCheckedStructure` returns for it without any comparison.
    if ((size != 0 && size < kTakenWholeFrom) ||
        !checked_io_uses_.Contains(UseOf(structure, stage, is_input))) {
        return nullptr;
    }
    return *consumption;
}

// Adds the structure to the interface if it overlaps neither the members walked so far nor the
// structures already taken. On false the interface lists are unchanged, so the caller can go on
// and walk the members.
bool Validator::TakeCheckedStructure(EntryPointInterface& interface,
                                     const IOConsumption* structure) const {
    if (structure->Size() == 0) {
        return true;
    }
    auto disjoint = [](const IOConsumption& a, const IOConsumption& b) {
        return NoneShared(a.builtins, b.builtins) && NoneShared(a.locations, b.locations);
    };
    if (!disjoint(*structure, interface.walked)) {
        return false;
    }
    // Taken in the order expected, the structures are known disjoint from those before them.
    const size_t taken = interface.structures.Length();
    // The known result holds only while the structures arrive exactly as expected. At the first
    // departure the flag turns false and stays so, and from then on pairs are compared one by one.
    interface.expected_disjoint = interface.expected_disjoint &&
                                  taken < interface.expected.Length() &&
                                  interface.expected[taken] == structure;
    if (!interface.expected_disjoint) {
        for (const IOConsumption* other : interface.structures) {
            // `std::less` orders unrelated pointers reliably, which plain `<` does not promise.
            // Sorting the pair lets (A, B) and (B, A) share one cached answer. A structure used
            // for two parameters pairs with itself, is not disjoint, and so gets walked.
            const bool ordered = std::less<const IOConsumption*>{}(structure, other);
            const std::pair key{ordered ? structure : other, ordered ? other : structure};
            if (!disjoint_io_consumptions_.GetOrCreate(
                    key, [&] { return disjoint(*structure, *other); })) {
                return false;
            }
        }
    }
    // The contents are not copied into `walked`, so lookups have to search `structures` as well.
    interface.structures.Push(structure);
    return true;
}

// A builtin may have come from a walked member or from a structure taken whole, so both places are
// searched.
bool Validator::EntryPointInterface::HasBuiltin(core::BuiltinValue builtin) const {
    return walked.builtins.Contains(builtin) ||
           std::any_of(structures.begin(), structures.end(), [&](const IOConsumption* structure) {
               return structure->builtins.Contains(builtin);
           });
}

// Does not tell whether the builtin was there already; the caller asks `HasBuiltin` first.
void Validator::EntryPointInterface::AddBuiltin(core::BuiltinValue builtin) {
    walked.builtins.Add(builtin);
    if (recording != nullptr) {
        recording->builtins.Add(builtin);
    }
}

// Takes a pair of location and index and returns false if it is in use, in which case nothing is
// added or recorded.
bool Validator::EntryPointInterface::AddLocation(std::pair<uint32_t, uint32_t> location) {
    for (const IOConsumption* structure : structures) {
        if (structure->locations.Contains(location)) {
            return false;
        }
    }
    if (!walked.locations.Add(location)) {
        return false;
    }
    if (recording != nullptr) {
        recording->locations.Add(location);
    }
    return true;
}

// Leaves `function` and `stage` alone, since the outputs belong to the same entry point.
// `recording` needs no reset, as `EntryPointIO` has already set it to null.
void Validator::EntryPointInterface::Clear() {
    walked.builtins.Clear();
    walked.locations.Clear();
    structures.Clear();
    expected.Clear();
    expected_disjoint = false;
}

// The loop checks each attribute alone and remembers which kinds are present. Rules about
// combinations come after it, so the order in which the attributes are written does not matter to
// them.
bool Validator::EntryPointIOAttributes(EntryPointInterface& interface,
                                       VectorRef<const ast::Attribute*> attributes,
                                       const core::type::Type* type,
                                       const Source& source,
                                       bool is_input,
                                       bool is_struct_member,
                                       std::optional<uint32_t> location,
                                       std::optional<uint32_t> index) const {
    const ast::PipelineStage stage = interface.stage;
    const char* direction = is_input ? "input" : "output";
    const char* compute_direction = is_input ? "inputs" : "output";

    // Holds the builtin or location attribute met first. A second one of either kind is an error,
    // and this one then serves as the target of the note.
    const ast::Attribute* pipeline_io = nullptr;
    const ast::LocationAttribute* location_attribute = nullptr;
    const ast::IndexAttribute* index_attribute = nullptr;
    const ast::InterpolateAttribute* interpolate_attribute = nullptr;
    const ast::InvariantAttribute* invariant_attribute = nullptr;
    core::BuiltinValue pipeline_builtin = core::BuiltinValue::kUndefined;

    // Must be called only when `pipeline_io` is set, because the note reads it.
    auto report_multiple = [&](const ast::Attribute* attribute) {
        AddError("multiple entry point IO attributes", attribute->source);
        AddNote(std::string("previously consumed ") +
                    (pipeline_io->Is<ast::BuiltinAttribute>() ? "@builtin" : "@location"),
                pipeline_io->source);
    };

    for (auto* attribute : attributes) {
        if (auto* builtin_attribute = attribute->As<ast::BuiltinAttribute>()) {
            auto* value = sem_.Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(
                builtin_attribute->builtin);
            if (value == nullptr) {
                return false;
            }
            if (pipeline_io != nullptr) {
                report_multiple(attribute);
                return false;
            }
            // The duplicate test comes before the builtin is added; the other way round, each
            // builtin would be found as its own duplicate.
            if (interface.HasBuiltin(value->Value())) {
                AddError("@builtin(" + std::string(core::ToString(value->Value())) +
                             ") appears multiple times as pipeline " + direction,
                         attribute->source);
                return false;
            }
            if (!BuiltinAttribute(builtin_attribute, type, stage, is_input)) {
                return false;
            }
            interface.AddBuiltin(value->Value());
            pipeline_io = attribute;
            pipeline_builtin = value->Value();
        } else if (auto* location_attr = attribute->As<ast::LocationAttribute>()) {
            if (pipeline_io != nullptr) {
                report_multiple(attribute);
                return false;
            }
            // The caller passes in the evaluated location, so an attribute without a value is an
            // internal error. The check also allows `*location` to be read after the loop.
            if (!location) {
                KEST_ICE << "Location has no value";
                return false;
            }
            pipeline_io = attribute;
            location_attribute = location_attr;
            if (!LocationAttribute(location_attr, type, stage, source, is_input)) {
                return false;
            }
        } else if (auto* index_attr = attribute->As<ast::IndexAttribute>()) {
            if (!IndexAttribute(index_attr, stage)) {
                return false;
            }
            index_attribute = index_attr;
        } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
            if (stage == ast::PipelineStage::kCompute) {
                AddError("@" + attribute->Name() + " is not valid for compute shader " +
                             compute_direction,
                         attribute->source);
                return false;
            }
            if (!InterpolateAttribute(interpolate, type)) {
                return false;
            }
            interpolate_attribute = interpolate;
        } else if (auto* invariant = attribute->As<ast::InvariantAttribute>()) {
            if (stage == ast::PipelineStage::kCompute) {
                AddError("@" + attribute->Name() + " is not valid for compute shader " +
                             compute_direction,
                         attribute->source);
                return false;
            }
            invariant_attribute = invariant;
        }
    }

    // Skips the rules on combinations. The loop above has run in full by then, so its errors still
    // apply, but a location is not entered as used.
    if (IsValidationDisabled(attributes, ast::ValidationKind::kEntryPointParameter)) {
        return true;
    }
    const bool is_struct = type->Is<core::type::Struct>();
    // The walk in `EntryPointIO` goes one level deep, so a structure as a member is refused here
    // and its own members are never seen.
    if (is_struct_member && is_struct) {
        AddError("nested structures cannot be used for entry point IO", source);
        return false;
    }
    // A parameter or return type that is a structure needs no attribute of its own because its
    // members carry them. Anything else must have a builtin or a location.
    if (!is_struct && pipeline_io == nullptr) {
        std::string message = "missing entry point IO attribute";
        if (!is_struct_member) {
            message += is_input ? " on parameter" : " on return type";
        }
        AddError(message, source);
        return false;
    }
    // Integers that pass from the vertex to the fragment stage need an `@interpolate` attribute on
    // both sides. Integer vertex inputs and fragment outputs are not interpolated and pass without
    // one.
    if (location_attribute != nullptr && type->IsIntegerScalarOrVector() &&
        interpolate_attribute == nullptr) {
        if (stage == ast::PipelineStage::kVertex && !is_input) {
            AddError(
                "integral user-defined vertex outputs must have a flat interpolation attribute",
                source);
            return false;
        }
        if (stage == ast::PipelineStage::kFragment && is_input) {
            AddError(
                "integral user-defined fragment inputs must have a flat interpolation attribute",
                source);
            return false;
        }
    }
    if (location_attribute != nullptr) {
        const uint32_t value = *location;
        // With dual-source blending, a location is used once per index.
        const uint32_t index_value = index_attribute != nullptr ? index.value_or(0) : kNoIndex;
        // `@location(0) @index(0)` and `@location(0) @index(1)` give the pairs (0, 0) and (0, 1)
        // and can coexist. Without `@index` a second `@location(0)` gives the same pair again and
        // fails.
        if (!interface.AddLocation(std::make_pair(value, index_value))) {
            if (index_attribute != nullptr) {
                AddError("@location(" + std::to_string(value) + ") @index(" +
                             std::to_string(index_value) + ") appears multiple times",
                         index_attribute->source);
            } else {
                AddError("@location(" + std::to_string(value) + ") appears multiple times",
                         location_attribute->source);
            }
            return false;
        }
    }
    if (interpolate_attribute != nullptr && location_attribute == nullptr) {
        AddError("interpolate attribute must only be used with @location",
                 interpolate_attribute->source);
        return false;
    }
    // Without a builtin attribute `pipeline_builtin` is still `kUndefined`, so `@invariant` on a
    // value with just a location is refused too.
    if (invariant_attribute != nullptr && pipeline_builtin != core::BuiltinValue::kPosition) {
        AddError("invariant attribute must only be applied to a position builtin",
                 invariant_attribute->source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
