// Tests of sem::Function: defaults, callees, ancestors, discards and resource queries.

#include "kest/lang/wgsl/sem/function.h"

#include <optional>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/statement.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;

// Builds small call graphs by hand through a ProgramBuilder, with no source text parsed, and
// checks what sem::Function answers about them. A test creates functions, records calls, globals,
// pairs or discards on them, and then asks a query, which works its answer out from those records.
// The order of recording matters, because the lists follow it. Where an answer is kept or shared,
// the tests compare addresses and not just contents.
class SemFunctionTest : public testing::Test {
  protected:
    // Parameters, return type and body stay empty, so a test has to record on the semantic
    // function whatever it is meant to use.
    const ast::Function* Decl(const char* name, VectorRef<const ast::Attribute*> attributes = {}) {
        return b.Func(Source{}, name, {}, ast::Type{}, {}, attributes);
    }

    // The lists under test hold pointers, so functions may share a name, as the 64 functions
    // called "f" in each chain test do.
    Function* Fn(const char* name) { return b.create<Function>(Decl(name)); }

    // The call is recorded on neither function, and its statement is null. A test adds it to the
    // caller, the callee or both itself; for queries that walk up to callers, CallFrom is the
    // helper to use.
    const Call* CallOf(const Function* callee) {
        // The name in the syntax node is the same for each call; the function called is decided by
        // the `callee` pointer given to the semantic call.
        auto* node = b.Call(Source{}, b.Expr(b.Ident(Source{}, "callee")),
                            VectorRef<const ast::Expression*>{});
        return b.create<Call>(node, callee, EvaluationStage::kRuntime,
                              VectorRef<const ValueExpression*>{}, nullptr, nullptr, false);
    }

    /// A call of `callee` in a statement of `caller`, recorded on both.
    const Call* CallFrom(Function* caller, Function* callee) {
        auto* node = b.Call(Source{}, b.Expr(b.Ident(Source{}, "callee")),
                            VectorRef<const ast::Expression*>{});
        // The statement is the one argument of the call that names the caller, so it is what leads
        // from a call site back up to the calling function.
        auto* statement = b.create<Statement>(nullptr, nullptr, caller);
        auto* call = b.create<Call>(node, callee, EvaluationStage::kRuntime,
                                    VectorRef<const ValueExpression*>{}, statement, nullptr, false);
        // The two records serve opposite directions: call sites feed the walk up to entry points,
        // direct calls feed the walks down to callees, globals and pairs.
        callee->AddCallSite(call);
        caller->AddDirectCall(call);
        return call;
    }

    /// A module-scope `var` of store type `type`, with a binding when `binding` is given.
    const GlobalVariable* Global(const core::type::Type* type,
                                 core::AddressSpace address_space,
                                 std::optional<BindingPoint> binding,
                                 VectorRef<const ast::Attribute*> attributes = {}) {
        // The attributes go onto the syntax node alone; the semantic variable created next is not
        // given them separately.
        auto* declaration = b.Var(Source{}, b.Symbols().New("g"), attributes);
        return b.create<GlobalVariable>(declaration, type, EvaluationStage::kRuntime, address_space,
                                        core::Access::kRead, nullptr, binding, std::nullopt,
                                        std::nullopt);
    }

    // GoogleTest makes a new fixture for each test, so nodes, types and symbols do not carry over
    // from one test to another.
    ProgramBuilder b;
};

