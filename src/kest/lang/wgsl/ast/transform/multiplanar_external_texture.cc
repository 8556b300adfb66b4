// MultiplanarExternalTexture: the parameter structures, the expansion of external texture
// variables, parameters and call arguments, and the helpers that read and convert the planes.

#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"

#include <functional>
#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

MultiplanarExternalTexture::NewBindingPoints::NewBindingPoints(ExpandedBindingsMap bindings)
    : expanded_bindings(std::move(bindings)) {}

MultiplanarExternalTexture::NewBindingPoints::~NewBindingPoints() = default;

/// The state of one Apply.
struct MultiplanarExternalTexture::State {
    using Statements = Vector<const Statement*, 16>;

    // The builder is the clone context's destination, so nodes made here land in the program being
    // produced, while semantic lookups go through `clone_context.src`.
    State(program::CloneContext& context, const NewBindingPoints& bindings)
        : clone_context(context), builder(*context.dst), new_binding_points(bindings) {}

    const Source& Src() const { return builder.CurrentSource(); }

    /// An identifier expression of `symbol`.
    const IdentifierExpression* Name(Symbol symbol) { return builder.Expr(builder.Ident(symbol)); }
    /// An identifier expression of `text`, which names a builtin, a member or a local.
    const IdentifierExpression* Name(std::string_view text) {
        return builder.Expr(builder.Ident(Src(), text));
    }

    // The literal has no suffix, so WGSL gives it an abstract type that adapts to its use: the
    // same `Int(1)` serves as a component of `vec4<f32>`, as the right side of a comparison with a
    // `u32` member and as a splat in `vec2<u32>(1)`.
    const Expression* Int(int64_t value) {
        return builder.Literal(Src(), value, IntLiteralExpression::Suffix::kNone);
    }

    const Expression* Member(const Expression* object, std::string_view member) {
        return builder.MemberAccessor(Src(), object, builder.Ident(Src(), member));
    }

    const Expression* Binary(core::BinaryOp op, const Expression* lhs, const Expression* rhs) {
        return builder.Binary(Src(), op, lhs, rhs);
    }

    /// A call of the builtin or type `callee` with `args`.
    template <typename... ARGS>
    const Expression* Call(std::string_view callee, ARGS... args) {
        return builder.Call(Src(), Name(callee),
                            Vector<const Expression*, sizeof...(ARGS)>{args...});
    }

    Type F32() { return builder.ty(builder.Symbols().Register("f32")); }
    Type Vec(uint32_t width) { return builder.ty.vec(Src(), F32(), width); }
    Type Texture2d() {
        return builder.ty.sampled_texture(Src(), core::type::TextureDimension::k2d, F32());
    }

    /// A value of vecN<f32> made from `args`.
    template <typename... ARGS>
    const Expression* VecOf(uint32_t width, ARGS... args) {
        return builder.Call(Src(), Vec(width).expr,
                            Vector<const Expression*, sizeof...(ARGS)>{args...});
    }

    // Registers the plain name instead of asking for a fresh one, because later statements of a
    // helper body refer to the local by the same text through `Name`. The two spellings must
    // match.
    const Statement* Let(std::string_view name, const Expression* value) {
        return builder.Decl(builder.Let(Src(), builder.Symbols().Register(name), value));
    }

    const Parameter* Param(std::string_view name, Type type) {
        return builder.create<Parameter>(builder.Ident(Src(), name), type,
                                         VectorRef<const Attribute*>{});
    }

