// Tests of value expressions: construction checks, unwrapping, loads and variable uses.

#include "kest/lang/wgsl/sem/value_expression.h"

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
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;

// Builds semantic nodes by hand through a ProgramBuilder, with no source text parsed, and compares
// what their getters return with what went in. Failed internal checks are collected by
// ICECaptureForTesting, so a test can carry on and compare the reported messages, in order, with
// expected texts such as the ones below. Most tests follow one idea through a chain of nodes: a
// value, its load or materialization, a variable and its uses, or nested accesses, and what each
// takes over from its operand (root, stage, declaration). These strings must match the asserted
// expressions letter for letter.
constexpr char kTypeCheck[] = "KEST_ASSERT(type_)";
// The check is an equivalence, so it fails both ways: a constant at another stage, and the
// constant stage without a constant.
constexpr char kStageCheck[] =
    "KEST_ASSERT((constant != nullptr) == (stage == core::EvaluationStage::kConstant))";
// Types are compared by pointer, so a null type given together with a constant fails this check as
// well as the one for the type.
constexpr char kConstantTypeCheck[] = "KEST_ASSERT(type_ == constant->Type())";

// GoogleTest makes a new fixture object for each test, so nodes, types and constants made in one
// test do not reach the next.
class SemValueExpressionTest : public testing::Test {
  protected:
    // Gives a node its declaration. The source range is left empty because the tests compare
    // declarations by pointer and not by position.
    const ast::IdentifierExpression* Name(const char* name) {
        return b.Expr(b.Ident(Source{}, name));
    }

    // Shorthand for a value with no root and no side effects. Its checks run inside this call, so
    // a capture has to be in scope beforehand to see their reports. Tests that need a root or the
    // side effect flag call `b.create` themselves.
    const ValueExpression* Value(const core::type::Type* type,
                                 EvaluationStage stage,
                                 const core::constant::Value* constant) {
        return b.create<ValueExpression>(Name("e"), type, stage, nullptr, constant,
                                         /* has_side_effects */ false);
    }

    // Types asked for twice from this builder come back as the same pointer, which is what lets
    // the tests compare types with EXPECT_EQ.
    ProgramBuilder b;
};

// Each row names the exact list of failed checks. A node is built even when checks fail, and its
// getters must still return what was passed in.
TEST_F(SemValueExpressionTest, ConstructionChecksTypeStageAndConstant) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::constant::Value* one = b.Constants().Get(core::f32(1.0f));
    // The same number as `one` but of type i32, so that a row pairing it with f32 differs in the
    // type alone.
    const core::constant::Value* one_i = b.Constants().Get(core::i32(1));
    struct Case {
        const char* name;
        const core::type::Type* type;
        EvaluationStage stage;
        const core::constant::Value* constant;
        // Expected messages in the order they are raised; an empty list means that no check may
        // fail.
        std::vector<std::string> reports;
    };
    // In the last row the type is null, so the first check fails. The stage check passes, because
    // constant and stage agree, and then the null type differs from the constant's f32, which
    // gives the second message.
    const Case cases[] = {
        {"runtime without constant", f32, EvaluationStage::kRuntime, nullptr, {}},
        {"constant with constant", f32, EvaluationStage::kConstant, one, {}},
        {"constant stage without constant",
         f32,
         EvaluationStage::kConstant,
         nullptr,
         {kStageCheck}},
        {"constant at the runtime stage", f32, EvaluationStage::kRuntime, one, {kStageCheck}},
        {"constant of another type", f32, EvaluationStage::kConstant, one_i, {kConstantTypeCheck}},
        {"null type, later checks still run",
         nullptr,
         EvaluationStage::kConstant,
         one,
         {kTypeCheck, kConstantTypeCheck}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each row starts with no messages, and before the value is
        // made, so the constructor's reports are caught.
        ICECaptureForTesting ice;
        const ValueExpression* value = Value(c.type, c.stage, c.constant);
        EXPECT_EQ(ice.Messages(), c.reports);
        EXPECT_EQ(value->Type(), c.type);
        EXPECT_EQ(value->Stage(), c.stage);
        EXPECT_EQ(value->ConstantValue(), c.constant);
        // No behaviours are passed in: a new expression starts with exactly the set holding kNext.
        EXPECT_EQ(value->Behaviors(), Behaviors{Behavior::kNext});
    }
}

