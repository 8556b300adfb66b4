// Resolution of functions, their attributes, the value-carrying attributes and diagnostic controls.
#include <memory>
#include <optional>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/text/string_stream.h"
#include "kest/utils/text/suggestions.h"

namespace kest::wgsl::resolver {

using resolver_detail::ScopedAssignment;
using resolver_detail::ScopedPush;

/// What differs between the four attributes that carry one non-negative integer.
struct Resolver::IntegerAttributeTexts {
    /// The words that name the attribute in evaluation-stage errors.
    const char* description;
    /// The error for an argument of another type than i32 or u32.
    const char* type_message;
    /// The error for an argument that breaks the value rule.
    const char* value_message;
    /// The largest accepted value.
    int64_t max;
};

namespace {

// Any stage other than vertex and fragment counts as compute here, and that includes kNone.
// Function() therefore calls this only once it knows the declaration is an entry point; an
// ordinary function's structures would otherwise be marked as compute input.
core::type::PipelineStageUsage InputUsage(ast::PipelineStage stage) {
    switch (stage) {
        case ast::PipelineStage::kVertex:
            return core::type::PipelineStageUsage::kVertexInput;
        case ast::PipelineStage::kFragment:
            return core::type::PipelineStageUsage::kFragmentInput;
        default:
            return core::type::PipelineStageUsage::kComputeInput;
    }
}

// The counterpart of InputUsage() for the structure an entry point returns, with the same rule
// that only a real stage may be passed.
core::type::PipelineStageUsage OutputUsage(ast::PipelineStage stage) {
    switch (stage) {
        case ast::PipelineStage::kVertex:
            return core::type::PipelineStageUsage::kVertexOutput;
        case ast::PipelineStage::kFragment:
            return core::type::PipelineStageUsage::kFragmentOutput;
        default:
            return core::type::PipelineStageUsage::kComputeOutput;
    }
}

}  // namespace

// Works through the declaration in a fixed order: name, attributes, parameters, return type,
// return attributes, body, then validation. Each step stores its result in the one sem::Function
// made near the top, and a step that fails ends the whole resolution with null. By then the node
// is already registered, so a null result does not mean that sem_info_ has no entry for the
// declaration.
sem::Function* Resolver::Function(const ast::Function* declaration) {
    prefetcher_ = FunctionNodePrefetcher(declaration);
    if (!Mark(declaration->name)) {
        return nullptr;
    }

    auto* function = builder_->create<sem::Function>(declaration);
    // The number is taken before the counter is raised, so a function resolved later gets a higher
    // one. A function that fails further down has still used up its number.
    function->SetResolutionOrder(functions_resolved_++);
    // Registered before the parameters and the body are looked at, so a lookup by declaration
    // finds the node while the function is still being resolved.
    sem_info_.Add(declaration, function);

    // This guard and the next are locals of the whole method, so they span the attributes, the
    // signature, the body and the closing validation, and end on every return path alike.
    ScopedAssignment<sem::Function*> function_scope(current_function_, function);
    // Has to come before the attribute loop: DiagnosticControl() writes into these same filters,
    // and a severity set by @diagnostic on this function belongs in the scope pushed here.
    ScopedPush diagnostic_scope(validator_.DiagnosticFilters());

    // Accepts only the kinds that can stand on a function. Whatever reaches the last branch is an
    // error, as with `@id(1) fn f() {}`, which gives "@id is not valid for functions".
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (!Mark(attribute)) {
            return nullptr;
        }
        if (auto* diagnostic = attribute->As<ast::DiagnosticAttribute>()) {
            // The result can be ignored because DiagnosticControl() returns true on every path; an
            // unknown rule name gives a warning and the function still resolves.
            DiagnosticControl(diagnostic->control);
        } else if (attribute->IsAnyOf<ast::StageAttribute, ast::MustUseAttribute>()) {
            // Read from the declaration where they matter.
        } else if (auto* workgroup = attribute->As<ast::WorkgroupAttribute>()) {
            auto size = WorkgroupAttribute(workgroup);
            if (size != Success) {
                return nullptr;
            }
            // A dimension may be std::nullopt here, when it comes from an override-expression
            // whose value is not known yet.
            function->SetWorkgroupSize(size.Get());
        } else if (auto* internal = attribute->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
        } else {
            ErrorInvalidAttribute(attribute, "functions");
            return nullptr;
        }
    }
    // Runs after the loop, so an error in an attribute's own arguments is reported ahead of a
    // complaint about repetition.
    if (!validator_.NoDuplicateAttributes(declaration->attributes)) {
        return nullptr;
    }

