// The transform utilities: removing statements from copies, and naming semantic types in syntax.
#include "kest/lang/wgsl/ast/transform/transform.h"

#include <string>
#include <string_view>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::ast::transform {
namespace {

using testing::ElementsAre;

/// Removes every call statement of the function `drop`.
class RemoveDrops final : public Castable<RemoveDrops, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::RemoveDrops);
    ApplyResult Apply(const Program& program, const DataMap&, DataMap&) const override {
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, true);
        for (const Node* node : program.ASTNodes().Objects()) {
            auto* call = node->As<CallStatement>();
            if (call != nullptr && call->expr->target->identifier->symbol.NameView() == "drop") {
                RemoveStatement(ctx, call);
            }
        }
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
};

/// Tries to remove the body block of every `if`, whose parent is the `if` itself.
class RemoveIfBodies final : public Castable<RemoveIfBodies, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::RemoveIfBodies);
    ApplyResult Apply(const Program& program, const DataMap&, DataMap&) const override {
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, true);
        for (const Node* node : program.ASTNodes().Objects()) {
            if (auto* if_statement = node->As<IfStatement>()) {
                RemoveStatement(ctx, if_statement->body);
            }
        }
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
};

/// Writes the type of every variable that declares one afresh from its semantic type.
class RetypeVariables final : public Castable<RetypeVariables, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::RetypeVariables);
    ApplyResult Apply(const Program& program, const DataMap&, DataMap&) const override {
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, true);
        for (const Node* node : program.ASTNodes().Objects()) {
            auto* variable = node->As<Variable>();
            if (variable != nullptr && variable->type) {
                ctx.ctx.Replace(variable->type.expr, [&ctx, &program, variable] {
                    return CreateASTTypeFor(ctx, program.TypeOf(variable)).expr;
                });
            }
        }
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
};

using TransformUtilitiesTest = TransformTest;

TEST_F(TransformUtilitiesTest, RemovedStatementsLeaveBlocksAndForLoopParts) {
    auto* src = R"(
fn drop() {
}

fn keep() {
}

fn f() {
  drop();
  keep();
  drop();
  keep();
  {
    drop();
  }
  for (drop(); false; drop()) {
    keep();
  }
}
)";
    auto* expect = R"(fn drop() {
}

fn keep() {
}

fn f() {
  keep();
  keep();
  {
  }
  for(; false; ) {
    keep();
  }
}
)";
    EXPECT_EQ(Apply<RemoveDrops>(src), expect);
}

TEST_F(TransformUtilitiesTest, AStatementOutsideBlocksAndForLoopsIsNotRemoved) {
    auto* src = R"(
fn f(c : bool) {
  if (c) {
    return;
  }
}
)";
    auto* expect = R"(fn f(c : bool) {
  if (c) {
    return;
  }
}
)";
    EXPECT_EQ(Apply<RemoveIfBodies>(src), expect);
    EXPECT_THAT(
        ice.Messages(),
        ElementsAre("unable to remove statement from parent of type kest::sem::IfStatement"));
    ice.Reset();
}

TEST_F(TransformUtilitiesTest, TypesOfTheSourceAreWrittenFromTheirSemanticTypes) {
    auto* src = R"(
enable f16;

struct S {
  a : i32,
}

override o : i32 = 2;

alias A = array<i32, o * 2>;

var<workgroup> aliased : A;

var<workgroup> named : array<i32, o>;

var<workgroup> unnamed : array<i32, o * 3>;

var<private> s : S;

var<private> scalars : array<vec4<f16>, 2>;

var<private> m : mat2x3<f32>;

@group(0) @binding(0) var<storage, read_write> runtime : array<vec4<f32>>;

@group(0) @binding(1) var<storage, read_write> q : atomic<u32>;

@group(0) @binding(2) var t : texture_2d<f32>;

@group(0) @binding(3) var ms : texture_multisampled_2d<i32>;

@group(0) @binding(4) var st : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(5) var d : texture_depth_cube;

@group(0) @binding(6) var dms : texture_depth_multisampled_2d;

@group(0) @binding(7) var e : texture_external;

@group(0) @binding(8) var smp : sampler;

@group(0) @binding(9) var cmp : sampler_comparison;

@group(0) @binding(10) var<storage> ro : i32;

fn f(flag : bool) {
  var x : i32;
  let p : ptr<function, i32> = &x;
  let r : ptr<storage, i32> = &ro;
  let w : ptr<storage, atomic<u32>, read_write> = &q;
  let u : u32 = 1u;
}

@compute @workgroup_size(1)
fn main() {
  _ = aliased[0];
  _ = named[0];
  _ = unnamed[0];
}
)";
    auto* expect = R"(enable f16;