// Each specific unwrap method strips its own kind of node and returns any other node unchanged,
// while Unwrap strips either kind.
TEST_F(SemValueExpressionTest, UnwrapRemovesOneLevelOfLoadOrMaterialization) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* ref = b.Types().Get<core::type::Reference>(
        core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    // The value has a reference type, which the load needs; its store type f32 becomes the type of
    // the load.
    const ValueExpression* reference = Value(ref, EvaluationStage::kRuntime, nullptr);
    auto* load = b.create<Load>(reference, nullptr);

    EXPECT_EQ(load->UnwrapMaterialize(), load);
    EXPECT_EQ(load->UnwrapLoad(), reference);
    EXPECT_EQ(load->Unwrap(), reference);

    // The abstract integer 3 is the operand, and the materialized node carries its own i32
    // constant 3, so each node has a constant of its own type.
    const ValueExpression* abstract =
        Value(b.Types().GetAInt(), EvaluationStage::kConstant, b.Constants().Get(core::AInt(3)));
    auto* materialize = b.create<Materialize>(abstract, nullptr, b.Types().GetI32(),
                                              b.Constants().Get(core::i32(3)));
    EXPECT_EQ(materialize->UnwrapMaterialize(), abstract);
    EXPECT_EQ(materialize->UnwrapLoad(), materialize);
    EXPECT_EQ(materialize->Unwrap(), abstract);
    // A value that is neither a load nor a materialization unwraps to itself, so callers need no
    // null check for that case.
    EXPECT_EQ(reference->Unwrap(), reference);
}

// Both operands are the same constant expression, so the difference in stage can come only from
// the constant passed to the materialization: with one it is kConstant, with null it is
// kNotEvaluated.
TEST_F(SemValueExpressionTest, MaterializationStageFollowsItsConstant) {
    const ValueExpression* abstract =
        Value(b.Types().GetAInt(), EvaluationStage::kConstant, b.Constants().Get(core::AInt(3)));
    auto* with = b.create<Materialize>(abstract, nullptr, b.Types().GetI32(),
                                       b.Constants().Get(core::i32(3)));
    auto* without = b.create<Materialize>(abstract, nullptr, b.Types().GetI32(), nullptr);
    EXPECT_EQ(with->Stage(), EvaluationStage::kConstant);
    EXPECT_EQ(without->Stage(), EvaluationStage::kNotEvaluated);
    // No declaration is passed to the materialization; it shares the one of its operand, as both
    // stand for the same piece of syntax.
    EXPECT_EQ(with->Declaration(), abstract->Declaration());
    EXPECT_EQ(with->Type(), b.Types().GetI32());
}

// The load takes its side effect flag and declaration from the reference but sets its own type and
// stage.
TEST_F(SemValueExpressionTest, ALoadHasTheStoreTypeAtTheRuntimeStage) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* ref = b.Types().Get<core::type::Reference>(
        core::AddressSpace::kPrivate, f32, core::Access::kReadWrite);
    // The stage differs from kRuntime on purpose: a load that copied its operand's stage would
    // then fail below. The flag is true for a like reason, as false could pass for a default.
    auto* reference = b.create<ValueExpression>(Name("r"), ref, EvaluationStage::kNotEvaluated,
                                                nullptr, nullptr, /* has_side_effects */ true);
    // Placed after the reference is made, so the empty list speaks for the load alone.
    ICECaptureForTesting ice;
    auto* load = b.create<Load>(reference, nullptr);
    EXPECT_TRUE(ice.Reports().empty());
    // The type is f32 and not `ref`: the reference is removed by the load.
    EXPECT_EQ(load->Type(), f32);
    EXPECT_EQ(load->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(load->ConstantValue(), nullptr);
    EXPECT_TRUE(load->HasSideEffects());
    EXPECT_EQ(load->Declaration(), reference->Declaration());
}

