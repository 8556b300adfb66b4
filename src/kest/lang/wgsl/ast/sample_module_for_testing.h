// For tests and benchmarks: BuildSampleModule, a module of every node kind and a chosen size.

#ifndef SRC_KEST_LANG_WGSL_AST_SAMPLE_MODULE_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_SAMPLE_MODULE_FOR_TESTING_H_

// For tests and benchmarks: a module that holds every kind of node, of a chosen size, made with
// the builder's factories.

#include <string>

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"

namespace kest::ast {

/// Adds to `b`'s module the directives, a structure, an alias, module-scope declarations and
/// `function_count` functions of about 120 nodes each, all at `source`.
inline void BuildSampleModule(Builder& b, int function_count, const Source& source = {}) {
    using core::BinaryOp;
    using Int = IntLiteralExpression::Suffix;
    using Float = FloatLiteralExpression::Suffix;
    const Source& s = source;
    // The helpers capture by reference and are used only during this call. Each use of name makes
    // a new identifier and expression, so two mentions of x in the tree are two nodes.
    auto name = [&](std::string_view text) { return b.Expr(b.Ident(s, text)); };
    auto f32 = [&] { return b.ty(b.Symbols().Register("f32")); };
    auto i32 = [&] { return b.ty(b.Symbols().Register("i32")); };
    // Called with no arguments, this gives an empty block, as the else-if branch below uses it.
    auto block = [&](auto&&... statements) {
        return b.Block(s, Vector<const Statement*, 8>{statements...});
    };
    Module* module = b.AST();

    // WGSL wants directives ahead of all declarations, so the enable and the diagnostic directive
    // are added first.
    module->AddEnable(b.create<Enable>(
        s, Vector<const ast::Extension*, 1>{b.Extension(s, wgsl::Extension::kF16)}));
    module->AddDiagnosticDirective(b.DiagnosticDirective(
        s,
        DiagnosticControl(wgsl::DiagnosticSeverity::kOff,
                          b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity))));
    // Member a is a vec4 of f32, 4 * 4 = 16 bytes, which its size and alignment of 16 match.
    // Member b holds four i32 at a stride of 4, another 16 bytes that begin at offset 16, so S
    // takes 32 bytes.
    module->AddTypeDecl(b.Struct(
        s, b.Ident(s, "S"),
        Vector<const StructMember*, 2>{
            b.Member(s, b.Ident(s, "a"), b.ty.vec(s, f32(), 4),
                     Vector<const Attribute*, 2>{b.MemberAlign(s, b.Expr(16)),
                                                 b.MemberSize(s, b.Expr(16))}),
            b.Member(s, b.Ident(s, "b"),
                     b.ty.array(s, i32(), 4u, Vector<const Attribute*, 1>{b.Stride(s, 4)}))}));
    module->AddTypeDecl(b.create<Alias>(s, b.Ident(s, "A"), b.ty.mat(s, f32(), 4, 4)));
    // The type is given by the name S, not by a pointer to the structure made above, so the two
    // names must stay the same. The switch in each function writes to this variable's member b.
    module->AddGlobalVariable(
        b.Var(s, "g", core::AddressSpace::kStorage, core::Access::kReadWrite,
              b.ty(b.Symbols().Register("S")),
              Vector<const Attribute*, 2>{b.Group(s, b.Expr(0)), b.Binding(s, b.Expr(1))}));
    module->AddGlobalVariable(
        b.create<Override>(s, b.Ident(s, "o"), f32(), b.Literal(s, 1.5, Float::kF),
                           Vector<const Attribute*, 1>{b.create<IdAttribute>(s, b.Expr(3))}));
    // The empty Type leaves the type out, so it is inferred from the initializer. With k at 4, the
    // assertion added next, k > 0, holds.
    module->AddGlobalVariable(
        b.Const(s, b.Ident(s, "k"), Type{}, b.Literal(s, int64_t{4}, Int::kNone)));
    module->AddConstAssert(b.create<ConstAssert>(
        s, b.Binary(s, BinaryOp::kGreaterThan, name("k"), b.Literal(s, int64_t{0}, Int::kNone))));

