// BuiltinPolyfill: the selection of calls, conversions, operators and type expressions, the cache
// of generated functions, and the builder of each polyfill function.

#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::ast::transform {

namespace {

using Level = BuiltinPolyfill::Level;

/// The key of an operator polyfill: the operator and its operand types.
struct BinaryOpSignature {
    // The operator is part of the key, so a division and a remainder of the same operand types get
    // two functions.
    core::BinaryOp op;
    const core::type::Type* lhs;
    const core::type::Type* rhs;

    // Types are compared by their pointers, not by structure. The operand types of one cache
    // therefore have to come from the same program.
    bool operator==(const BinaryOpSignature&) const = default;
    uint64_t HashCode() const { return Hash(op, lhs, rhs); }
};

/// The number of components of a scalar (1) or vector.
uint32_t WidthOf(const core::type::Type* type) {
    auto* vector = type->As<core::type::Vector>();
    return vector != nullptr ? vector->Width() : 1;
}

/// The element of a vector, or the scalar itself.
const core::type::Type* ElementOf(const core::type::Type* type) {
    auto* vector = type->As<core::type::Vector>();
    return vector != nullptr ? vector->ElementType() : type;
}

// Accepts null, so callers can pass the result of a semantic look-up without testing it first.
bool IsStage(const sem::ValueExpression* expr, core::EvaluationStage stage) {
    return expr != nullptr && expr->Stage() == stage;
}

/// Whether `expr` is evaluated when the pipeline is created or when the shader runs: the only
/// expressions this transform rewrites.
bool IsRewritable(const sem::ValueExpression* expr) {
    return IsStage(expr, core::EvaluationStage::kOverride) ||
           IsStage(expr, core::EvaluationStage::kRuntime);
}

/// Whether `expr` may become a call of a generated function: only inside a function, since a
/// module-scope initializer or attribute cannot call one.
bool MayCallFunction(const sem::ValueExpression* expr) {
    return IsRewritable(expr) && expr->Stmt() != nullptr;
}

// Also accepts null, which ParamType gives for a builtin that has no parameter of the requested
// usage.
bool IsBgra8UnormStorageTexture(const core::type::Type* type) {
    auto* texture = type != nullptr ? type->As<core::type::StorageTexture>() : nullptr;
    return texture != nullptr && texture->TexelFormat() == core::TexelFormat::kBgra8Unorm;
}

}  // namespace

/// The state of one Apply, or of the edits of one shared copy.
struct BuiltinPolyfill::State final : public SharedEdits {
    // Keeps references to the program, the configuration and the clone context, so the three have
    // to outlive the state. The builder is the context's destination, which means that helpers and
    // copied nodes end up in the same program.
    State(const Program& program, const Config& config, program::CloneContext& clone_context)
        : src(program), cfg(config), b(*clone_context.dst), ctx(clone_context) {
        for (const Enable* enable : src.AST()->enables) {
            // Remembers whether the source already enables the extension for pointer parameters,
            // so that BuildWorkgroupUniformLoad does not enable it a second time.
            if (enable->HasExtension(wgsl::Extension::kBrisalinExperimentalFullPtrParameters)) {
                full_ptr_params_enabled = true;
            }
        }
    }

    /// Whether Run may change `program`: true for every node it rewrites, and for a few it
    /// looks closer at and leaves; false lets a program without any skip the preparation of a
    /// copy.
    static bool MayChange(const Program& program, const Builtins& polyfills) {
        // Sorts the nodes as Walk does, into calls, operators and identifiers, but registers and
        // builds nothing. If a new kind of node is handled in Walk, it has to be recognized here
        // as well, or programs that contain only that kind would be skipped.
        return AnyNode(program, [&](const Node* node) {
            if (auto* call = node->As<CallExpression>()) {
                return MayRewriteCall(program, polyfills, call);
            }
            if (auto* binary = node->As<BinaryExpression>()) {
                return MayRewriteOperator(program, polyfills, binary);
            }
            // Only identifiers name types.
            if (auto* expr = node->As<IdentifierExpression>()) {
                auto* type_expr = program.Sem().Get<sem::TypeExpression>(expr);
                // The switch is tested first, so with the bgra8unorm polyfill off no identifier
                // counts as a change.
                return polyfills.bgra8unorm && type_expr != nullptr &&
                       IsBgra8UnormStorageTexture(type_expr->Type());
            }
            return false;
        });
    }

    /// Whether Call may rewrite `expr`: the builtins it has a case for, and the conversions it
    /// polyfills.
    static bool MayRewriteCall(const Program& program,
                               const Builtins& polyfills,
                               const CallExpression* expr) {
        // A call with a constant value may be wrapped in a materialization node that gives it a
        // concrete type. Unwrapping reaches the call itself, whose target says what is called.
        const sem::ValueExpression* value = program.Sem().Get(expr);
        auto* call = value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        // Calls that are evaluated when the shader is compiled are left alone, since their values
        // are already known and no builtin remains to be replaced.
        if (call == nullptr || !IsRewritable(call)) {
            return false;
        }
        if (auto* conversion = call->Target()->As<sem::ValueConversion>()) {
            return IsPolyfilledConversion(polyfills, conversion);
        }
        auto* builtin = call->Target()->As<sem::BuiltinFn>();
        if (builtin == nullptr) {
            return false;
        }
        // Only clamp is examined closely here. The cases that return true do so without looking at
        // the switches or the types, so the answer may be true for a call that Builtin then
        // leaves. The other direction would be an error: a call that Builtin rewrites must not be
        // answered with false.
        switch (builtin->Fn()) {
            case wgsl::BuiltinFn::kClamp:
                return polyfills.clamp_integer &&
                       builtin->Parameters()[0]->Type()->IsIntegerScalarOrVector();
            case wgsl::BuiltinFn::kAcosh:
            case wgsl::BuiltinFn::kAsinh:
            case wgsl::BuiltinFn::kAtanh:
            case wgsl::BuiltinFn::kCountLeadingZeros:
            case wgsl::BuiltinFn::kCountTrailingZeros:
            case wgsl::BuiltinFn::kExtractBits:
            case wgsl::BuiltinFn::kFirstLeadingBit:
            case wgsl::BuiltinFn::kFirstTrailingBit:
            case wgsl::BuiltinFn::kInsertBits:
            case wgsl::BuiltinFn::kQuantizeToF16:
            case wgsl::BuiltinFn::kReflect:
            case wgsl::BuiltinFn::kSaturate:
            case wgsl::BuiltinFn::kSign:
            case wgsl::BuiltinFn::kWorkgroupUniformLoad:
            case wgsl::BuiltinFn::kTextureSampleBaseClampToEdge:
            case wgsl::BuiltinFn::kTextureStore:
            case wgsl::BuiltinFn::kTextureLoad:
                return true;
            default:
                return false;
        }
    }

    /// Whether BinaryOperator may rewrite `expr`.
    static bool MayRewriteOperator(const Program& program,
                                   const Builtins& polyfills,
                                   const BinaryExpression* expr) {
        // The cheap test of the operator comes first and spares the semantic look-up for
        // additions, comparisons and the like.
        if (!IsPolyfilledOperator(expr->op) || !IsRewritable(program.Sem().Get(expr))) {
            return false;
        }
        // The operand may be a variable, whose type is a reference; the tests below need the type
        // of the stored value.
        const core::type::Type* lhs = program.TypeOf(expr->lhs)->UnwrapRef();
        switch (expr->op) {
            case core::BinaryOp::kShiftLeft:
            case core::BinaryOp::kShiftRight:
                return polyfills.shift_modulo;
            case core::BinaryOp::kDivide:
                return polyfills.integer_div_mod && lhs->IsIntegerScalarOrVector();
            case core::BinaryOp::kModulo:
                // The two polyfills of `%` cannot both apply, because the left operand is either
                // integer or float.
                return (polyfills.integer_div_mod && lhs->IsIntegerScalarOrVector()) ||
                       (polyfills.float_mod && lhs->IsFloatScalarOrVector());
            default:
                return false;
        }
    }