// The f32 load gives one message, since it still has a type. The null load gives two: the missing
// type is reported first, by the base class, and then the missing reference. The expected list is
// therefore split one and two.
TEST_F(SemValueExpressionTest, ALoadOfAValueThatIsNoReferenceIsReported) {
    ICECaptureForTesting ice;
    b.create<Load>(Value(b.Types().GetF32(), EvaluationStage::kRuntime, nullptr), nullptr);
    b.create<Load>(nullptr, nullptr);
    // Must stay equal to the asserted expression in the load's constructor, whose text is the
    // message.
    const std::string not_a_reference = "KEST_ASSERT(ref->Type()->Is<core::type::Reference>())";
    // Without a reference there is no store type either.
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{not_a_reference, kTypeCheck, not_a_reference}));
}

// Three cases are told apart: a pointer whose initializer has a root, a variable that is no
// pointer, and a pointer with no initializer.
TEST_F(SemValueExpressionTest, AVariableUseHasTheRootOfAPointerInitializer) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* ptr =
        b.Types().GetPtr(core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    // The variable pointed at. It is not a pointer itself, so a use of it has the variable as its
    // root.
    auto* target = b.create<LocalVariable>(nullptr, f32, EvaluationStage::kRuntime,
                                           core::AddressSpace::kFunction, core::Access::kReadWrite,
                                           nullptr, nullptr);
    auto* pointer = b.create<LocalVariable>(nullptr, ptr, EvaluationStage::kRuntime,
                                            core::AddressSpace::kUndefined,
                                            core::Access::kUndefined, nullptr, nullptr);
    // The last argument is the root. It plays the part of `&t`, a pointer value that leads back to
    // `target`.
    auto* initializer = b.create<ValueExpression>(Name("p_init"), ptr, EvaluationStage::kRuntime,
                                                  nullptr, nullptr, false, target);
    pointer->SetInitializer(initializer);
    // Left without SetInitializer, so there is nothing to follow to another variable.
    auto* no_initializer = b.create<LocalVariable>(nullptr, ptr, EvaluationStage::kRuntime,
                                                   core::AddressSpace::kUndefined,
                                                   core::Access::kUndefined, nullptr, nullptr);

    auto* use_of_pointer =
        b.create<VariableUser>(Name("p"), EvaluationStage::kRuntime, nullptr, nullptr, pointer);
    auto* use_of_target =
        b.create<VariableUser>(Name("t"), EvaluationStage::kRuntime, nullptr, nullptr, target);
    auto* use_without = b.create<VariableUser>(Name("q"), EvaluationStage::kRuntime, nullptr,
                                               nullptr, no_initializer);

    // The root goes through the initializer to `target`, while Variable() still names the pointer
    // that was written in the expression.
    EXPECT_EQ(use_of_pointer->RootIdentifier(), target);
    EXPECT_EQ(use_of_pointer->Variable(), pointer);
    EXPECT_EQ(use_of_pointer->Type(), ptr);
    EXPECT_EQ(use_of_target->RootIdentifier(), target);
    // With no initializer the pointer variable is its own root. This differs from an initializer
    // that has no root, where the use has none either.
    EXPECT_EQ(use_without->RootIdentifier(), no_initializer);
    EXPECT_FALSE(use_of_pointer->HasSideEffects());
}

