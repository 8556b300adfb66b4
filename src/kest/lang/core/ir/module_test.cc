// Tests of ir::Module: the names of values and moving a module.

#include "kest/lang/core/ir/module.h"

#include <string>
#include <utility>
#include <vector>

#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using ModuleTest = IRTestHelper;

// Nothing has been built in the fixture's module yet, so this pins the starting state: the root
// block exists from the start, and an empty module already passes validation.
TEST_F(ModuleTest, ANewModuleHoldsAnEmptyRootBlockOnly) {
    ASSERT_NE(mod.root_block, nullptr);
    EXPECT_TRUE(mod.root_block->IsEmpty());
    EXPECT_TRUE(mod.functions.IsEmpty());
    EXPECT_TRUE(mod.constant_cache.IsEmpty());
    EXPECT_EQ(mod.disassembly, nullptr);
    ExpectValid();
}

TEST_F(ModuleTest, Names) {
    FunctionParam* a = b.FunctionParam(ty_i32());
    FunctionParam* c = b.FunctionParam(ty_i32());
    EXPECT_FALSE(mod.NameOf(a).IsValid());
    mod.SetName(a, "x");
    // A second SetName replaces the first, while two values may share one name: a and c compare
    // equal below.
    mod.SetName(a, "y");
    EXPECT_EQ(mod.NameOf(a).Name(), "y");
    mod.SetName(c, "y");
    EXPECT_EQ(mod.NameOf(a), mod.NameOf(c));
    Function* f = b.Function("f", ty_void());
    EXPECT_EQ(mod.NameOf(f).Name(), "f");
    b.Append(f->Block(), [&] { b.Return(f); });
    ExpectValid();
}

TEST_F(ModuleTest, NamesGivenByTwoModulesStayApart) {
    // The value records the slot of the first module that names it; the second keeps its own.
    FunctionParam* a = b.FunctionParam(ty_i32());
    FunctionParam* c = b.FunctionParam(ty_i32());
    FunctionParam* d = b.FunctionParam(ty_i32());
    // The order of naming matters: d takes slot 1 here and c takes slot 1 in the other module, so
    // the same number stands for two different values.
    mod.SetName(d, "d");
    Module other;
    other.SetName(c, "theirs");
    other.SetName(a, "first");
    mod.SetName(a, "mine");
    EXPECT_EQ(mod.NameOf(a).Name(), "mine");
    EXPECT_EQ(other.NameOf(a).Name(), "first");
    // c holds slot 1 of the other module, which names d in this one.
    EXPECT_FALSE(mod.NameOf(c).IsValid());
    EXPECT_EQ(other.NameOf(c).Name(), "theirs");
    // c still records the other module's slot 1, so a rename that trusted that number would
    // overwrite d's name here; the check of d below would catch it.
    mod.SetName(c, "renamed");
    other.SetName(c, "again");
    EXPECT_EQ(mod.NameOf(c).Name(), "renamed");
    EXPECT_EQ(other.NameOf(c).Name(), "again");
    EXPECT_EQ(mod.NameOf(a).Name(), "mine");
    EXPECT_EQ(mod.NameOf(d).Name(), "d");
    EXPECT_FALSE(other.NameOf(d).IsValid());
}

// A discard has no result to carry a name, so NameOf reports the failed assertion and returns an
// invalid name. The capture lets the test go on after the report.
TEST_F(ModuleTest, NamingThroughAnInstructionWithoutOneResultIsAnInternalError) {
    ICECaptureForTesting capture;
    Builder unplaced(mod);
    Discard* discard = unplaced.Discard();
    EXPECT_FALSE(mod.NameOf(discard).IsValid());
    // Comparing the whole list shows that exactly one failure was reported. The string is the
    // asserted condition's text, so rewording that condition changes this expectation.
    EXPECT_EQ(
        capture.Messages(),
        std::vector<std::string>{"KEST_ASSERT(inst->HasResults() && !inst->HasMultiResults())"});
    discard->Destroy();
    ExpectValid();
}

TEST_F(ModuleTest, MovingKeepsEveryObject) {
    Function* f = b.Function("f", ty_i32());
    b.Append(f->Block(), [&] { b.Return(f, core::i32(3)); });
    // Taken before the move, since afterwards only the new module is read.
    const std::string text = Disassemble(mod);
    Module moved(std::move(mod));
    EXPECT_EQ(moved.functions.Length(), 1u);
    // The same pointer, not an equal copy: pointers to IR objects held from before the move stay
    // usable.
    EXPECT_EQ(moved.functions[0], f);
    EXPECT_EQ(moved.NameOf(f).Name(), "f");
    EXPECT_EQ(Disassemble(moved), text);
    EXPECT_EQ(Validate(moved), Success);
}

}  // namespace
}  // namespace kest::core::ir