TEST_F(SemFunctionTest, ANewFunctionStartsWithDefaults) {
    Function* f = Fn("f");
    // Nothing has been set on `f`, so it has no RarelySet; the size, return location and return
    // index are read from the shared defaults.
    EXPECT_EQ(f->WorkgroupSize(), (WorkgroupSize{1u, 1u, 1u}));
    EXPECT_FALSE(f->ReturnLocation().has_value());
    EXPECT_FALSE(f->ReturnIndex().has_value());
    EXPECT_EQ(f->Behaviors(), Behaviors{Behavior::kNext});
    EXPECT_FALSE(f->MustUse());
    EXPECT_EQ(f->Stage(), EvaluationStage::kRuntime);
    // Null, not the void type: the signature is empty until something fills it in.
    EXPECT_EQ(f->ReturnType(), nullptr);
    EXPECT_TRUE(f->Parameters().IsEmpty());
    EXPECT_EQ(f->DiscardStatement(), nullptr);
    // A function does not count as its own callee, so one without calls gives an empty list.
    EXPECT_TRUE(f->TransitivelyCalledFunctions().IsEmpty());

    // No setter is called on this function, so the answer has to come from the attribute on its
    // declaration.
    auto* must_use = b.create<Function>(
        Decl("g", Vector<const ast::Attribute*, 1>{b.create<ast::MustUseAttribute>(Source{})}));
    EXPECT_TRUE(must_use->MustUse());
}

TEST_F(SemFunctionTest, CalleesAreListedOnceButEveryCallIsKept) {
    Function* caller = Fn("caller");
    Function* callee = Fn("callee");
    Function* leaf = Fn("leaf");
    // Two separate call nodes with one target, so that the lists of calls and the list of callees
    // must differ in length.
    const Call* first = CallOf(callee);
    const Call* second = CallOf(callee);
    for (const Call* call : {first, second}) {
        callee->AddCallSite(call);
        caller->AddDirectCall(call);
    }
    // Recorded on the caller's side only, which is enough for a query that walks downwards.
    callee->AddDirectCall(CallOf(leaf));

    const UniqueVector<const Function*, 8>& called = caller->TransitivelyCalledFunctions();
    // Two calls of `callee` and one of `leaf` give two entries, since a repeated target is not
    // listed again.
    ASSERT_EQ(called.Length(), 2u);
    EXPECT_EQ(called[0], callee);
    EXPECT_EQ(called[1], leaf);
    EXPECT_TRUE(called.Contains(leaf));
    // The same address on a second question shows that the list was kept and not worked out anew.
    EXPECT_EQ(&caller->TransitivelyCalledFunctions(), &called);
    ASSERT_EQ(caller->DirectCalls().Length(), 2u);
    EXPECT_EQ(caller->DirectCalls()[0], first);
    EXPECT_EQ(caller->DirectCalls()[1], second);
    ASSERT_EQ(callee->CallSites().Length(), 2u);
    EXPECT_EQ(callee->CallSites()[1], second);
    EXPECT_EQ(first->Target(), callee);
}

// Each callee comes with what it calls before the caller's next call is taken, and a function
// reached a second way is not listed again.
TEST_F(SemFunctionTest, CalledFunctionsFollowEachCalleeByWhatItCalls) {
    Function* main = Fn("main");
    Function* a = Fn("a");
    // Named `b_fn` because a local `b` would hide the fixture's builder, which the later Fn and
    // CallOf calls go through.
    Function* b_fn = Fn("b");
    Function* c = Fn("c");
    Function* d = Fn("d");
    a->AddDirectCall(CallOf(c));
    b_fn->AddDirectCall(CallOf(c));
    b_fn->AddDirectCall(CallOf(d));
    main->AddDirectCall(CallOf(a));
    main->AddDirectCall(CallOf(b_fn));

    const UniqueVector<const Function*, 8>& called = main->TransitivelyCalledFunctions();
    // The walk takes `a`, then its callee `c`, then `b_fn`, passes over `c` as already listed, and
    // ends with `d`. A breadth-first walk would give a, b, c, d instead.
    ASSERT_EQ(called.Length(), 4u);
    EXPECT_EQ(called[0], a);
    EXPECT_EQ(called[1], c);
    EXPECT_EQ(called[2], b_fn);
    EXPECT_EQ(called[3], d);
    // Asked for itself, `b_fn` lists both `c` and `d`, although `main` met `c` through `a`.
    EXPECT_EQ(b_fn->TransitivelyCalledFunctions().Length(), 2u);

    // A call added after a question is in the next answer.
    Function* e = Fn("e");
    // The answer kept for `main` holds four entries and is out of date after this call. The checks
    // ask again and do not read `called`, which refers to the earlier answer.
    main->AddDirectCall(CallOf(e));
    ASSERT_EQ(main->TransitivelyCalledFunctions().Length(), 5u);
    EXPECT_EQ(main->TransitivelyCalledFunctions()[4], e);
}