    /// Declares "GammaTransferParams" and "ExternalTextureParams", the layout of the parameter
    /// buffer that the runtime writes.
    void DeclareParamsStructs() {
        // Seven `f32` coefficients take 28 bytes. `DeclareGammaCorrection` looks them up by these
        // one-letter names, so a rename has to be made in both places.
        Vector<const StructMember*, 8> gamma_members;
        for (const char* name : {"G", "A", "B", "C", "D", "E", "F"}) {
            gamma_members.Push(builder.Member(Src(), builder.Ident(Src(), name), F32()));
        }
        // The eighth 4-byte member brings the structure to 32 bytes, a multiple of the 16-byte
        // alignment that the uniform address space requires of nested structures.
        gamma_members.Push(builder.Member(Src(), builder.Ident(Src(), "padding"),
                                          builder.ty(builder.Symbols().Register("u32"))));
        gamma_struct = builder.Symbols().New("GammaTransferParams");
        builder.AST()->AddTypeDecl(
            builder.Struct(Src(), builder.Ident(gamma_struct), std::move(gamma_members)));

        // The column count is fixed at 3 and the argument is the number of rows, so `matrix(2)` is
        // a `mat3x2<f32>`: it takes a `vec3` on its right and yields a `vec2`.
        auto matrix = [&](uint32_t rows) { return builder.ty.mat(Src(), F32(), 3, rows); };
        // Order and types fix the byte offsets. The two `u32` members sit at 0 and 4, the 3x4
        // matrix at 16, the two gamma structures at 64 and 96, the 3x3 matrix at 128 (48 bytes, as
        // its columns are padded to 16) and the 3x2 matrix at 176, ending at 200. Moving a member
        // shifts what the shader reads from the buffer.
        Vector<const StructMember*, 8> params_members{
            builder.Member(Src(), builder.Ident(Src(), "numPlanes"),
                           builder.ty(builder.Symbols().Register("u32"))),
            builder.Member(Src(), builder.Ident(Src(), "doYuvToRgbConversionOnly"),
                           builder.ty(builder.Symbols().Register("u32"))),
            builder.Member(Src(), builder.Ident(Src(), "yuvToRgbConversionMatrix"), matrix(4)),
            builder.Member(Src(), builder.Ident(Src(), "gammaDecodeParams"),
                           builder.ty(gamma_struct)),
            builder.Member(Src(), builder.Ident(Src(), "gammaEncodeParams"),
                           builder.ty(gamma_struct)),
            builder.Member(Src(), builder.Ident(Src(), "gamutConversionMatrix"), matrix(3)),
            builder.Member(Src(), builder.Ident(Src(), "coordTransformationMatrix"), matrix(2)),
        };
        params_struct = builder.Symbols().New("ExternalTextureParams");
        builder.AST()->AddTypeDecl(
            builder.Struct(Src(), builder.Ident(params_struct), std::move(params_members)));
    }

    // Unwraps a reference first, since a module-scope variable may be typed as a reference to the
    // texture while a function parameter has the texture type itself.
    static bool IsExternalTexture(const core::type::Type* type) {
        return IsExactly<core::type::ExternalTexture>(type->UnwrapRef());
    }

    const Attribute* GroupAttribute(uint32_t group) { return builder.Group(Src(), Int(group)); }
    const Attribute* BindingAttribute(uint32_t binding) {
        return builder.Binding(Src(), Int(binding));
    }

