// Tests of semantic statements: parents, declarations, loops, switches and their cases.

#include "kest/lang/wgsl/sem/statement.h"

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;

// Builds semantic statements by hand and reads their links, flags and lists back. SetUp makes one
// function and its body block, and the tests hang loops, switches, blocks and plain statements
// below that body, often with a null syntax node because the property under test does not depend
// on one. The statements come from the shared builder, so the tests delete none themselves. The
// last tests put severities, reachability and behaviours on one statement, since these share two
// packed words in which one write could damage another value.
class SemStatementTest : public testing::Test {
  protected:
    void SetUp() override {
        function = b.create<Function>(b.Func(Source{}, "f", {}, ast::Type{}, {}));
        body = b.create<FunctionBlockStatement>(function);
    }

    // Makes a new i32 variable on each call and adds it to no block. Two calls with one name
    // therefore give two distinct objects, which lets the tests tell the first declaration from a
    // repeat.
    const LocalVariable* Local(const char* name) {
        auto* declaration = b.Var(Source{}, name, b.ty(b.Symbols().Register("i32")));
        return b.create<LocalVariable>(declaration, b.Types().GetI32(), EvaluationStage::kRuntime,
                                       core::AddressSpace::kFunction, core::Access::kReadWrite,
                                       nullptr, nullptr);
    }

    ProgramBuilder b;
    Function* function = nullptr;
    FunctionBlockStatement* body = nullptr;
};

TEST_F(SemStatementTest, AFunctionBodyIsTheDeclarationsBodyWithoutParent) {
    EXPECT_EQ(body->Declaration(), function->Declaration()->body);
    EXPECT_EQ(body->Parent(), nullptr);
    EXPECT_EQ(body->Function(), function);
    EXPECT_TRUE(body->IsReachable());
    // The set comes from the constructor's starting flag; nothing has called SetBehaviors here.
    EXPECT_EQ(body->Behaviors(), Behaviors{Behavior::kNext});
}

TEST_F(SemStatementTest, FindFirstParentStartsAtTheStatementItself) {
    auto* plain = b.create<Statement>(nullptr, body, function);
    auto* loop = b.create<LoopStatement>(nullptr, body, function);
    auto* loop_body = b.create<LoopBlockStatement>(nullptr, loop, function);
    auto* inner = b.create<Statement>(nullptr, loop_body, function);
    // With neither parent nor function, the walk ends after the statement itself, which is no
    // block, and gives null.
    auto* orphan = b.create<Statement>(nullptr, nullptr, nullptr);

    EXPECT_EQ(body->FindFirstParent(), body);
    EXPECT_EQ(plain->FindFirstParent(), body);
    EXPECT_EQ(inner->FindFirstParent(), loop_body);
    // The walk takes two steps here, from inner to loop_body to loop; the next line goes one
    // further and passes over loop_body, which is a block but not a function's body.
    EXPECT_EQ(inner->FindFirstParent<LoopStatement>(), loop);
    EXPECT_EQ(inner->FindFirstParent<FunctionBlockStatement>(), body);
    EXPECT_EQ(orphan->FindFirstParent(), nullptr);
}

TEST_F(SemStatementTest, AddDeclKeepsTheFirstVariableOfAName) {
    const LocalVariable* a = Local("a");
    const LocalVariable* b_var = Local("b");
    const LocalVariable* a_again = Local("a");
    const LocalVariable* c = Local("c");
    for (const LocalVariable* variable : {a, b_var, a_again, c}) {
        body->AddDecl(variable);
    }
    const auto& decls = body->Decls();
    EXPECT_EQ(decls.Count(), 3u);
    auto order_of = [&](const char* name) {
        auto entry = decls.Get(b.Symbols().Register(name));
        // A missing name gives position 99 and a null variable, so the comparison below fails with
        // a readable value instead of reading an empty result.
        return entry ? std::make_pair(entry->order, entry->variable)
                     : std::make_pair(uint64_t{99}, static_cast<const LocalVariable*>(nullptr));
    };
    EXPECT_EQ(order_of("a"), std::make_pair(uint64_t{0}, a));
    EXPECT_EQ(order_of("b"), std::make_pair(uint64_t{1}, b_var));
    // The repeated "a" takes up no position: c is the fourth declaration added but the third name,
    // hence 2.
    EXPECT_EQ(order_of("c"), std::make_pair(uint64_t{2}, c));
}