    // kNone marks an ordinary function. The answer decides three things below: whether structures
    // get a stage usage, which return attributes are accepted, and whether the function joins
    // entry_points_.
    const ast::PipelineStage stage = declaration->PipelineStage();
    const bool is_entry_point = stage != ast::PipelineStage::kNone;

    // Maps each parameter name to the place it was first declared, so that a repeated name can
    // point back to it.
    Hashmap<Symbol, Source, 8> parameter_names;
    uint32_t index = 0;
    for (const ast::Parameter* parameter : declaration->params) {
        if (!Mark(parameter)) {
            return nullptr;
        }
        auto added = parameter_names.Add(parameter->name->symbol, parameter->source);
        // kKept means the name was already in the map and its old entry stayed. For `fn f(a : i32,
        // a : i32)` the error is placed on the second `a`, and added.value still holds the source
        // of the first one for the note.
        if (added.outcome == PutOutcome::kKept) {
            AddError("redefinition of parameter '" + parameter->name->symbol.Name() + "'",
                     parameter->source);
            AddNote("previous definition is here", *added.value);
            return nullptr;
        }
        // The index is passed before it is raised, so the first parameter gets 0 and the numbers
        // follow declaration order without gaps.
        sem::Parameter* sem_parameter = Parameter(parameter, declaration, index++);
        if (sem_parameter == nullptr) {
            return nullptr;
        }
        function->AddParameter(sem_parameter);
        if (is_entry_point) {
            // Only a parameter whose own type is a structure is marked. Usages add up over entry
            // points: a structure returned by a vertex function and taken by a fragment function
            // ends with both kVertexOutput and kFragmentInput.
            if (auto* structure = sem_parameter->Type()->As<core::type::Struct>()) {
                structure->AddUsage(InputUsage(stage));
            }
        }
    }

    // Past this block the pointer is never null: a missing return type becomes void, and one that
    // fails to resolve ends the method.
    const core::type::Type* return_type = nullptr;
    if (declaration->return_type) {
        return_type = Type(declaration->return_type.expr);
        if (return_type == nullptr) {
            return nullptr;
        }
    } else {
        return_type = types_.GetVoid();
    }
    // Set before the body is resolved, while current_function_ already refers to this function, so
    // the return type is there to be read from inside the body.
    function->SetReturnType(return_type);

