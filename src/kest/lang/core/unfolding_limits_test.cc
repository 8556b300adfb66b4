// Tests of the budgets of a module's unfoldings: their limits, what they count and what their
// refusals say; the zeroing stores of a type, the elements of zero values, and the parts of types.

#include "kest/lang/core/unfolding_limits.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core {
namespace {

TEST(UnfoldingBudgetTest, TheLimitIsTheFloorOrTheFactorTimesTheSize) {
    struct Case {
        uint64_t floor;
        uint64_t factor;
        uint64_t size;
        uint64_t limit;
    };
    const Case cases[] = {
        {4096, 4, 0, 4096},
        {4096, 4, 1024, 4096},
        {4096, 4, 1025, 4100},
        {4096, 0, 1 << 20, 4096},
        // A size that no module has is held, not wrapped below the floor.
        {4096, 1024, uint64_t{1} << 60, uint64_t{1} << 62},
        {4096, uint64_t{1} << 40, uint64_t{1} << 40, uint64_t{1} << 62},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.factor) + " x " + std::to_string(test.size));
        EXPECT_EQ(UnfoldingBudget(test.floor, test.factor, test.size, "node").Limit(), test.limit);
    }
}

TEST(UnfoldingBudgetTest, SpendingPassesTheLimitOnceAndStaysPast) {
    UnfoldingBudget budget(10, 1, 0, "node");
    EXPECT_TRUE(budget.Spend(4));
    EXPECT_TRUE(budget.Spend(6));
    EXPECT_FALSE(budget.Passed());
    EXPECT_EQ(budget.Spent(), 10u);
    EXPECT_FALSE(budget.Spend(1));
    EXPECT_TRUE(budget.Passed());
    EXPECT_FALSE(budget.Spend(0));
    // Counts far past the limit are held, so that no sum of them wraps back below it.
    EXPECT_FALSE(budget.Spend(UINT64_MAX));
    EXPECT_FALSE(budget.Spend(UINT64_MAX));
    EXPECT_EQ(budget.Spent(), 11u);

    UnfoldingBudget huge(10, uint64_t{1} << 40, uint64_t{1} << 40, "node");
    EXPECT_TRUE(huge.Spend(uint64_t{1} << 62));
    EXPECT_FALSE(huge.Spend(UINT64_MAX));
    EXPECT_EQ(huge.Spent(), (uint64_t{1} << 62) + 1);
}

TEST(UnfoldingBudgetTest, ARefusalSaysWhenItsCountIsTheModules) {
    const std::string module =
        ", counted over the whole module, whose budget is 4 per syntax-tree node and never below "
        "4096";
    struct Case {
        uint64_t size;
        uint64_t item_parts;
        std::string scope;
    };
    const Case cases[] = {
        // A small module whose one item passes the floor alone reads as it always has.
        {100, 5000, ""},
        {1024, 4097, ""},
        // Items within the floor that pass it together.
        {100, 4096, module},
        {100, 1, module},
        // A large module's limit is its own, whatever the item makes.
        {2000, 9000, module},
        {2000, 10, module},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.size) + ", " + std::to_string(test.item_parts));
        UnfoldingBudget budget(4096, 4, test.size, "syntax-tree node");
        EXPECT_EQ(budget.Scope(test.item_parts), test.scope);
    }
}

TEST(UnfoldingBudgetTest, ARefusalNamesTheItemAloneOrWhereTheModulePassesTheBudget) {
    const std::string scope =
        ", counted over the whole module, whose budget is 4 per syntax-tree node and never below "
        "4096";
    struct Case {
        uint64_t size;
        uint64_t item_parts;
        std::string zeroing;
        std::string padding;
    };
    const Case cases[] = {
        // An item that passes the floor alone, in a small module: as it always read.
        {100, 5000,
         "zero-initializing workgroup variable 'w' of type 'A' takes more than 4096 stores",
         "keeping the padding of a stored value of type 'A' takes more than 4096 helper functions"},
        // An item that passes a large module's budget alone.
        {2000, 9000,
         "zero-initializing workgroup variable 'w' of type 'A' takes more than 8000 stores" + scope,
         "keeping the padding of a stored value of type 'A' takes more than 8000 helper "
         "functions" +
             scope},
        // Items within the budget that pass it together: the module's count, and where it passed.
        {100, 256,
         "zero-initializing the workgroup variables of the module's entry points takes more than "
         "4096 stores" +
             scope + "; it passes the budget at variable 'w' of type 'A', which takes 256",
         "keeping the padding of the module's stored values takes more than 4096 helper "
         "functions" +
             scope + "; it passes the budget at a stored value of type 'A', which takes 256"},
        {2000, 8000,
         "zero-initializing the workgroup variables of the module's entry points takes more than "
         "8000 stores" +
             scope + "; it passes the budget at variable 'w' of type 'A', which takes 8000",
         "keeping the padding of the module's stored values takes more than 8000 helper "
         "functions" +
             scope + "; it passes the budget at a stored value of type 'A', which takes 8000"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.size) + ", " + std::to_string(test.item_parts));
        UnfoldingBudget budget(4096, 4, test.size, "syntax-tree node");
        EXPECT_EQ(ZeroingRefusal("w", "A", budget, test.item_parts), test.zeroing);
        EXPECT_EQ(PaddingRefusal("A", budget, test.item_parts), test.padding);
    }
}

