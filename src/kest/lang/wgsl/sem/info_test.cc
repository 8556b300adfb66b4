// Tests of sem::Info: lookups, growth, duplicates, other generations, moves and severities.

#include "kest/lang/wgsl/sem/info.h"

#include <cstdint>
#include <string>
#include <utility>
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
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;
using wgsl::DiagnosticSeverity;

// Checks the table that maps AST nodes, by their id, to semantic entries. The tests build nodes
// and entries with a ProgramBuilder, record them either in its own table or in a separate Info
// made with the builder's ID, and read them back through Get. Misuse is checked by constructing an
// ICECaptureForTesting before the offending call, which collects internal errors so that the test
// can carry on and look at the result. The address tests record made-up pointers to reach the
// limits of the handle encoding. The severity tests build a chain of block, function and module
// and ask which level answers.
constexpr wgsl::DiagnosticRule kRule = wgsl::CoreDiagnosticRule::kDerivativeUniformity;
// Compared with the whole message, so rewording the assertion in Info, even just renaming a
// variable in it, makes the duplicate test fail.
constexpr char kAddTwice[] = "KEST_ASSERT(nodes_[ast_node->node_id.value] == nullptr)";

// Owns the builder that the nodes, types and semantic entries come from. GoogleTest makes a new
// fixture for each test, so ids and the builder's table start afresh.
class SemInfoTest : public testing::Test {
  protected:
    // Creates two nodes per call, an identifier and the expression around it, so calls also use up
    // node ids. Repeating a name still gives a distinct node.
    const ast::IdentifierExpression* Name(const char* name) {
        return b.Expr(b.Ident(Source{}, name));
    }

    // Creates an entry without recording it; the caller must still pass it to Add. The statement
    // matters to the severity tests, where the lookup starts from it; null means the expression
    // belongs to no statement.
    const ValueExpression* Value(const ast::Expression* declaration,
                                 const Statement* statement = nullptr) {
        return b.create<ValueExpression>(declaration, b.Types().GetF32(), EvaluationStage::kRuntime,
                                         statement,
                                         /* constant */ nullptr, /* has_side_effects */ false);
    }

    ProgramBuilder b;
};

TEST_F(SemInfoTest, GetGivesTheEntryOfTheNodeAsTheRequestedClass) {
    auto* a = Name("a");
    auto* c = Name("c");
    auto* value = Value(a);
    b.Sem().Add(a, value);

    // An expression looks up its value expression by default.
    EXPECT_EQ(b.Sem().Get(a), value);
    // The entry is a ValueExpression, so asking for it, for its base or for the root class gives
    // the same pointer, while the unrelated TypeExpression below gives null instead of a wrong
    // cast.
    EXPECT_EQ(b.Sem().Get<Expression>(a), value);
    EXPECT_EQ(b.Sem().Get<CastableBase>(a), value);
    EXPECT_EQ(b.Sem().Get<TypeExpression>(a), nullptr);
    // Nothing was recorded for c, which was created after a, so a missing entry must read as null
    // without an internal error.
    EXPECT_EQ(b.Sem().Get(c), nullptr);
    // The cast gives the null a node type, from which the default result class is chosen; a bare
    // nullptr has none.
    EXPECT_EQ(b.Sem().Get(static_cast<const ast::Expression*>(nullptr)), nullptr);
}

TEST_F(SemInfoTest, TheDefaultLookupOfAnExpressionSkipsEntriesWithoutValue) {
    auto* type_name = Name("f32");
    // A type name is also an expression node, but its entry is a TypeExpression. The default
    // lookup therefore gives null although an entry exists, and callers must ask for the class by
    // name to see it.
    b.Sem().Add(type_name, b.create<TypeExpression>(type_name, nullptr, b.Types().GetF32()));
    EXPECT_EQ(b.Sem().Get(type_name), nullptr);
    ASSERT_NE(b.Sem().Get<TypeExpression>(type_name), nullptr);
    EXPECT_EQ(b.Sem().Get<TypeExpression>(type_name)->Type(), b.Types().GetF32());
}