    if (!is_entry_point) {
        if (!declaration->return_type_attributes.IsEmpty()) {
            // One error is enough to reject the function, so only the first attribute is reported.
            // For `fn f() -> @location(0) f32` that is the @location.
            const ast::Attribute* attribute = declaration->return_type_attributes.Front();
            Mark(attribute);
            ErrorInvalidAttribute(attribute, "non-entry point function return types");
            return nullptr;
        }
    } else {
        // Either of the two disabled validations lets @binding and @group stand on an entry
        // point's return type. In ordinary source, where neither is disabled, both are refused
        // below.
        const bool ignore =
            validator_.IsValidationDisabled(declaration->attributes,
                                            ast::ValidationKind::kEntryPointParameter) ||
            validator_.IsValidationDisabled(declaration->attributes,
                                            ast::ValidationKind::kFunctionParameter);
        // @location and @index leave their values on the function. The other kinds are resolved
        // here for their errors and side effects, and their returned values are dropped.
        for (const ast::Attribute* attribute : declaration->return_type_attributes) {
            if (!Mark(attribute)) {
                return nullptr;
            }
            // Turns false only when the kind of attribute has no place here. An accepted attribute
            // with a bad argument returns directly instead, so it does not also get the "is not
            // valid for" error.
            bool valid = true;
            if (auto* location = attribute->As<ast::LocationAttribute>()) {
                auto value = LocationAttribute(location);
                if (value != Success) {
                    return nullptr;
                }
                function->SetReturnLocation(value.Get());
            } else if (auto* index_attribute = attribute->As<ast::IndexAttribute>()) {
                auto value = IndexAttribute(index_attribute);
                if (value != Success) {
                    return nullptr;
                }
                function->SetReturnIndex(value.Get());
            } else if (auto* builtin = attribute->As<ast::BuiltinAttribute>()) {
                // The value itself is not needed, because BuiltinAttribute() has stored the
                // resolved expression in sem_info_ under the attribute.
                if (BuiltinAttribute(builtin) != Success) {
                    return nullptr;
                }
            } else if (auto* internal = attribute->As<ast::InternalAttribute>()) {
                if (!InternalAttribute(internal)) {
                    return nullptr;
                }
            } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
                if (InterpolateAttribute(interpolate) != Success) {
                    return nullptr;
                }
            } else if (attribute->Is<ast::InvariantAttribute>()) {
                // Checked with the entry point's interface.
            } else if (auto* binding = attribute->As<ast::BindingAttribute>()) {
                valid = ignore;
                // The argument is evaluated only when the attribute is allowed. `@fragment fn f()
                // -> @binding(0) f32` is thus reported for its misplaced attribute, whatever its
                // argument holds.
                if (valid && BindingAttribute(binding) != Success) {
                    return nullptr;
                }
            } else if (auto* group = attribute->As<ast::GroupAttribute>()) {
                valid = ignore;
                if (valid && GroupAttribute(group) != Success) {
                    return nullptr;
                }
            } else {
                valid = false;
            }
            if (!valid) {
                ErrorInvalidAttribute(attribute, "entry point return types");
                return nullptr;
            }
        }
    }

    if (auto* structure = return_type->As<core::type::Struct>()) {
        // An error raised while the structure is checked does not say why the check was made, so
        // the note ties it to this function's return type.
        if (!ApplyAddressSpaceToType(core::AddressSpace::kUndefined, structure,
                                     declaration->source)) {
            AddNote("while instantiating return type for " + declaration->name->symbol.Name(),
                    declaration->source);
            return nullptr;
        }
        if (is_entry_point) {
            // Added only after the address space check has passed, so a rejected structure gets no
            // output usage from this function.
            structure->AddUsage(OutputUsage(stage));
        }
    }

    // Must follow the attribute loop, which is where the function's own @diagnostic severities
    // enter the filters.
    ApplySeverities(function);

    if (is_entry_point) {
        // Happens before the body is resolved, so the list can hold an entry point whose body or
        // closing validation then fails.
        entry_points_.Push(function);
    }

    // A declaration may have no body. Its expression count and behaviors are then left as
    // sem::Function was created with.
    if (const ast::BlockStatement* body = declaration->body) {
        if (!Mark(body)) {
            return nullptr;
        }
        // Functions are resolved at module scope, never from inside a statement. A leftover
        // compound statement here means the resolver's own state is broken, so it is reported as
        // an internal error and not as a mistake in the source.
        if (current_compound_statement_ != nullptr) {
            AddICE("Resolver::Function() called with a current compound statement", body->source);
            return nullptr;
        }
        auto* block = builder_->create<sem::FunctionBlockStatement>(function);
        // Zeroed for each function, so that the number read after the statements covers this body
        // alone.
        body_expressions_and_statements_ = 0;
        if (!StatementScope(body, block, [&] { return Statements(body->statements); })) {
            return nullptr;
        }
        function->SetExpressionsAndStatements(body_expressions_and_statements_);
        sem::Behaviors behaviors = block->Behaviors();
        // A return ends the body but not the caller: seen from a call, execution simply goes on. A
        // body that only does `return 1.0;` has {Return}, and the function gets {Next}. Any other
        // behavior is passed on unchanged.
        if (behaviors.Contains(sem::Behavior::kReturn)) {
            behaviors.Remove(sem::Behavior::kReturn);
            behaviors.Add(sem::Behavior::kNext);
        }
        function->SetBehaviors(behaviors);
    }
    // The body's lists are complete: their doubling room would stay unused through the read.
    function->FitBodyLists();

    // These checks come last because validation is given the finished function, with its return
    // type, locations, workgroup size and behaviors in place. A duplicate return attribute ends
    // the method before validator_.Function() runs.
    if (!validator_.NoDuplicateAttributes(declaration->return_type_attributes) ||
        !validator_.Function(function, stage)) {
        return nullptr;
    }
    return function;
}

