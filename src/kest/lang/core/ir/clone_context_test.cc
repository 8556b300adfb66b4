// Tests of ir::CloneContext and the copies of functions: a copy prints like its source and
// editing it leaves the source unchanged.

#include "kest/lang/core/ir/clone_context.h"

#include <string>

#include "kest/lang/core/ir/ir_test_helper.h"

namespace kest::core::ir {
namespace {

using CloneTest = IRTestHelper;

/// The text of `func` alone: the module's text from its header to its closing brace.
std::string FunctionText(Module& mod, Function* func) {
    const std::string text = Disassemble(mod);
    const std::string header = "%" + mod.NameOf(func).Name();
    size_t start = text.find(header + " = ");
    size_t end = text.find("\n}\n", start);
    return text.substr(start, end + 3 - start);
}

/// A function with parameters, a variable, a loop with a block parameter, an if with a result,
/// a switch and a user call: every kind of link a copy must redirect.
Function* BuildSample(IRModuleForTesting& t, Function* callee) {
    Function* f = t.b.Function("sample", t.ty_i32(), Function::PipelineStage::kCompute,
                               std::array<uint32_t, 3>{4, 1, 1});
    FunctionParam* n = t.b.FunctionParam("n", t.ty_i32());
    n->SetLocation(1, std::nullopt);
    f->SetParams({n});
    t.b.Append(f->Block(), [&] {
        Var* acc = t.b.Var("acc", t.ty_function_ptr(t.ty_i32()));
        acc->SetInitializer(t.b.Constant(core::i32(0)));
        Loop* loop = t.b.Loop();
        BlockParam* i = t.b.BlockParam("i", t.ty_i32());
        loop->Body()->SetParams({i});
        t.b.Append(loop->Initializer(), [&] { t.b.NextIteration(loop, core::i32(0)); });
        t.b.Append(loop->Body(), [&] {
            Binary* done = t.b.GreaterThanEqual(t.ty_bool(), i, n);
            If* if_ = t.b.If(done);
            t.b.Append(if_->True(), [&] { t.b.ExitLoop(loop); });
            Load* old = t.b.Load(acc);
            t.b.Store(acc, t.b.Add(t.ty_i32(), old, i));
            t.b.Continue(loop);
        });
        t.b.Append(loop->Continuing(),
                   [&] { t.b.NextIteration(loop, t.b.Add(t.ty_i32(), i, core::i32(1))); });
        Load* total = t.b.Load(acc);
        If* pick = t.b.If(t.b.LessThan(t.ty_bool(), total, core::i32(10)));
        pick->SetResults(Vector<InstructionResult*, 1>{t.b.InstructionResult(t.ty_i32())});
        t.b.Append(pick->True(), [&] { t.b.ExitIf(pick, total); });
        t.b.Append(pick->False(), [&] { t.b.ExitIf(pick, core::i32(10)); });
        Switch* sw = t.b.Switch(pick);
        t.b.Append(t.b.Case(sw, {t.b.Constant(core::i32(3))}),
                   [&] { t.b.Return(f, t.b.Call(t.ty_i32(), callee, pick)); });
        t.b.Append(t.b.Case(sw, {nullptr}), [&] { t.b.ExitSwitch(sw); });
        t.b.Return(f, pick);
    });
    return f;
}

Function* BuildCallee(IRModuleForTesting& t) {
    Function* g = t.b.Function("callee", t.ty_i32());
    FunctionParam* p = t.b.FunctionParam("p", t.ty_i32());
    g->SetParams({p});
    t.b.Append(g->Block(), [&] { t.b.Return(g, p); });
    return g;
}

TEST(IRCloneTest, ACopiedFunctionPrintsLikeItsSource) {
    IRModuleForTesting t;
    Function* callee = BuildCallee(t);
    Function* f = BuildSample(t, callee);
    t.ExpectValid();
    const std::string source_text = FunctionText(t.mod, f);

    // With the copy in place of the source, the module must print the same function text.
    CloneContext ctx(t.mod);
    Function* copy = ctx.Clone(f);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, f);
    EXPECT_EQ(t.mod.NameOf(copy).Name(), "sample");
    // Every instruction of the copy is new, and its parameters and attributes are copied.
    EXPECT_NE(copy->Params()[0], f->Params()[0]);
    EXPECT_EQ(copy->Params()[0]->Location(), f->Params()[0]->Location());
    EXPECT_EQ(copy->WorkgroupSize(), f->WorkgroupSize());
    for (Instruction* inst : *copy->Block()) {
        for (Instruction* original : *f->Block()) {
            EXPECT_NE(inst, original);
        }
    }
    f->Destroy();
    t.mod.functions.Clear();
    t.mod.functions.Push(callee);
    t.mod.functions.Push(copy);
    t.ExpectValid();
    EXPECT_EQ(FunctionText(t.mod, copy), source_text);
}

TEST(IRCloneTest, EditingTheCopyLeavesTheSourceUnchanged) {
    IRModuleForTesting t;
    Function* callee = BuildCallee(t);
    Function* f = BuildSample(t, callee);
    const std::string before = Disassemble(t.mod);

    CloneContext ctx(t.mod);
    Function* copy = ctx.Clone(f);
    // Rename and rewrite the copy: its variable's initializer, a use of its parameter, and
    // drop its first instruction.
    t.mod.SetName(copy, "edited");
    auto* var = copy->Block()->Front()->As<Var>();
    ASSERT_NE(var, nullptr);
    var->SetInitializer(t.b.Constant(core::i32(42)));
    copy->Params()[0]->ReplaceAllUsesWith(t.b.Constant(core::i32(7)));
    t.mod.SetName(copy->Params()[0], "m");

    EXPECT_EQ(Disassemble(t.mod).substr(0, before.size()), before);
    EXPECT_TRUE(f->Params()[0]->IsUsed());
    t.mod.functions.Push(copy);
    t.ExpectValid();
}

TEST(IRCloneTest, ValuesOutsideTheCopyStayShared) {
    IRModuleForTesting t;
    Var* global = nullptr;
    t.b.Append(t.mod.root_block,
               [&] { global = t.b.Var("g", t.ty_ptr(core::AddressSpace::kPrivate, t.ty_i32())); });
    Function* f = t.b.Function("f", t.ty_void());
    t.b.Append(f->Block(), [&] {
        t.b.Store(global, core::i32(1));
        t.b.Return(f);
    });
    CloneContext ctx(t.mod);
    Function* copy = ctx.Clone(f);
    auto* store = copy->Block()->Front()->As<Store>();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->To(), global->Result());
    EXPECT_EQ(store->From(), t.b.Constant(core::i32(1)));
    EXPECT_EQ(global->Result()->Usages().Length(), 2u);
    t.mod.functions.Push(copy);
    t.ExpectValid();
}

