// SubstituteOverride: the override and index handlers, and the checked conversion of pipeline
// values to literals.

#include "kest/lang/wgsl/ast/transform/substitute_override.h"

#include <cmath>
#include <string>

#include "kest/lang/core/number.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/utils/strconv/float_to_string.h"

namespace kest::ast::transform {
namespace {

/// The largest magnitude that rounds to a finite f32: beyond it, round-to-nearest gives an
/// infinity (the largest float plus half a unit in its last place).
constexpr double kF32RoundingLimit = 0x1p128 - 0x1p103;

/// Makes the literal of one pipeline value for one override, or reports why it cannot.
class LiteralMaker {
  public:
    LiteralMaker(ProgramBuilder& b, const Override* override, uint16_t id)
        : b_(b), override_(override), id_(id) {}

    /// The literal of `value` for an override of `type`; null after an error.
    const Expression* Make(double value, const core::type::Type* type) {
        // Checked before the value is looked at, because the steps below choose the literal from
        // the type and treat whatever is not bool, i32 or u32 as a float.
        if (type == nullptr || !type->IsAnyOf<core::type::Bool, core::type::I32, core::type::U32,
                                              core::type::F32, core::type::F16>()) {
            b_.Diagnostics().AddError(diag::System::Transform,
                                      "Failed to create override-expression");
            return nullptr;
        }
        // Has to come before the range checks: a NaN compares false with both bounds and would
        // reach the integer cast, where the result is undefined. For a bool, NaN != 0.0 holds, so
        // it would turn into `true`.
        if (!std::isfinite(value)) {
            Error("is not a finite number");
            return nullptr;
        }
        const Source& source = b_.CurrentSource();
        if (type->Is<core::type::Bool>()) {
            // A finite value other than zero is true: 0.5 gives `true`, while -0.0 equals 0.0 and
            // gives `false`.
            return b_.Literal(source, value != 0.0);
        }
        if (type->Is<core::type::I32>()) {
            // Truncating before comparing accepts a fraction past the bound: 2147483647.9 becomes
            // 2147483647, while 2147483648.0 is refused. A double holds both bounds exactly, so
            // the comparison does not round.
            const double truncated = std::trunc(value);
            if (truncated < -0x1p31 || truncated > 0x1p31 - 1) {
                OutOfRange(value, "i32");
                return nullptr;
            }
            return b_.Literal(source, static_cast<int64_t>(truncated),
                              IntLiteralExpression::Suffix::kI);
        }
        if (type->Is<core::type::U32>()) {
            // -0.5 truncates to -0.0, which is not less than 0, so it passes and gives 0u; -1.0 is
            // refused.
            const double truncated = std::trunc(value);
            if (truncated < 0 || truncated > 0x1p32 - 1) {
                OutOfRange(value, "u32");
                return nullptr;
            }
            return b_.Literal(source, static_cast<int64_t>(truncated),
                              IntLiteralExpression::Suffix::kU);
        }
        // Guards the narrowing cast for both float types. The limit itself is refused, hence >=:
        // it lies halfway between the largest f32 and 2^128, and the tie rounds to infinity. An
        // f16 such as 65520.0 passes here and is caught after quantising.
        if (std::fabs(value) >= kF32RoundingLimit) {
            OutOfRange(value, type->Is<core::type::F32>() ? "f32" : "f16");
            return nullptr;
        }
        const float rounded = static_cast<float>(value);
        if (type->Is<core::type::F32>()) {
            // Widening back to double is exact, so the literal carries the rounded f32 and not the
            // value given: 0.1 is stored as the double equal to 0.1f.
            return b_.Literal(source, static_cast<double>(rounded),
                              FloatLiteralExpression::Suffix::kF);
        }
        // A finite f32 can turn infinite here, which is why the f16 range is checked on the result
        // and not on the input.
        const float quantised = core::f16::Quantize(rounded);
        if (std::isinf(quantised)) {
            OutOfRange(value, "f16");
            return nullptr;
        }
        return b_.Literal(source, static_cast<double>(quantised),
                          FloatLiteralExpression::Suffix::kH);
    }

  private:
    void Error(const std::string& what) {
        b_.Diagnostics().AddError(diag::System::Transform, "the pipeline value for override '" +
                                                               override_->name->symbol.Name() +
                                                               "' (id " + std::to_string(id_) +
                                                               ") " + what);
    }

    // Callers pass the value as the pipeline gave it, not its truncated or rounded form, so that
    // the message shows the application's own number.
    void OutOfRange(double value, const char* type_name) {
        Error(strconv::DoubleToString(value) + " is outside the range of " + type_name);
    }