// The shared path of @location, @index, @binding and @group: evaluate the argument as a constant,
// give it a concrete type, check the type, then check the range. `@location(1.5)` passes the first
// two steps and fails on type; `@location(-1)` is an i32 and fails on range. Both errors are
// placed on the attribute, not on its argument.
Result<uint32_t> Resolver::IntegerAttribute(const ast::Attribute* attribute,
                                            const ast::Expression* expr,
                                            const IntegerAttributeTexts& texts) {
    // Must be in force before Expression() runs, as it is what turns away an override-expression.
    // The description becomes part of that error: "@binding requires a const-expression, but
    // expression is an override-expression".
    ScopedAssignment<StageLimit> limit(
        stage_limit_, StageLimit{core::EvaluationStage::kConstant, texts.description});
    // A plain literal such as the 2 in `@location(2)` is an abstract integer. Materialize() gives
    // it a concrete type, which the i32 or u32 check below depends on.
    const sem::ValueExpression* value = Materialize(sem_helper_.AsValue(Expression(expr)));
    if (value == nullptr) {
        return Failure{};
    }
    if (!value->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
        AddError(texts.type_message, attribute->source);
        return Failure{};
    }
    if (value->ConstantValue() == nullptr) {
        // The stage limit lets only constants through.
        AddICE(std::string(texts.description) + " has no constant value", attribute->source);
        return Failure{};
    }
    // Sixty-four signed bits hold every i32 and every u32, so -1 stays negative and 4294967295
    // stays positive, and a single comparison serves both types.
    const int64_t number = value->ConstantValue()->ValueAs<int64_t>();
    if (number < 0 || number > texts.max) {
        AddError(texts.value_message, attribute->source);
        return Failure{};
    }
    // Loses nothing: the range check leaves 0 to texts.max, and no table in use has a max above
    // 0xffffffff.
    return static_cast<uint32_t>(number);
}

// The maximum equals the largest u32, so in practice only a negative value can break the value
// rule, which is why the message speaks of nothing else.
Result<uint32_t> Resolver::LocationAttribute(const ast::LocationAttribute* attribute) {
    static constexpr IntegerAttributeTexts kTexts{
        "@location value", "@location must be an i32 or u32 value",
        "@location value must be non-negative", 0xffffffff};
    return IntegerAttribute(attribute, attribute->expr, kTexts);
}

// The one attribute of the four with a real upper bound: 0 and 1 pass, while `@index(2)` fails
// with the value message.
Result<uint32_t> Resolver::IndexAttribute(const ast::IndexAttribute* attribute) {
    static constexpr IntegerAttributeTexts kTexts{"@index value",
                                                  "@index must be an i32 or u32 value",
                                                  "@index value must be zero or one", 1};
    return IntegerAttribute(attribute, attribute->expr, kTexts);
}

// Accepts the same range as @location. On a return type, Function() calls this only when the entry
// point's parameter validation is disabled.
Result<uint32_t> Resolver::BindingAttribute(const ast::BindingAttribute* attribute) {
    static constexpr IntegerAttributeTexts kTexts{
        "@binding", "@binding must be an i32 or u32 value", "@binding value must be non-negative",
        0xffffffff};
    return IntegerAttribute(attribute, attribute->expr, kTexts);
}

// Follows the same rules as BindingAttribute(), including when Function() calls it for a return
// type.
Result<uint32_t> Resolver::GroupAttribute(const ast::GroupAttribute* attribute) {
    static constexpr IntegerAttributeTexts kTexts{"@group", "@group must be an i32 or u32 value",
                                                  "@group value must be non-negative", 0xffffffff};
    return IntegerAttribute(attribute, attribute->expr, kTexts);
}