/// Types to count: structures that share member types, and structures of many members.
class TypeCountTest : public testing::Test {
  protected:
    /// `struct S0 { a : leaf, b : leaf }` and `struct Si { a : S(i-1), b : S(i-1) }` up to
    /// i = `k`: SK.
    const type::Struct* Shared(const type::Type* leaf, uint32_t k) {
        const type::Type* member = leaf;
        const type::Struct* str = nullptr;
        for (uint32_t i = 0; i <= k; ++i) {
            str = types_.GetStruct(symbols_.New("S"), {{symbols_.Register("a"), member},
                                                       {symbols_.Register("b"), member}});
            member = str;
        }
        return str;
    }

    /// A structure of `count` members of type `member`.
    const type::Struct* Wide(const type::Type* member, uint32_t count) {
        Vector<type::Manager::StructMemberDescriptor, 8> members;
        for (uint32_t i = 0; i < count; ++i) {
            members.Push({symbols_.New("m"), member});
        }
        return types_.GetStruct(symbols_.New("W"), members);
    }

    /// `inner` in `levels` structures of one member each, one inside the other: each of its parts
    /// is `levels` steps deeper.
    const type::Type* Wrapped(const type::Type* inner, uint32_t levels) {
        for (uint32_t i = 0; i < levels; ++i) {
            inner = types_.GetStruct(symbols_.New("L"), {{symbols_.Register("m"), inner}});
        }
        return inner;
    }

    const type::Type* Atomic() { return types_.GetAtomic(types_.GetU32()); }

    SymbolTable symbols_{GenerationID::New()};
    type::Manager types_;
    // The layouts of the deepest structures pass 32 bits, an internal error that the counts,
    // which read no layout, do not mind.
    ICECaptureForTesting ice_;
};

TEST_F(TypeCountTest, ZeroingStoresAreExactWithinTheLimitAndHeldPastIt) {
    struct Case {
        const char* name;
        const type::Type* type;
        uint64_t limit;
        uint64_t stores;
    };
    const type::Type* atomics = Shared(Atomic(), 11);
    const type::Type* floats = Shared(types_.GetF32(), 40);
    const Case cases[] = {
        // One store zeroes what holds no atomic and no array.
        {"floats", floats, 10, 1},
        {"atomic", Atomic(), 10, 1},
        // An array's element serves all its elements.
        {"array", types_.array(Atomic(), 1000), 10, 1},
        // 2^12 atomics: exact at a limit of 2^12 and above, held at one past a smaller one.
        {"atomics at 4096", atomics, 4096, 4096},
        {"atomics at 1 << 20", atomics, 1 << 20, 4096},
        {"atomics at 4095", atomics, 4095, 4096},
        {"atomics at 100", atomics, 100, 101},
        // Paths of at most 16 steps count one store each; a longer one counts its steps. A
        // member's atomics sit one step inside it, an array's elements one step inside it.
        {"16 steps", Wrapped(Wide(Atomic(), 100), 15), 1 << 20, 100},
        {"17 steps", Wrapped(Wide(Atomic(), 100), 16), 1 << 20, 100 * 17},
        {"17 steps through arrays",
         Wrapped(types_.array(types_.array(Wide(Atomic(), 3), 2), 2), 14), 1 << 20, 3 * 17},
        {"one shallow, two deep",
         types_.GetStruct(symbols_.New("M"),
                          {{symbols_.Register("a"), Atomic()},
                           {symbols_.Register("b"), Wrapped(Wide(Atomic(), 2), 15)}}),
         1 << 20, 1 + 2 * 17},
        {"241 steps", Wrapped(Wide(Atomic(), 4096), 240), 1 << 20, 4096 * 241},
        {"241 steps at 900,000", Wrapped(Wide(Atomic(), 4096), 240), 900000, 900001},
        {"2^21 atomics 21 steps deep", Shared(Atomic(), 20), uint64_t{1} << 62,
         (uint64_t{2} << 20) * 21},
        // 2^61 atomics 61 steps deep, and 2^71, which no 64-bit count holds.
        {"60 levels", Shared(Atomic(), 60), uint64_t{1} << 62, (uint64_t{1} << 62) + 1},
        {"70 levels", Shared(Atomic(), 70), uint64_t{1} << 62, (uint64_t{1} << 62) + 1},
        {"wide", Wide(Atomic(), 5000), 1 << 20, 5000},
        {"wide at 4096", Wide(Atomic(), 5000), 4096, 4097},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ZeroingStoreCount zeroing(test.limit);
        EXPECT_EQ(zeroing.Stores(test.type), test.stores);
    }
}