TEST_F(SemStatementTest, DeclsOfSmallAndLargeBodiesGiveTheFirstVariableAndItsPosition) {
    // Small bodies are searched in order, large ones through a table made on the first search;
    // both must answer as a table kept from the start would, also for declarations added after
    // a search, and with repeated names keeping their first variable.
    for (size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{16}, size_t{17}, size_t{60}}) {
        SCOPED_TRACE(count);
        // Each count gets a fresh block, so no declaration or earlier search carries over from the
        // previous round.
        auto* block = b.create<BlockStatement>(b.Block(Source{}, {}), body, function);
        std::vector<std::string> names;
        std::map<std::string, std::pair<uint64_t, const LocalVariable*>> expected;
        // Declares in the block and in the model together. The model changes only for a new name,
        // so a repeat leaves both the variable and the position of the first one in place.
        auto declare = [&](const std::string& name) {
            const LocalVariable* variable = Local(name.c_str());
            block->AddDecl(variable);
            if (!expected.count(name)) {
                // The size is read before the name goes in, so it equals the number of names
                // already known: 0 for the first.
                const uint64_t order = expected.size();
                expected[name] = {order, variable};
                names.push_back(name);
            }
        };
        for (size_t i = 0; i < count; i++) {
            // Every third declaration repeats an earlier name.
            declare(i % 3 == 2 ? "n" + std::to_string(i / 2) : "n" + std::to_string(i));
        }
        auto check = [&] {
            const auto& decls = block->Decls();
            EXPECT_EQ(decls.Count(), expected.size());
            for (const std::string& name : names) {
                auto entry = decls.Get(b.Symbols().Register(name));
                ASSERT_TRUE(entry.has_value()) << name;
                EXPECT_EQ(std::make_pair(entry->order, entry->variable), expected[name]) << name;
            }
            // A name that was registered but never declared must give no entry, also in an empty
            // block.
            EXPECT_FALSE(decls.Get(b.Symbols().Register("absent")).has_value());
        };
        // This first check does the searches, so the two declarations after it reach a block that
        // has already been searched. "late" is new in each round; "n0" repeats a name except for
        // count 0, where it is new and takes position 1.
        check();
        declare("late");
        declare("n0");
        check();
    }
}