    // Walk only registers edits and builds some helpers; the copy is made by ctx.Clone(). When
    // nothing changed, nullopt reports a skipped transform and the builder's content is dropped.
    Transform::ApplyResult Run() {
        Walk();
        if (!changed) {
            return std::nullopt;
        }
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    /// Registers the edits on the clone context; each is built when the copy reaches it.
    void Walk() {
        // Visits the nodes of the source program only. The generated functions live in the
        // destination, so an `acosh` inside the acosh helper stays the real builtin and is not
        // turned into a call of the helper itself.
        for (const Node* node : src.ASTNodes().Objects()) {
            if (auto* call = node->As<CallExpression>()) {
                Call(call);
            } else if (auto* binary = node->As<BinaryExpression>()) {
                BinaryOperator(binary);
            } else if (auto* expr = node->As<IdentifierExpression>()) {
                // Only identifiers name types.
                TypeExpression(expr);
            }
        }
    }

    // Selection.

    void Call(const CallExpression* expr) {
        const sem::ValueExpression* value = src.Sem().Get(expr);
        auto* call = value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        if (call == nullptr || !IsRewritable(call)) {
            return;
        }
        // Decided before the target is examined, because the in-place edits for textures do not
        // need it while the helper functions do.
        const bool may_call_function = MayCallFunction(call);
        Symbol fn;
        if (auto* builtin = call->Target()->As<sem::BuiltinFn>()) {
            fn = Builtin(call, builtin, may_call_function);
        } else if (auto* conversion = call->Target()->As<sem::ValueConversion>()) {
            // A conversion in a module-scope initializer stays as it is, since its polyfill would
            // have to be a function call.
            if (may_call_function) {
                fn = Conversion(conversion);
            }
        }
        // An invalid symbol means that no call has to be redirected. An in-place edit may still
        // have been registered by Builtin, and that edit has set `changed` itself.
        if (!fn.IsValid()) {
            return;
        }
        // The symbol is fixed now, but the arguments are cloned only when the copy gets here. By
        // then the edits of nested expressions are registered too, so in clamp(a / b, c, d) the
        // division inside the arguments is also rewritten.
        ctx.ctx.Replace(expr, [this, expr, fn] {
            Vector<const Expression*, 4> args;
            for (const Expression* arg : expr->args) {
                args.Push(ctx.ctx.Clone(arg));
            }
            return sb.CallOf(sb.Id(fn), std::move(args));
        });
        changed = true;
    }

    /// The polyfill of the builtin that `call` targets, or an invalid symbol when it stays. The
    /// rewrites in place (bgra8unorm) happen here too. A builtin given a case here needs one in
    /// MayRewriteCall, and so does a new condition on a conversion or an operator in theirs.
    Symbol Builtin(const sem::Call* call, const sem::BuiltinFn* builtin, bool may_call_function) {
        const Builtins& polyfills = cfg.builtins;
        const core::type::Type* result = builtin->ReturnType();
        // Shared by the builders that need nothing but a type. They receive the builtin's return
        // type and also declare their value parameters with it, so it suits only builtins whose
        // value parameters have the type of the result.
        auto get_or_create = [&](auto build) {
            if (!may_call_function) {
                return Symbol{};
            }
            // One function serves each distinct builtin node, however many calls target it. The
            // function is built here, during Walk and ahead of the copied declarations, whereas
            // operator functions wait for the copy.
            return builtin_fn_cache.GetOrCreate(builtin, [&] { return (this->*build)(result); });
        };
        switch (builtin->Fn()) {
            case wgsl::BuiltinFn::kAcosh:
                // The level decides only whether a helper is wanted; which body it gets is chosen
                // in the builder.
                if (polyfills.acosh != Level::kNone) {
                    return get_or_create(&State::BuildAcosh);
                }
                break;
            case wgsl::BuiltinFn::kAsinh:
                if (polyfills.asinh) {
                    return get_or_create(&State::BuildAsinh);
                }
                break;
            case wgsl::BuiltinFn::kAtanh:
                if (polyfills.atanh != Level::kNone) {
                    return get_or_create(&State::BuildAtanh);
                }
                break;
            case wgsl::BuiltinFn::kClamp:
                // Float clamps keep the builtin. The same condition stands in MayRewriteCall and
                // has to change together with this one.
                if (polyfills.clamp_integer &&
                    builtin->Parameters()[0]->Type()->IsIntegerScalarOrVector()) {
                    return get_or_create(&State::BuildClampInteger);
                }
                break;
            case wgsl::BuiltinFn::kCountLeadingZeros:
                if (polyfills.count_leading_zeros) {
                    return get_or_create(&State::BuildCountLeadingZeros);
                }
                break;
            case wgsl::BuiltinFn::kCountTrailingZeros:
                if (polyfills.count_trailing_zeros) {
                    return get_or_create(&State::BuildCountTrailingZeros);
                }
                break;
            case wgsl::BuiltinFn::kExtractBits:
                if (polyfills.extract_bits != Level::kNone) {
                    return get_or_create(&State::BuildExtractBits);
                }
                break;
            case wgsl::BuiltinFn::kFirstLeadingBit:
                if (polyfills.first_leading_bit) {
                    return get_or_create(&State::BuildFirstLeadingBit);
                }
                break;
            case wgsl::BuiltinFn::kFirstTrailingBit:
                if (polyfills.first_trailing_bit) {
                    return get_or_create(&State::BuildFirstTrailingBit);
                }
                break;
            case wgsl::BuiltinFn::kInsertBits:
                if (polyfills.insert_bits != Level::kNone) {
                    return get_or_create(&State::BuildInsertBits);
                }
                break;
            case wgsl::BuiltinFn::kQuantizeToF16:
                // Only vector calls are replaced. The helper applies the scalar builtin to each
                // component, so scalar calls need no helper.
                if (polyfills.quantize_to_f16_vector && result->Is<core::type::Vector>()) {
                    return get_or_create(&State::BuildQuantizeToF16);
                }
                break;
            case wgsl::BuiltinFn::kReflect:
                // Limited to two-component f32 vectors; reflect on another width or element type
                // keeps the builtin.
                if (polyfills.reflect_vec2_f32 && WidthOf(result) == 2 &&
                    ElementOf(result)->Is<core::type::F32>()) {
                    return get_or_create(&State::BuildReflect);
                }
                break;
            case wgsl::BuiltinFn::kSaturate:
                if (polyfills.saturate) {
                    return get_or_create(&State::BuildSaturate);
                }
                break;
            case wgsl::BuiltinFn::kSign:
                // The sign of a float keeps the builtin; only i32 scalars and vectors get the
                // helper.
                if (polyfills.sign_integer && result->IsSignedIntegerScalarOrVector()) {
                    return get_or_create(&State::BuildSignInteger);
                }
                break;
            case wgsl::BuiltinFn::kWorkgroupUniformLoad:
                if (polyfills.workgroup_uniform_load) {
                    return get_or_create(&State::BuildWorkgroupUniformLoad);
                }
                break;
            case wgsl::BuiltinFn::kTextureSampleBaseClampToEdge:
                if (polyfills.texture_sample_base_clamp_to_edge) {
                    auto* texture = ParamType(builtin, core::ParameterUsage::kTexture)
                                        ->As<core::type::SampledTexture>();
                    // The helper declares a `texture_2d<f32>` parameter, so it fits only sampled
                    // textures of f32. For a texture of another class the cast above gives null
                    // and the call stays.
                    if (texture != nullptr && texture->SampledType()->Is<core::type::F32>() &&
                        may_call_function) {
                        return builtin_fn_cache.GetOrCreate(
                            builtin, [&] { return BuildTextureSampleBaseClampToEdge(); });
                    }
                }
                break;
            case wgsl::BuiltinFn::kTextureStore:
                if (polyfills.bgra8unorm && IsBgra8UnormStorageTexture(ParamType(
                                                builtin, core::ParameterUsage::kTexture))) {
                    // Needs no helper function, so it does not depend on may_call_function. The
                    // call falls through to the invalid symbol below, and Call registers no second
                    // replacement for the same expression.
                    SwizzleStoredTexel(call,
                                       builtin->Signature().IndexOf(core::ParameterUsage::kValue));
                }
                break;
            case wgsl::BuiltinFn::kTextureLoad:
                if (polyfills.bgra8unorm && IsBgra8UnormStorageTexture(ParamType(
                                                builtin, core::ParameterUsage::kTexture))) {
                    SwizzleLoadedTexel(call);
                }
                break;
            default:
                break;
        }
        return Symbol{};
    }

    static const core::type::Type* ParamType(const sem::BuiltinFn* builtin,
                                             core::ParameterUsage usage) {
        // IndexOf gives a negative number when the overload has no parameter of that usage; this
        // becomes null instead of an index into the parameters.
        const int32_t index = builtin->Signature().IndexOf(usage);
        return index < 0 ? nullptr : builtin->Parameters()[static_cast<size_t>(index)]->Type();
    }

    /// Whether `conversion` is one of float to integer that `polyfills` rewrites.
    static bool IsPolyfilledConversion(const Builtins& polyfills,
                                       const sem::ValueConversion* conversion) {
        // Works on the element types, so a vec3 of f32 converted to a vec3 of i32 matches just as
        // the scalar conversion does.
        return polyfills.float_to_int && ElementOf(conversion->Source())->Is<core::type::F32>() &&
               ElementOf(conversion->Target())->IsAnyOf<core::type::I32, core::type::U32>();
    }

    Symbol Conversion(const sem::ValueConversion* conversion) {
        const core::type::Type* source = conversion->Source();
        const core::type::Type* target = conversion->Target();
        if (!IsPolyfilledConversion(cfg.builtins, conversion)) {
            return Symbol{};
        }
        // The target type is enough as a key: the source is f32 with the same number of
        // components, so it follows from the target.
        return conversion_fn_cache.GetOrCreate(target,
                                               [&] { return BuildFloatToInt(source, target); });
    }

    /// Whether some polyfill may rewrite `op`: the others are left before any look-up.
    static bool IsPolyfilledOperator(core::BinaryOp op) {
        switch (op) {
            case core::BinaryOp::kShiftLeft:
            case core::BinaryOp::kShiftRight:
            case core::BinaryOp::kDivide:
            case core::BinaryOp::kModulo:
                return true;
            default:
                return false;
        }
    }

    // Shifts are edited in place, while divisions and remainders become calls. That is why a shift
    // is rewritten at module scope too and the other operators only inside a function.
    void BinaryOperator(const BinaryExpression* expr) {
        if (!IsPolyfilledOperator(expr->op)) {
            return;
        }
        const sem::ValueExpression* value = src.Sem().Get(expr);
        if (!IsRewritable(value)) {
            return;
        }
        const bool may_call_function = MayCallFunction(value);
        const core::type::Type* lhs = src.TypeOf(expr->lhs)->UnwrapRef();
        const core::type::Type* rhs = src.TypeOf(expr->rhs)->UnwrapRef();
        switch (expr->op) {
            case core::BinaryOp::kShiftLeft:
            case core::BinaryOp::kShiftRight:
                if (cfg.builtins.shift_modulo) {
                    // The masking is delayed until the copy reaches the shift, so that both
                    // operands are cloned with their own edits applied.
                    ctx.ctx.Replace(
                        expr, [this, expr, lhs, rhs] { return MaskShiftAmount(expr, lhs, rhs); });
                    changed = true;
                }
                break;
            case core::BinaryOp::kDivide:
                if (cfg.builtins.integer_div_mod && lhs->IsIntegerScalarOrVector() &&
                    may_call_function) {
                    ReplaceWithOperatorCall(expr, lhs, rhs, &State::BuildIntegerDivMod);
                }
                break;
            case core::BinaryOp::kModulo:
                // This test and the next one exclude each other by the type of the left operand,
                // so one expression never gets two replacements.
                if (cfg.builtins.integer_div_mod && lhs->IsIntegerScalarOrVector() &&
                    may_call_function) {
                    ReplaceWithOperatorCall(expr, lhs, rhs, &State::BuildIntegerDivMod);
                }
                if (cfg.builtins.float_mod && lhs->IsFloatScalarOrVector() && may_call_function) {
                    ReplaceWithOperatorCall(expr, lhs, rhs, &State::BuildFloatMod);
                }
                break;
            default:
                break;
        }
    }

    using OperatorBuilder = Symbol (State::*)(const BinaryExpression*,
                                              const core::type::Type*,
                                              const core::type::Type*);

    /// Replaces `expr` by a call of its operator's polyfill, which is built when the copy first
    /// needs it, so that it lands just before the declaration that uses it.
    void ReplaceWithOperatorCall(const BinaryExpression* expr,
                                 const core::type::Type* lhs,
                                 const core::type::Type* rhs,
                                 OperatorBuilder build) {
        // Recorded only on request. The record keeps what is needed to build the function before
        // the copy reaches the expression.
        if (record_operators) {
            operator_rewrites.Push(
                OperatorRewrite{BinaryOpSignature{expr->op, lhs, rhs}, expr, build});
        }
        ctx.ctx.Replace(expr, [this, expr, lhs, rhs, build] {
            // Later expressions with the same operator and operand types find the symbol here and
            // reuse the function. If MakeOperatorFunctionFirst has run, the first one already
            // does.
            const Symbol fn =
                binary_op_fn_cache.GetOrCreate(BinaryOpSignature{expr->op, lhs, rhs},
                                               [&] { return (this->*build)(expr, lhs, rhs); });
            // The operands are cloned after the function exists, so a nested operator builds its
            // own function outside the creation of this one. Passing them as arguments also
            // evaluates each operand once, although the helper's body names it several times.
            return sb.Call(fn, ctx.ctx.Clone(expr->lhs), ctx.ctx.Clone(expr->rhs));
        });
        changed = true;
    }

    void TypeExpression(const Expression* expr) {
        if (!cfg.builtins.bgra8unorm) {
            return;
        }
        auto* type_expr = src.Sem().Get<sem::TypeExpression>(expr);
        // The look-up gives null for identifiers that name values or functions, so these pass
        // through unchanged.
        if (type_expr == nullptr || !IsBgra8UnormStorageTexture(type_expr->Type())) {
            return;
        }
        auto* texture = type_expr->Type()->As<core::type::StorageTexture>();
        // Dimension and access mode are kept and only the texel format changes. The swizzles on
        // loads and stores make up for the different channel order, so the three edits belong
        // together.
        ctx.ctx.Replace(expr, [this, texture] {
            return b.ty
                .storage_texture(b.CurrentSource(), texture->Dim(), core::TexelFormat::kRgba8Unorm,
                                 texture->Access())
                .expr;
        });
        changed = true;
    }

    // Shared pieces of the builders.

    Type T(const core::type::Type* type) { return Transform::CreateASTTypeFor(ctx, type); }

    /// `literal` for width 1, else vecN<`element`>(`literal`).
    const Expression* Splat(const Expression* literal, std::string_view element, uint32_t width) {
        // A vector gets its element type written out, for example `vec3<u32>(31u)`; a scalar stays
        // the bare literal.
        return width == 1 ? literal : sb.Call(sb.Vec(sb.TypeName(element), width), literal);
    }

    /// `literal` for width 1, else vecN(`literal`), its element type inferred.
    const Expression* InferredSplat(const Expression* literal, uint32_t width) {
        return width == 1 ? literal : sb.Call(sb.InferredVec(width), literal);
    }

    Symbol UnhandledLevel(Level level) {
        // Reached when a level is configured that the builder in question has no body for. The
        // invalid symbol then makes Call leave the builtin in place after the error is reported.
        KEST_ICE << "unhandled polyfill level: " << static_cast<uint32_t>(level);
        return Symbol{};
    }

    /// Adds `fn name(params) -> return_type { body }` to the output: where the copy is when it
    /// is made, or before `place_before` when set.
    Symbol Function(Symbol name,
                    VectorRef<const Parameter*> params,
                    Type return_type,
                    VectorRef<const Statement*> body) {
        // The usual path. The builder adds the function to the module at once, so it stands after
        // what has been copied so far and before what follows.
        if (place_before == nullptr) {
            b.Func(b.CurrentSource(), name, std::move(params), return_type, std::move(body));
            return name;
        }
        // The nodes of Builder::Func, in its order, outside the module until the copy.
        const BlockStatement* block = b.create<BlockStatement>(b.CurrentSource(), std::move(body),
                                                               VectorRef<const Attribute*>{});
        // The identifier is created here from the symbol, because the function node is assembled
        // by hand on this path and not by the builder's own Func.
        const Identifier* identifier = b.Ident(name);
        const ast::Function* function = b.create<ast::Function>(
            b.CurrentSource(), identifier, std::move(params), return_type, block,
            VectorRef<const Attribute*>{}, VectorRef<const Attribute*>{});
        // Registers the node to be placed when the copy reaches `place_before`; nothing is added
        // to the module now.
        ctx.ctx.InsertBefore(src.AST()->global_declarations, place_before, function);
        return name;
    }

    /// Makes the function of the one operator signature that Walk rewrote (if any), now, where
    /// the copy would make it: just before the first declaration of the module that holds such
    /// an operator. False when Walk rewrote operators of more than one signature, or one outside
    /// a function: their functions' order and names follow the copy's order of meeting them.
    bool MakeOperatorFunctionFirst() {
        if (operator_rewrites.IsEmpty()) {
            return true;
        }
        // The functions that contain a recorded operator. A set is enough, since only the first of
        // them in declaration order matters.
        Hashset<const ast::Function*, 8> users;
        for (const OperatorRewrite& rewrite : operator_rewrites) {
            const sem::ValueExpression* value = src.Sem().Get(rewrite.expr);
            const sem::Function* function =
                value != nullptr && value->Stmt() != nullptr ? value->Stmt()->Function() : nullptr;
            // With two signatures, such as `a / b` on i32 and on u32, the order of their helpers
            // would depend on which one the copy meets first, so the attempt is given up before
            // anything is built.
            if (!(rewrite.signature == operator_rewrites[0].signature) || function == nullptr) {
                return false;
            }
            users.Add(function->Declaration());
        }
        // Walks the declarations in module order, because Walk's own order of nodes does not tell
        // which function comes first in the module.
        for (const Node* declaration : src.AST()->global_declarations) {
            auto* function = declaration->As<ast::Function>();
            if (function == nullptr || !users.Contains(function)) {
                continue;
            }
            const OperatorRewrite& first = operator_rewrites[0];
            // Set only while the build runs, and reset straight afterwards. Otherwise a helper
            // built later, during the copy, would also be placed before this function.
            place_before = function;
            // Filling the cache is the point of this call: the replacements registered in Walk
            // find the symbol there and do not build a second function.
            binary_op_fn_cache.GetOrCreate(first.signature, [&] {
                return (this->*first.build)(first.expr, first.signature.lhs, first.signature.rhs);
            });
            place_before = nullptr;
            return true;
        }
        // None of the recorded functions was found among the module's declarations, so there is no
        // place for the helper.
        return false;
    }

    /// A function of one parameter `name` of type `type` that returns `type`.
    Symbol UnaryFunction(Symbol fn,
                         const char* param,
                         const core::type::Type* type,
                         VectorRef<const Statement*> body) {
        // Every name used in `body` has to be `param` or declared in the body itself. The type is
        // requested twice, so the parameter and the result each get their own type node.
        return Function(fn, Vector<const Parameter*, 1>{sb.Param(param, T(type))}, T(type),
                        std::move(body));
    }

    // Inverse hyperbolic functions.

    /// The abstract float `value` for width 1, else T(type)(`value`).
    const Expression* FloatSplat(double value, const core::type::Type* type) {
        // A vector needs the constructor because `select` takes two values of the same type; the
        // bare literal would be a scalar beside a vector.
        const Expression* literal = sb.AFloat(value);
        return WidthOf(type) == 1 ? literal : sb.Call(T(type), literal);
    }

    Symbol BuildAcosh(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_acosh");
        const Expression* x = sb.Id("x");
        // The range check keeps the builtin and gives 0 for x < 1, where acosh is undefined. The
        // full level uses acosh(x) = ln(x + sqrt(x * x - 1)), so x = 1 gives ln(1) = 0.
        switch (cfg.builtins.acosh) {
            case Level::kRangeCheck:
                return UnaryFunction(fn, "x", type,
                                     Vector<const Statement*, 1>{sb.Return(sb.Select(
                                         sb.Call(wgsl::BuiltinFn::kAcosh, x), FloatSplat(0.0, type),
                                         sb.Lt(sb.Id("x"), FloatSplat(1.0, type))))});
            case Level::kFull:
                return UnaryFunction(
                    fn, "x", type,
                    Vector<const Statement*, 1>{sb.Return(sb.Call(
                        wgsl::BuiltinFn::kLog,
                        sb.Add(x, sb.Call(wgsl::BuiltinFn::kSqrt,
                                          sb.Sub(sb.Mul(sb.Id("x"), sb.Id("x")), sb.AInt(1))))))});
            default:
                return UnhandledLevel(cfg.builtins.acosh);
        }
    }

    // Uses the identity asinh(x) = ln(x + sqrt(x * x + 1)); x = 0 gives ln(1) = 0. The bare
    // literal 1 works for vectors too, since WGSL adds a scalar to each component.
    Symbol BuildAsinh(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_sinh");
        return UnaryFunction(
            fn, "x", type,
            Vector<const Statement*, 1>{sb.Return(sb.Call(
                wgsl::BuiltinFn::kLog,
                sb.Add(sb.Id("x"), sb.Call(wgsl::BuiltinFn::kSqrt,
                                           sb.Add(sb.Mul(sb.Id("x"), sb.Id("x")), sb.AInt(1))))))});
    }

    Symbol BuildAtanh(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_atanh");
        // The range check gives 0 for x >= 1, where the builtin has no finite value. The full
        // level computes ln((1 + x) / (1 - x)) * 0.5; for x = 0.5 that is ln(3) / 2, about 0.549.
        switch (cfg.builtins.atanh) {
            case Level::kRangeCheck:
                return UnaryFunction(
                    fn, "x", type,
                    Vector<const Statement*, 1>{sb.Return(sb.Select(
                        sb.Call(wgsl::BuiltinFn::kAtanh, sb.Id("x")), FloatSplat(0.0, type),
                        sb.Ge(sb.Id("x"), FloatSplat(1.0, type))))});
            case Level::kFull:
                return UnaryFunction(
                    fn, "x", type,
                    Vector<const Statement*, 1>{sb.Return(sb.Mul(
                        sb.Call(wgsl::BuiltinFn::kLog, sb.Div(sb.Add(sb.AInt(1), sb.Id("x")),
                                                              sb.Sub(sb.AInt(1), sb.Id("x")))),
                        sb.AFloat(0.5)))});
            default:
                return UnhandledLevel(cfg.builtins.atanh);
        }
    }

    // Integer clamp.

    Symbol BuildClampInteger(const core::type::Type* type) {
        // The body is min(max(e, low), high). The order of the two steps settles what happens when
        // low is above high: with e = 5, low = 8 and high = 3 the result is 3.
        const Symbol fn = b.Symbols().New("kest_clamp");
        return Function(
            fn,
            Vector<const Parameter*, 3>{sb.Param("e", T(type)), sb.Param("low", T(type)),
                                        sb.Param("high", T(type))},
            T(type),
            Vector<const Statement*, 1>{sb.Return(
                sb.Call(wgsl::BuiltinFn::kMin,
                        sb.Call(wgsl::BuiltinFn::kMax, sb.Id("e"), sb.Id("low")), sb.Id("high")))});
    }

    // Bit counting.

    /// What distinguishes the four bit-counting polyfills; see BuildBitCount.
    struct BitCount {
        // The base name of the function; the symbol table may vary it when it is taken.
        const char* name;
        /// Shifts left (counting from the top) or right.
        bool shift_left;
        /// Steps test `x <= mask` (counting from the top) or whether `x & mask` is not zero.
        bool test_less_equal;
        /// A step that passes its test counts its size (else 0), or the other way round.
        bool count_when_test_passes;
        // One mask for each step, in the order of the step sizes 16, 8, 4, 2 and 1. They have to
        // suit the shift direction and the kind of test.
        uint32_t masks[5];
        /// The result for 0.
        uint32_t zero_result;
        /// Combines the step results with `is_zero` by addition, else by bitwise or.
        bool add_is_zero;
    };

    /// A binary search over the 32 bits in five halving steps, each recording its bit count in
    /// a `let` and shifting the working value, then a test for zero.
    Symbol BuildBitCount(const core::type::Type* type,
                         const BitCount& count,
                         const Expression* initial) {
        const uint32_t width = WidthOf(type);
        // Makes a new literal node at each call, so no node is used in two places of the generated
        // body.
        auto V = [&](uint32_t value) { return Splat(sb.U32(value), "u32", width); };
        // Turns `x & mask` into a condition for `select`: the bool conversion is true for a
        // component that is not zero.
        auto B = [&](const Expression* value) {
            return sb.Call(sb.ScalarOrVec("bool", width), value);
        };
        Vector<const Statement*, 12> body;
        // The working value is a `var` because the steps overwrite it; the parameter itself cannot
        // be assigned to. No type is given, so it follows from `initial`.
        body.Push(sb.Var("x", Type{}, initial));
        const uint32_t sizes[5] = {16, 8, 4, 2, 1};
        const char* names[5] = {"b16", "b8", "b4", "b2", "b1"};
        for (size_t i = 0; i < 5; i++) {
            // Both tests ask about the half that the step is to decide. For a count from the top,
            // x <= 0xffff says that the upper 16 bits are empty.
            const Expression* test = count.test_less_equal
                                         ? sb.Le(sb.Id("x"), V(count.masks[i]))
                                         : B(sb.And(sb.Id("x"), V(count.masks[i])));
            // In WGSL, select(f, t, cond) gives `t` when the condition holds, so the two branches
            // only swap the step's size and 0.
            const Expression* step = count.count_when_test_passes
                                         ? sb.Select(V(0), V(sizes[i]), test)
                                         : sb.Select(V(sizes[i]), V(0), test);
            body.Push(sb.Let(names[i], step));
            // No step follows the last one, so its shift is left out. A value that was not zero
            // still has a set bit at this point, which the zero test below relies on. The shift
            // amounts are at most 16, well within 32 bits.
            if (i < 4) {
                const Expression* shifted = count.shift_left ? sb.Shl(sb.Id("x"), sb.Id(names[i]))
                                                             : sb.Shr(sb.Id("x"), sb.Id(names[i]));
                body.Push(sb.Assign(sb.Id("x"), shifted));
            }
        }
        // Looks at the shifted value, not at the argument. The shifts never push out the bit that
        // is searched for, so `x` is zero here only when the start value was zero.
        body.Push(
            sb.Let("is_zero", sb.Select(V(0), V(count.zero_result), sb.Eq(sb.Id("x"), V(0)))));
        // The steps are 0 or distinct powers of two, so combining them with a bitwise or gives
        // their sum: 16 | 4 | 1 is 21.
        const Expression* steps = sb.Id("b16");
        for (size_t i = 1; i < 5; i++) {
            steps = sb.Or(steps, sb.Id(names[i]));
        }
        // Addition turns the 31 that zero input gives into 32 for the counts. The bitwise or with
        // all ones turns it into 0xffffffff for the searches, whatever the steps gave.
        const Expression* combined =
            count.add_is_zero ? sb.Add(steps, sb.Id("is_zero")) : sb.Or(steps, sb.Id("is_zero"));
        // The steps are u32. This conversion gives back the builtin's own type, and for i32 the
        // pattern 0xffffffff becomes -1.
        body.Push(sb.Return(sb.Call(T(type), combined)));
        return UnaryFunction(b.Symbols().New(count.name), "v", type, std::move(body));
    }

    /// `v` as u32 bits: U(v).
    const Expression* AsUnsigned(const Expression* value, const core::type::Type* type) {
        return sb.Call(sb.ScalarOrVec("u32", WidthOf(type)), value);
    }

    Symbol BuildCountLeadingZeros(const core::type::Type* type) {
        // For v = 1 all five tests pass: 16, 8, 4, 2 and 1 add up to 31. For v = 0 they pass as
        // well and is_zero adds the last 1, which makes 32. The masks shrink the empty part from
        // the top: 0x3fffffff, for example, tests the two highest bits.
        static constexpr BitCount kCount{"kest_count_leading_zeros",
                                         /* shift_left */ true,
                                         /* test_less_equal */ true,
                                         /* count_when_test_passes */ true,
                                         {0xffff, 0xffffff, 0xfffffff, 0x3fffffff, 0x7fffffff},
                                         /* zero_result */ 1,
                                         /* add_is_zero */ true};
        // The comparison with the masks has to be unsigned. As an i32, a negative value would be
        // below each mask although its highest bit is set.
        return BuildBitCount(type, kCount, AsUnsigned(sb.Id("v"), type));
    }

    Symbol BuildCountTrailingZeros(const core::type::Type* type) {
        // A step counts when the low bits under its mask are all zero. For v = 8 the masks 0xffff,
        // 0xff and 0xf each meet the set bit and count nothing; 0x3 gives 2 and leaves x = 2, and
        // 0x1 gives 1, so the result is 3. Zero gives 31 + 1 = 32.
        static constexpr BitCount kCount{"kest_count_trailing_zeros",
                                         /* shift_left */ false,
                                         /* test_less_equal */ false,
                                         /* count_when_test_passes */ false,
                                         {0xffff, 0xff, 0xf, 0x3, 0x1},
                                         /* zero_result */ 1,
                                         /* add_is_zero */ true};
        return BuildBitCount(type, kCount, AsUnsigned(sb.Id("v"), type));
    }

    Symbol BuildFirstLeadingBit(const core::type::Type* type) {
        // A step counts when the upper half under its mask holds a set bit, then shifts that half
        // down. For v = 0x50 the step of 4 counts and leaves 5, the step of 2 counts and leaves 1,
        // and the last adds nothing: the result is bit 6.
        static constexpr BitCount kCount{
            "kest_first_leading_bit",          /* shift_left */ false,
            /* test_less_equal */ false,
            /* count_when_test_passes */ true, {0xffff0000, 0xff00, 0xf0, 0xc, 0x2},
            /* zero_result */ 0xffffffff,      /* add_is_zero */ false};
        if (!type->IsSignedIntegerScalarOrVector()) {
            // An unsigned argument already has the type that the masks need, so no conversion is
            // made.
            return BuildBitCount(type, kCount, sb.Id("v"));
        }
        // A negative value searches for its leading zero bit.
        const uint32_t width = WidthOf(type);
        // Complementing a negative value turns its leading zero bit into the leading set bit. So
        // -1 becomes 0 and ends as -1, while -5 becomes 4 and gives 2. Other values are only
        // converted to u32.
        const Expression* initial =
            sb.Select(AsUnsigned(sb.Id("v"), type), AsUnsigned(sb.Complement(sb.Id("v")), type),
                      sb.Lt(sb.Id("v"), Splat(sb.I32(0), "i32", width)));
        return BuildBitCount(type, kCount, initial);
    }

    Symbol BuildFirstTrailingBit(const core::type::Type* type) {
        // Uses the masks of the trailing-zero count, since the index of the lowest set bit equals
        // the number of zeros below it. Only zero differs: it gives 0xffffffff, which is -1 for
        // i32, instead of 32.
        static constexpr BitCount kCount{
            "kest_first_trailing_bit",          /* shift_left */ false,
            /* test_less_equal */ false,
            /* count_when_test_passes */ false, {0xffff, 0xff, 0xf, 0x3, 0x1},
            /* zero_result */ 0xffffffff,       /* add_is_zero */ false};
        return BuildBitCount(type, kCount, AsUnsigned(sb.Id("v"), type));
    }

    // Bit fields.

    /// The first two statements of both bit-field polyfills: the field's first bit `s` and its
    /// end `e`, both at most 32. The count is limited before it is added, so that no count can
    /// wrap the end around to below the start.
    void DeclareFieldBounds(Vector<const Statement*, 8>& body) {
        // An offset past the end becomes 32, which leaves an empty field instead of a start
        // outside the value.
        body.Push(sb.Let("s", sb.Call(wgsl::BuiltinFn::kMin, sb.Id("offset"), sb.U32(32))));
        // Since s is at most 32 and the limited count is too, the sum is at most 64. With offset
        // 30 and count 10 the end is min(32, 40) = 32, so two bits remain of the field.
        body.Push(sb.Let("e", sb.Call(wgsl::BuiltinFn::kMin, sb.U32(32),
                                      sb.Add(sb.Id("s"), sb.Call(wgsl::BuiltinFn::kMin,
                                                                 sb.Id("count"), sb.U32(32))))));
    }

    Symbol BuildExtractBits(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_extract_bits");
        const uint32_t width = WidthOf(type);
        // The amounts are scalars, but a shift of a vector needs a vector of amounts, one for each
        // component.
        auto VU = [&](const Expression* amount) { return Splat(amount, "u32", width); };
        Vector<const Statement*, 8> body;
        switch (cfg.builtins.extract_bits) {
            case Level::kClampArguments:
                // Keeps the builtin and only hands it a field that lies within the 32 bits: `e -
                // s` is the count that is left after the limits, and it cannot be negative because
                // e is not below s.
                DeclareFieldBounds(body);
                body.Push(sb.Return(sb.Call(wgsl::BuiltinFn::kExtractBits, sb.Id("v"), sb.Id("s"),
                                            sb.Sub(sb.Id("e"), sb.Id("s")))));
                break;
            case Level::kFull:
                DeclareFieldBounds(body);
                // Moves the field's end up to bit 31, which drops the bits above the field. With
                // offset 4 and count 8, e is 12 and shl is 20.
                body.Push(sb.Let("shl", sb.Sub(sb.U32(32), sb.Id("e"))));
                // Brings the field's first bit down to bit 0. In the same example shr is 24, so
                // 0xabcd becomes 0xbcd00000 and then 0xbc. On i32 the right shift copies the sign
                // bit, which gives the sign extension that extractBits has for signed values.
                body.Push(sb.Let("shr", sb.Add(sb.Id("shl"), sb.Id("s"))));
                // Shifts of 32 or more are chosen away: the shift operator takes its amount
                // modulo 32. A right shift of 32 means an empty field, whose value is 0.
                body.Push(sb.Let("shl_result",
                                 sb.Select(sb.Call(T(type)), sb.Shl(sb.Id("v"), VU(sb.Id("shl"))),
                                           sb.Lt(sb.Id("shl"), sb.U32(32)))));
                body.Push(sb.Return(sb.Select(sb.Call(T(type)),
                                              sb.Shr(sb.Id("shl_result"), VU(sb.Id("shr"))),
                                              sb.Lt(sb.Id("shr"), sb.U32(32)))));
                break;
            default:
                return UnhandledLevel(cfg.builtins.extract_bits);
        }
        return Function(fn,
                        Vector<const Parameter*, 3>{sb.Param("v", T(type)),
                                                    sb.Param("offset", sb.TypeName("u32")),
                                                    sb.Param("count", sb.TypeName("u32"))},
                        T(type), std::move(body));
    }

    Symbol BuildInsertBits(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_insert_bits");
        const uint32_t width = WidthOf(type);
        const core::type::Type* element = type->DeepestElement();
        // The masks are built as 32-bit values, so other element types are reported as an internal
        // error and the call keeps its builtin.
        if (!element->IsAnyOf<core::type::I32, core::type::U32>()) {
            KEST_ICE << "insertBits polyfill only support i32, u32, and vector of i32 or u32, got "
                     << type->FriendlyName();
            return Symbol{};
        }
        // A u32 as a value of the polyfill's type, keeping its bits.
        auto Wrap = [&](const Expression* value) {
            // A conversion from u32 to i32 keeps the bit pattern, so the mask 0xffffffff turns
            // into -1 and still selects all bits.
            if (!element->Is<core::type::U32>()) {
                value = sb.Call("i32", value);
            }
            return width == 1 ? value : sb.Call(T(type), value);
        };
        // A scalar u32 shift amount for the polyfill's width.
        auto SplatAmount = [&](const Expression* amount) { return Splat(amount, "u32", width); };
        // All the bits below `position`; all 32 for a position of 32 or more.
        auto BitsBelow = [&](const char* position) {
            // The subtraction is what makes the chosen zero useful: 0 - 1 wraps to 0xffffffff.
            // Position 4 gives 16 - 1 = 0xf. The `select` is needed because a shift by 32 would
            // act as a shift by 0.
            return sb.Sub(sb.Select(sb.U32(0), sb.Shl(sb.U32(1), sb.Id(position)),
                                    sb.Lt(sb.Id(position), sb.U32(32))),
                          sb.U32(1));
        };
        Vector<const Statement*, 8> body;
        switch (cfg.builtins.insert_bits) {
            case Level::kClampArguments:
                // The builtin gets the limited start and the count that is left, so the field
                // stays within the 32 bits of `v`.
                DeclareFieldBounds(body);
                body.Push(sb.Return(sb.Call(wgsl::BuiltinFn::kInsertBits, sb.Id("v"), sb.Id("n"),
                                            sb.Id("s"), sb.Sub(sb.Id("e"), sb.Id("s")))));
                break;
            case Level::kFull:
                // Both terms are limited, so that their sum cannot wrap around to below the
                // offset.
                body.Push(sb.Let(
                    "e", sb.Add(sb.Call(wgsl::BuiltinFn::kMin, sb.Id("offset"), sb.U32(32)),
                                sb.Call(wgsl::BuiltinFn::kMin, sb.Id("count"), sb.U32(32)))));
                // The exclusive or removes the bits below the field from those below its end. With
                // offset 4 and count 8 this is 0xf ^ 0xfff = 0xff0. With an offset of 32 or more
                // both sides are all ones, so the mask is 0.
                body.Push(sb.Let("mask", sb.Xor(BitsBelow("offset"), BitsBelow("e"))));
                // Inside the mask the bits come from the shifted `n`, outside it from `v`: v =
                // 0xffff, n = 0 and the mask 0xff0 give 0xf00f. Bits of `n` above the field are
                // cut off by the mask, and an empty mask gives `v` unchanged.
                body.Push(sb.Return(
                    sb.Or(sb.And(sb.Select(sb.Call(T(type)),
                                           sb.Shl(sb.Id("n"), SplatAmount(sb.Id("offset"))),
                                           sb.Lt(sb.Id("offset"), sb.U32(32))),
                                 Wrap(sb.Id("mask"))),
                          sb.And(sb.Id("v"), Wrap(sb.Complement(sb.Id("mask")))))));
                break;
            default:
                return UnhandledLevel(cfg.builtins.insert_bits);
        }
        return Function(fn,
                        Vector<const Parameter*, 4>{sb.Param("v", T(type)), sb.Param("n", T(type)),
                                                    sb.Param("offset", sb.TypeName("u32")),
                                                    sb.Param("count", sb.TypeName("u32"))},
                        T(type), std::move(body));
    }

    // Reflect, saturate, sign and quantizeToF16.

    Symbol BuildReflect(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_reflect");
        // Computes e1 - 2 * dot(e1, e2) * e2. The factor is a scalar, so a `let` computes the dot
        // product once for both components.
        Vector<const Statement*, 2> body{
            sb.Let("factor", sb.Mul(sb.AFloat(-2.0),
                                    sb.Call(wgsl::BuiltinFn::kDot, sb.Id("e1"), sb.Id("e2")))),
            sb.Return(sb.Add(sb.Id("e1"), sb.Mul(sb.Id("factor"), sb.Id("e2")))),
        };
        return Function(
            fn, Vector<const Parameter*, 2>{sb.Param("e1", T(type)), sb.Param("e2", T(type))},
            T(type), std::move(body));
    }

    // The limits are written as constructor calls so that they have the type of `v` and the clamp
    // also works on vectors. This is a float clamp and has nothing to do with the integer clamp
    // helper.
    Symbol BuildSaturate(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_saturate");
        return UnaryFunction(fn, "v", type,
                             Vector<const Statement*, 1>{sb.Return(sb.Call(
                                 wgsl::BuiltinFn::kClamp, sb.Id("v"), sb.Call(T(type), sb.AInt(0)),
                                 sb.Call(T(type), sb.AInt(1))))});
    }

    Symbol BuildSignInteger(const core::type::Type* type) {
        const uint32_t width = WidthOf(type);
        auto V = [&](int64_t value) { return InferredSplat(sb.AInt(value), width); };
        // The inner choice gives 1 for values above 0 and -1 for the rest, which still includes 0;
        // the outer one corrects that case. So 7 gives 1, -5 gives -1 and 0 gives 0.
        const Expression* inner = sb.Select(V(-1), V(1), sb.Gt(sb.Id("v"), V(0)));
        const Symbol fn = b.Symbols().New("kest_sign");
        return UnaryFunction(fn, "v", type,
                             Vector<const Statement*, 1>{
                                 sb.Return(sb.Select(inner, V(0), sb.Eq(sb.Id("v"), V(0))))});
    }

    Symbol BuildQuantizeToF16(const core::type::Type* type) {
        const Symbol fn = b.Symbols().New("kest_quantizeToF16");
        Vector<const Expression*, 4> components;
        // Gives one scalar call for each component, `v[0u]`, `v[1u]` and so on, and puts the
        // results together in a constructor of the full vector type.
        for (uint32_t i = 0; i < WidthOf(type); i++) {
            components.Push(
                sb.Call(wgsl::BuiltinFn::kQuantizeToF16, sb.Index(sb.Id("v"), sb.U32(i))));
        }
        return UnaryFunction(
            fn, "v", type,
            Vector<const Statement*, 1>{sb.Return(sb.CallOf(T(type).expr, std::move(components)))});
    }

    // Textures and workgroup loads.

    Symbol BuildTextureSampleBaseClampToEdge() {
        const Symbol fn = b.Symbols().New("kest_textureSampleBaseClampToEdge");
        auto vec2f = [&] { return sb.Vec(sb.TypeName("f32"), 2); };
        // Keeps the coordinate half a texel away from the edges at level 0, so filtering does not
        // reach across them. For a 4 by 2 texture half_texel is (0.125, 0.25), and the clamp
        // limits x to 0.125..0.875 and y to 0.25..0.75. Sampling names level 0 explicitly, so it
        // needs no derivatives.
        Vector<const Statement*, 4> body{
            sb.Let("dims", sb.Call(vec2f(), sb.Call(wgsl::BuiltinFn::kTextureDimensions, sb.Id("t"),
                                                    sb.AInt(0)))),
            sb.Let("half_texel", sb.Div(sb.Call(vec2f(), sb.AFloat(0.5)), sb.Id("dims"))),
            sb.Let("clamped", sb.Call(wgsl::BuiltinFn::kClamp, sb.Id("coord"), sb.Id("half_texel"),
                                      sb.Sub(sb.AInt(1), sb.Id("half_texel")))),
            sb.Return(sb.Call(wgsl::BuiltinFn::kTextureSampleLevel, sb.Id("t"), sb.Id("s"),
                              sb.Id("clamped"), sb.AInt(0))),
        };
        Vector<const Parameter*, 3> params{
            sb.Param("t", b.ty.sampled_texture(b.CurrentSource(), core::type::TextureDimension::k2d,
                                               sb.TypeName("f32"))),
            sb.Param("s", sb.TypeName("sampler")),
            sb.Param("coord", vec2f()),
        };
        return Function(fn, std::move(params), sb.Vec(sb.TypeName("f32"), 4), std::move(body));
    }

    Symbol BuildWorkgroupUniformLoad(const core::type::Type* type) {
        // The helper takes a pointer into workgroup memory as a parameter, which needs the
        // extension. The flag keeps a second helper, for another type, from enabling it again.
        if (!full_ptr_params_enabled) {
            b.Enable(wgsl::Extension::kBrisalinExperimentalFullPtrParameters);
            full_ptr_params_enabled = true;
        }
        const Symbol fn = b.Symbols().New("kest_workgroupUniformLoad");
        // The load stands between two barriers. The first makes earlier writes of the workgroup
        // visible to it; the second keeps later writes from overtaking another invocation's load.
        // The value is held in `result` because it has to be read before the second barrier.
        Vector<const Statement*, 4> body{
            sb.CallStatement(sb.Call(wgsl::BuiltinFn::kWorkgroupBarrier)),
            sb.Let("result", sb.Deref(sb.Id("p"))),
            sb.CallStatement(sb.Call(wgsl::BuiltinFn::kWorkgroupBarrier)),
            sb.Return(sb.Id("result")),
        };
        return Function(
            fn,
            Vector<const Parameter*, 1>{sb.Param(
                "p", b.ty.ptr(b.CurrentSource(), core::AddressSpace::kWorkgroup, T(type)))},
            T(type), std::move(body));
    }

    /// `textureLoad(...)` of a bgra8unorm texture, which is now rgba8unorm:
    /// `textureLoad(...).bgra`.
    void SwizzleLoadedTexel(const sem::Call* call) {
        const CallExpression* expr = call->Declaration();
        // The replacement contains the call it replaces, so the call is copied without looking up
        // its own replacement; a plain Clone would come back to this callback.
        ctx.ctx.Replace(expr, [this, expr] {
            return sb.Member(ctx.ctx.CloneWithoutReplacement(expr), "bgra");
        });
        changed = true;
    }

    /// `textureStore(..., value)` into a bgra8unorm texture: the value is stored as `value.bgra`.
    void SwizzleStoredTexel(const sem::Call* call, int32_t value_index) {
        const CallExpression* expr = call->Declaration();
        // Builds the call anew from its cloned arguments, so edits inside them are kept. The
        // swizzle turns (r, g, b, a) into (b, g, r, a), which puts the channels in the order that
        // bgra8unorm stores, although the texture is now declared as rgba8unorm.
        ctx.ctx.Replace(expr, [this, expr, value_index] {
            Vector<const Expression*, 4> args;
            for (size_t i = 0; i < expr->args.Length(); i++) {
                const Expression* arg = ctx.ctx.Clone(expr->args[i]);
                if (static_cast<int32_t>(i) == value_index) {
                    arg = sb.Member(arg, "bgra");
                }
                args.Push(arg);
            }
            return sb.CallOf(sb.Id(wgsl::ToString(wgsl::BuiltinFn::kTextureStore)),
                             std::move(args));
        });
        changed = true;
    }

    // Float to integer.

    Symbol BuildFloatToInt(const core::type::Type* source, const core::type::Type* target) {
        const uint32_t width = WidthOf(target);
        const bool is_signed = target->IsSignedIntegerScalarOrVector();
        // The element type of the splat is inferred from the literal, so one helper serves the
        // float limits that are compared and the integer limits that are returned.
        auto V = [&](const Expression* literal) { return InferredSplat(literal, width); };
        // The high limit is the largest f32 below 2^31 or 2^32, which converts exactly; every
        // value above it, and NaN, gives the integer maximum.
        const Expression* low_condition = is_signed ? sb.AFloat(-2147483648.0) : sb.AFloat(0.0);
        // The lower limit is exact: -2^31 is an f32 value, and the builtin converts it correctly,
        // so only values strictly below it are replaced.
        const Expression* low_limit = is_signed ? sb.AInt(-2147483648ll) : sb.AInt(0);
        const Expression* high_condition =
            is_signed ? sb.AFloat(2147483520.0) : sb.AFloat(4294967040.0);
        const Expression* high_limit = is_signed ? sb.AInt(2147483647) : sb.AInt(4294967295ll);
        // The inner choice handles the low end. For u32, -1.5 is below 0 and gives 0, while 3.7 is
        // converted to 3.
        const Expression* low = sb.Select(sb.Call(T(target), sb.Id("v")), V(low_limit),
                                          sb.Lt(sb.Id("v"), V(low_condition)));
        // The test is written as `v <= limit` and not as `v > limit`, because a comparison with
        // NaN is false and the false branch holds the maximum. For i32, 3e9 fails it too and gives
        // 2147483647.
        const Expression* high =
            sb.Select(V(high_limit), low, sb.Le(sb.Id("v"), V(high_condition)));
        const Symbol fn = b.Symbols().New(is_signed ? "kest_ftoi" : "kest_ftou");
        return Function(fn, Vector<const Parameter*, 1>{sb.Param("v", T(source))}, T(target),
                        Vector<const Statement*, 1>{sb.Return(high)});
    }

    // Operators.

    const Expression* MaskShiftAmount(const BinaryExpression* expr,
                                      const core::type::Type* lhs,
                                      const core::type::Type* rhs) {
        // The number of bits of the shifted element, less one: 31 for a 4-byte type. A shift by 33
        // becomes 33 & 31 = 1.
        const int64_t mask = int64_t{lhs->DeepestElement()->Size()} * 8 - 1;
        const Expression* mask_expr = sb.AInt(mask);
        // The mask takes the type of the amounts, as WGSL has no bitwise and of a vector with a
        // scalar.
        if (rhs->Is<core::type::Vector>()) {
            mask_expr = sb.Call(T(rhs), mask_expr);
        }
        // Keeps the operator and its source position and changes only the right operand. Nothing
        // is called, so this is valid outside functions as well.
        return b.Binary(expr->source, expr->op, ctx.ctx.Clone(expr->lhs),
                        sb.And(ctx.ctx.Clone(expr->rhs), mask_expr));
    }

    /// The operand names of an operator polyfill, after a scalar beside a vector was splat into
    /// `l` or `r`; the declarations of the splats go to `body`.
    struct Operands {
        const char* lhs = "lhs";
        const char* rhs = "rhs";
        uint32_t width = 1;
    };

    // WGSL allows a scalar beside a vector in arithmetic, but the `select` calls and comparisons
    // of the helpers need equal widths. At most one of the two operands is widened, since the
    // width is the larger of both.
    Operands SplatOperands(const core::type::Type* lhs,
                           const core::type::Type* rhs,
                           Vector<const Statement*, 4>& body) {
        Operands operands;
        operands.width = std::max(WidthOf(lhs), WidthOf(rhs));
        // With a scalar on the left and a vec3 on the right the body begins with a `let l` that
        // repeats the scalar three times; later code refers to `l` by way of `names`.
        if (WidthOf(lhs) < operands.width) {
            body.Push(sb.Let("l", sb.Call(sb.Vec(T(lhs), operands.width), sb.Id("lhs"))));
            operands.lhs = "l";
        }
        if (WidthOf(rhs) < operands.width) {
            body.Push(sb.Let("r", sb.Call(sb.Vec(T(rhs), operands.width), sb.Id("rhs"))));
            operands.rhs = "r";
        }
        return operands;
    }

    Symbol OperatorFunction(Symbol fn,
                            const core::type::Type* lhs,
                            const core::type::Type* rhs,
                            uint32_t width,
                            VectorRef<const Statement*> body) {
        // The result has the element type of the left operand and the wider of the two widths, so
        // i32 / vec3<i32> returns a vec3 of i32. The parameters keep the types of the original
        // operands.
        Type result = width == 1 ? T(lhs) : sb.Vec(T(ElementOf(lhs)), width);
        return Function(
            fn, Vector<const Parameter*, 2>{sb.Param("lhs", T(lhs)), sb.Param("rhs", T(rhs))},
            result, std::move(body));
    }

    Symbol BuildIntegerDivMod(const BinaryExpression* expr,
                              const core::type::Type* lhs,
                              const core::type::Type* rhs) {
        Vector<const Statement*, 4> body;
        const Operands names = SplatOperands(lhs, rhs, body);
        const bool is_div = expr->op == core::BinaryOp::kDivide;
        const Symbol fn = b.Symbols().New(is_div ? "kest_div" : "kest_mod");
        const uint32_t width = names.width;
        auto V = [&](int64_t value) { return InferredSplat(sb.AInt(value), width); };
        // The operand names come from SplatOperands, so the formulas below are the same whether or
        // not a scalar was widened. Each call makes a new identifier node.
        auto L = [&] { return sb.Id(names.lhs); };
        auto R = [&] { return sb.Id(names.rhs); };
        auto zero_test = [&] { return sb.Eq(R(), V(0)); };
        if (lhs->IsSignedIntegerScalarOrVector()) {
            const uint32_t bits = ElementOf(lhs)->Size() * 8;
            // For 32-bit elements this is -2147483648. It is computed in 64 bits, where the shift
            // and the negation cannot overflow.
            const int64_t lowest = -(int64_t{1} << (bits - 1));
            // The two cases without a valid quotient: a zero divisor, and the lowest value divided
            // by -1, whose quotient 2147483648 does not fit in an i32. The test works on each
            // component.
            auto substitution_test = [&] {
                return sb.Or(zero_test(), sb.And(sb.Eq(L(), V(lowest)), sb.Eq(R(), V(-1))));
            };
            if (is_div) {
                // A divisor of 1 leaves the dividend, so 7 / 0 gives 7 and the lowest value
                // divided by -1 gives itself.
                body.Push(sb.Return(sb.Div(L(), sb.Select(R(), V(1), substitution_test()))));
            } else {
                // With the divisor 1 the remainder is 0, so 7 % 0 gives 0. The value has a name
                // because the branches below use it several times.
                body.Push(sb.Let("rhs_or_one", sb.Select(R(), V(1), substitution_test())));
                auto U = [&](const Expression* value) {
                    return sb.Call(sb.ScalarOrVec("u32", width), value);
                };
                const uint32_t sign_bit = uint32_t{1} << (bits - 1);
                // The sign bit of the bitwise or is set when either operand is negative, so one
                // test covers both. `any` brings the components of a vector together into the
                // single bool that `if` needs.
                const Expression* negative = sb.Call(
                    wgsl::BuiltinFn::kAny, sb.Ne(sb.And(U(sb.Or(L(), sb.Id("rhs_or_one"))),
                                                        Splat(sb.U32(sign_bit), "u32", width)),
                                                 Splat(sb.U32(0), "u32", width)));
                // Uses the `%` operator only when neither side has a negative component; otherwise
                // the remainder is computed from the quotient. For -7 and 3 the quotient truncates
                // to -2 and the result is -7 + 6 = -1. One negative component sends the whole
                // vector this way, which gives the same values for the others.
                body.Push(sb.If(
                    negative,
                    sb.Block(Vector<const Statement*, 1>{sb.Return(sb.Sub(
                        L(), sb.Mul(sb.Div(L(), sb.Id("rhs_or_one")), sb.Id("rhs_or_one"))))}),
                    sb.Block(
                        Vector<const Statement*, 1>{sb.Return(sb.Mod(L(), sb.Id("rhs_or_one")))})));
            }
        } else {
            // Unsigned division has no overflow case, so only a zero divisor is replaced by 1: the
            // quotient is then the dividend and the remainder 0.
            const Expression* divisor = sb.Select(R(), V(1), zero_test());
            body.Push(sb.Return(is_div ? sb.Div(L(), divisor) : sb.Mod(L(), divisor)));
        }
        return OperatorFunction(fn, lhs, rhs, width, std::move(body));
    }

    Symbol BuildFloatMod(const BinaryExpression*,
                         const core::type::Type* lhs,
                         const core::type::Type* rhs) {
        Vector<const Statement*, 4> body;
        const Operands names = SplatOperands(lhs, rhs, body);
        const Symbol fn = b.Symbols().New("kest_float_mod");
        // Computes lhs - trunc(lhs / rhs) * rhs, whose result has the sign of the left operand.
        // For 5.5 and -2 the quotient -2.75 truncates to -2, which gives 5.5 - 4 = 1.5.
        body.Push(sb.Return(sb.Sub(
            sb.Id(names.lhs),
            sb.Mul(sb.Call(wgsl::BuiltinFn::kTrunc, sb.Div(sb.Id(names.lhs), sb.Id(names.rhs))),
                   sb.Id(names.rhs)))));
        return OperatorFunction(fn, lhs, rhs, names.width, std::move(body));
    }

    const Program& src;
    const Config& cfg;
    ProgramBuilder& b;
    program::CloneContext& ctx;
    // Writes into `b`, so it is declared after it: members are initialized in the order of their
    // declaration.
    ShorthandBuilder sb{b};
    // Filled while the copy runs, or beforehand by MakeOperatorFunctionFirst. The other two caches
    // are filled during Walk, which lets EditCopy count them before the copy.
    Hashmap<BinaryOpSignature, Symbol, 8> binary_op_fn_cache;
    Hashmap<const sem::BuiltinFn*, Symbol, 8> builtin_fn_cache;
    Hashmap<const core::type::Type*, Symbol, 2> conversion_fn_cache;
    bool full_ptr_params_enabled = false;
    // Set by each place that registers a replacement. Run and EditCopy read it to tell an
    // untouched program from an edited one.
    bool changed = false;
    /// Whether Walk keeps `operator_rewrites`, for MakeOperatorFunctionFirst.
    bool record_operators = false;
    struct OperatorRewrite {
        BinaryOpSignature signature;
        // Also passed to the builder, which takes the operator from it to choose between division
        // and remainder.
        const BinaryExpression* expr;
        OperatorBuilder build;
    };
    // In the order in which Walk met the expressions, which need not be the order of the
    // declarations they stand in.
    Vector<OperatorRewrite, 8> operator_rewrites;
    /// Where Function puts the function it makes, when set.
    const ast::Function* place_before = nullptr;
};

BuiltinPolyfill::Config::Config(const Builtins& b) : builtins(b) {}
BuiltinPolyfill::Config::Config(const Config&) = default;
BuiltinPolyfill::Config::~Config() = default;

BuiltinPolyfill::BuiltinPolyfill() = default;
BuiltinPolyfill::~BuiltinPolyfill() = default;

Transform::ApplyResult BuiltinPolyfill::Apply(const Program& src,
                                              const DataMap& inputs,
                                              DataMap&) const {
    const Config* config = inputs.Get<Config>();
    // Without a configuration no polyfill is asked for, so the program is skipped and no error is
    // raised.
    if (config == nullptr) {
        return std::nullopt;
    }
    // Avoids setting up the builder and the clone context for a program without candidates. A true
    // answer is not final: Run may still find nothing to change and skip.
    if (!State::MayChange(src, config->builtins)) {
        return std::nullopt;
    }
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    // Lives until Run returns, which covers the copy. The registered replacements refer to this
    // state and are carried out in there.
    State state(src, *config, ctx);
    return state.Run();
}

bool BuiltinPolyfill::MayChange(const Program& src, const DataMap& inputs) {
    const Config* config = inputs.Get<Config>();
    return config != nullptr && State::MayChange(src, config->builtins);
}

namespace {

/// Whether, with the polyfills that `inputs` configure, `found` holds of an expression of one of
/// the trees `roots`, or a walk fails; false without a configuration.
template <typename FOUND>
bool AnyExpressionIn(const DataMap& inputs, VectorRef<const Expression*> roots, FOUND&& found) {
    const BuiltinPolyfill::Config* config = inputs.Get<BuiltinPolyfill::Config>();
    if (config == nullptr) {
        return false;
    }
    for (const Expression* root : roots) {
        bool any = false;
        // The walk stops at the first match, and `any` keeps that result beyond the end of the
        // traversal.
        const bool walked = TraverseExpressions(root, [&](const Expression* expr) {
            any = found(expr, config->builtins);
            return any ? TraverseAction::kStop : TraverseAction::kDescend;
        });
        // A failed walk leaves the answer unknown, so it counts as a match: the caller may do
        // needless work, but it does not miss a rewrite.
        if (any || !walked) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool BuiltinPolyfill::MayPolyfillCallIn(const Program& src,
                                        const DataMap& inputs,
                                        VectorRef<const Expression*> roots) {
    // Asks the same question as the selection in Walk, so it may also be true for a call that
    // stays a builtin, such as a textureStore into another format.
    return AnyExpressionIn(inputs, roots, [&](const Expression* expr, const Builtins& builtins) {
        auto* call = expr->As<CallExpression>();
        return call != nullptr && State::MayRewriteCall(src, builtins, call);
    });
}

bool BuiltinPolyfill::MayCallHelperIn(const Program& src,
                                      const DataMap& inputs,
                                      VectorRef<const Expression*> roots) {
    return AnyExpressionIn(inputs, roots, [&](const Expression* expr, const Builtins& builtins) {
        if (auto* call = expr->As<CallExpression>()) {
            return State::MayRewriteCall(src, builtins, call);
        }
        // Neither kind of expression gives null here and so false, and the walk goes on into its
        // operands.
        auto* binary = expr->As<BinaryExpression>();
        // A masked shift amount stays an expression.
        return binary != nullptr && binary->op != core::BinaryOp::kShiftLeft &&
               binary->op != core::BinaryOp::kShiftRight &&
               State::MayRewriteOperator(src, builtins, binary);
    });
}

std::unique_ptr<SharedEdits> BuiltinPolyfill::EditCopy(const Program& src,
                                                       const DataMap& inputs,
                                                       program::CloneContext& ctx,
                                                       bool& shareable,
                                                       bool operator_function_first) {
    // Set before the early returns, so a null result with `shareable` still true means that there
    // is nothing to edit, while false means that the edits cannot be part of a shared copy.
    shareable = true;
    const Config* config = inputs.Get<Config>();
    if (config == nullptr) {
        return nullptr;
    }
    // Allocated on the heap because the registered replacements keep a pointer to the state, which
    // has to stay at its address until the copy is made.
    auto state = std::make_unique<State>(src, *config, ctx);
    // Has to be set before Walk, which is what fills the list of operators.
    state->record_operators = operator_function_first;
    state->Walk();
    // Walk has already built these functions, so their number is known. With more than one the
    // copy is given up. The context then holds replacements that refer to a state destroyed on
    // return, so it must not be used for a copy.
    if (state->builtin_fn_cache.Count() + state->conversion_fn_cache.Count() > 1) {
        shareable = false;
        return nullptr;
    }
    if (!state->changed) {
        return nullptr;
    }
    // Done after Walk, whose record it reads, and before the copy, so that the helper's place is
    // registered in time.
    if (operator_function_first && !state->MakeOperatorFunctionFirst()) {
        shareable = false;
        return nullptr;
    }
    // The caller has to keep this object until the copy is finished, and the program and the
    // inputs with it, since the state only refers to them.
    return state;
}

}  // namespace kest::ast::transform