TEST_F(TypeCountTest, TypePartsCountEachDistinctTypeOnce) {
    TypeParts parts;
    // A scalar, a vector and an atomic have no parts.
    parts.Add(types_.GetF32());
    parts.Add(types_.GetVec4(types_.GetF32()));
    parts.Add(Atomic());
    EXPECT_EQ(parts.Count(), 0u);
    // 2^41 paths but 41 structures of 2 members each.
    const type::Type* shared = Shared(types_.GetF32(), 40);
    parts.Add(shared);
    EXPECT_EQ(parts.Count(), 82u);
    parts.Add(shared);
    EXPECT_EQ(parts.Count(), 82u);
    // An array is one part, and what it reaches is counted once more only where it is new.
    parts.Add(types_.array(shared, 4));
    EXPECT_EQ(parts.Count(), 83u);
    const type::Struct* wide = Wide(types_.array(types_.GetU32(), 2), 5000);
    parts.Add(wide);
    EXPECT_EQ(parts.Count(), 83u + 5000u + 1u);
}

TEST(ZeroValueRefusalTest, ItNamesTheValueAloneOrWhereTheModulePassesTheBudget) {
    UnfoldingBudget floor(65536, 16, 100, "syntax-tree node");
    EXPECT_EQ(ZeroValueRefusal("array<f32, 65536>", floor, 65537),
              "a zero value of type 'array<f32, 65536>' holds more than 65536 elements");
    EXPECT_EQ(ZeroValueRefusal("S", floor, 65537, /* within */ true),
              "the zeros within a constant of type 'S' hold more than 65536 elements");
    UnfoldingBudget module(65536, 16, 10000, "syntax-tree node");
    const std::string scope =
        ", counted over the whole module, whose budget is 16 per syntax-tree node and never "
        "below 65536";
    EXPECT_EQ(ZeroValueRefusal("S", module, 1024, /* within */ true),
              "the module's zero values hold more than 160000 elements" + scope +
                  "; it passes the budget at the zeros within a constant of type 'S', which hold "
                  "1024");
    EXPECT_EQ(ZeroValueRefusal("array<f32, 1023>", module, 1024),
              "the module's zero values hold more than 160000 elements" + scope +
                  "; it passes the budget at a zero value of type 'array<f32, 1023>', which "
                  "holds 1024");
}

// The elements of zero values, exact integers: a scalar, each scalar of a vector or a matrix,
// and each array and structure besides what it holds; a constant counts the zero arrays and
// structures within it.
TEST(ZeroValueElementsTest, ZeroValuesCountTheirElementsAndConstantsTheZerosWithin) {
    constant::Manager values;
    type::Manager& types = values.types;
    SymbolTable symbols{GenerationID::New()};
    const type::Type* f32 = types.GetF32();
    const constant::Value* one = values.Get(core::f32(1));
    const type::Type* floats = types.array(f32, 1000);
    const type::Struct* s = types.GetStruct(
        symbols.New("S"), {{symbols.Register("a"), floats}, {symbols.Register("b"), f32}});
    // S { a : array<f32, 1000>, b : f32 }(zero, 1.0): not all zero, with a zero array.
    const constant::Value* mixed =
        values.Composite(s, Vector<const constant::Value*, 2>{values.Zero(floats), one});
    const constant::Value* ones = values.Splat(floats, one, 1000);
    const type::Type* shared = f32;
    for (uint32_t i = 0; i < 10; ++i) {
        shared = types.GetStruct(
            symbols.New("T"), {{symbols.Register("a"), shared}, {symbols.Register("b"), shared}});
    }

    ZeroValueElements elements(uint64_t{1} << 20);
    EXPECT_EQ(elements.Of(f32), 1u);
    EXPECT_EQ(elements.Of(types.GetVec3(f32)), 3u);
    EXPECT_EQ(elements.Of(types.GetMat(f32, 4, 3)), 12u);
    EXPECT_EQ(elements.Of(floats), 1001u);
    EXPECT_EQ(elements.Of(types.array(types.array(types.GetVec2(f32), 3), 4)),
              1u + 4 * (1 + 3 * 2));
    EXPECT_EQ(elements.Of(s), 1003u);
    // 2^10 scalars and 2^10 - 1 structures.
    EXPECT_EQ(elements.Of(shared), 2047u);

    EXPECT_EQ(elements.Within(values.Zero(floats)), 1001u);
    EXPECT_EQ(elements.Within(mixed), 1001u);
    EXPECT_EQ(elements.Within(values.Splat(types.array(s, 4), mixed, 4)), 4004u);
    EXPECT_EQ(elements.Within(ones), 0u);
    // A zero vector or matrix is as small as its type.
    EXPECT_EQ(elements.Within(values.Zero(types.GetVec4(f32))), 0u);

    // Held at one past the limit.
    ZeroValueElements held(100);
    EXPECT_EQ(held.Of(floats), 101u);
    EXPECT_EQ(held.Of(shared), 101u);
    EXPECT_EQ(held.Within(values.Splat(types.array(s, 4), mixed, 4)), 101u);
}

}  // namespace
}  // namespace kest::core
