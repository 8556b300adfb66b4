// ClampFragDepth: the push-constant block, the clamp function, the structure wrappers and the
// rewritten returns.

#include "kest/lang/spirv/writer/ast_raise/clamp_frag_depth.h"

#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::spirv::writer {

/// One application of the transform.
struct ClampFragDepth::State {
    // Members are initialised in the order they are declared at the end of the struct, so `b`
    // already exists when `ctx` is given its address. `src` is held by reference and has to
    // outlive this object.
    explicit State(const Program& source)
        : src(source), ctx(&b, &source, /* auto_clone_symbols */ true) {}

    /// Whether one of `attributes` is @builtin(frag_depth).
    bool HoldsFragDepth(VectorRef<const ast::Attribute*> attributes) const {
        for (const ast::Attribute* attribute : attributes) {
            auto* builtin = attribute->As<ast::BuiltinAttribute>();
            if (builtin == nullptr) {
                continue;
            }
            // The attribute stores its builtin as an expression, so the match is made on the value
            // the resolver attached to that expression, not on its spelling.
            auto* value =
                src.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(builtin->builtin);
            if (value != nullptr && value->Value() == core::BuiltinValue::kFragDepth) {
                return true;
            }
        }
        return false;
    }

    bool IsFragment(const ast::Function* function) const {
        return function->PipelineStage() == ast::PipelineStage::kFragment;
    }

    // Covers an entry point that returns the depth directly, as in `-> @builtin(frag_depth) f32`,
    // where the attribute sits on the return type. A structure carries it on a member instead,
    // which FragDepthStruct looks for.
    bool ReturnsFragDepthAsValue(const ast::Function* function) const {
        return HoldsFragDepth(function->return_type_attributes);
    }

    /// The WGSL-declared structure `function` returns when one of its members is frag_depth.
    const sem::Struct* FragDepthStruct(const ast::Function* function) const {
        auto* sem_function = src.Sem().Get(function);
        if (sem_function == nullptr) {
            return nullptr;
        }
        // Taking the resolved type means a return type written through an alias is still
        // recognised as its structure.
        auto* str = kest::As<sem::Struct>(sem_function->ReturnType());
        if (str == nullptr) {
            return nullptr;
        }
        for (const core::type::StructMember* member : str->Members()) {
            auto* sem_member = member->As<sem::StructMember>();
            // A member with no WGSL declaration has no attributes to read, so it is passed over
            // before `attributes` is touched.
            if (sem_member != nullptr && sem_member->Declaration() != nullptr &&
                HoldsFragDepth(sem_member->Declaration()->attributes)) {
                return str;
            }
        }
        return nullptr;
    }

    bool NeedsClamping() const {
        for (const ast::Function* function : src.AST()->functions) {
            if (IsFragment(function) &&
                (ReturnsFragDepthAsValue(function) || FragDepthStruct(function) != nullptr)) {
                return true;
            }
        }
        return false;
    }

    // Looks at each module-scope `var`, whether or not a fragment entry point uses it, since the
    // block added by Run would be a second one in the same module.
    bool UsesPushConstants() const {
        for (const ast::Variable* var : src.AST()->global_variables) {
            if (!var->Is<ast::Var>()) {
                continue;
            }
            auto* sem = src.Sem().Get(var);
            if (sem != nullptr && sem->AddressSpace() == core::AddressSpace::kPushConstant) {
                return true;
            }
        }
        return false;
    }