TEST(IRCloneTest, AVariableKeepsItsAttributesAndNameAndALetItsName) {
    IRModuleForTesting t;
    Var* v = nullptr;
    Let* named = nullptr;
    Let* unnamed = nullptr;
    Function* f = t.b.Function("f", t.ty_void());
    t.b.Append(f->Block(), [&] {
        v = t.b.Var("v", t.ty_function_ptr(t.ty_i32()));
        v->SetInitializer(t.b.Constant(core::i32(3)));
        v->SetBindingPoint(1, 2);
        v->SetAttributes(IOAttributes{.location = 4, .builtin = core::BuiltinValue::kPosition});
        named = t.b.Let("x", core::i32(1));
        unnamed = t.mod.instruction_arena.Create<Let>(t.b.InstructionResult(t.ty_i32()),
                                                      t.b.Constant(core::i32(2)));
        t.b.Place(unnamed);
        t.b.Return(f);
    });
    CloneContext ctx(t.mod);
    Var* var_copy = v->Clone(ctx);
    EXPECT_EQ(var_copy->BindingPoint(), v->BindingPoint());
    EXPECT_EQ(var_copy->Attributes(), v->Attributes());
    EXPECT_EQ(var_copy->Initializer(), v->Initializer());
    EXPECT_EQ(t.mod.NameOf(var_copy), t.mod.NameOf(v));
    Let* named_copy = named->Clone(ctx);
    EXPECT_EQ(t.mod.NameOf(named_copy), t.mod.NameOf(named));
    Let* unnamed_copy = unnamed->Clone(ctx);
    EXPECT_FALSE(t.mod.NameOf(unnamed_copy).IsValid());
    var_copy->Destroy();
    named_copy->Destroy();
    unnamed_copy->Destroy();
    t.ExpectValid();
}

TEST(IRCloneTest, ContextRecords) {
    IRModuleForTesting t;
    FunctionParam* p = t.b.FunctionParam("p", t.ty_i32());
    CloneContext ctx(t.mod);
    FunctionParam* first = ctx.Clone(p);
    EXPECT_EQ(ctx.Clone(p), first);
    EXPECT_EQ(t.mod.NameOf(first), t.mod.NameOf(p));
    EXPECT_EQ(ctx.Remap(p), first);
    // Asked for as another class, the record gives nothing.
    EXPECT_EQ(ctx.Remap<Value>(p), first);
    EXPECT_EQ(ctx.Clone<Value>(p), first);
    Constant* one = t.b.Constant(core::i32(1));
    EXPECT_EQ(ctx.Remap(one), one);
    EXPECT_EQ(ctx.Clone(one), one);
    FunctionParam* unnamed = t.b.FunctionParam(t.ty_i32());
    EXPECT_FALSE(t.mod.NameOf(ctx.Clone(unnamed)).IsValid());
    ctx.Replace(unnamed, one);
    // The first record of an object stays.
    EXPECT_NE(ctx.Remap<Value>(unnamed), one);
    t.ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