struct S {
  a : i32,
}

override o : i32 = 2;

alias A = array<i32, (o * 2)>;

var<workgroup> aliased : A;

var<workgroup> named : array<i32, o>;

var<workgroup> unnamed : array<i32, (o * 3)>;

var<private> s : S;

var<private> scalars : array<vec4<f16>, 2u>;

var<private> m : mat2x3<f32>;

@group(0) @binding(0) var<storage, read_write> runtime : array<vec4<f32>>;

@group(0) @binding(1) var<storage, read_write> q : atomic<u32>;

@group(0) @binding(2) var t : texture_2d<f32>;

@group(0) @binding(3) var ms : texture_multisampled_2d<i32>;

@group(0) @binding(4) var st : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(5) var d : texture_depth_cube;

@group(0) @binding(6) var dms : texture_depth_multisampled_2d;

@group(0) @binding(7) var e : texture_external;

@group(0) @binding(8) var smp : sampler;

@group(0) @binding(9) var cmp : sampler_comparison;

@group(0) @binding(10) var<storage> ro : i32;

fn f(flag : bool) {
  var x : i32;
  let p : ptr<function, i32> = &(x);
  let r : ptr<storage, i32, read> = &(ro);
  let w : ptr<storage, atomic<u32>, read_write> = &(q);
  let u : u32 = 1u;
}

@compute @workgroup_size(1)
fn main() {
  _ = aliased[0];
  _ = named[0];
  _ = unnamed[0];
}
)";
    EXPECT_EQ(Apply<RetypeVariables>(src), expect);
}

/// Spells types made by hand, by printing an alias of the syntax made for each.
class CreateASTTypeForTest : public TransformTest {
  protected:
    std::string Spell(const core::type::Type* type) {
        Program source = Parse("");
        ProgramBuilder b;
        program::CloneContext ctx(&b, &source, true);
        Type syntax = Transform::CreateASTTypeFor(ctx, type);
        if (!syntax) {
            return "<empty>";
        }
        b.AST()->AddTypeDecl(b.create<Alias>(b.Ident(Source{}, "T"), syntax));
        Program program(std::move(b));
        return Print(program);
    }

    core::type::Manager types;
};

TEST_F(CreateASTTypeForTest, ArrayStrideIsWrittenOnlyWhenItIsNotTheNaturalOne) {
    const core::type::Type* f32 = types.Get<core::type::F32>();
    EXPECT_EQ(Spell(types.array(f32, 4, 16)), "alias T = @stride(16) array<f32, 4u>;\n");
    EXPECT_EQ(Spell(types.array(f32, 4, 4)), "alias T = array<f32, 4u>;\n");
    EXPECT_EQ(Spell(types.GetRuntimeArray(types.GetVec4(f32))), "alias T = array<vec4<f32>>;\n");
}

TEST_F(CreateASTTypeForTest, VoidIsTheEmptyTypeAndAbstractTypesHaveNoSyntax) {
    EXPECT_EQ(Spell(types.GetVoid()), "<empty>");
    EXPECT_THAT(ice.Messages(), testing::IsEmpty());
    EXPECT_EQ(Spell(types.GetAInt()), "<empty>");
    EXPECT_THAT(ice.Messages(),
                ElementsAre("KEST_UNREACHABLE Unhandled type: kest::core::type::AbstractInt"));
    ice.Reset();
}

TEST_F(CreateASTTypeForTest, PackedVectors) {
    const core::type::Type* i32 = types.Get<core::type::I32>();
    EXPECT_EQ(Spell(types.GetPackedVec(i32, 3)), "alias T = __packed_vec3<i32>;\n");
    EXPECT_THAT(ice.Messages(), testing::IsEmpty());
    EXPECT_EQ(Spell(types.GetPackedVec(i32, 4)), "alias T = __packed_vec3<i32>;\n");
    EXPECT_THAT(ice.Messages(), ElementsAre("KEST_ASSERT(v->Width() == 3u)"));
    ice.Reset();
}

}  // namespace
}  // namespace kest::ast::transform