// Does not go through IntegerAttribute(), because override-expressions are allowed and up to three
// arguments must agree on one type. A first pass collects the values and their types, a second
// converts them to the common type and reads them, and the product is checked at the end.
Result<sem::WorkgroupSize> Resolver::WorkgroupAttribute(const ast::WorkgroupAttribute* attribute) {
    static constexpr const char* kTypeError =
        "workgroup_size argument must be a constant or override-expression of type "
        "abstract-integer, i32 or u32";

    // Dimensions that are not written keep this 1, so `@workgroup_size(4)` gives 4, 1, 1.
    sem::WorkgroupSize size{1u, 1u, 1u};
    const ast::Expression* arguments[3] = {attribute->x, attribute->y, attribute->z};
    Vector<const sem::ValueExpression*, 3> values;
    Vector<const core::type::Type*, 3> types;
    for (const ast::Expression* argument : arguments) {
        // Arguments are filled from the left, so the first missing one ends the list.
        if (argument == nullptr) {
            break;
        }
        const sem::Expression* expr = Expression(argument);
        if (expr == nullptr) {
            return Failure{};
        }
        const sem::ValueExpression* value = sem_helper_.AsValue(expr);
        if (value == nullptr) {
            return Failure{};
        }
        const core::type::Type* type = value->Type();
        // AbstractInt has to be accepted at this point, since nothing is materialized until the
        // common type is known. A value known only at run time is refused even when its type fits.
        if (!type->IsAnyOf<core::type::I32, core::type::U32, core::type::AbstractInt>() ||
            (value->Stage() != core::EvaluationStage::kConstant &&
             value->Stage() != core::EvaluationStage::kOverride)) {
            AddError(kTypeError, argument->source);
            return Failure{};
        }
        values.Push(value);
        types.Push(type);
    }

    // `(4, 2u)` mixes an abstract integer with u32 and settles on u32. `(4i, 2u)` has no common
    // type, and as neither argument is wrong by itself the error goes on the attribute.
    const core::type::Type* common = core::type::Type::Common(types);
    if (common == nullptr) {
        AddError("workgroup_size arguments must be of the same type, either i32 or u32",
                 attribute->source);
        return Failure{};
    }
    // Happens when all arguments are plain literals, as in `(4)`; they need a concrete type, and
    // i32 is the choice.
    if (common->Is<core::type::AbstractInt>()) {
        common = types_.GetI32();
    }

    // One index serves values, arguments and size alike, because the first pass pushed a value for
    // each argument it read and left no gaps.
    for (size_t k = 0; k < values.Length(); k++) {
        const sem::ValueExpression* value = Materialize(values[k], common);
        if (value == nullptr) {
            return Failure{};
        }
        const core::constant::Value* constant = value->ConstantValue();
        // The first pass let only constant and override stages through, so a missing constant
        // means an override-expression. The dimension stays open as std::nullopt and skips the
        // minimum check.
        if (constant == nullptr) {
            size[k] = std::nullopt;
            continue;
        }
        const int64_t number = constant->ValueAs<int64_t>();
        // Refuses zero as well as negative numbers, and blames the single argument at fault.
        if (number < 1) {
            AddError("workgroup_size argument must be at least 1", arguments[k]->source);
            return Failure{};
        }
        size[k] = static_cast<uint32_t>(number);
    }

    // A dimension still open counts as 1, so the limit is applied to the known dimensions only:
    // `(o, 2)` is checked as 1 * 2 * 1. The 64-bit type keeps the products below from wrapping.
    const uint64_t x = size[0].value_or(1);
    const uint64_t y = size[1].value_or(1);
    const uint64_t z = size[2].value_or(1);
    // Checked in two steps so that the error lands on the argument that breaks the limit. 65535 *
    // 65537 is 4294967295 and just fits; 65536 * 65536 is 4294967296 and fails on the second
    // argument. That argument must exist here, because a missing y is 1 and x alone fits in 32
    // bits.
    if (x * y > 0xffffffffu) {
        AddError("total workgroup grid size cannot exceed 0xffffffff", arguments[1]->source);
        return Failure{};
    }
    // The product of the first two is known to fit in 32 bits, so multiplying by z cannot overflow
    // 64. For `(65536, 65535, 2)` the first step gives 4294901760, which passes, and the doubled
    // value fails on the third argument. A missing z is 1 and never gets here.
    if (x * y * z > 0xffffffffu) {
        AddError("total workgroup grid size cannot exceed 0xffffffff", arguments[2]->source);
        return Failure{};
    }
    return size;
}

// Besides returning the value, this records the resolved expression under the attribute, so later
// code can find it from the syntax tree. An unknown name such as `frag_dept` fails before anything
// is recorded.
Result<core::BuiltinValue> Resolver::BuiltinAttribute(const ast::BuiltinAttribute* attribute) {
    auto* builtin = BuiltinValueExpression(attribute->builtin);
    if (builtin == nullptr) {
        return Failure{};
    }
    sem_info_.Add(attribute, builtin);
    return builtin->Value();
}

Result<std::pair<core::InterpolationType, core::InterpolationSampling>>
Resolver::InterpolateAttribute(const ast::InterpolateAttribute* attribute) {
    auto* type = InterpolationTypeExpression(attribute->type);
    if (type == nullptr) {
        return Failure{};
    }
    // Sampling is optional. `@interpolate(flat)` returns kFlat with kUndefined, so a caller can
    // tell an omitted sampling from a written one.
    core::InterpolationSampling sampling = core::InterpolationSampling::kUndefined;
    if (attribute->sampling != nullptr) {
        auto* expr = InterpolationSamplingExpression(attribute->sampling);
        if (expr == nullptr) {
            return Failure{};
        }
        sampling = expr->Value();
    }
    return std::make_pair(type->Value(), sampling);
}