TEST_F(SemStatementTest, LoopAndSwitchStatementsNeedAParentAndAFunction) {
    struct Case {
        const char* name;
        std::vector<std::string> reports;
        // A plain function pointer, so the lambdas below capture nothing and get the builder as an
        // argument.
        void (*make)(ProgramBuilder&, const CompoundStatement*, const Function*);
    };
    const std::vector<std::string> both = {"KEST_ASSERT(parent)", "KEST_ASSERT(function)"};
    const Case cases[] = {
        {"loop", both,
         [](ProgramBuilder& b, const CompoundStatement* p, const Function* f) {
             b.create<LoopStatement>(nullptr, p, f);
         }},
        {"loop body", both,
         [](ProgramBuilder& b, const CompoundStatement* p, const Function* f) {
             b.create<LoopBlockStatement>(nullptr, p, f);
         }},
        {"continuing", both,
         [](ProgramBuilder& b, const CompoundStatement* p, const Function* f) {
             b.create<LoopContinuingBlockStatement>(nullptr, p, f);
         }},
        {"switch", both,
         [](ProgramBuilder& b, const CompoundStatement* p, const Function* f) {
             b.create<SwitchStatement>(nullptr, p, f);
         }},
        {"case", both,
         [](ProgramBuilder& b, const CompoundStatement* p, const Function* f) {
             b.create<CaseStatement>(nullptr, p, f);
         }},
        {"if",
         {},
         [](ProgramBuilder& b, const CompoundStatement* p, const Function* f) {
             b.create<IfStatement>(nullptr, p, f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ICECaptureForTesting ice;
        c.make(b, body, function);
        // Valid arguments must report nothing. This also shows that the messages compared below
        // stem from the second call alone, as both calls share one capture.
        EXPECT_TRUE(ice.Reports().empty());
        c.make(b, nullptr, nullptr);
        // Both assertions are expected, parent first: the captured failure of the first does not
        // stop the constructor from reaching the second.
        EXPECT_EQ(ice.Messages(), c.reports);
    }
}

TEST_F(SemStatementTest, ALoopBodyRemembersItsFirstContinue) {
    auto* loop = b.create<LoopStatement>(nullptr, body, function);
    auto* loop_body = b.create<LoopBlockStatement>(nullptr, loop, function);
    EXPECT_EQ(loop_body->FirstContinue(), nullptr);
    auto* continue_node = b.create<ast::ContinueStatement>(Source{});
    // The count is stored as given. No declaration was added to this body, yet 2 must come back.
    loop_body->SetFirstContinue(continue_node, 2);
    EXPECT_EQ(loop_body->FirstContinue(), continue_node);
    EXPECT_EQ(loop_body->NumDeclsAtFirstContinue(), 2u);
}

TEST_F(SemStatementTest, StatementsGiveTheirTypedDeclarations) {
    auto* block_node = b.Block(Source{}, {});
    auto* block = b.create<BlockStatement>(block_node, body, function);
    EXPECT_EQ(block->Declaration(), block_node);
    auto* loop_node = b.Loop(Source{}, b.Block(Source{}, {}));
    auto* loop = b.create<LoopStatement>(loop_node, body, function);
    EXPECT_EQ(loop->Declaration(), loop_node);
    // A null node must come back as null through the typed accessor too.
    EXPECT_EQ(b.create<BlockStatement>(nullptr, body, function)->Declaration(), nullptr);
}

TEST_F(SemStatementTest, SwitchesKeepCasesAndSelectorsInOrder) {
    auto* switch_statement = b.create<SwitchStatement>(nullptr, body, function);
    auto* first = b.create<CaseStatement>(nullptr, switch_statement, function);
    auto* second = b.create<CaseStatement>(nullptr, switch_statement, function);
    // Naming the switch as parent does not list a clause in it: the two cases counted below come
    // from these AddCase calls.
    switch_statement->AddCase(first);
    switch_statement->AddCase(second);
    auto* one = b.create<CaseSelector>(nullptr, b.Constants().Get(core::i32(1)));
    // Both selectors lack a syntax node, so the null value is what makes this one the default.
    auto* fallback = b.create<CaseSelector>(nullptr, nullptr);
    second->AddSelector(one);
    second->AddSelector(fallback);
    ASSERT_EQ(switch_statement->Cases().Length(), 2u);
    EXPECT_EQ(switch_statement->Cases()[0], first);
    ASSERT_EQ(second->Selectors().Length(), 2u);
    EXPECT_FALSE(second->Selectors()[0]->IsDefault());
    EXPECT_TRUE(second->Selectors()[1]->IsDefault());
}

TEST_F(SemStatementTest, SeveritiesKeepTheFunctionParentAndReachability) {
    const wgsl::DiagnosticRule rule = wgsl::CoreDiagnosticRule::kDerivativeUniformity;
    auto* inner = b.create<BlockStatement>(nullptr, body, function);
    // The null parent and null function must stay null once the function has moved into the
    // severities record.
    auto* outside = b.create<BlockStatement>(nullptr, nullptr, nullptr);
    for (BlockStatement* statement : {inner, outside}) {
        SCOPED_TRACE(statement == inner ? "inside a function" : "outside functions");
        // Taken while the function still sits in the statement's own word. After the first
        // severity, Function() reads it from the record instead, and the answer must not change.
        const sem::Function* function_before = statement->Function();
        const CompoundStatement* parent_before = statement->Parent();
        EXPECT_TRUE(statement->DiagnosticSeverities().IsEmpty());
        // Reachability is cleared before the severities flag enters the same word, so the checks
        // below show that setting the one flag keeps the other.
        statement->SetIsReachable(false);
        statement->SetDiagnosticSeverity(rule, wgsl::DiagnosticSeverity::kWarning);
        // The second call finds the record already made and replaces the rule's entry, so the
        // count stays at 1 and kOff wins over kWarning.
        statement->SetDiagnosticSeverity(rule, wgsl::DiagnosticSeverity::kOff);
        EXPECT_EQ(statement->DiagnosticSeverities().Get(rule), wgsl::DiagnosticSeverity::kOff);
        EXPECT_EQ(statement->DiagnosticSeverities().Count(), 1u);
        EXPECT_EQ(statement->Function(), function_before);
        EXPECT_EQ(statement->Parent(), parent_before);
        EXPECT_FALSE(statement->IsReachable());
        statement->SetIsReachable(true);
        EXPECT_TRUE(statement->IsReachable());
        EXPECT_EQ(statement->Function(), function_before);
        EXPECT_EQ(statement->DiagnosticSeverities().Get(rule), wgsl::DiagnosticSeverity::kOff);
    }
    EXPECT_EQ(inner->Function(), function);
    EXPECT_EQ(outside->Function(), nullptr);
    // The body never got severities and so returns the shared empty object, which the writes above
    // must not have touched.
    EXPECT_TRUE(body->DiagnosticSeverities().IsEmpty());
}

TEST_F(SemStatementTest, EveryBehaviorSetIsKeptBesideTheParentFunctionAndSeverities) {
    // Each of the sixteen sets of behaviours reads back as set, before and after the statement
    // gets severities, and leaves its function, parent, reachability and severities unchanged.
    const wgsl::DiagnosticRule rule = wgsl::CoreDiagnosticRule::kDerivativeUniformity;
    // Four behaviours give sixteen masks. Next sits in the parent's word and the other three in
    // the function's word, so the loop tries each split between the two.
    for (uint64_t mask = 0; mask < 16; mask++) {
        SCOPED_TRACE(mask);
        const Behaviors set = Behaviors::FromMask(mask);
        auto* statement = b.create<BlockStatement>(nullptr, body, function);
        // Reading through a const pointer picks the overload that returns a plain set, while the
        // non-const one gives a reference that writes to the statement.
        const Statement* read = statement;
        statement->SetIsReachable(false);
        statement->SetBehaviors(set);
        EXPECT_EQ(read->Behaviors(), set);
        // This replaces the pointer in the word that holds three of the behaviours, so their bits
        // have to be carried over.
        statement->SetDiagnosticSeverity(rule, wgsl::DiagnosticSeverity::kWarning);
        EXPECT_EQ(read->Behaviors(), set);
        // Removing the whole set leaves nothing, so only Continue remains whatever the mask was.
        // Both edits must reach the statement through the returned reference.
        statement->Behaviors().Remove(set).Add(Behavior::kContinue);
        EXPECT_EQ(read->Behaviors(), Behaviors{Behavior::kContinue});
        statement->Behaviors() = set;
        EXPECT_EQ(read->Behaviors(), set);
        EXPECT_EQ(statement->Function(), function);
        EXPECT_EQ(statement->Parent(), body);
        EXPECT_FALSE(statement->IsReachable());
        EXPECT_EQ(statement->DiagnosticSeverities().Get(rule), wgsl::DiagnosticSeverity::kWarning);
    }
}

}  // namespace
}  // namespace kest::sem