    // Works in three steps whose order matters. Module-scope variables and then function
    // parameters are expanded and recorded in `expanded_symbols`; last, a callback for call
    // expressions is registered. That callback looks textures up in the finished map when the
    // clone runs, so a call may come before or after the declaration it depends on. Replacements
    // are registered here and take effect when `Apply` clones the program.
    void Process() {
        const Program& src = *clone_context.src;
        ast::CloneContext& ctx = clone_context.ctx;

        // Module-scope external textures: the plane 1 texture and the parameter buffer follow,
        // and the variable itself becomes the plane 0 texture.
        for (const Variable* var : src.AST()->global_variables) {
            auto* global = src.Sem().Get<sem::GlobalVariable>(var);
            if (global == nullptr || !IsExternalTexture(global->Type()) ||
                var->attributes.IsEmpty()) {
                continue;
            }
            // The structures are declared on the first external texture found, by this loop or the
            // parameter loop below. The valid symbol then stops a second declaration.
            if (!params_struct.IsValid()) {
                DeclareParamsStructs();
            }
            // The `{0,0}` default serves the lookup and the error text. The test below checks
            // `BindingPoint()` again, so a variable without a binding point cannot pass by
            // matching a map entry for `{0,0}`.
            const BindingPoint binding = global->BindingPoint().value_or(BindingPoint{});
            std::optional<ExpandedBindings> expanded =
                new_binding_points.expanded_bindings.Get(binding);
            if (!expanded || !global->BindingPoint()) {
                builder.Diagnostics().AddError(
                    diag::System::Transform,
                    "missing new binding points for texture_external at binding {" +
                        std::to_string(binding.group) + "," + std::to_string(binding.binding) +
                        "}");
                // The variable gets no entry in `expanded_symbols`, so `ExpandedOf` later returns
                // null for it and calls that use it are not rewritten. The loop goes on, so each
                // texture that lacks binding points gets its own error.
                continue;
            }
            ExpandedSymbols symbols;
            // Plane 0 keeps the cloned name of the original variable, so existing identifiers that
            // refer to the texture now refer to plane 0 without being rewritten.
            symbols.plane0 = ctx.Clone(var->name->symbol);
            // The same base name is requested for each external texture, so this needs `New`,
            // which makes a distinct symbol per request, and not `Register`.
            symbols.plane1 = builder.Symbols().New("ext_tex_plane_1");
            builder.AST()->AddGlobalVariable(builder.Var(
                Src(), symbols.plane1, Texture2d(),
                Vector<const Attribute*, 2>{GroupAttribute(expanded->plane1.group),
                                            BindingAttribute(expanded->plane1.binding)}));
            symbols.params = builder.Symbols().New("ext_tex_params");
            builder.AST()->AddGlobalVariable(builder.Var(
                Src(), symbols.params, builder.ty(params_struct), core::AddressSpace::kUniform,
                Vector<const Attribute*, 2>{GroupAttribute(expanded->params.group),
                                            BindingAttribute(expanded->params.binding)}));
            // The original attributes carry over to plane 0, which therefore stays at the group
            // and binding of the external texture. The new binding points apply to plane 1 and the
            // parameter buffer alone.
            Vector<const Attribute*, 2> attributes;
            ctx.Clone(attributes, var->attributes);
            const Expression* initializer = ctx.Clone(var->initializer);
            if (initializer != nullptr) {
                ctx.Replace(var, builder.Var(Src(), symbols.plane0, Texture2d(), initializer,
                                             std::move(attributes)));
            } else {
                ctx.Replace(var,
                            builder.Var(Src(), symbols.plane0, Texture2d(), std::move(attributes)));
            }
            // The key is the semantic variable of the source program, the same object that a
            // `VariableUser` in that program leads back to in `ExpandedOf`.
            expanded_symbols.Replace(global, symbols);
        }

        // Parameters: plane 0, plane 1 and the parameters stand where the texture stood.
        for (const Function* function : src.AST()->functions) {
            for (const Parameter* param : function->params) {
                const sem::Variable* variable = src.Sem().Get(param);
                if (variable == nullptr || !IsExternalTexture(variable->Type())) {
                    continue;
                }
                if (!params_struct.IsValid()) {
                    DeclareParamsStructs();
                }
                ExpandedSymbols symbols;
                symbols.plane0 = ctx.Clone(param->name->symbol);
                symbols.plane1 = builder.Symbols().New("ext_tex_plane_1");
                symbols.params = builder.Symbols().New("ext_tex_params");
                ctx.Replace(param,
                            builder.create<Parameter>(builder.Ident(symbols.plane0), Texture2d(),
                                                      VectorRef<const Attribute*>{}));
                // Plane 1 is inserted before the parameter structure, both anchored on the
                // original parameter. `ReplaceCall` inserts the matching arguments in the same
                // order. Changing one place without the other would pass arguments to the wrong
                // parameters.
                ctx.InsertAfter(
                    function->params, param,
                    builder.create<Parameter>(builder.Ident(symbols.plane1), Texture2d(),
                                              VectorRef<const Attribute*>{}));
                ctx.InsertAfter(function->params, param,
                                builder.create<Parameter>(builder.Ident(symbols.params),
                                                          builder.ty(params_struct),
                                                          VectorRef<const Attribute*>{}));
                expanded_symbols.Replace(variable, symbols);
            }
        }

        // Returning null from the callback leaves a call to the ordinary clone, which still
        // applies replacements registered for its arguments.
        ctx.ReplaceAll(
            [this](const CallExpression* call) -> const Expression* { return ReplaceCall(call); });
    }

    /// The expanded symbols of the texture `expr` names; null when it names none.
    const ExpandedSymbols* ExpandedOf(const sem::ValueExpression* expr) {
        // The load is unwrapped because naming a variable can produce a load around the
        // `VariableUser`. Any other kind of expression gives null.
        auto* user = expr != nullptr ? expr->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        return user != nullptr ? expanded_symbols.Find(user->Variable()).Get() : nullptr;
    }