    ast::Type F32() { return b.ty(b.Symbols().Register("f32")); }
    const ast::Expression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    /// The wrapper that rebuilds `str`, the return type of `function`, with its frag_depth
    /// member clamped. Appended to the module now, so it lands before the entry point.
    Symbol MakeWrapper(const ast::Function* function, const sem::Struct* str) {
        const Source& source = function->source;
        const Symbol name = b.Symbols().New("clamp_frag_depth_" + str->Name().Name());
        const Symbol s = b.Symbols().Register("s");
        // Taking the structure as a parameter means the returned expression is evaluated once,
        // however many members are read from it afterwards.
        Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
            b.Ident(s), ctx.ctx.Clone(function->return_type), Vector<const ast::Attribute*, 0>{})};
        Vector<const ast::Expression*, 8> members;
        // The constructor call below is positional, so the values have to be gathered in
        // declaration order. For members `color` and `depth`, with frag_depth on the second, the
        // body becomes `return S(s.color, clamp_frag_depth(s.depth));`.
        for (const ast::StructMember* member : str->Declaration()->members) {
            const ast::Expression* value =
                b.MemberAccessor(source, Name(s), ctx.ctx.Clone(member->name));
            if (HoldsFragDepth(member->attributes)) {
                value = b.Call(source, b.Ident(clamp_function),
                               Vector<const ast::Expression*, 1>{value});
            }
            members.Push(value);
        }
        // The expression that names the return type serves as the call target, which makes this
        // call a value constructor for the structure.
        const ast::Expression* rebuilt =
            b.Call(source, ctx.ctx.Clone(function->return_type).expr, std::move(members));
        b.Func(source, name, std::move(params), ctx.ctx.Clone(function->return_type),
               Vector<const ast::Statement*, 1>{b.Return(source, rebuilt)});
        return name;
    }

    Transform::ApplyResult Run() {
        // With no frag_depth output there is nothing to clamp, and the empty result reports that
        // no new program was made.
        if (!NeedsClamping()) {
            return std::nullopt;
        }
        // Checked before anything is declared or cloned. The program resolved here carries the
        // error and none of the source's declarations.
        if (UsesPushConstants()) {
            b.Diagnostics().AddError(
                diag::System::Transform,
                "ClampFragDepth doesn't know how to handle module that already use push constants");
            return wgsl::resolver::Resolve(b);
        }

        const Source source;
        // The push_constant address space is not part of core WGSL, so the module has to enable
        // the extension for the variable declared below.
        b.Enable(wgsl::Extension::kBrisalinExperimentalPushConstant);
        // Names placed at module scope come from New, which avoids clashes with names the module
        // already has. The members `min` and `max` are reached only through the variable, so
        // Register can give them their plain names.
        const Symbol args_struct = b.Symbols().New("FragDepthClampArgs");
        const Symbol min = b.Symbols().Register("min");
        const Symbol max = b.Symbols().Register("max");
        b.AST()->AddTypeDecl(b.Struct(source, b.Ident(args_struct),
                                      Vector<const ast::StructMember*, 2>{
                                          // The order fixes the layout the host has to fill: `min`
                                          // at byte 0 and `max` at byte 4 of an 8-byte block.
                                          b.Member(source, b.Ident(min), F32()),
                                          b.Member(source, b.Ident(max), F32()),
                                      }));
        const Symbol args = b.Symbols().New("frag_depth_clamp_args");
        b.AST()->AddGlobalVariable(
            b.Var(source, args, b.ty(args_struct), core::AddressSpace::kPushConstant));

        // Has to be set before the clone at the end of Run, because MakeWrapper and the return
        // rewrite both read it while cloning.
        clamp_function = b.Symbols().New("clamp_frag_depth");
        const Symbol v = b.Symbols().Register("v");
        // With `min` 0.25 and `max` 0.75, a depth of 0.9 comes out as 0.75 and a depth of 0.5 is
        // unchanged.
        const ast::Expression* clamped =
            b.Call(source, b.Ident(source, "clamp"),
                   Vector<const ast::Expression*, 3>{
                       Name(v), b.MemberAccessor(source, Name(args), b.Ident(min)),
                       b.MemberAccessor(source, Name(args), b.Ident(max))});
        b.Func(source, clamp_function,
               Vector<const ast::Parameter*, 1>{
                   b.create<ast::Parameter>(b.Ident(v), F32(), Vector<const ast::Attribute*, 0>{})},
               F32(), Vector<const ast::Statement*, 1>{b.Return(source, clamped)});

        // These two carry the current function's case to the return callback below. Both are unset
        // outside a function that needs clamping, and at most one is set at a time. The callbacks
        // capture them by reference, so they must live until the clone is done.
        bool as_value = false;
        Symbol wrapper;
        Hashmap<const ast::Struct*, Symbol, 4> wrappers;

        // Cloning goes through CloneWithoutReplacement because an ordinary clone of the same
        // function would enter this callback again.
        ctx.ctx.ReplaceAll([&](const ast::Function* function) -> const ast::Node* {
            if (!IsFragment(function)) {
                return ctx.ctx.CloneWithoutReplacement(function);
            }
            if (ReturnsFragDepthAsValue(function)) {
                const bool saved = as_value;
                as_value = true;
                const ast::Function* clone = ctx.ctx.CloneWithoutReplacement(function);
                // Restored so that the returns of functions cloned later are not rewritten too.
                as_value = saved;
                return clone;
            }
            if (const sem::Struct* str = FragDepthStruct(function)) {
                // Keyed by the structure's declaration, so two entry points returning the same
                // structure share one wrapper. An invalid symbol stands for a miss.
                Symbol symbol = wrappers.Get(str->Declaration()).value_or(Symbol{});
                if (!symbol.IsValid()) {
                    symbol = MakeWrapper(function, str);
                    wrappers.Add(str->Declaration(), symbol);
                }
                const Symbol saved = wrapper;
                wrapper = symbol;
                const ast::Function* clone = ctx.ctx.CloneWithoutReplacement(function);
                wrapper = saved;
                return clone;
            }
            return ctx.ctx.CloneWithoutReplacement(function);
        });

        ctx.ctx.ReplaceAll([&](const ast::ReturnStatement* ret) -> const ast::Node* {
            if (ret->value == nullptr) {
                return nullptr;
            }
            Symbol callee;
            if (as_value) {
                callee = clamp_function;
            } else if (wrapper.IsValid()) {
                callee = wrapper;
            } else {
                // A null result leaves the statement to be cloned as it is, which is what happens
                // to returns in helper functions and in other entry points.
                return nullptr;
            }
            // `return 0.9;` becomes `return clamp_frag_depth(0.9);`, or a call to the wrapper when
            // a structure is returned. The value is cloned through the context, so it refers to
            // the new program's nodes.
            return b.Return(ret->source,
                            b.Call(ret->source, b.Ident(callee),
                                   Vector<const ast::Expression*, 1>{ctx.ctx.Clone(ret->value)}));
        });

        // Both callbacks must be registered by now, since this is the call that walks the source
        // and runs them. The source's declarations follow the block and clamp function already
        // added to the builder.
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    const Program& src;
    ProgramBuilder b;
    program::CloneContext ctx;
    Symbol clamp_function;
};

ClampFragDepth::ClampFragDepth() = default;
ClampFragDepth::~ClampFragDepth() = default;

// Each call builds its own State, so nothing carries over from one program to the next. Neither
// data map is used.
ClampFragDepth::ApplyResult ClampFragDepth::Apply(const Program& src,
                                                  const ast::transform::DataMap&,
                                                  ast::transform::DataMap&) const {
    State state(src);
    return state.Run();
}

}  // namespace kest::spirv::writer
