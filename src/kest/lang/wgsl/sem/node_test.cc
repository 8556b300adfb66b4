// Tests of semantic nodes in their arena: no virtual table, and destruction through the records.

#include "kest/lang/wgsl/sem/node.h"

#include <string>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;

// Fills arenas with semantic nodes that hold parts of their own, then empties those arenas in
// three ways: by Reset, by the arena's destructor and by Release. SetUp makes the types and
// declarations that the nodes refer to, and each entry of kCases takes the fixture and an arena,
// creates its nodes there and checks one count or lookup on them. The test runs each entry twice
// in an arena of its own, then all the entries over and over in a shared one. The checks prove
// that the nodes were filled; a part left behind shows only under a leak checker.
static_assert(!std::is_polymorphic_v<Node> && !std::is_polymorphic_v<ValueExpression> &&
              !std::is_polymorphic_v<Statement> && !std::is_polymorphic_v<Function>);

// Every semantic class whose objects own heap memory (what the resolver makes of declarations
// with many parts), made in an arena with a part of its own on the heap, beside objects of
// trivially destructible classes, which the arena does not visit. Resetting or destroying the
// arena must give all of it back, through the records of the nodes' classes: the sanitizer
// build's leak check tells a part left behind, and its heap checks a node destroyed as another
// class.
class SemNodeArenaTest : public testing::Test {
  protected:
    // A case is a plain function pointer, so its lambda captures nothing and reaches the shared
    // declarations only through the fixture passed to it.
    struct Case {
        const char* name;
        void (*make)(SemNodeArenaTest& test, BlockAllocator<Node>& arena);
    };

    // Runs before the test body, so the cases can count on the pointers being set. Nothing here
    // goes into the arena under test.
    void SetUp() override {
        f32 = b.Types().GetF32();
        vec4 = b.Types().Get<core::type::Vector>(f32, 4u);
        function_declaration = b.Func(Source{}, "f", {}, ast::Type{}, {});
        // The member name has five letters, to match the five indices that the swizzle case
        // passes.
        swizzle_declaration = b.MemberAccessor(Source{}, b.Expr(Source{}, b.Ident(Source{}, "v")),
                                               b.Ident(Source{}, "xyzwx"));
        // Makes v0 to v19. The body case wraps each in a LocalVariable, and the module case takes
        // all twenty as they are.
        for (int i = 0; i < 20; i++) {
            local_declarations.push_back(
                b.Var(Source{}, "v" + std::to_string(i), b.ty(b.Symbols().Register("f32"))));
        }
        for (const ast::Var* declaration : local_declarations) {
            module_declarations.Push(declaration);
        }
    }

    // A static member rather than a free array: the lambdas in its initializer then have the
    // access of the class, and can read protected members such as f32 through the fixture
    // reference.
    static const Case kCases[];

    // Declared first, so destroyed last of the members: the pointers below refer to what it made.
    // The arenas are locals of the test body and are gone before it.
    ProgramBuilder b;
    const core::type::Type* f32 = nullptr;
    const core::type::Type* vec4 = nullptr;
    const ast::Function* function_declaration = nullptr;
    const ast::MemberAccessorExpression* swizzle_declaration = nullptr;
    std::vector<const ast::Var*> local_declarations;
    Vector<const ast::Node*, 4> module_declarations;
};