TEST_F(SemInfoTest, TheTableGrowsToTheHighestIdRecorded) {
    std::vector<const ast::Identifier*> nodes;
    // The empty check has to come first, since back() on an empty vector is undefined. The loop
    // stops at the first node whose id is at least 5.
    while (nodes.empty() || nodes.back()->node_id.value < 5) {
        nodes.push_back(b.Ident(Source{}, "n"));
    }
    const ast::Identifier* five = nodes.back();
    const ast::Identifier* two = nullptr;
    for (auto* node : nodes) {
        if (node->node_id.value == 2) {
            two = node;
        }
    }
    // The size expected below depends on these exact ids, so the test stops here if the builder
    // numbers its nodes differently.
    ASSERT_EQ(five->node_id.value, 5u);
    ASSERT_NE(two, nullptr);

    // A table apart from the builder's own, so that its size depends on nothing but the two Adds
    // below. It takes the builder's ID because nodes of another generation are refused.
    Info info(b.ID());
    auto* value_five = Value(Name("e"));
    auto* value_two = Value(Name("e"));
    // The higher id goes first, so the second Add fills a slot inside a table that has already
    // grown, and must not shrink it.
    info.Add(five, value_five);
    info.Add(two, value_two);

    // Ids count from 0, so highest id 5 needs 5 + 1 = 6 slots. Slots between the recorded ones
    // exist but read as null.
    EXPECT_EQ(info.Size(), 6u);
    EXPECT_EQ(info.Get(five), value_five);
    EXPECT_EQ(info.Get(two), value_two);
    for (auto* node : nodes) {
        if (node != five && node != two) {
            EXPECT_EQ(info.Get(node), nullptr) << "node " << node->node_id.value;
        }
    }
    // A node made after the table last grew has no entry.
    EXPECT_EQ(info.Get(Name("later")), nullptr);
}

TEST_F(SemInfoTest, AddingASecondEntryForANodeIsAnInternalErrorAndReplacesTheFirst) {
    auto* a = Name("a");
    auto* first = Value(a);
    auto* second = Value(a);
    b.Sem().Add(a, first);

    ICECaptureForTesting ice;
    b.Sem().Add(a, second);
    // Has to be an ASSERT, because the next line indexes the first report and would read past the
    // end if there were none.
    ASSERT_EQ(ice.Messages(), std::vector<std::string>{kAddTwice});
    EXPECT_NE(ice.Reports()[0].file.find("src/kest/lang/wgsl/sem/info"), std::string::npos);
    // The assertion reports but does not end the Add: the later entry is stored.
    EXPECT_EQ(b.Sem().Get(a), second);
}

TEST_F(SemInfoTest, ANodeOfAnotherGenerationIsAnInternalErrorNotAnotherNodesEntry) {
    ProgramBuilder other;
    auto* foreign = other.Expr(other.Ident(Source{}, "x"));
    // Make sure the foreign node's id has an entry in this table.
    const ast::IdentifierExpression* local = Name("a");
    // Ids of different builders overlap. Raising the local id to at least the foreign one makes
    // the table long enough to cover the foreign id, so a bounds check alone cannot explain the
    // null expected below; the generation has to be compared.
    while (local->node_id.value < foreign->node_id.value) {
        local = Name("a");
    }
    auto* local_value = Value(local);
    b.Sem().Add(local, local_value);

    ICECaptureForTesting ice;
    EXPECT_EQ(b.Sem().Get(foreign), nullptr);
    EXPECT_EQ(ice.Reports().size(), 1u);

    // Drops the report from Get, so that the count of 1 below belongs to Add alone.
    ice.Reset();
    b.Sem().Add(foreign, Value(foreign));
    EXPECT_EQ(ice.Reports().size(), 1u);
    // The refused Add must not have overwritten the local node's slot.
    EXPECT_EQ(b.Sem().Get(local), local_value);
}

TEST_F(SemInfoTest, AddOfANullNodeIsAnInternalError) {
    ICECaptureForTesting ice;
    b.Sem().Add(nullptr, nullptr);
    EXPECT_EQ(ice.Reports().size(), 1u);
}