// A parameter is created without a stage or constant argument, so the first two checks cover
// values that its constructor picks.
TEST_F(SemValueExpressionTest, ParametersAreRuntimeValuesAndGlobalsStartWithoutOverrideId) {
    auto* parameter = b.create<Parameter>(nullptr, 2u, b.Types().GetF32(),
                                          core::AddressSpace::kUndefined, core::Access::kUndefined);
    EXPECT_EQ(parameter->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(parameter->ConstantValue(), nullptr);
    EXPECT_EQ(parameter->Index(), 2u);
    EXPECT_EQ(parameter->Usage(), core::ParameterUsage::kNone);
    // Owner and shadowed variable start as null and have to be filled in after construction.
    EXPECT_EQ(parameter->Owner(), nullptr);
    EXPECT_EQ(parameter->Shadows(), nullptr);
    EXPECT_FALSE(parameter->BindingPoint().has_value());

    auto* global = b.create<GlobalVariable>(
        nullptr, b.Types().GetF32(), EvaluationStage::kRuntime, core::AddressSpace::kUniform,
        core::Access::kRead, nullptr, BindingPoint{1, 2}, std::nullopt, std::nullopt);
    // No override id is given at construction, so zero is what a global reads back until one is
    // set.
    EXPECT_EQ(global->OverrideId(), 0u);
    EXPECT_TRUE(global->Users().IsEmpty());
    EXPECT_EQ(global->Initializer(), nullptr);
    // The inner parentheses are needed: the preprocessor would otherwise split the macro argument
    // at the comma inside the braces.
    EXPECT_EQ(global->BindingPoint(), (BindingPoint{1, 2}));
}

// Runs three types by three stages by two flags, 18 combinations, and then the constant stage on
// its own.
TEST_F(SemValueExpressionTest, EveryStageAndSideEffectFlagIsKeptWithTheType) {
    // The stage and the flag share a word with the type: each combination must read back as
    // given, with the type unchanged.
    const core::type::Type* types[] = {b.Types().GetF32(), b.Types().GetVec(b.Types().GetI32(), 4),
                                       b.Types().GetBool()};
    // kConstant is missing here because these values have no constant, and that pair would fail
    // the stage check.
    const EvaluationStage stages[] = {EvaluationStage::kNotEvaluated, EvaluationStage::kOverride,
                                      EvaluationStage::kRuntime};
    for (const core::type::Type* type : types) {
        for (EvaluationStage stage : stages) {
            for (bool side_effects : {false, true}) {
                // The trace shows the stage number but neither the type nor the flag, so a failure
                // has to be placed from the compared values.
                SCOPED_TRACE(static_cast<int>(stage));
                ICECaptureForTesting ice;
                auto* value = b.create<ValueExpression>(Name("e"), type, stage, nullptr, nullptr,
                                                        side_effects);
                EXPECT_TRUE(ice.Reports().empty());
                EXPECT_EQ(value->Type(), type);
                EXPECT_EQ(value->Stage(), stage);
                EXPECT_EQ(value->HasSideEffects(), side_effects);
            }
        }
    }
    // The constant stage needs a constant of the very same type. The flag is set to true so that
    // stage, flag and constant are all present together.
    const core::constant::Value* one = b.Constants().Get(core::f32(1.0f));
    auto* constant = b.create<ValueExpression>(Name("c"), b.Types().GetF32(),
                                               EvaluationStage::kConstant, nullptr, one, true);
    EXPECT_EQ(constant->Stage(), EvaluationStage::kConstant);
    EXPECT_EQ(constant->Type(), b.Types().GetF32());
    EXPECT_TRUE(constant->HasSideEffects());
}

// Fills one list with 20 users and a second with one, then checks that rejected additions leave
// the two as they were.
TEST_F(SemValueExpressionTest, UsersAreListedInTheOrderAddedAndEachOnce) {
    const core::type::Type* f32 = b.Types().GetF32();
    auto* variable = b.create<LocalVariable>(nullptr, f32, EvaluationStage::kRuntime,
                                             core::AddressSpace::kFunction,
                                             core::Access::kReadWrite, nullptr, nullptr);
    auto* other = b.create<LocalVariable>(nullptr, f32, EvaluationStage::kRuntime,
                                          core::AddressSpace::kFunction, core::Access::kReadWrite,
                                          nullptr, nullptr);
    // Covers the state before the first user, where the list has no last user to start from.
    EXPECT_TRUE(variable->Users().IsEmpty());
    EXPECT_EQ(variable->Users().Length(), 0u);

    std::vector<const VariableUser*> added;
    for (int i = 0; i < 20; i++) {
        auto* user = b.create<VariableUser>(Name("v"), EvaluationStage::kRuntime, nullptr, nullptr,
                                            variable);
        // Order matters here: `added` records the order of the calls, which iteration has to
        // repeat.
        variable->AddUser(user);
        added.push_back(user);
    }
    auto* user_of_other =
        b.create<VariableUser>(Name("o"), EvaluationStage::kRuntime, nullptr, nullptr, other);
    // A list of one, in which the single user is both first and last and links to itself.
    other->AddUser(user_of_other);

    // Adding a user twice (first, middle or last), a user of another variable or no user is an
    // internal error and changes neither list.
    ICECaptureForTesting ice;
    // First, middle and last are tried because the last user could look like the end of a chain.
    // In the ring it links to the first, so its next is not null and it is refused too.
    variable->AddUser(added.front());
    variable->AddUser(added[7]);
    variable->AddUser(added.back());
    // This user already belongs to the other list; linking it here would tie the two rings
    // together.
    variable->AddUser(user_of_other);
    variable->AddUser(nullptr);
    // One report for each of the five refused calls.
    EXPECT_EQ(ice.Reports().size(), 5u);

    std::vector<const VariableUser*> listed;
    for (const VariableUser* user : variable->Users()) {
        listed.push_back(user);
    }
    // Compares pointers in order, so a lost, repeated or moved user fails the test.
    EXPECT_EQ(listed, added);
    EXPECT_EQ(variable->Users().Length(), 20u);
    EXPECT_FALSE(variable->Users().IsEmpty());
    std::vector<const VariableUser*> listed_other;
    for (const VariableUser* user : other->Users()) {
        listed_other.push_back(user);
    }
    EXPECT_EQ(listed_other, std::vector<const VariableUser*>{user_of_other});
}

// Covers roots found over more than one step, and the difference between a null root and no
// initializer.
TEST_F(SemValueExpressionTest, AUseOfAPointerToAPointerTakesTheRootThroughBoth) {
    // Uses of `q` in `let p = &t; let q = p;` (and of a pointer whose initializer has no root)
    // keep their own variable and find the root through the initializers.
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* ptr =
        b.Types().GetPtr(core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    // Address space and access are left undefined, as the root lookup under test does not depend
    // on them.
    auto make_local = [&](const core::type::Type* type) {
        return b.create<LocalVariable>(nullptr, type, EvaluationStage::kRuntime,
                                       core::AddressSpace::kUndefined, core::Access::kUndefined,
                                       nullptr, nullptr);
    };
    auto* target = make_local(f32);
    auto* p = make_local(ptr);
    p->SetInitializer(b.create<ValueExpression>(Name("p_init"), ptr, EvaluationStage::kRuntime,
                                                nullptr, nullptr, false, target));
    auto* q = make_local(ptr);
    // The initializer is itself a use, of `p`. Its root is already `target`, so a use of `q` gets
    // `target` by asking its own initializer: q to p to t.
    q->SetInitializer(
        b.create<VariableUser>(Name("p"), EvaluationStage::kRuntime, nullptr, nullptr, p));
    auto* rootless = make_local(ptr);
    // The root is given as null here. The initializer exists but leads to no variable.
    rootless->SetInitializer(b.create<ValueExpression>(
        Name("r_init"), ptr, EvaluationStage::kRuntime, nullptr, nullptr, false, nullptr));

    struct Case {
        const char* name;
        const Variable* variable;
        const Variable* root;
    };
    // The last row expects null and not `rootless` itself: once there is an initializer, its
    // answer is taken, even when that is no root.
    for (const Case& c : {Case{"q", q, target}, Case{"p", p, target}, Case{"t", target, target},
                          Case{"rootless", rootless, nullptr}}) {
        SCOPED_TRACE(c.name);
        auto* use = b.create<VariableUser>(Name(c.name), EvaluationStage::kRuntime, nullptr,
                                           nullptr, c.variable);
        EXPECT_EQ(use->Variable(), c.variable);
        EXPECT_EQ(use->RootIdentifier(), c.root);
        EXPECT_EQ(use->Type(), c.variable->Type());
    }
}

// Stacks a materialization on a load on a reference and checks that the root passes up both steps.
TEST_F(SemValueExpressionTest, LoadsAndMaterializationsKeepTheirOperandAndItsRoot) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* ref = b.Types().Get<core::type::Reference>(
        core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    auto* variable = b.create<LocalVariable>(nullptr, f32, EvaluationStage::kRuntime,
                                             core::AddressSpace::kFunction,
                                             core::Access::kReadWrite, nullptr, nullptr);
    auto* rooted = b.create<ValueExpression>(Name("v"), ref, EvaluationStage::kRuntime, nullptr,
                                             nullptr, false, variable);
    auto* rootless = b.create<ValueExpression>(Name("w"), ref, EvaluationStage::kRuntime, nullptr,
                                               nullptr, false, nullptr);
    // The rootless operand shows that a null root is passed on as null and not replaced by some
    // other variable.
    for (const ValueExpression* operand : {rooted, rootless}) {
        SCOPED_TRACE(operand == rooted ? "rooted" : "rootless");
        auto* load = b.create<Load>(operand, nullptr);
        EXPECT_EQ(load->Reference(), operand);
        EXPECT_EQ(load->RootIdentifier(), operand->RootIdentifier());
        EXPECT_EQ(load->Type(), f32);
        // The target type equals the load's type and there is no constant, as the links between
        // the nodes are what matters here.
        auto* materialized = b.create<Materialize>(load, nullptr, f32, nullptr);
        EXPECT_EQ(materialized->Expr(), load);
        EXPECT_EQ(materialized->RootIdentifier(), operand->RootIdentifier());
        // One call removes one level: the materialization gives the load, and a second call on
        // that gives the reference.
        EXPECT_EQ(materialized->Unwrap(), load);
        EXPECT_EQ(load->Unwrap(), operand);
    }
}

// The three node kinds are chosen because they hold different things beside their behaviours: a
// constant, an operand and a variable.
TEST_F(SemValueExpressionTest, EveryBehaviorSetIsKeptBesideTheRootAndTheConstant) {
    // Each of the sixteen sets of behaviours, set on a constant with a root, a load of it and a
    // use of a pointer whose initializer has the root, reads back as set and leaves the root,
    // the constant and the operand as they were.
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* ptr =
        b.Types().GetPtr(core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    const core::type::Type* ref = b.Types().Get<core::type::Reference>(
        core::AddressSpace::kFunction, f32, core::Access::kReadWrite);
    const core::constant::Value* one = b.Constants().Get(core::f32(1.0f));
    auto* target = b.create<LocalVariable>(nullptr, f32, EvaluationStage::kRuntime,
                                           core::AddressSpace::kFunction, core::Access::kReadWrite,
                                           nullptr, nullptr);
    auto* pointer = b.create<LocalVariable>(nullptr, ptr, EvaluationStage::kRuntime,
                                            core::AddressSpace::kUndefined,
                                            core::Access::kUndefined, nullptr, nullptr);
    // Gives the use of `pointer` the same root as the other two expressions, so one comparison in
    // the loop serves all three.
    pointer->SetInitializer(b.create<ValueExpression>(
        Name("p_init"), ptr, EvaluationStage::kRuntime, nullptr, nullptr, false, target));
    // Has both a constant and a root, so a behaviour write that touched either would show.
    auto* constant = b.create<ValueExpression>(Name("c"), f32, EvaluationStage::kConstant, nullptr,
                                               one, false, target);
    auto* reference = b.create<ValueExpression>(Name("r"), ref, EvaluationStage::kRuntime, nullptr,
                                                nullptr, false, target);
    auto* load = b.create<Load>(reference, nullptr);
    auto* use =
        b.create<VariableUser>(Name("p"), EvaluationStage::kRuntime, nullptr, nullptr, pointer);
    // Masks 0 to 15 cover every set that four bits can form, including the empty one.
    for (uint64_t mask = 0; mask < 16; mask++) {
        SCOPED_TRACE(mask);
        const Behaviors set = Behaviors::FromMask(mask);
        // The vector's element type turns the three different node pointers into pointers to their
        // common base.
        for (ValueExpression* expression : std::vector<ValueExpression*>{constant, load, use}) {
            expression->Behaviors() = set;
            // Reading through a pointer to const uses the const accessor, so the value written
            // through the mutable one is checked by another path.
            const ValueExpression* read = expression;
            EXPECT_EQ(read->Behaviors(), set);
            EXPECT_EQ(read->RootIdentifier(), target);
            // Changes the stored set in place. Starting from the set of kNext alone, adding kBreak
            // and removing kNext leaves kBreak alone; starting from the empty set gives the same.
            expression->Behaviors().Add(Behavior::kBreak).Remove(Behavior::kNext);
            EXPECT_EQ(read->Behaviors(), (set + Behavior::kBreak) - Behavior::kNext);
        }
        // Checked after all three sets were changed, so that a write to one node that spoils
        // another is seen as well.
        EXPECT_EQ(constant->ConstantValue(), one);
        EXPECT_EQ(constant->Stage(), EvaluationStage::kConstant);
        EXPECT_EQ(load->Reference(), reference);
        EXPECT_EQ(load->ConstantValue(), nullptr);
        EXPECT_EQ(use->Variable(), pointer);
        EXPECT_EQ(use->Type(), ptr);
    }
}

TEST_F(SemValueExpressionTest, AccessesKeepTheirObjectAndTakeItsRoot) {
    // `v[i].yx[j]` over a variable use and over a rootless value: each access gives back its
    // object and has the root of the innermost, however deep; a root given must be that one.
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* vec2 = b.Types().GetVec2(f32);
    const core::type::Type* ref = b.Types().Get<core::type::Reference>(
        core::AddressSpace::kFunction, vec2, core::Access::kReadWrite);
    auto* variable = b.create<LocalVariable>(nullptr, vec2, EvaluationStage::kRuntime,
                                             core::AddressSpace::kFunction,
                                             core::Access::kReadWrite, nullptr, nullptr);
    // Same type, address space and access as `variable`, so it can be told from it by identity
    // alone.
    auto* other = b.create<LocalVariable>(nullptr, vec2, EvaluationStage::kRuntime,
                                          core::AddressSpace::kFunction, core::Access::kReadWrite,
                                          nullptr, nullptr);
    // Shared by both index accesses. It has no root, and the accesses must take theirs from the
    // object and not from the index.
    auto* index = b.create<ValueExpression>(Name("i"), b.Types().GetU32(),
                                            EvaluationStage::kRuntime, nullptr, nullptr, false);
    struct Case {
        const char* name;
        const ValueExpression* innermost;
        const Variable* root;
    };
    const Case kCases[] = {
        {"over a variable use",
         b.create<VariableUser>(Name("v"), EvaluationStage::kRuntime, nullptr, nullptr, variable),
         variable},
        {"over a rootless value",
         b.create<ValueExpression>(Name("w"), ref, EvaluationStage::kRuntime, nullptr, nullptr,
                                   false),
         nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ICECaptureForTesting ice;
        const ast::Expression* object_node = c.innermost->Declaration();
        // The root is passed explicitly here and agrees with the object's, null in the second
        // case, so no report is expected.
        auto* indexed = b.create<IndexAccessorExpression>(
            b.IndexAccessor(Source{}, object_node, index->Declaration()), ref,
            EvaluationStage::kRuntime, c.innermost, index, nullptr, nullptr, false, c.root);
        // The indices follow the letters of `yx`: y is component 1 and x is component 0. No root
        // is given, so it has to come from `indexed`.
        auto* swizzled = b.create<Swizzle>(
            b.MemberAccessor(Source{}, indexed->Declaration(), b.Ident(Source{}, "yx")), vec2,
            nullptr, nullptr, indexed, Vector<uint32_t, 2>{1u, 0u}, false);
        // The third level, also without a given root: the answer has come up through the swizzle
        // and the first index access.
        auto* element = b.create<IndexAccessorExpression>(
            b.IndexAccessor(Source{}, swizzled->Declaration(), index->Declaration()), f32,
            EvaluationStage::kRuntime, swizzled, index, nullptr, nullptr, false);
        EXPECT_EQ(indexed->Object(), c.innermost);
        EXPECT_EQ(swizzled->Object(), indexed);
        EXPECT_EQ(element->Object(), swizzled);
        EXPECT_EQ(element->Index(), index);
        for (const ValueExpression* access :
             std::vector<const ValueExpression*>{indexed, swizzled, element}) {
            EXPECT_EQ(access->RootIdentifier(), c.root);
        }
        EXPECT_TRUE(ice.Messages().empty());

        // Another root than the object's is reported; the object's is kept.
        b.create<Swizzle>(
            b.MemberAccessor(Source{}, indexed->Declaration(), b.Ident(Source{}, "x")), f32,
            nullptr, nullptr, indexed, Vector<uint32_t, 1>{0u}, false, other);
        // The same capture was empty a moment ago, so the one message comes from this swizzle.
        // ASSERT stops the test before the indexing below if there is none.
        ASSERT_EQ(ice.Messages().size(), 1u);
        EXPECT_EQ(ice.Messages()[0], "the root given to an access is not its object's");
    }
}

// Covers stages that are no enumerator and null types combined with each kind of constant
// argument.
TEST_F(SemValueExpressionTest, EachFailedCheckIsReportedFromTheSourceOfTheChecks) {
    // The constructor decides inline whether its checks need running; any input that fails one
    // must still report every failing check, in order, from the same place as before.
    const core::type::Type* f32 = b.Types().GetF32();
    const core::constant::Value* one = b.Constants().Get(core::f32(1.0f));
    // Neither 7 nor -1 can be read back as given, which is what the read-back check reports.
    const auto out_of_range = static_cast<EvaluationStage>(7);
    const auto negative = static_cast<EvaluationStage>(-1);
    const std::string stage_read_back = "KEST_ASSERT(Stage() == stage)";
    struct Case {
        const char* name;
        const core::type::Type* type;
        EvaluationStage stage;
        const core::constant::Value* constant;
        std::vector<std::string> reports;
        // The stage the node returns afterwards. It differs from the one passed in only in the
        // rows with an impossible stage, which read back as kRuntime.
        EvaluationStage read_back;
    };
    // Traced for the impossible stage with a constant: the type is present, the constant is there
    // while the stage is not kConstant, the constant's type matches, and the stage does not read
    // back. That leaves two messages. In rows without a constant there is no constant type to
    // compare, so a null type adds one message alone.
    const Case cases[] = {
        {"not evaluated",
         f32,
         EvaluationStage::kNotEvaluated,
         nullptr,
         {},
         EvaluationStage::kNotEvaluated},
        {"override", f32, EvaluationStage::kOverride, nullptr, {}, EvaluationStage::kOverride},
        {"null type at runtime",
         nullptr,
         EvaluationStage::kRuntime,
         nullptr,
         {kTypeCheck},
         EvaluationStage::kRuntime},
        {"null type, constant stage, no constant",
         nullptr,
         EvaluationStage::kConstant,
         nullptr,
         {kTypeCheck, kStageCheck},
         EvaluationStage::kConstant},
        {"stage out of range",
         f32,
         out_of_range,
         nullptr,
         {stage_read_back},
         EvaluationStage::kRuntime},
        {"negative stage", f32, negative, nullptr, {stage_read_back}, EvaluationStage::kRuntime},
        {"stage out of range with a constant",
         f32,
         out_of_range,
         one,
         {kStageCheck, stage_read_back},
         EvaluationStage::kRuntime},
        {"override with a constant",
         f32,
         EvaluationStage::kOverride,
         one,
         {kStageCheck},
         EvaluationStage::kOverride},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ICECaptureForTesting ice;
        const ValueExpression* value = Value(c.type, c.stage, c.constant);
        EXPECT_EQ(ice.Messages(), c.reports);
        // Searches for part of the path, so the directory does not matter. This test's own file
        // name does not contain the text and could not match by accident.
        for (const ICECaptureForTesting::Report& report : ice.Reports()) {
            EXPECT_NE(report.file.find("value_expression.cc"), std::string::npos) << report.file;
        }
        EXPECT_EQ(value->Type(), c.type);
        EXPECT_EQ(value->Stage(), c.read_back);
        EXPECT_EQ(value->ConstantValue(), c.constant);
    }
}

// Looks at where the report comes from, and at the state of the load afterwards.
TEST_F(SemValueExpressionTest, ALoadThatIsNoReferenceIsReportedFromTheLoadSource) {
    const core::type::Type* f32 = b.Types().GetF32();
    const ValueExpression* value = Value(f32, EvaluationStage::kRuntime, nullptr);
    ICECaptureForTesting ice;
    auto* load = b.create<Load>(value, nullptr);
    // One report and not two: the f32 value still supplies a type, so the base class has nothing
    // to report. ASSERT also guards the indexing below.
    ASSERT_EQ(ice.Reports().size(), 1u);
    EXPECT_EQ(ice.Messages()[0], "KEST_ASSERT(ref->Type()->Is<core::type::Reference>())");
    EXPECT_NE(ice.Reports()[0].file.find("load.cc"), std::string::npos) << ice.Reports()[0].file;
    // The load keeps the operand it was given and the runtime stage even though the check failed.
    EXPECT_EQ(load->Reference(), value);
    EXPECT_EQ(load->Stage(), EvaluationStage::kRuntime);
}

}  // namespace
}  // namespace kest::sem