// Threads that ask at once all get the one list.
TEST_F(SemFunctionTest, CalledFunctionsAreWorkedOutOnceForEveryThread) {
    Function* main = Fn("main");
    Function* previous = main;
    // Each function calls the next, so `main` reaches 64 others and, not counting itself, must
    // list 64.
    for (int i = 0; i < 64; i++) {
        Function* next = Fn("f");
        previous->AddDirectCall(CallOf(next));
        previous = next;
    }
    const UniqueVector<const Function*, 8>* lists[4] = {};
    std::vector<std::thread> threads;
    for (auto& list : lists) {
        // Each thread writes through a reference to its own array element, so the threads share
        // only the function they ask. The elements are read after the joins.
        threads.emplace_back([&list, main] { list = &main->TransitivelyCalledFunctions(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (auto* list : lists) {
        EXPECT_EQ(list, lists[0]);
    }
    EXPECT_EQ(lists[0]->Length(), 64u);
}

// The entry points are found up the call sites, and listed in the order they were resolved.
// Threads that ask at once for the lists worked out from a chain's globals and pairs all get
// the one list of each.
TEST_F(SemFunctionTest, ListsOfGlobalsAndPairsAreWorkedOutOnceForEveryThread) {
    const core::type::Type* f32 = b.Types().GetF32();
    Function* main = Fn("main");
    Function* previous = main;
    for (int i = 0; i < 64; i++) {
        Function* next = Fn("f");
        previous->AddDirectCall(CallOf(next));
        // Uniforms belong to the pipeline view even without a binding point. `main` names no
        // global and calls one function, so its list is that of the first function in the chain,
        // and 64 distinct globals are well past kFewGlobals, which is 8.
        next->AddDirectlyReferencedGlobal(Global(f32, core::AddressSpace::kUniform, {}));
        // This variable appears only in the pair and is not recorded as a referenced global, so
        // the list of globals ends at 64 entries and not 128. The null sampler still makes a valid
        // pair.
        next->AddTextureSamplerPair(Global(f32, core::AddressSpace::kHandle, {}), nullptr);
        previous = next;
    }
    // The lists have different types and only their identity matters, hence plain addresses.
    struct Answers {
        const void* globals = nullptr;
        const void* pipeline = nullptr;
        const void* pairs = nullptr;
    };
    Answers answers[4];
    std::vector<std::thread> threads;
    for (Answers& answer : answers) {
        threads.emplace_back([&answer, main] {
            answer.globals = &main->TransitivelyReferencedGlobals();
            answer.pipeline = &main->TransitivelyReferencedPipelineGlobals();
            answer.pairs = &main->TextureSamplerPairs();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Answers& answer : answers) {
        EXPECT_EQ(answer.globals, answers[0].globals);
        EXPECT_EQ(answer.pipeline, answers[0].pipeline);
        EXPECT_EQ(answer.pairs, answers[0].pairs);
    }
    EXPECT_EQ(main->TransitivelyReferencedGlobals().Length(), 64u);
    EXPECT_EQ(main->TextureSamplerPairs().Length(), 64u);
}

TEST_F(SemFunctionTest, AncestorEntryPointsAreFoundByName) {
    // The compute stage attribute is what makes the function an entry point; the order stands in
    // for the place the resolver would assign.
    auto entry_point = [&](const char* name, uint32_t order) {
        Function* function =
            b.create<Function>(Decl(name, Vector<const ast::Attribute*, 1>{
                                              b.Stage(Source{}, ast::PipelineStage::kCompute)}));
        function->SetResolutionOrder(order);
        return function;
    };
    // With no call sites there is nothing to walk up, so both the list and the lookup by name come
    // back empty.
    Function* uncalled = Fn("uncalled");
    EXPECT_TRUE(uncalled->AncestorEntryPoints().IsEmpty());
    EXPECT_FALSE(uncalled->HasAncestorEntryPoint(b.Symbols().Register("main_a")));

    Function* helper = Fn("helper");
    Function* mid = Fn("mid");
    Function* main_a = entry_point("main_a", 2);
    Function* main_b = entry_point("main_b", 3);
    // All four calls are recorded before the first question about `helper`, because its answer is
    // kept once worked out. `main_b` reaches `helper` twice, directly and through `mid`, but may
    // be listed only once.
    CallFrom(mid, helper);
    CallFrom(main_b, helper);
    CallFrom(main_a, mid);
    CallFrom(main_b, mid);
    ASSERT_EQ(helper->AncestorEntryPoints().Length(), 2u);
    // Resolution order decides, 2 before 3, even though `main_b` calls `helper` directly and
    // `main_a` only reaches it through `mid`.
    EXPECT_EQ(helper->AncestorEntryPoints()[0], main_a);
    EXPECT_EQ(helper->AncestorEntryPoints()[1], main_b);
    EXPECT_TRUE(helper->HasAncestorEntryPoint(b.Symbols().Register("main_a")));
    EXPECT_TRUE(helper->HasAncestorEntryPoint(b.Symbols().Register("main_b")));
    // Neither `helper` itself nor its caller `mid` is an entry point, so their names must not be
    // found.
    EXPECT_FALSE(helper->HasAncestorEntryPoint(b.Symbols().Register("helper")));
    EXPECT_FALSE(helper->HasAncestorEntryPoint(b.Symbols().Register("mid")));
    EXPECT_EQ(mid->AncestorEntryPoints().Length(), 2u);
    // An entry point is not its own ancestor.
    EXPECT_TRUE(main_a->AncestorEntryPoints().IsEmpty());
}

TEST_F(SemFunctionTest, TheFirstDiscardIsKept) {
    Function* f = Fn("f");
    auto* first = b.create<Statement>(nullptr, nullptr, f);
    auto* second = b.create<Statement>(nullptr, nullptr, f);
    f->SetDiscardStatement(first);
    // The setter stores a statement only while the field is null, so this second call changes
    // nothing.
    f->SetDiscardStatement(second);
    EXPECT_EQ(f->DiscardStatement(), first);
}

TEST_F(SemFunctionTest, BuiltinsAndTextureSamplerPairsAreOrderedSets) {
    Function* f = Fn("f");
    auto* builtin = b.create<BuiltinFn>(wgsl::BuiltinFn::kAbs, b.Types().GetF32(),
                                        VectorRef<const Parameter*>{}, EvaluationStage::kConstant,
                                        0u, false, true);
    f->AddDirectlyCalledBuiltin(builtin);
    f->AddDirectlyCalledBuiltin(builtin);
    EXPECT_EQ(f->DirectlyCalledBuiltins().Length(), 1u);

    // The store type plays no part here, since pairs are compared by the variables' addresses; f32
    // will do for both.
    const GlobalVariable* texture = Global(b.Types().GetF32(), core::AddressSpace::kHandle, {});
    const GlobalVariable* sampler = Global(b.Types().GetF32(), core::AddressSpace::kHandle, {});
    f->AddTextureSamplerPair(texture, sampler);
    // The same texture without a sampler is a different pair, while the next line repeats the
    // first one. Three adds therefore leave two pairs, in order of first use.
    f->AddTextureSamplerPair(texture, nullptr);
    f->AddTextureSamplerPair(texture, sampler);
    ASSERT_EQ(f->TextureSamplerPairs().Length(), 2u);
    EXPECT_EQ(f->TextureSamplerPairs()[0], (VariablePair{texture, sampler}));
    EXPECT_EQ(f->TextureSamplerPairs()[1], (VariablePair{texture, nullptr}));
}

TEST_F(SemFunctionTest, ResourceQueriesSelectBoundGlobalsInOrder) {
    core::type::Manager& types = b.Types();
    const core::type::Type* f32 = types.GetF32();
    const core::type::Type* sampler =
        types.Get<core::type::Sampler>(core::type::SamplerKind::kSampler);
    const core::type::Type* comparison =
        types.Get<core::type::Sampler>(core::type::SamplerKind::kComparisonSampler);
    const core::type::Type* sampled =
        types.Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, f32);
    const core::type::Type* multisampled =
        types.Get<core::type::MultisampledTexture>(core::type::TextureDimension::k2d, f32);

    const GlobalVariable* uniform = Global(f32, core::AddressSpace::kUniform, BindingPoint{0, 1});
    // This uniform and the unbound sampler below have no binding point, so the queries must leave
    // them out although their address space or type matches.
    const GlobalVariable* unbound_uniform = Global(f32, core::AddressSpace::kUniform, {});
    const GlobalVariable* storage = Global(f32, core::AddressSpace::kStorage, BindingPoint{0, 2});
    const GlobalVariable* plain = Global(sampler, core::AddressSpace::kHandle, BindingPoint{1, 0});
    const GlobalVariable* unbound_sampler = Global(sampler, core::AddressSpace::kHandle, {});
    const GlobalVariable* compare =
        Global(comparison, core::AddressSpace::kHandle, BindingPoint{1, 1});
    const GlobalVariable* texture =
        Global(sampled, core::AddressSpace::kHandle, BindingPoint{2, 0});
    const GlobalVariable* ms =
        Global(multisampled, core::AddressSpace::kHandle, BindingPoint{2, 1});

    Function* f = Fn("f");
    // The globals are added in the reverse of their declaration order, which puts `ms` before
    // `texture`; the last check relies on this.
    for (const GlobalVariable* global :
         {ms, texture, compare, unbound_sampler, plain, storage, unbound_uniform, uniform}) {
        f->AddDirectlyReferencedGlobal(global);
    }

    // The length check also shows that unbound globals were dropped. A failed ASSERT returns from
    // the lambda alone, so the remaining queries are still checked.
    auto expect_one = [](const VariableBindings& bindings, const GlobalVariable* global,
                         BindingPoint point) {
        ASSERT_EQ(bindings.Length(), 1u);
        EXPECT_EQ(bindings[0].first, global);
        EXPECT_EQ(bindings[0].second, point);
    };
    expect_one(f->TransitivelyReferencedUniformVariables(), uniform, {0, 1});
    expect_one(f->TransitivelyReferencedStorageBufferVariables(), storage, {0, 2});
    // The comparison sampler is a sampler type too, but of another kind, so it must appear only in
    // the query on the next line.
    expect_one(f->TransitivelyReferencedSamplerVariables(), plain, {1, 0});
    expect_one(f->TransitivelyReferencedComparisonSamplerVariables(), compare, {1, 1});
    expect_one(f->TransitivelyReferencedSampledTextureVariables(), texture, {2, 0});
    expect_one(f->TransitivelyReferencedMultisampledTextureVariables(), ms, {2, 1});

    // By class: both texture classes derive from the texture base; the order is that of the set.
    const VariableBindings textures =
        f->TransitivelyReferencedVariablesOfType<core::type::Texture>();
    // The result runs from `ms` to `texture`, following the order of adding and not the binding
    // points {2, 1} and {2, 0}.
    ASSERT_EQ(textures.Length(), 2u);
    EXPECT_EQ(textures[0].first, ms);
    EXPECT_EQ(textures[1].first, texture);
}

// Each view keeps the order of the whole list, callees' globals at their first call, and a
// function that only calls another shares its lists.
TEST_F(SemFunctionTest, ViewsOfTheTransitiveGlobals) {
    const core::type::Type* f32 = b.Types().GetF32();
    const GlobalVariable* p = Global(f32, core::AddressSpace::kPrivate, {});
    const GlobalVariable* in = Global(f32, core::AddressSpace::kIn, {});
    const GlobalVariable* u = Global(f32, core::AddressSpace::kUniform, BindingPoint{0, 0});
    const GlobalVariable* in2 = Global(f32, core::AddressSpace::kIn, {});
    const GlobalVariable* q = Global(f32, core::AddressSpace::kPrivate, {});
    const GlobalVariable* w = Global(f32, core::AddressSpace::kWorkgroup, {});
    Function* f = Fn("f");
    Function* g = Fn("g");
    Function* h = Fn("h");
    g->AddDirectlyReferencedGlobal(in2);
    g->AddDirectlyReferencedGlobal(q);
    g->AddDirectlyReferencedGlobal(w);
    f->AddDirectlyReferencedGlobal(p);
    f->AddDirectlyReferencedGlobal(in);
    // The position of this call among the globals matters: `p` and `in` are noted with no callee
    // before them, `u` and `in2` with one, which places the latter two after the globals of `g`.
    f->AddDirectCall(CallOf(g));
    f->AddDirectlyReferencedGlobal(u);
    // Already reached through `g`, so this later direct mention must not add or move an entry.
    f->AddDirectlyReferencedGlobal(in2);
    // `h` names no global itself and has a single callee, which is the case in which a list is
    // shared and not copied.
    h->AddDirectCall(CallOf(f));

    auto list = [](const UniqueVector<const GlobalVariable*, 0>& globals) {
        return std::vector<const GlobalVariable*>(globals.begin(), globals.end());
    };
    using Globals = std::vector<const GlobalVariable*>;
    // `p` and `in` come first, then the whole list of `g` (`in2`, `q`, `w`), then `u`; `in2` keeps
    // its earlier place.
    EXPECT_EQ(list(f->TransitivelyReferencedGlobals()), (Globals{p, in, in2, q, w, u}));
    // Dropping the private variables `p` and `q` leaves the rest in order; the workgroup variable
    // `w` stays.
    EXPECT_EQ(list(f->TransitivelyReferencedPipelineGlobals()), (Globals{in, in2, w, u}));
    EXPECT_EQ(list(f->TransitivelyReferencedInterfaceGlobals()), (Globals{in, in2}));
    // Addresses are compared because equal contents would also pass if `h` held a copy.
    EXPECT_EQ(&h->TransitivelyReferencedGlobals(), &f->TransitivelyReferencedGlobals());
    EXPECT_EQ(&h->TransitivelyReferencedPipelineGlobals(),
              &f->TransitivelyReferencedPipelineGlobals());
    // `f` names globals of its own and so represents itself, and `h` answers with `f`.
    EXPECT_EQ(h->GlobalsRepresentative(GlobalsView::kInterface), f);
    // Null means that the function reaches no global of the view at all.
    EXPECT_EQ(Fn("none")->GlobalsRepresentative(), nullptr);
}

TEST_F(SemFunctionTest, AttributeQueriesPairEachGlobalWithItsFirstAttribute) {
    const core::type::Type* f32 = b.Types().GetF32();
    const ast::LocationAttribute* first = b.Location(Source{}, b.Expr(1));
    const ast::LocationAttribute* second = b.Location(Source{}, b.Expr(2));
    const ast::BuiltinAttribute* builtin = b.Builtin(Source{}, core::BuiltinValue::kPosition);
    // Both variables are inputs because the attribute queries read the interface view, which would
    // leave out a private or uniform variable.
    const GlobalVariable* located =
        Global(f32, core::AddressSpace::kIn, {}, Vector<const ast::Attribute*, 2>{first, second});
    const GlobalVariable* positioned =
        Global(f32, core::AddressSpace::kIn, {}, Vector<const ast::Attribute*, 1>{builtin});
    Function* f = Fn("f");
    f->AddDirectlyReferencedGlobal(located);
    f->AddDirectlyReferencedGlobal(positioned);

    auto locations = f->TransitivelyReferencedLocationVariables();
    // Two location attributes on one variable still give one entry, and `positioned` is skipped
    // because it has none.
    ASSERT_EQ(locations.Length(), 1u);
    EXPECT_EQ(locations[0].first, located);
    // Compared by node address, so the values 1 and 2 serve only to make two distinct attributes.
    EXPECT_EQ(locations[0].second, first);
    auto builtins = f->TransitivelyReferencedBuiltinVariables();
    ASSERT_EQ(builtins.Length(), 1u);
    EXPECT_EQ(builtins[0].first, positioned);
    EXPECT_EQ(builtins[0].second, builtin);
}

}  // namespace
}  // namespace kest::sem