// Has no value to return: it only resolves the identifiers the attribute depends on and stops at
// the first that fails.
bool Resolver::InternalAttribute(const ast::InternalAttribute* attribute) {
    for (const ast::IdentifierExpression* dependency : attribute->dependencies) {
        if (Expression(dependency) == nullptr) {
            return false;
        }
    }
    return true;
}

// Sets one rule's severity in the validator's current filter scope. How far it reaches is
// therefore up to the caller, which has to push a scope first if the setting is to be local, as
// Function() does. Every path returns true, since a name that is not recognized must not make the
// program invalid.
bool Resolver::DiagnosticControl(const ast::DiagnosticControl& control) {
    const ast::DiagnosticRuleName* rule_name = control.rule_name;
    // The names are marked before any lookup, so they count as visited even when the rule turns
    // out to be unknown or is ignored.
    Mark(rule_name);
    Mark(rule_name->name);
    const std::string_view name = rule_name->name->symbol.NameView();

    auto& filters = validator_.DiagnosticFilters();
    if (const ast::Identifier* category = rule_name->category) {
        Mark(category);
        // Rules of any other category are skipped without a warning: `other.foo` leaves no trace,
        // while `brisalin.foo` is reported below.
        if (category->symbol.NameView() != "brisalin") {
            return true;
        }
        const wgsl::BrisalinDiagnosticRule rule = wgsl::ParseBrisalinDiagnosticRule(name);
        if (rule != wgsl::BrisalinDiagnosticRule::kUndefined) {
            filters.Set(wgsl::DiagnosticRule{rule}, control.severity);
        } else {
            StringStream message;
            message << "unrecognized diagnostic rule 'brisalin." << name << "'\n";
            // The prefix makes the suggestions readable as written in source: the list shows
            // 'brisalin.unreachable_code', although the lookup above uses the bare name without
            // its category.
            SuggestAlternatives(name, wgsl::kBrisalinDiagnosticRuleNames,
                                std::size(wgsl::kBrisalinDiagnosticRuleNames), message,
                                {"brisalin.", true});
            AddWarning(message.str(), rule_name->source);
        }
        return true;
    }

    // A name without a category is looked up among the core rules only, so `unreachable_code`
    // alone does not find the 'brisalin' rule.
    const wgsl::CoreDiagnosticRule rule = wgsl::ParseCoreDiagnosticRule(name);
    if (rule != wgsl::CoreDiagnosticRule::kUndefined) {
        filters.Set(wgsl::DiagnosticRule{rule}, control.severity);
    } else {
        StringStream message;
        message << "unrecognized diagnostic rule '" << name << "'\n";
        SuggestAlternatives(name, wgsl::kCoreDiagnosticRuleNames,
                            std::size(wgsl::kCoreDiagnosticRuleNames), message, {"", true});
        AddWarning(message.str(), rule_name->source);
    }
    return true;
}

// Pushes no scope of its own, so the severity goes into whatever filter scope is open when the
// directive is resolved.
bool Resolver::DiagnosticDirective(const ast::DiagnosticDirective* directive) {
    return DiagnosticControl(directive->control);
}

// Extensions are added one at a time. If marking fails midway, those before it stay enabled.
bool Resolver::Enable(const ast::Enable* enable) {
    for (const ast::Extension* extension : enable->extensions) {
        if (!Mark(extension)) {
            return false;
        }
        enabled_extensions_.Add(extension->name);
    }
    return true;
}

// Only picks the wording. The four kinds listed can be part of an entry point's interface, so the
// message blames the function for not being one: `fn f(@builtin(frag_depth) d : f32)`. Any other
// kind is described as wrong for function parameters in general.
void Resolver::ErrorInvalidParameterAttribute(const ast::Attribute* attribute) {
    if (attribute->IsAnyOf<ast::LocationAttribute, ast::BuiltinAttribute, ast::InvariantAttribute,
                           ast::InterpolateAttribute>()) {
        ErrorInvalidAttribute(attribute, "non-entry point function parameters");
    } else {
        ErrorInvalidAttribute(attribute, "function parameters");
    }
}

}  // namespace kest::wgsl::resolver
