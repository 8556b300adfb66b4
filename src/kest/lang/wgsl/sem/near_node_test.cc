// Tests of the 4-byte words in which an expression keeps its statement and its root and a
// statement its parent: exact reads at and past every limit of their reach, and none.

#include "kest/lang/wgsl/sem/near_node.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/compound_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::sem {
namespace {

// Places semantic nodes at chosen distances and checks that the 4-byte words linking them give
// back exactly the pointers they were made from. The first test runs the encoder on made-up
// addresses through CheckReach. Those after it build real nodes in a Reservation and go through
// the nodes' own constructors, setters and getters; the last does so on a page near address 0.
// Nodes placed by hand are also destroyed by hand, in reverse order of construction and before
// their memory is unmapped.
constexpr int64_t kGiB = int64_t{1} << 30;

// One row of a case table: the name that a failure prints, the signed byte distance from owner to
// target, and a flag that the tests read differently.
struct ReachCase {
    const char* name;
    int64_t distance;
    // CheckReach takes this as the result expected of EncodeNear. The parent test takes false to
    // mean that there is no parent at all, and the expression and load tests do not read it.
    bool near;
};

// Checks one flag width against a table, then the null target. Distances must be multiples of 8,
// since the word counts whole 8-byte steps.
template <uint32_t kFlagBits>
void CheckReach(const std::vector<ReachCase>& cases) {
    using Word = NearNode<kFlagBits>;
    // Any address will do: the words are only worked out, nothing is read through them.
    const uintptr_t owner_address = uintptr_t{0x4000'0000'0000};
    const void* owner = reinterpret_cast<const void*>(owner_address);
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        const void* target = reinterpret_cast<const void*>(owner_address + c.distance);
        // Starts with every bit set, so that an EncodeNear that returned true without writing the
        // word would fail the IsNear check below.
        uint32_t word = 0xFFFF'FFFF;
        ASSERT_EQ(Word::EncodeNear(owner, target, word), c.near);
        // A refused target has no near word to decode; the far path needs a declaration's origin
        // and is covered by the tests with real nodes.
        if (!c.near) {
            continue;
        }
        EXPECT_TRUE(Word::IsNear(word));
        // Distance 0 encodes as word 0, which must not pass for null: null is the far bit with
        // index 0.
        EXPECT_FALSE(Word::IsNull(word));
        // The owner ORs its own flags into these low bits, so the encoder has to leave them clear.
        EXPECT_EQ(word & (Word::kFarBit | Word::kFlagMask), 0u);
        // Tries each combination of flags: one for width 0, eight for width 3, 32 for width 5.
        // None may shift the decoded target.
        for (uint32_t flags = 0; flags <= Word::kFlagMask; flags++) {
            EXPECT_EQ(Word::DecodeNear(owner, word | flags), target);
        }
    }
    // None is out of reach from where nodes lie, and reads back exactly from an owner within
    // reach of address 0.
    uint32_t word = 0;
    // The owner sits at 2^46, so address 0 is 64 TiB before it, past the reach of each width
    // tested.
    EXPECT_FALSE(Word::EncodeNear(owner, nullptr, word));
    // The highest address used from which null is still near: the backward reach, 2^(33 -
    // kFlagBits), less one step, capped at 1 GiB - 8. Width 5 gives 2^28 - 8; widths 0 and 3 both
    // give 1 GiB - 8.
    const uintptr_t furthest_low =
        std::min(uintptr_t{0x3FFF'FFF8}, (uintptr_t{1} << (33 - kFlagBits)) - 8);
    // Null is an ordinary distance here: from 0x10000 it is -8192 steps. IsNull is false for such
    // a word, so only the decoded pointer shows that there is no target.
    for (const uintptr_t address : {uintptr_t{0x10000}, furthest_low}) {
        const void* low_owner = reinterpret_cast<const void*>(address);
        ASSERT_TRUE(Word::EncodeNear(low_owner, nullptr, word));
        EXPECT_EQ(Word::DecodeNear(low_owner, word), nullptr);
    }
}

// An expression's word reaches 8 GiB either way in 8-byte steps, a statement's, which keeps
// three flags beside it, 1 GiB, and a value expression's root, beside five flags, 256 MiB.
TEST(SemNearNodeTest, AWordReachesExactlyItsRange) {
    // One low bit is taken, leaving 31 for signed steps: -2^30 to 2^30 - 1 steps of 8 bytes. The
    // positive end is therefore one step short of 8 GiB.
    CheckReach<0>({
        {"the next step", 8, true},
        {"the step before", -8, true},
        {"itself", 0, true},
        {"the furthest step after", 8 * kGiB - 8, true},
        {"the furthest step before", -8 * kGiB, true},
        {"one step past the end", 8 * kGiB, false},
        {"one step before the start", -8 * kGiB - 8, false},
        {"a terabyte away", 1024 * kGiB, false},
    });
    // Four low bits are taken, leaving 28: -2^27 to 2^27 - 1 steps. The last case is 2^59 steps,
    // which moved up by four bits is 2^63, too large for int64_t, so the range has to be tested
    // before the shift.
    CheckReach<3>({
        {"the next step", 8, true},
        {"the step before", -8, true},
        {"the furthest step after", kGiB - 8, true},
        {"the furthest step before", -kGiB, true},
        {"one step past the end", kGiB, false},
        {"one step before the start", -kGiB - 8, false},
        {"a terabyte before", -1024 * kGiB, false},
        {"a distance that overflows as it is moved into place", int64_t{1} << 62, false},
    });
    // Six low bits are taken, leaving 26: -2^25 to 2^25 - 1 steps, or 256 MiB either way.
    CheckReach<5>({
        {"the next step", 8, true},
        {"the step before", -8, true},
        {"the furthest step after", kGiB / 4 - 8, true},
        {"the furthest step before", -kGiB / 4, true},
        {"one step past the end", kGiB / 4, false},
        {"one step before the start", -kGiB / 4 - 8, false},
        {"a terabyte after", 1024 * kGiB, false},
    });
}

/// Address room reserved without memory, in which pages are made usable where a case needs an
/// object, so that objects lie at exact distances from each other.
class Reservation {
  public:
    // The 64 KiB beyond 8 GiB leaves room for the objects placed just past the longest reach, such
    // as one at 8 GiB + 4096 + 64.
    static constexpr int64_t kHalf = 8 * kGiB + 64 * 1024;

    // PROT_NONE and MAP_NORESERVE claim the addresses only. A failed mmap leaves base_ null, which
    // tests must check with Valid() before calling At().
    Reservation() {
        void* base =
            mmap(nullptr, 2 * kHalf, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base_ = base == MAP_FAILED ? nullptr : static_cast<char*>(base);
    }
    // Unmaps the whole range, including pages opened by At(). It runs no destructors for objects
    // placed there.
    ~Reservation() {
        if (base_ != nullptr) {
            munmap(base_, 2 * kHalf);
        }
    }
    // A copy would unmap the same range a second time.
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    bool Valid() const { return base_ != nullptr; }

    /// `bytes` of usable memory `offset` bytes from the middle of the room.
    void* At(int64_t offset, size_t bytes) {
        // The middle is page-aligned, as kHalf is a multiple of 4096, so an offset that is a
        // multiple of 8 gives an address aligned to 8.
        const uintptr_t address = reinterpret_cast<uintptr_t>(base_ + kHalf + offset);
        // mprotect works on whole pages, so the start is rounded down and the end up, in units of
        // 4096 bytes. For offset -64 and 48 bytes, that opens the single page just before the
        // middle. Opening a page again keeps its contents.
        const uintptr_t first_page = address & ~uintptr_t{4095};
        const uintptr_t end = (address + bytes + 4095) & ~uintptr_t{4095};
        if (mprotect(reinterpret_cast<void*>(first_page), end - first_page,
                     PROT_READ | PROT_WRITE) != 0) {
            return nullptr;
        }
        return reinterpret_cast<void*>(address);
    }

  private:
    char* base_ = nullptr;
};

// The distances of a target from its owner, at and past the limits of both words' reach.
const std::vector<ReachCase>& Distances() {
    // Targets exist at all these distances, so the flag is true even past a word's reach. The
    // 64-byte rows also set a size limit: the object at the middle and the one at -64 must each
    // fit in 64 bytes, or the two overlap.
    static const std::vector<ReachCase> kDistances = {
        {"just after", 64, true},
        {"just before", -64, true},
        {"a statement's furthest after", kGiB - 8, true},
        {"past a statement's reach after", kGiB, true},
        {"a statement's furthest before", -kGiB, true},
        {"past a statement's reach before", -kGiB - 8, true},
        {"an expression's furthest after", 8 * kGiB - 8, true},
        {"past an expression's reach after", 8 * kGiB, true},
        {"an expression's furthest before", -8 * kGiB, true},
        {"past an expression's reach before", -8 * kGiB - 8, true},
    };
    return kDistances;
}

// Wherever its statement lies, an expression reads it back exactly, for a declaration of a
// builder and for none; without a statement it reads none.
TEST(SemNearNodeTest, AnExpressionReadsItsStatementWhereverItLies) {
    Reservation room;
    if (!room.Valid()) {
        GTEST_SKIP() << "no room for 16 GiB of addresses";
    }
    ProgramBuilder b;
    const ast::Expression* declaration = b.Expr(int32_t{1});
    // With a null declaration, a target out of reach is kept under NodeOrigins::kNone, so both
    // ways of finding the origin are exercised.
    const ast::Expression* const declarations[] = {declaration, nullptr};
    for (const ReachCase& c : Distances()) {
        for (const ast::Expression* expression_declaration : declarations) {
            SCOPED_TRACE(std::string(c.name) + (expression_declaration ? "" : ", no declaration"));
            void* statement_room = room.At(c.distance, sizeof(Statement));
            void* expression_room = room.At(0, sizeof(ValueExpression));
            ASSERT_NE(statement_room, nullptr);
            ASSERT_NE(expression_room, nullptr);
            auto* statement = new (statement_room) Statement(nullptr, nullptr, nullptr);
            auto* expression = new (expression_room)
                ValueExpression(expression_declaration, b.Types().GetI32(),
                                core::EvaluationStage::kRuntime, statement,
                                /* constant */ nullptr, /* has_side_effects */ false);
            // At 8 GiB the distance is 2^30 steps, one more than a near word holds, so the
            // statement must come back through the nodes kept for the declaration's origin.
            EXPECT_EQ(expression->Stmt(), statement);
            EXPECT_EQ(expression->Declaration(), expression_declaration);
            EXPECT_EQ(expression->Type(), b.Types().GetI32());
            expression->~ValueExpression();
            statement->~Statement();
        }
    }
    // Reuses the middle of the room, whose page the loop has already made writable and whose last
    // expression is destroyed.
    auto* alone = new (room.At(0, sizeof(ValueExpression))) ValueExpression(
        declaration, b.Types().GetI32(), core::EvaluationStage::kRuntime, nullptr, nullptr, false);
    EXPECT_EQ(alone->Stmt(), nullptr);
    alone->~ValueExpression();
}

// Wherever its operand lies, a load reads it back exactly, and its side effects and behaviours
// stay apart from it whatever is set.
TEST(SemNearNodeTest, ALoadReadsItsReferenceWhereverItLies) {
    Reservation room;
    if (!room.Valid()) {
        GTEST_SKIP() << "no room for 16 GiB of addresses";
    }
    ProgramBuilder b;
    const ast::Expression* declaration = b.Expr(int32_t{1});
    const core::type::Type* i32 = b.Types().GetI32();
    const core::type::Type* ref = b.Types().Get<core::type::Reference>(
        core::AddressSpace::kFunction, i32, core::Access::kReadWrite);
    const Behaviors all{Behavior::kReturn, Behavior::kBreak, Behavior::kContinue, Behavior::kNext};
    std::vector<ReachCase> cases = Distances();
    // A root shares its word with five flags and so reaches only 256 MiB; these rows add the
    // limits that the shared table lacks.
    cases.push_back({"a root's furthest after", kGiB / 4 - 8, true});
    cases.push_back({"past a root's reach after", kGiB / 4, true});
    cases.push_back({"past a root's reach before", -kGiB / 4 - 8, true});
    for (const ReachCase& c : cases) {
        // A load copies this flag from its reference, so both values have to survive beside the
        // root word.
        for (const bool has_side_effects : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (has_side_effects ? ", side effects" : ""));
            void* reference_room = room.At(c.distance, sizeof(ValueExpression));
            void* load_room = room.At(0, sizeof(Load));
            ASSERT_NE(reference_room, nullptr);
            ASSERT_NE(load_room, nullptr);
            auto* reference = new (reference_room)
                ValueExpression(declaration, ref, core::EvaluationStage::kRuntime, nullptr,
                                /* constant */ nullptr, has_side_effects);
            auto* load = new (load_room) Load(reference, nullptr);
            EXPECT_EQ(load->Reference(), reference);
            // The reference was made without a root variable, and the load takes over its root, so
            // there is none to report.
            EXPECT_EQ(load->RootIdentifier(), nullptr);
            EXPECT_EQ(load->Type(), i32);
            EXPECT_EQ(load->HasSideEffects(), has_side_effects);
            EXPECT_EQ(load->Behaviors(), Behaviors{Behavior::kNext});
            // Sets all the behaviours and then clears them, so that a write spilling into
            // neighbouring bits would change the reference or the side effects checked afterwards.
            load->Behaviors() = all;
            EXPECT_EQ(load->Behaviors(), all);
            load->Behaviors() = Behaviors{};
            EXPECT_EQ(load->Behaviors(), Behaviors{});
            EXPECT_EQ(load->Reference(), reference);
            EXPECT_EQ(load->Declaration(), declaration);
            EXPECT_EQ(load->HasSideEffects(), has_side_effects);
            load->~Load();
            reference->~ValueExpression();
        }
    }
}

// Wherever its parent lies, a statement reads it back exactly, and its flags, function and
// behaviours stay apart from it whatever is set; without a parent it reads none.
TEST(SemNearNodeTest, AStatementReadsItsParentWhereverItLies) {
    Reservation room;
    if (!room.Valid()) {
        GTEST_SKIP() << "no room for 16 GiB of addresses";
    }
    ProgramBuilder b;
    const ast::Statement* declaration = b.Return(Source{});
    Function* function = b.create<Function>(b.Func(Source{}, "f", {}, ast::Type{}, {}));
    const Behaviors all{Behavior::kReturn, Behavior::kBreak, Behavior::kContinue, Behavior::kNext};
    std::vector<ReachCase> cases = Distances();
    // False stands here for a statement without a parent; the distance of this row is not used.
    cases.push_back({"none", 0, false});
    const ast::Statement* const declarations[] = {declaration, nullptr};
    for (const ReachCase& c : cases) {
        for (const ast::Statement* statement_declaration : declarations) {
            SCOPED_TRACE(std::string(c.name) + (statement_declaration ? "" : ", no declaration"));
            CompoundStatement* parent = nullptr;
            if (c.near) {
                void* parent_room = room.At(c.distance, sizeof(CompoundStatement));
                ASSERT_NE(parent_room, nullptr);
                parent = new (parent_room) CompoundStatement(nullptr, nullptr, function);
            }
            void* statement_room = room.At(0, sizeof(Statement));
            ASSERT_NE(statement_room, nullptr);
            auto* statement =
                new (statement_room) Statement(statement_declaration, parent, function);
            // Checked on the fresh statement, then again after setters have run, so that a failure
            // shows which step disturbed the parent.
            EXPECT_EQ(statement->Parent(), parent);
            EXPECT_EQ(statement->Declaration(), statement_declaration);
            EXPECT_EQ(statement->Behaviors(), Behaviors{Behavior::kNext});
            EXPECT_TRUE(statement->IsReachable());

            statement->SetIsReachable(false);
            statement->SetBehaviors(all);
            EXPECT_EQ(statement->Parent(), parent);
            statement->SetDiagnosticSeverity(wgsl::CoreDiagnosticRule::kDerivativeUniformity,
                                             wgsl::DiagnosticSeverity::kOff);
            EXPECT_EQ(statement->Parent(), parent);
            EXPECT_EQ(statement->Function(), function);
            EXPECT_FALSE(statement->IsReachable());
            EXPECT_EQ(statement->Behaviors(), all);
            // Moves the flags and behaviours to their opposite values, so that both setting and
            // clearing bits are seen to leave the parent alone.
            statement->Behaviors() = Behaviors{};
            statement->SetIsReachable(true);
            EXPECT_EQ(statement->Parent(), parent);
            EXPECT_TRUE(statement->IsReachable());
            EXPECT_EQ(statement->Behaviors(), Behaviors{});
            EXPECT_EQ(statement->Function(), function);
            // The direct parent is itself a CompoundStatement, so the search must stop at it, or
            // return null where there is none.
            EXPECT_EQ(statement->FindFirstParent<CompoundStatement>(), parent);

            statement->~Statement();
            if (parent != nullptr) {
                parent->~CompoundStatement();
            }
        }
    }
}

// A variable's words (its initializer, last user, statement and what it shadows) read back
// exactly, and its uses and their ring with them, with the other side near, a gigabyte away or
// out of the words' reach, after or before.
TEST(SemNearNodeTest, VariablesAndTheirUsesReadTheirNodesWhereverTheyLie) {
    Reservation room;
    if (!room.Valid()) {
        GTEST_SKIP() << "no room for 16 GiB of addresses";
    }
    ProgramBuilder b;
    const ast::Var* declaration = b.Var(Source{}, "v", b.ty(b.Symbols().Register("i32")));
    const ast::IdentifierExpression* name = b.Expr(b.Ident(Source{}, "v"));
    const core::type::Type* i32 = b.Types().GetI32();
    // The extra 4096 bytes put the far group on other pages and, in the last two rows, beyond the
    // 8 GiB reach.
    const std::vector<ReachCase> cases = {
        {"near", 4096, true},
        {"a gigabyte after", kGiB + 4096, true},
        {"a gigabyte before", -kGiB - 4096, true},
        {"past a variable's reach after", 8 * kGiB + 4096, true},
        {"past a variable's reach before", -8 * kGiB - 4096, true},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One group of nodes at the middle of the room, the other `c.distance` away.
        void* statement_room = room.At(-512, sizeof(Statement));
        // The statement, initializer and first user lie on one side of the gap, the variable and
        // second user on the other. Links between the users, and from the variable to its
        // statement and initializer, therefore cross it. The variable must fit in the 64 bytes
        // before the second user.
        void* initializer_room = room.At(-256, sizeof(ValueExpression));
        void* first_room = room.At(0, sizeof(VariableUser));
        void* variable_room = room.At(c.distance, sizeof(LocalVariable));
        void* second_room = room.At(c.distance + 64, sizeof(VariableUser));
        ASSERT_TRUE(statement_room && initializer_room && first_room && variable_room &&
                    second_room);
        auto* statement = new (statement_room) Statement(nullptr, nullptr, nullptr);
        auto* initializer = new (initializer_room)
            ValueExpression(name, i32, core::EvaluationStage::kRuntime, statement, nullptr, false);
        auto* variable = new (variable_room)
            LocalVariable(declaration, i32, core::EvaluationStage::kRuntime,
                          core::AddressSpace::kFunction, core::Access::kReadWrite, statement,
                          /* constant_value */ nullptr);
        auto* first = new (first_room)
            VariableUser(name, core::EvaluationStage::kRuntime, statement, nullptr, variable);
        auto* second = new (second_room)
            VariableUser(name, core::EvaluationStage::kRuntime, statement, nullptr, variable);
        // Read before any setter runs: the words not yet set must give null and the list of users
        // must be empty.
        EXPECT_EQ(variable->Stmt(), statement);
        EXPECT_EQ(variable->Initializer(), nullptr);
        EXPECT_EQ(variable->Shadows(), nullptr);
        EXPECT_TRUE(variable->Users().IsEmpty());
        variable->SetInitializer(initializer);
        // Any node will do as the shadowed declaration; the first user serves because it lies
        // across the gap.
        variable->SetShadows(first);
        variable->AddUser(first);
        variable->AddUser(second);
        EXPECT_EQ(variable->Initializer(), initializer);
        EXPECT_EQ(variable->Shadows(), first);
        for (const VariableUser* user : {first, second}) {
            EXPECT_EQ(user->Variable(), variable);
            EXPECT_EQ(user->RootIdentifier(), variable);
            EXPECT_EQ(user->Stmt(), statement);
            EXPECT_EQ(user->Behaviors(), Behaviors{Behavior::kNext});
        }
        std::vector<const VariableUser*> users;
        for (const VariableUser* user : variable->Users()) {
            users.push_back(user);
        }
        // The users must come back in the order they were added, although the link between them
        // spans the gap.
        EXPECT_EQ(users, (std::vector<const VariableUser*>{first, second}));
        EXPECT_EQ(variable->Users().Length(), 2u);

        second->~VariableUser();
        first->~VariableUser();
        variable->~LocalVariable();
        initializer->~ValueExpression();
        statement->~Statement();
    }
}

// Nodes near address 0, where a word could reach it, still read back none as none.
TEST(SemNearNodeTest, NoneReadsBackAsNoneNearAddressZero) {
    // The address is 256 MiB, so address 0 is within the 1 GiB reach of a parent word and the 8
    // GiB reach of an expression's statement word. MAP_FIXED_NOREPLACE keeps an existing mapping
    // there from being replaced.
    void* low = mmap(reinterpret_cast<void*>(uintptr_t{0x1000'0000}), 4096, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (low == MAP_FAILED) {
        GTEST_SKIP() << "no page at 256 MiB";
    }
    ProgramBuilder b;
    auto* statement = new (low) Statement(nullptr, nullptr, nullptr);
    auto* expression = new (static_cast<char*>(low) + 64)
        ValueExpression(b.Expr(int32_t{1}), b.Types().GetI32(), core::EvaluationStage::kRuntime,
                        nullptr, /* constant */ nullptr, /* has_side_effects */ false);
    EXPECT_EQ(statement->Parent(), nullptr);
    // The walk up the parents has to test the decoded pointer: a near word for null does not match
    // IsNull, and following it would read address 0.
    EXPECT_EQ(statement->FindFirstParent<CompoundStatement>(), nullptr);
    EXPECT_EQ(expression->Stmt(), nullptr);
    expression->~ValueExpression();
    statement->~Statement();
    munmap(low, 4096);
}

}  // namespace
}  // namespace kest::sem