    // With a count of zero or less the loop does not run, and the module has its directives and
    // module-scope declarations but no entry point.
    for (int i = 0; i < function_count; i++) {
        // Each function after the first returns a call to the one before it: f2 calls f1 and f1
        // calls f0. f0 has none before it and uses the name o.
        const std::string callee = i > 0 ? "f" + std::to_string(i - 1) : "o";
        // x is a var because later statements assign to it, while y below is a let that is set
        // once. The statements are built here as loose nodes and get their order from the list
        // given to b.Func.
        auto* x_decl = b.Decl(
            b.Var(s, "x", f32(),
                  b.Binary(s, BinaryOp::kMultiply, name("p0"), b.Literal(s, 2.0, Float::kNone))));
        auto* y_decl = b.Decl(b.Let(s, b.Symbols().Register("y"),
                                    b.Bitcast(s, b.ty(b.Symbols().Register("u32")), name("x"))));
        auto* compound = b.create<CompoundAssignmentStatement>(
            s, name("x"), b.Literal(s, 1.0, Float::kF), BinaryOp::kAdd);
        auto* increment = b.create<IncrementDecrementStatement>(s, name("x"), true);
        // The last argument of b.If is the else branch, so an else-if is a second if nested there.
        // An x of 0.5 is negated, -2 enters the empty block, and -0.5 fails both tests and reaches
        // the discard.
        auto* if_chain =
            b.If(s, b.Binary(s, BinaryOp::kGreaterThan, name("x"), b.Expr(0)),
                 block(b.Assign(s, name("x"), b.Unary(s, core::UnaryOp::kNegation, name("x")))),
                 b.If(s, b.Binary(s, BinaryOp::kLessThan, name("x"), b.Expr(-1)), block(),
                      block(b.Discard(s))));
        // The second block is the continuing block, where WGSL allows a break-if only as the last
        // statement. From x = 10 the body passes, the continuing block makes x 11 and 11 > 20
        // fails, so the next round leaves through the break in the body.
        auto* loop =
            b.Loop(s,
                   block(b.If(s, b.Binary(s, BinaryOp::kGreaterThan, name("x"), b.Expr(10)),
                              block(b.Break(s)))),
                   block(b.Assign(s, name("x"), b.Binary(s, BinaryOp::kAdd, name("x"), b.Expr(1))),
                         b.BreakIf(s, b.Binary(s, BinaryOp::kGreaterThan, name("x"), b.Expr(20)))));
        // A continue still runs the loop's increment, so i goes through 0, 1, 2 and 3 and the loop
        // ends at 4.
        auto* for_loop = b.For(s, b.Decl(b.Var(s, "i", b.Expr(0))),
                               b.Binary(s, BinaryOp::kLessThan, name("i"), b.Expr(4)),
                               b.create<IncrementDecrementStatement>(s, name("i"), true),
                               block(b.create<ContinueStatement>(s)));
        // The body is the phony assignment `_ = p1.xy`, which evaluates the right side and drops
        // it; p1 is a vec3, so the swizzle gives a vec2.
        auto* while_loop = b.While(
            s,
            b.Binary(s, BinaryOp::kLogicalAnd, b.Literal(s, true),
                     b.Binary(s, BinaryOp::kLessThan, name("x"), b.Expr(3))),
            block(b.Assign(s, b.Phony(s), b.MemberAccessor(s, name("p1"), b.Ident(s, "xy")))));
        // The first case carries two selectors, 1 and 2, and is given no body. The selector with a
        // null expression is the default, which WGSL requires exactly once in a switch; its body
        // sets g.b[0] to 7.
        auto* switch_stmt = b.Switch(
            s, b.Call(s, b.Ident(s, "i32"), name("x")),
            Vector<const CaseStatement*, 2>{
                b.Case(s, Vector<const CaseSelector*, 2>{b.create<CaseSelector>(s, b.Expr(1)),
                                                         b.create<CaseSelector>(s, b.Expr(2))}),
                b.Case(s, Vector<const CaseSelector*, 1>{b.create<CaseSelector>(s, nullptr)},
                       block(b.Assign(s,
                                      b.IndexAccessor(
                                          s, b.MemberAccessor(s, name("g"), b.Ident(s, "b")),
                                          b.Expr(0)),
                                      b.Expr(7))))});
        // f0 calls max here because naming itself would be recursion, which WGSL forbids. Later
        // functions call f0, so each call between these functions goes to a lower index and no
        // cycle can form; in f1 this call and the returned one both name f0.
        auto* call = b.CallStmt(s, b.Call(s, b.Ident(s, i > 0 ? "f0" : "max"), name("x"),
                                          b.Literal(s, 0.5, Float::kF)));
        auto* ret = b.Return(s, b.Call(s, b.Ident(s, callee), name("x")));

        // Made anew in each round, because the vector is moved into b.Func and each function needs
        // parameter nodes of its own. The body reads p0 to set x and p1 in the while loop.
        Vector<const Parameter*, 2> params{
            b.create<Parameter>(
                s, b.Ident(s, "p0"), f32(),
                Vector<const Attribute*, 2>{b.Location(s, b.Expr(0)),
                                            b.Interpolate(s, core::InterpolationType::kLinear,
                                                          core::InterpolationSampling::kCenter)}),
            b.create<Parameter>(
                s, b.Ident(s, "p1"), b.ty.vec(s, f32(), 3),
                Vector<const Attribute*, 1>{b.Builtin(s, core::BuiltinValue::kPosition)})};
        // The 2 is no upper limit: the vector starts with three attributes and grows to five for
        // the last function. The diagnostic attribute sets the rule to a warning within the
        // function, over the module-wide off of the directive above.
        Vector<const Attribute*, 2> attributes{
            b.create<MustUseAttribute>(s),
            b.create<DiagnosticAttribute>(
                s, DiagnosticControl(
                       wgsl::DiagnosticSeverity::kWarning,
                       b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity))),
            b.create<DisableValidationAttribute>(ValidationKind::kFunctionParameter)};
        // Only the last function becomes an entry point: with a count of 3 that is f2. Calls go to
        // lower indices, so no function calls it, as WGSL demands of an entry point. A count of 1
        // makes f0 both first and last.
        if (i == function_count - 1) {
            attributes.Push(b.Stage(s, PipelineStage::kCompute));
            attributes.Push(b.WorkgroupSize(s, b.Expr(64), b.Expr(1), b.Expr(1)));
        }
        // The list sets the order of the body: x_decl comes first since the statements after it
        // name x, and ret comes last. Both moved vectors are spent here, so attributes have to be
        // pushed before this call.
        b.Func(s, "f" + std::to_string(i), std::move(params), f32(),
               Vector<const Statement*, 12>{x_decl, y_decl, compound, increment, if_chain, loop,
                                            for_loop, while_loop, switch_stmt, call, ret},
               std::move(attributes), Vector<const Attribute*, 1>{b.Location(s, b.Expr(0))});
    }
}

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_SAMPLE_MODULE_FOR_TESTING_H_