    // Calls fall into two kinds. A builtin that reads an external texture is replaced by a call of
    // a generated helper. A call of a user function keeps its target and has its texture arguments
    // expanded in place, after which null is returned so that the normal clone picks up the edits.
    const Expression* ReplaceCall(const CallExpression* expr) {
        const Program& src = *clone_context.src;
        const sem::ValueExpression* value = src.Sem().Get(expr);
        auto* call = value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        if (call == nullptr) {
            return nullptr;
        }
        if (auto* builtin = call->Target()->As<sem::BuiltinFn>()) {
            // `textureDimensions` is left as it is: its argument keeps its name, which now denotes
            // the plane 0 `texture_2d<f32>`, and the builtin accepts that type too.
            if (builtin->Parameters().IsEmpty() ||
                !IsExactly<core::type::ExternalTexture>(builtin->Parameters()[0]->Type()) ||
                builtin->Fn() == wgsl::BuiltinFn::kTextureDimensions ||
                call->Arguments().IsEmpty()) {
                return nullptr;
            }
            const ExpandedSymbols* symbols = ExpandedOf(call->Arguments()[0]);
            if (symbols == nullptr) {
                // Not expanded; its error was reported.
                return nullptr;
            }
            const ExpandedSymbols copy = *symbols;
            switch (builtin->Fn()) {
                case wgsl::BuiltinFn::kTextureLoad:
                    return ReplaceTextureLoad(call, copy);
                case wgsl::BuiltinFn::kTextureSampleBaseClampToEdge:
                    return ReplaceTextureSample(expr, copy);
                default:
                    return nullptr;
            }
        }
        if (call->Target()->Is<sem::Function>()) {
            ast::CloneContext& ctx = clone_context.ctx;
            // An argument counts as an external texture if its variable has an entry in the map,
            // whether module-scope or a parameter of the calling function. That is how textures
            // forwarded through several functions stay expanded at each level. For example, `f(t,
            // x)` becomes `f(t, ext_tex_plane_1, ext_tex_params, x)`.
            for (const sem::ValueExpression* arg : call->Arguments()) {
                const ExpandedSymbols* symbols = ExpandedOf(arg);
                if (symbols == nullptr) {
                    continue;
                }
                const ExpandedSymbols copy = *symbols;
                ctx.Replace(arg->Declaration(), Name(copy.plane0));
                ctx.InsertAfter(expr->args, arg->Declaration(), Name(copy.plane1));
                ctx.InsertAfter(expr->args, arg->Declaration(), Name(copy.params));
            }
        }
        return nullptr;
    }

    const CallExpression* ReplaceTextureLoad(const sem::Call* call,
                                             const ExpandedSymbols& symbols) {
        if (call->Arguments().Length() != 2) {
            KEST_ICE << "expected textureLoad call with a texture_external to have 2 arguments, "
                        "found "
                     << call->Arguments().Length() << " arguments";
        }
        // Must come before `BuildHelperBody`, which puts the `gamma_correction` symbol into the
        // calls it generates. The load and sample helpers share this one function.
        if (!gamma_correction.IsValid()) {
            DeclareGammaCorrection();
        }
        auto* builtin = call->Target()->As<sem::BuiltinFn>();
        // One helper is made per overload, since the overloads differ in coordinate type, such as
        // `vec2<i32>` and `vec2<u32>`, and a WGSL function has fixed parameter types. Later calls
        // of the same overload reuse the stored symbol.
        const Symbol helper = load_helpers.GetOrCreate(builtin, [&] {
            // `IndexOf` is signed and a negative result means the overload has no such parameter.
            // The type then falls back to `vec2<f32>`.
            const int32_t coords = builtin->Signature().IndexOf(core::ParameterUsage::kCoords);
            Type coord_type =
                coords >= 0
                    ? CreateASTTypeFor(clone_context,
                                       builtin->Parameters()[static_cast<size_t>(coords)]->Type())
                    : Vec(2);
            const Symbol name = builder.Symbols().New("textureLoadExternal");
            Statements body = BuildHelperBody(wgsl::BuiltinFn::kTextureLoad);
            Vector<const Parameter*, 4> params{
                Param("plane0", Texture2d()),
                Param("plane1", Texture2d()),
                Param("coord", coord_type),
                Param("params", builder.ty(params_struct)),
            };
            builder.Func(Src(), name, std::move(params), Vec(4), std::move(body));
            return name;
        });
        const CallExpression* source = call->Declaration();
        // The order follows the helper's parameters, with plane 1 between the texture and the
        // coordinates: `textureLoad(t, c)` becomes `textureLoadExternal(t, ext_tex_plane_1, c,
        // ext_tex_params)`. Source arguments go through the clone context, so calls nested in the
        // coordinates are rewritten as well.
        Vector<const Expression*, 4> args{
            clone_context.ctx.Clone(source->args[0]),
            Name(symbols.plane1),
            source->args.Length() > 1 ? clone_context.ctx.Clone(source->args[1]) : Int(0),
            Name(symbols.params),
        };
        return builder.Call(Src(), Name(helper), std::move(args));
    }