    ProgramBuilder& b_;
    const Override* override_;
    uint16_t id_;
};

}  // namespace

SubstituteOverride::Config::Config() = default;
SubstituteOverride::Config::Config(const Config&) = default;
SubstituteOverride::Config::~Config() = default;
SubstituteOverride::Config& SubstituteOverride::Config::operator=(const Config&) = default;

SubstituteOverride::SubstituteOverride() = default;
SubstituteOverride::~SubstituteOverride() = default;

Transform::ApplyResult SubstituteOverride::Apply(const Program& src,
                                                 const DataMap& inputs,
                                                 DataMap&) const {
    // Looked up before the scan for overrides, so a missing record is an error even for a module
    // that has none.
    const Config* config = inputs.Get<Config>();
    if (config == nullptr) {
        ProgramBuilder b;
        return ErrorProgram(b, "Missing override substitution data");
    }

    bool has_override = false;
    for (const Node* decl : src.AST()->global_declarations) {
        if (IsExactly<Override>(decl)) {
            has_override = true;
            break;
        }
    }
    if (!has_override) {
        return std::nullopt;
    }

    // Only now the copy: a module without overrides, the common case, pays no symbol table copy.
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);

    // The handler runs when the copy is made by ctx.Clone() below. It captures by reference, so
    // `b`, `ctx`, `src` and `config` must live until that call returns.
    ctx.ctx.ReplaceAll([&](const Override* override) -> const Node* {
        auto* global = src.Sem().Get<sem::GlobalVariable>(override);
        if (global == nullptr) {
            KEST_ICE << "override '" << override->name->symbol.Name()
                     << "' has no semantic information";
            return nullptr;
        }
        // The id comes from the resolved program, so an override without an @id attribute is found
        // as well.
        const uint16_t id = global->OverrideId();
        const Expression* initializer = nullptr;
        // A pipeline value wins over the override's own initializer, which is then not copied.
        if (std::optional<double> value = config->override_values.Get(id)) {
            LiteralMaker maker(b, override, id);
            // The resolved type is used because the declaration may not write one: for `override
            // untyped = 3u`, the suffix of the new literal is what keeps the constant a u32.
            initializer =
                maker.Make(*value, global->Type() ? global->Type()->UnwrapRef() : nullptr);
            if (initializer == nullptr) {
                return nullptr;  // reported; the override stays, and the result is invalid
            }
        } else if (override->initializer != nullptr) {
            // The expression is copied, not evaluated: `(i * 2)` stays as written and is constant
            // because `i` has become a `const`.
            initializer = ctx.ctx.Clone(override->initializer);
        } else {
            b.Diagnostics().AddError(
                diag::System::Transform,
                "Initializer not provided for override, and override not overridden.");
            return nullptr;
        }
        // Every attribute, the id included, is dropped: a constant has none of them.
        return b.create<Const>(override->source, ctx.ctx.Clone(override->name),
                               ctx.ctx.Clone(override->type), initializer,
                               Vector<const Attribute*, 0>{});
    });

    // An abstract value indexed by an override-expression had to be materialized as the index
    // was not known; with the index now a constant, the resolver would keep the value abstract.
    ctx.ctx.ReplaceAll([&](const IndexAccessorExpression* expr) -> const Node* {
        const sem::ValueExpression* value = src.Sem().Get(expr);
        if (value == nullptr) {
            return nullptr;
        }
        // The access may be wrapped in a materialization, and so may its object; unwrapping both
        // shows the type the object had before it was converted.
        auto* access = ExactlyAs<sem::IndexAccessorExpression>(value->UnwrapMaterialize());
        if (access == nullptr) {
            return nullptr;
        }
        const core::type::Type* object_type = access->Object()->UnwrapMaterialize()->Type();
        // A concrete object needs no conversion, and an index that is already constant, as in
        // `abstract_values[1]`, does not change its stage. Null leaves such an expression to the
        // ordinary copy.
        if (object_type == nullptr || !object_type->HoldsAbstract() ||
            access->Index()->Stage() != core::EvaluationStage::kOverride) {
            return nullptr;
        }
        const Source& source = b.CurrentSource();
        auto* materialized =
            b.Call(source, b.Ident(source, "_kest_materialize"), ctx.ctx.Clone(expr->object));
        return b.IndexAccessor(source, materialized, ctx.ctx.Clone(expr->index));
    });

    // Both handlers must be registered by now. The errors they report are in `b`, so the program
    // resolved from it is invalid.
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