TEST_F(SemInfoTest, MovingLeavesTheSourceEmptyAndSelfMoveKeepsTheTable) {
    auto* a = Name("a");
    auto* value = Value(a);
    Info info(b.ID());
    info.Add(a, value);
    Info moved(std::move(info));
    EXPECT_EQ(moved.Get(a), value);
    // The moved-from table must still answer lookups, as an empty one: null for a node it used to
    // hold, and size 0.
    EXPECT_EQ(info.Get(a), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(info.Size(), 0u);       // NOLINT(bugprone-use-after-move)

    // Writing the self-move directly can set off a compiler warning. The reference puts the same
    // object on both sides without it. An assignment that cleared its target before taking over
    // the source would lose the entry here.
    Info& self = moved;
    moved = std::move(self);
    EXPECT_EQ(moved.Get(a), value);
}

TEST_F(SemInfoTest, WrapCopiesTheEntriesAndTheModuleButNotTheReferencedOverrides) {
    auto* a = Name("a");
    auto* value = Value(a);
    auto* module = b.create<Module>(VectorRef<const ast::Node*>{}, Extensions{});
    auto* global = b.create<GlobalVariable>(
        nullptr, b.Types().GetF32(), EvaluationStage::kOverride, core::AddressSpace::kUndefined,
        core::Access::kUndefined, nullptr, std::nullopt, std::nullopt, std::nullopt);
    Info info(b.ID());
    info.Add(a, value);
    info.SetModule(module);
    // Overrides are keyed by the semantic entry, not by the AST node, and are kept apart from the
    // node table, which is why Wrap can leave them out.
    info.AddReferencedOverride(value, global);

    Info wrapped = Info::Wrap(info);
    EXPECT_EQ(wrapped.Get(a), value);
    EXPECT_EQ(wrapped.Module(), module);
    EXPECT_EQ(wrapped.ReferencedOverrides(value), nullptr);
    // The source must keep its list; without this check, a Wrap that moved the list away or an
    // AddReferencedOverride that did nothing could go unnoticed.
    EXPECT_NE(info.ReferencedOverrides(value), nullptr);
}

// The table keeps entries as handles into address windows of 128 MiB. Entries recorded at
// addresses spread over the address space (never read through: Get<CastableBase> returns the
// entry as it is) come back unchanged, whatever the order in which their windows were opened.
TEST_F(SemInfoTest, EntriesAnywhereInTheAddressSpaceComeBackUnchanged) {
    constexpr uintptr_t kWindow = uintptr_t{1} << 27;
    struct Case {
        const char* name;
        std::vector<uintptr_t> addresses;
    };
    std::vector<uintptr_t> many_windows;
    // The first push walks the windows upwards and the second downwards, so a window's two
    // addresses usually arrive far apart. For window = 1 they are 977 * kWindow + 8 and 200 * 977
    // * kWindow + kWindow - 8. The 200 distinct windows stay below the table's limit, which a
    // later test reaches with 255.
    for (uintptr_t window = 1; window <= 200; window++) {
        // Windows far apart, and two addresses in each, out of order.
        many_windows.push_back(window * 977 * kWindow + (window % 7) * 8);
        many_windows.push_back((201 - window) * 977 * kWindow + kWindow - 8);
    }
    // All addresses are multiples of 8. In the edge case, kWindow - 8 is the last such address of
    // window 0 and kWindow the first of window 1, so an off-by-one in splitting address into
    // window and offset would show. ~7 is the highest multiple of 8 there is.
    const Case cases[] = {
        {"window 0", {8, 16, kWindow - 8, 0x1000}},
        {"the edges of neighbouring windows", {kWindow - 8, kWindow, 2 * kWindow - 8, 2 * kWindow}},
        {"high user addresses", {0x7fff'ffff'fff8, 0x7fff'f000'0000, 0x5555'5555'5550}},
        {"the top of the address space", {~uintptr_t{7}, uintptr_t{1} << 63, 8}},
        {"a null entry between others", {0x5555'0000'0000, 0, 0x7f00'0000'0008}},
        {"two hundred windows", many_windows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramBuilder builder;
        std::vector<const ast::Identifier*> nodes;
        for (size_t i = 0; i < c.addresses.size(); i++) {
            nodes.push_back(builder.Ident(Source{}, "n"));
        }
        Info info(builder.ID());
        ICECaptureForTesting ice;
        for (size_t i = 0; i < nodes.size(); i++) {
            info.Add(nodes[i], reinterpret_cast<const CastableBase*>(c.addresses[i]));
        }
        // Must come before the move, which leaves info empty. From here on the two tables are
        // compared with the same expected addresses.
        Info wrapped = Info::Wrap(info);
        Info moved(std::move(info));
        EXPECT_TRUE(ice.Reports().empty());
        for (size_t i = 0; i < nodes.size(); i++) {
            const auto expected = reinterpret_cast<const CastableBase*>(c.addresses[i]);
            EXPECT_EQ(moved.Get<CastableBase>(nodes[i]), expected) << i;
            EXPECT_EQ(wrapped.Get<CastableBase>(nodes[i]), expected) << i;
        }
        // A replacement in another window, and one by null.
        moved.Replace(nodes[0], reinterpret_cast<const CastableBase*>(0x6000'0000'0000));
        moved.Replace(nodes.back(), nullptr);
        EXPECT_EQ(moved.Get<CastableBase>(nodes[0]),
                  reinterpret_cast<const CastableBase*>(0x6000'0000'0000));
        EXPECT_EQ(moved.Get<CastableBase>(nodes.back()), nullptr);
        // Replacing in the moved table must not reach the wrapped one, although both began with
        // the same entries.
        EXPECT_EQ(wrapped.Get<CastableBase>(nodes[0]),
                  reinterpret_cast<const CastableBase*>(c.addresses[0]));
        // An empty entry takes a first entry without complaint.
        moved.Add(nodes.back(), reinterpret_cast<const CastableBase*>(c.addresses.back()));
        EXPECT_TRUE(ice.Reports().empty());
    }
}

// A small table keeps 2-byte handles into windows of 64 KiB and is widened when it meets an 8th
// window or grows past its most entries. Whatever the step that widens it (an Add, a Replace,
// a growth by Add or by Grow), every entry, empty or not, comes back unchanged, in the table and
// in the tables wrapped around it before and after.
TEST_F(SemInfoTest, EntriesSurviveTheWideningOfASmallTable) {
    constexpr uintptr_t kSmallWindow = uintptr_t{1} << 16;
    constexpr uint64_t kNarrowMost = 4096;
    // What is done to the table after the first entries are in. Just one step runs per case, so a
    // failure points to the operation that caused the widening.
    enum class Step { kNone, kAdd, kReplace, kAddFar, kGrow };
    struct Case {
        const char* name;
        /// Entries recorded first, at ids 0, 2, 4..., taking turns over `windows` windows.
        size_t entries;
        size_t windows;
        Step step;
    };
    // With seven windows in use, the next new one forces the widening. The last case uses 1500
    // entries, hence 3002 nodes, which is still below 4096, so there too it is the window and not
    // the size that widens the table.
    const Case cases[] = {
        {"one window", 40, 1, Step::kNone},
        {"seven windows, then an 8th by the last Add", 7, 7, Step::kNone},
        {"an 8th window by Add", 7, 7, Step::kAdd},
        {"an 8th window by Replace", 7, 7, Step::kReplace},
        {"an id past the most entries", 7, 7, Step::kAddFar},
        {"a growth past the most entries", 7, 7, Step::kGrow},
        {"many entries in seven windows, then an 8th window", 1500, 7, Step::kAdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramBuilder builder;
        std::vector<const ast::Identifier*> nodes;
        // Twice the entries leaves every odd id empty, and the extra two give a free last node.
        // With 7 entries there are 16 nodes: ids 0 to 12 by twos are filled, and ids 1 and 15 stay
        // free for the Adds further down.
        while (nodes.size() < 2 * c.entries + 2) {
            nodes.push_back(builder.Ident(Source{}, "n"));
        }
        std::vector<uintptr_t> expected(nodes.size(), 0);
        Info info(builder.ID());
        for (size_t i = 0; i < c.entries; i++) {
            // Seven windows give the numbers 3, 8, 13, 18, 23, 28 and 33, so no two are
            // neighbours.
            const uintptr_t window = 3 + 5 * (i % c.windows);
            // The first seven entries sit on the last multiple of 8 in their window, the largest
            // offset a handle must hold. Later ones use 8 * i, at most 8 * 1499 = 11992, which
            // stays inside 65536. For i = 8 with seven windows, window is 8 and the address 8 *
            // 65536 + 64 = 524352.
            expected[2 * i] = window * kSmallWindow + (i < 7 ? kSmallWindow - 8 : 8 * i);
            info.Add(nodes[2 * i], reinterpret_cast<const CastableBase*>(expected[2 * i]));
        }
        const Info before = Info::Wrap(info);
        // Copied before the step, since kReplace and kAdd change expected, while the table wrapped
        // earlier must go on giving the old entries.
        const std::vector<uintptr_t> recorded = expected;
        ICECaptureForTesting ice;
        // Lies in 64 KiB window 0x7f123456, far from windows 3 to 33, so recording it always needs
        // a new window.
        const uintptr_t far = uintptr_t{0x7f12'3456'7000};
        const ast::Identifier* later = nullptr;
        switch (c.step) {
            case Step::kNone:
                break;
            case Step::kAdd:
                expected[1] = far;
                info.Add(nodes[1], reinterpret_cast<const CastableBase*>(far));
                break;
            case Step::kReplace:
                expected[0] = far;
                info.Replace(nodes[0], reinterpret_cast<const CastableBase*>(far));
                break;
            case Step::kAddFar:
                // Ids up to 4096 are passed over, so the node that is recorded has an id above the
                // limit and the growth comes from the Add itself. Its entry is also in a new
                // window.
                while (later == nullptr || later->node_id.value <= kNarrowMost) {
                    later = builder.Ident(Source{}, "later");
                }
                info.Add(later, reinterpret_cast<const CastableBase*>(far));
                break;
            case Step::kGrow:
                // Grow sets the size without recording anything: 4096 + 100 = 4196 slots, of which
                // the new ones are empty.
                info.Grow(kNarrowMost + 100);
                EXPECT_EQ(info.Size(), kNarrowMost + 100);
                break;
        }
        EXPECT_TRUE(ice.Reports().empty());
        const Info after = Info::Wrap(info);
        for (size_t i = 0; i < nodes.size(); i++) {
            const auto entry = reinterpret_cast<const CastableBase*>(expected[i]);
            EXPECT_EQ(info.Get<CastableBase>(nodes[i]), entry) << i;
            EXPECT_EQ(after.Get<CastableBase>(nodes[i]), entry) << i;
        }
        // Checks the recorded ids alone, against the addresses from before the step, to show that
        // widening one table leaves a table wrapped earlier intact.
        for (size_t i = 0; i < c.entries; i++) {
            EXPECT_EQ(before.Get<CastableBase>(nodes[2 * i]),
                      reinterpret_cast<const CastableBase*>(recorded[2 * i]))
                << i;
        }
        if (later != nullptr) {
            EXPECT_EQ(info.Get<CastableBase>(later), reinterpret_cast<const CastableBase*>(far));
        }
        // The widened table still takes entries in the windows it has and in new ones, and an
        // empty entry takes a first entry without complaint.
        info.Replace(nodes[0], reinterpret_cast<const CastableBase*>(expected[0] + 8));
        // Usually expected[0] is 0x3fff8, the end of 64 KiB window 3, so adding 8 gives 0x40000
        // and crosses into window 4. After kReplace it is far + 8 instead, within a window already
        // in use.
        EXPECT_EQ(info.Get<CastableBase>(nodes[0]),
                  reinterpret_cast<const CastableBase*>(expected[0] + 8));
        // The last node has an odd id and has had no entry so far. 0x10000000 is 256 MiB, two
        // windows of 128 MiB, so this address needs a new window in the wide table too.
        info.Add(nodes.back(), reinterpret_cast<const CastableBase*>(far + 0x1000'0000));
        EXPECT_EQ(info.Get<CastableBase>(nodes.back()),
                  reinterpret_cast<const CastableBase*>(far + 0x1000'0000));
        EXPECT_TRUE(ice.Reports().empty());
    }
}

TEST_F(SemInfoTest, AnEntryPastTheLastAddressWindowOrOffTheGridIsAnInternalError) {
    constexpr uintptr_t kWindow = uintptr_t{1} << 27;
    std::vector<const ast::Identifier*> nodes;
    // Nodes 0 to 254 fill the windows, 255 is refused for its window, 256 is accepted in an
    // existing window and 257 is refused for its alignment.
    for (int i = 0; i < 258; i++) {
        nodes.push_back(b.Ident(Source{}, "n"));
    }
    Info info(b.ID());
    ICECaptureForTesting ice;
    // Window 0 holds null; 255 more windows fill the table.
    for (uintptr_t i = 0; i < 255; i++) {
        // Opens windows 1 to 255, one per node, each at a different offset. The last, i = 254, is
        // 255 * kWindow + 2032.
        info.Add(nodes[i], reinterpret_cast<const CastableBase*>((i + 1) * kWindow + 8 * i));
    }
    EXPECT_TRUE(ice.Reports().empty());
    // Window 300 has not been opened and no place is left for it, so the Add must report and leave
    // the node without an entry, not store a handle that decodes to another address.
    info.Add(nodes[255], reinterpret_cast<const CastableBase*>(300 * kWindow));
    ASSERT_EQ(ice.Reports().size(), 1u);
    EXPECT_NE(ice.Messages()[0].find("past the table's last address window"), std::string::npos);
    EXPECT_EQ(info.Get<CastableBase>(nodes[255]), nullptr);
    // An address in a window the table has still takes an entry; one off the grid does not.
    info.Add(nodes[256], reinterpret_cast<const CastableBase*>(7 * kWindow + 16));
    // Still 1: window 7 was opened by i = 6, so a full table refuses new windows, not new entries.
    EXPECT_EQ(ice.Reports().size(), 1u);
    // The window exists, but 4 is not a multiple of 8, unlike the offset 16 accepted just before.
    // Dropping the low bits would give back a different pointer, so this must be reported.
    info.Add(nodes[257], reinterpret_cast<const CastableBase*>(7 * kWindow + 4));
    EXPECT_EQ(ice.Reports().size(), 2u);
    EXPECT_EQ(info.Get<CastableBase>(nodes[257]), nullptr);
    // Neither refused Add may have disturbed the entries recorded before it.
    for (uintptr_t i = 0; i < 255; i++) {
        EXPECT_EQ(info.Get<CastableBase>(nodes[i]),
                  reinterpret_cast<const CastableBase*>((i + 1) * kWindow + 8 * i));
    }
    EXPECT_EQ(info.Get<CastableBase>(nodes[256]),
              reinterpret_cast<const CastableBase*>(7 * kWindow + 16));
}

TEST_F(SemInfoTest, ReferencedOverridesKeepFirstInsertionOrderWithoutRepeats) {
    auto* node = Value(Name("a"));
    // The overrides are built from identical arguments, so they differ by address alone, and
    // repeats have to be recognised by pointer.
    auto make_override = [&] {
        return b.create<GlobalVariable>(nullptr, b.Types().GetF32(), EvaluationStage::kOverride,
                                        core::AddressSpace::kUndefined, core::Access::kUndefined,
                                        nullptr, std::nullopt, std::nullopt, std::nullopt);
    };
    auto* first = make_override();
    auto* second = make_override();
    EXPECT_EQ(b.Sem().ReferencedOverrides(node), nullptr);
    // Added against creation order, so a list sorted by creation would fail. The sequence second,
    // first, second must give second, first: the repeat neither adds an element nor moves the
    // existing one.
    b.Sem().AddReferencedOverride(node, second);
    b.Sem().AddReferencedOverride(node, first);
    b.Sem().AddReferencedOverride(node, second);
    const Info::OverrideList* list = b.Sem().ReferencedOverrides(node);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Length(), 2u);
    EXPECT_EQ((*list)[0], second);
    EXPECT_EQ((*list)[1], first);
}

// Builds the nesting that a severity lookup climbs: inner lies in body, body in function, and the
// module comes last. No level has a severity yet; each test sets the ones it needs.
class SemInfoSeverityTest : public SemInfoTest {
  protected:
    void SetUp() override {
        function = b.create<Function>(nullptr);
        body = b.create<FunctionBlockStatement>(function);
        inner = b.create<BlockStatement>(nullptr, body, function);
        module = b.create<Module>(VectorRef<const ast::Node*>{}, Extensions{});
        // The lookup finds the module through the table, so without this call the last step of the
        // chain would have nothing to ask.
        b.Sem().SetModule(module);
    }

    Function* function = nullptr;
    FunctionBlockStatement* body = nullptr;
    BlockStatement* inner = nullptr;
    Module* module = nullptr;
};

TEST_F(SemInfoSeverityTest, TheInnermostLevelThatSetsTheRuleWins) {
    // Each level gets a different severity, so the value returned tells which level answered. They
    // are set out of nesting order, so the last one set cannot win by accident.
    function->SetDiagnosticSeverity(kRule, DiagnosticSeverity::kError);
    inner->SetDiagnosticSeverity(kRule, DiagnosticSeverity::kOff);
    module->SetDiagnosticSeverity(kRule, DiagnosticSeverity::kWarning);

    auto* in_inner = Name("a");
    b.Sem().Add(in_inner, Value(in_inner, inner));
    auto* in_body = Name("b");
    // Body sets nothing itself, so this lookup must climb one step further, to the function's
    // kError.
    b.Sem().Add(in_body, Value(in_body, body));
    // A global variable lies in no statement or function, so the module's kWarning is the one that
    // applies.
    auto* global = b.Var(Source{}, "g", b.ty(b.Symbols().Register("f32")));
    b.Sem().Add(global,
                b.create<GlobalVariable>(global, b.Types().GetF32(), EvaluationStage::kRuntime,
                                         core::AddressSpace::kPrivate, core::Access::kReadWrite,
                                         nullptr, std::nullopt, std::nullopt, std::nullopt));

    ICECaptureForTesting ice;
    EXPECT_EQ(b.Sem().SeverityFor(in_inner, kRule), DiagnosticSeverity::kOff);
    EXPECT_EQ(b.Sem().SeverityFor(in_body, kRule), DiagnosticSeverity::kError);
    EXPECT_EQ(b.Sem().SeverityFor(global, kRule), DiagnosticSeverity::kWarning);
    EXPECT_TRUE(ice.Reports().empty());
}

TEST_F(SemInfoSeverityTest, AStatementAndAFunctionAnswerForThemselves) {
    function->SetDiagnosticSeverity(kRule, DiagnosticSeverity::kInfo);
    module->SetDiagnosticSeverity(kRule, DiagnosticSeverity::kWarning);
    auto* function_node = Name("f");
    // The function and the block are recorded under plain expression nodes, since the lookup goes
    // by the class of the entry found, not by the kind of node.
    b.Sem().Add(function_node, function);
    auto* statement_node = Name("s");
    b.Sem().Add(statement_node, inner);

    EXPECT_EQ(b.Sem().SeverityFor(function_node, kRule), DiagnosticSeverity::kInfo);
    // The inner block sets nothing, so the answer comes from the function around it, ahead of the
    // module's kWarning.
    EXPECT_EQ(b.Sem().SeverityFor(statement_node, kRule), DiagnosticSeverity::kInfo);
}

TEST_F(SemInfoSeverityTest, AnUnresolvedNodeReportsAndAnswersFromTheModule) {
    module->SetDiagnosticSeverity(kRule, DiagnosticSeverity::kWarning);
    ICECaptureForTesting ice;
    // The node has no entry, so there is no statement or function to start from. The assertion is
    // reported and the lookup still falls back to the module's level.
    EXPECT_EQ(b.Sem().SeverityFor(Name("unresolved"), kRule), DiagnosticSeverity::kWarning);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(sem != nullptr)"});
}

TEST_F(SemInfoSeverityTest, ARuleThatNoLevelSetsReportsAndGivesUndefined) {
    auto* a = Name("a");
    // The node is resolved and the whole chain is present, but no level sets the rule. This
    // separates the final check on the severity from the one on a missing entry.
    b.Sem().Add(a, Value(a, inner));
    ICECaptureForTesting ice;
    EXPECT_EQ(b.Sem().SeverityFor(a, kRule), DiagnosticSeverity::kUndefined);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{
                                  "KEST_ASSERT(severity != wgsl::DiagnosticSeverity::kUndefined)"});
}

}  // namespace
}  // namespace kest::sem