    const CallExpression* ReplaceTextureSample(const CallExpression* expr,
                                               const ExpandedSymbols& symbols) {
        if (expr->args.Length() != 3) {
            KEST_ICE << "expected textureSampleBaseClampToEdge call with a texture_external to "
                        "have 3 parameters, found "
                     << expr->args.Length() << " parameters";
        }
        if (!gamma_correction.IsValid()) {
            DeclareGammaCorrection();
        }
        // A single symbol is enough here, unlike for loads, because the helper's sampler and
        // `vec2<f32>` coordinate types are the same for each call.
        if (!sample_helper.IsValid()) {
            sample_helper = builder.Symbols().New("textureSampleExternal");
            Statements body = BuildHelperBody(wgsl::BuiltinFn::kTextureSampleBaseClampToEdge);
            Vector<const Parameter*, 5> params{
                Param("plane0", Texture2d()),
                Param("plane1", Texture2d()),
                Param("smp", builder.ty.sampler(Src(), core::type::SamplerKind::kSampler)),
                Param("coord", Vec(2)),
                Param("params", builder.ty(params_struct)),
            };
            builder.Func(Src(), sample_helper, std::move(params), Vec(4), std::move(body));
        }
        Vector<const Expression*, 5> args;
        args.Push(clone_context.ctx.Clone(expr->args[0]));
        args.Push(Name(symbols.plane1));
        // Copies the sampler and then the coordinates, source arguments 1 and 2, into helper
        // positions 2 and 3, between plane 1 and the parameter structure.
        for (size_t i = 1; i < 3; i++) {
            args.Push(i < expr->args.Length() ? clone_context.ctx.Clone(expr->args[i]) : Int(0));
        }
        args.Push(Name(symbols.params));
        return builder.Call(Src(), Name(sample_helper), std::move(args));
    }

    /// Declares "gammaCorrection": the parametric transfer function of GammaTransferParams
    /// applied to each component of an RGB colour.
    void DeclareGammaCorrection() {
        gamma_correction = builder.Symbols().New("gammaCorrection");
        // These are lambdas and not stored expressions, so that each use in the tree gets a node
        // of its own.
        auto v = [&] { return Name("v"); };
        auto param = [&](std::string_view member) { return Member(Name("params"), member); };
        auto abs_v = [&] { return Call("abs", v()); };
        // Per component, the result is `sign(v) * (C * abs(v) + F)` where `abs(v) < D`, else
        // `sign(v) * (pow(A * abs(v) + B, G) + E)`. Using the magnitude and restoring the sign
        // makes the curve symmetric around zero. With A=1, B=0, C=0.5, D=0.5, E=0, F=0 and G=2, a
        // component of 0.2 takes the linear part and gives 0.1, while -0.8 takes the power part
        // and gives -0.64.
        Statements body{
            Let("cond", Binary(core::BinaryOp::kLessThan, abs_v(), VecOf(3, param("D")))),
            Let("t",
                Binary(core::BinaryOp::kMultiply, Call("sign", v()),
                       Binary(core::BinaryOp::kAdd,
                              Binary(core::BinaryOp::kMultiply, param("C"), abs_v()), param("F")))),
            Let("f",
                Binary(core::BinaryOp::kMultiply, Call("sign", v()),
                       Binary(core::BinaryOp::kAdd,
                              Call("pow",
                                   Binary(core::BinaryOp::kAdd,
                                          Binary(core::BinaryOp::kMultiply, param("A"), abs_v()),
                                          param("B")),
                                   VecOf(3, param("G"))),
                              param("E")))),
            builder.Return(Src(), Call("select", Name("f"), Name("t"), Name("cond"))),
        };
        Vector<const Parameter*, 2> params{Param("v", Vec(3)),
                                           Param("params", builder.ty(gamma_struct))};
        builder.Func(Src(), gamma_correction, std::move(params), Vec(3), std::move(body));
    }