const SemNodeArenaTest::Case SemNodeArenaTest::kCases[] = {
    {"a statement with severities of its own",
     [](SemNodeArenaTest&, BlockAllocator<Node>& arena) {
         auto* statement = arena.Create<BlockStatement>(nullptr, nullptr, nullptr);
         // One rule is set on the statement itself, which is why the count below is exactly 1.
         statement->SetDiagnosticSeverity(wgsl::CoreDiagnosticRule::kDerivativeUniformity,
                                          wgsl::DiagnosticSeverity::kOff);
         EXPECT_EQ(statement->DiagnosticSeverities().Count(), 1u);
     }},
    {"a body with declarations, searched through a table by name",
     [](SemNodeArenaTest& test, BlockAllocator<Node>& arena) {
         auto* function = arena.Create<Function>(test.function_declaration);
         auto* body = arena.Create<FunctionBlockStatement>(function);
         // Each variable is created with the body and then added to it, so the body and its
         // variables refer to each other within one arena.
         for (const ast::Var* declaration : test.local_declarations) {
             body->AddDecl(arena.Create<LocalVariable>(
                 declaration, test.f32, EvaluationStage::kRuntime, core::AddressSpace::kFunction,
                 core::Access::kReadWrite, body, nullptr));
         }
         // Looks up v7, from the middle of the list, after all twenty are in, so the search runs
         // over the full set.
         EXPECT_TRUE(body->Decls().Get(test.local_declarations[7]->name->symbol).has_value());
     }},
    {"a parameter with a binding point and a location",
     [](SemNodeArenaTest& test, BlockAllocator<Node>& arena) {
         // Either the binding point or the location is enough for the constructor to allocate a
         // ParameterExtra, which the parameter's destructor must delete.
         auto* parameter = arena.Create<Parameter>(
             nullptr, 0u, test.f32, core::AddressSpace::kUndefined, core::Access::kUndefined,
             core::ParameterUsage::kNone, BindingPoint{1, 2}, 3u);
         EXPECT_EQ(parameter->Location(), 3u);
     }},
    {"a swizzle with a list of indices of its own",
     [](SemNodeArenaTest& test, BlockAllocator<Node>& arena) {
         auto* object =
             arena.Create<ValueExpression>(nullptr, test.vec4, EvaluationStage::kRuntime, nullptr,
                                           nullptr, /* has_side_effects */ false);
         // The indices spell the member name of the declaration: x, y, z, w, x are 0, 1, 2, 3, 0.
         auto* swizzle =
             arena.Create<Swizzle>(test.swizzle_declaration, test.vec4, nullptr, nullptr, object,
                                   Vector<uint32_t, 5>{0u, 1u, 2u, 3u, 0u},
                                   /* has_side_effects */ false);
         EXPECT_EQ(swizzle->Indices().Length(), 5u);
     }},
    {"a function with rare settings, call sites and its callees worked out",
     [](SemNodeArenaTest& test, BlockAllocator<Node>& arena) {
         auto* function = arena.Create<Function>(test.function_declaration);
         function->SetWorkgroupSize(WorkgroupSize{8u, 8u, 1u});
         for (int i = 0; i < 20; i++) {
             function->AddCallSite(nullptr);
         }
         // No callee was ever added, so the set is empty despite the twenty call sites. The query
         // belongs to the setup as well, since the case is about a function whose callees have
         // been asked for.
         EXPECT_TRUE(function->TransitivelyCalledFunctions().IsEmpty());
     }},
    {"a value constructor with many parameters",
     [](SemNodeArenaTest& test, BlockAllocator<Node>& arena) {
         // These parameters have no binding point or location and positions of only 0 to 7, so
         // none of them allocates a side record; the list is what this case adds.
         Vector<const Parameter*, 8> parameters;
         for (uint32_t i = 0; i < 8; i++) {
             parameters.Push(arena.Create<Parameter>(
                 nullptr, i, test.f32, core::AddressSpace::kUndefined, core::Access::kUndefined));
         }
         auto* constructor =
             arena.Create<ValueConstructor>(test.f32, parameters, EvaluationStage::kConstant);
         EXPECT_EQ(constructor->Parameters().Length(), 8u);
     }},
    {"a switch with many cases, and a case with many selectors",
     [](SemNodeArenaTest&, BlockAllocator<Node>& arena) {
         // Creates 111 nodes: one switch, ten cases and ten selectors for each case. The check at
         // the end counts the cases alone.
         auto* switch_statement = arena.Create<SwitchStatement>(nullptr, nullptr, nullptr);
         for (int i = 0; i < 10; i++) {
             auto* case_statement = arena.Create<CaseStatement>(nullptr, switch_statement, nullptr);
             switch_statement->AddCase(case_statement);
             for (int j = 0; j < 10; j++) {
                 case_statement->AddSelector(arena.Create<CaseSelector>(nullptr, nullptr));
             }
         }
         EXPECT_EQ(switch_statement->Cases().Length(), 10u);
     }},
    {"a module with its declarations",
     [](SemNodeArenaTest& test, BlockAllocator<Node>& arena) {
         auto* module = arena.Create<Module>(test.module_declarations, Extensions{});
         EXPECT_EQ(module->DependencyOrderedDeclarations().Length(), 20u);
     }},
};

TEST_F(SemNodeArenaTest, TheArenaFreesWhatEveryNodeOwns) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope ends the arena's life with the second set of nodes still in it, so
            // its destructor has work to do for every case.
            BlockAllocator<Node> arena;
            c.make(*this, arena);
            // Taken from the first run and compared with the second: the switch case must give 111
            // both times, not 222, which also shows that Reset left nothing counted.
            const size_t count = arena.Count();
            arena.Reset();
            EXPECT_EQ(arena.Count(), 0u);
            // Made again in the same arena, and destroyed with it.
            c.make(*this, arena);
            EXPECT_EQ(arena.Count(), count);
        }
    }
    // All of them in one arena, in every order of classes across chunks of records.
    BlockAllocator<Node> arena;
    // One round creates 148 nodes, so forty rounds put 5920 in the arena, with the last class of
    // one round next to the first class of the following one.
    for (int round = 0; round < 40; round++) {
        for (const Case& c : kCases) {
            c.make(*this, arena);
        }
    }
    // The arena's destructor still runs at the end of the test, so nothing given back here may be
    // freed a second time.
    arena.Release();
}

}  // namespace
}  // namespace kest::sem