    /// The body of the load or sample helper.
    Statements BuildHelperBody(wgsl::BuiltinFn builtin) {
        // The switch emits what is specific to the builtin, namely the coordinate setup, and
        // defines how each plane is read. The colour conversion after it is shared, so a change
        // there affects loads and samples alike. The names used here must match the parameter
        // names given by the two callers.
        Statements body;
        std::function<const Expression*()> plane0_read;
        std::function<const Expression*()> plane1_read;
        switch (builtin) {
            case wgsl::BuiltinFn::kTextureLoad:
                // Plane 1 holds chroma at half the resolution.
                body.Push(Let(
                    "coord1",
                    Binary(
                        core::BinaryOp::kShiftRight, Name("coord"),
                        builder.Call(
                            Src(),
                            builder.ty.vec(Src(), builder.ty(builder.Symbols().Register("u32")), 2)
                                .expr,
                            Int(1)))));
                // The readers build a new expression on each call. Plane 0 is read in both the
                // one-plane and the two-plane branch, and each branch needs its own nodes.
                plane0_read = [&] {
                    return Call("textureLoad", Name("plane0"), Name("coord"), Int(0));
                };
                // The shift halves each coordinate and rounds down, so the 2x2 block of plane 0
                // texels from (4,2) to (5,3) shares plane 1 texel (2,1).
                plane1_read = [&] {
                    return Call("textureLoad", Name("plane1"), Name("coord1"), Int(0));
                };
                break;
            case wgsl::BuiltinFn::kTextureSampleBaseClampToEdge: {
                // The appended 1 makes this an affine transform, with the matrix's third column as
                // the translation. With columns (1,0), (0,-1) and (0,1), the coordinate (0.25,
                // 0.25) becomes (0.25, 0.75), a vertical flip.
                body.Push(Let("modifiedCoords",
                              Binary(core::BinaryOp::kMultiply,
                                     Member(Name("params"), "coordTransformationMatrix"),
                                     VecOf(3, Name("coord"), Int(1)))));
                // The limits are computed for each plane, since the planes can differ in size and
                // so in half-texel width.
                for (const char* plane : {"plane0", "plane1"}) {
                    const std::string prefix = plane;
                    body.Push(Let(prefix + "_dims",
                                  VecOf(2, Call("textureDimensions", Name(plane), Int(0)))));
                    body.Push(
                        Let(prefix + "_half_texel",
                            Binary(core::BinaryOp::kDivide,
                                   VecOf(2, builder.Literal(Src(), 0.5,
                                                            FloatLiteralExpression::Suffix::kNone)),
                                   Name(prefix + "_dims"))));
                    // Staying half a texel inside the edges keeps linear filtering from reaching
                    // past the plane, whatever address mode the sampler has. A plane 4 texels wide
                    // has a half texel of 0.125 and limits of 0.125 and 0.875; one 2 texels wide
                    // has 0.25 and 0.75. The clamp follows the coordinate transform, so
                    // transformed positions are bounded too.
                    body.Push(
                        Let(prefix + "_clamped",
                            Call("clamp", Name("modifiedCoords"), Name(prefix + "_half_texel"),
                                 Binary(core::BinaryOp::kSubtract, Int(1),
                                        Name(prefix + "_half_texel")))));
                }
                plane0_read = [&] {
                    return Call("textureSampleLevel", Name("plane0"), Name("smp"),
                                Name("plane0_clamped"), Int(0));
                };
                plane1_read = [&] {
                    return Call("textureSampleLevel", Name("plane1"), Name("smp"),
                                Name("plane1_clamped"), Int(0));
                };
                break;
            }
            default:
                KEST_ICE << "unhandled builtin: " << wgsl::ToString(builtin);
                return body;
        }

        auto color = [&] { return Name("color"); };
        auto param = [&](std::string_view member) { return Member(Name("params"), member); };
        // Declared without an initializer because both branches of the `numPlanes` test assign it.
        body.Push(builder.Decl(builder.Var(Src(), builder.Symbols().Register("color"), Vec(4))));
        const Expression* single_plane = Member(plane0_read(), "rgba");
        // The vector stands left of the 3x4 matrix, so each of the three result components is the
        // dot product of (Y, U, V, 1) with one matrix column, whose fourth element acts as an
        // offset. With a column of (1, 0, 1.5, -0.75), Y=0.5 and V=0.5 give 0.5 + 0.75 - 0.75 =
        // 0.5. Alpha is set to 1, whereas the one-plane path keeps the alpha it reads.
        const Expression* yuv =
            VecOf(4,
                  Binary(core::BinaryOp::kMultiply,
                         VecOf(4, Member(plane0_read(), "r"), Member(plane1_read(), "rg"), Int(1)),
                         param("yuvToRgbConversionMatrix")),
                  Int(1));
        // The choice is made in the shader from the buffer, so one compiled program handles both
        // formats. A `numPlanes` other than 1 takes the two-plane path.
        body.Push(builder.If(
            Src(), Binary(core::BinaryOp::kEqual, param("numPlanes"), Int(1)),
            builder.Block(
                Src(), Vector<const Statement*, 1>{builder.Assign(Src(), color(), single_plane)}),
            builder.Block(Src(),
                          Vector<const Statement*, 1>{builder.Assign(Src(), color(), yuv)})));

        // The transfer function works on `rgb` alone; alpha is carried over unchanged.
        auto gamma = [&](std::string_view params_member) {
            return VecOf(4,
                         builder.Call(Src(), Name(gamma_correction),
                                      Vector<const Expression*, 2>{Member(color(), "rgb"),
                                                                   param(params_member)}),
                         Member(color(), "a"));
        };
        // The order is essential: the first step applies the decode curve, the matrix then
        // converts the gamut on the decoded values, and the last step applies the encode curve.
        // Each assignment reads the `color` left by the one before.
        Vector<const Statement*, 3> conversion{
            builder.Assign(Src(), color(), gamma("gammaDecodeParams")),
            builder.Assign(Src(), color(),
                           VecOf(4,
                                 Binary(core::BinaryOp::kMultiply, param("gamutConversionMatrix"),
                                        Member(color(), "rgb")),
                                 Member(color(), "a"))),
            builder.Assign(Src(), color(), gamma("gammaEncodeParams")),
        };
        // A flag of zero runs the full conversion. A nonzero flag returns the colour as the plane
        // step left it, which also holds for one-plane textures despite the member's name.
        body.Push(builder.If(
            Src(), Binary(core::BinaryOp::kEqual, param("doYuvToRgbConversionOnly"), Int(0)),
            builder.Block(Src(), std::move(conversion))));
        body.Push(builder.Return(Src(), color()));
        return body;
    }

    program::CloneContext& clone_context;
    ProgramBuilder& builder;
    // Held by reference, so the input record must outlive this state. `Apply` keeps both within
    // one call.
    const NewBindingPoints& new_binding_points;
    Symbol gamma_struct;
    // Invalid until the first external texture is expanded. The helpers use it as a parameter
    // type, and by the time a call is rewritten it has been set, because a texture found in
    // `expanded_symbols` was expanded after the declaration.
    Symbol params_struct;
    // Keyed by builtin overload, not by texture: two textures loaded with the same coordinate type
    // share one helper and differ in the arguments passed.
    Hashmap<const sem::BuiltinFn*, Symbol, 2> load_helpers;
    Symbol sample_helper;
    Symbol gamma_correction;
    // Filled by `Process` and read while the clone runs. A missing entry means either that the
    // variable is not an external texture or that its expansion failed.
    Hashmap<const sem::Variable*, ExpandedSymbols, 4> expanded_symbols;
};

MultiplanarExternalTexture::MultiplanarExternalTexture() = default;
MultiplanarExternalTexture::~MultiplanarExternalTexture() = default;

Transform::ApplyResult MultiplanarExternalTexture::Apply(const Program& src,
                                                         const DataMap& inputs,
                                                         DataMap&) const {
    const NewBindingPoints* bindings = inputs.Get<NewBindingPoints>();
    // This test comes before the check for the input record, so a program with no external texture
    // is skipped even when no binding data was supplied.
    if (!src.IsValid() || src.Types().Find<core::type::ExternalTexture>() == nullptr) {
        return std::nullopt;
    }
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    if (bindings == nullptr) {
        return ErrorProgram(
            b, std::string("missing new binding point data for ") + ClassRecord().name);
    }
    State state(ctx, *bindings);
    // Has to run before `ctx.Clone()`, which carries out the replacements and insertions
    // registered here. The helper functions are generated during that clone, as the calls that
    // need them are met.
    state.Process();
    ctx.Clone();
    // Resolving builds new semantic information for the rewritten tree; the source program's
    // information describes the old types and calls.
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
