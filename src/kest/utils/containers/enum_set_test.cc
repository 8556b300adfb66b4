// Tests of EnumSet: membership bits, set operations, iteration order and the edges of the mask.

#include "kest/utils/containers/enum_set.h"

#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
namespace {

// Checks set membership, algebra, iteration and text output against masks worked out by hand.
// Behavior supplies four adjacent values from 0 for the ordinary cases, while Wide supplies values
// on both sides of the mask's limits. Text joins the two halves: it writes a set through the set's
// stream operator, which iterates over the members and calls the enumeration's own operator for
// each.
enum class Behavior : uint8_t {
    kReturn,
    kBreak,
    kContinue,
    kNext,
};

StringStream& operator<<(StringStream& out, Behavior value) {
    switch (value) {
        case Behavior::kReturn:
            return out << "Return";
        case Behavior::kBreak:
            return out << "Break";
        case Behavior::kContinue:
            return out << "Continue";
        case Behavior::kNext:
            return out << "Next";
    }
    return out << "<unknown>";
}

using Behaviors = EnumSet<Behavior>;

// The signed underlying type matters: it compiles in the negative-value branch of EnumSet's bit
// computation, which an unsigned enumeration leaves out.
enum class Wide : int {
    kNegative = -1,
    kZero = 0,
    kSixtyTwo = 62,
    kSixtyThree = 63,
    kSixtyFour = 64,
};

StringStream& operator<<(StringStream& out, Wide value) {
    return out << static_cast<int>(value);
}

template <typename E>
std::string Text(EnumSet<E> set) {
    StringStream out;
    out << set;
    return out.str();
}

TEST(EnumSetTest, WritesMembersInOrderOfValue) {
    struct Case {
        Behaviors set;
        const char* text;
    };
    // FromMask accepts bits that no enumerator names. In the last case iteration turns bit 9 into
    // a Behavior of value 9, which falls past the switch to "<unknown>".
    const Case cases[] = {
        {Behaviors{}, "{}"},
        {Behaviors{Behavior::kBreak}, "{Break}"},
        {Behaviors{Behavior::kNext, Behavior::kReturn}, "{Return, Next}"},
        {Behaviors{Behavior::kNext, Behavior::kContinue, Behavior::kBreak, Behavior::kReturn},
         "{Return, Break, Continue, Next}"},
        {Behaviors::FromMask(uint64_t{1} << 9), "{<unknown>}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.set), c.text);
    }
}

TEST(EnumSetTest, MembersAreBitsOfTheMask) {
    Behaviors set;
    EXPECT_TRUE(set.IsEmpty());
    set.Add(Behavior::kNext).Add(Behavior::kBreak);
    // kNext is 3 and kBreak is 1, so the mask is 0b1000 | 0b0010.
    EXPECT_EQ(set.Mask(), 0b1010u);
    EXPECT_TRUE(set.Contains(Behavior::kNext));
    EXPECT_FALSE(set.Contains(Behavior::kReturn));
    set.Remove(Behavior::kNext);
    EXPECT_EQ(set, Behaviors{Behavior::kBreak});
    set.Set(Behavior::kReturn, true).Set(Behavior::kBreak, false);
    EXPECT_EQ(set, Behaviors{Behavior::kReturn});
    // Adding a member twice changes nothing.
    set.Add(Behavior::kReturn);
    EXPECT_EQ(set.Mask(), 1u);
}

TEST(EnumSetTest, SetOperations) {
    const Behaviors a{Behavior::kReturn, Behavior::kBreak};
    const Behaviors b{Behavior::kBreak, Behavior::kNext};
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(a + b, (Behaviors{Behavior::kReturn, Behavior::kBreak, Behavior::kNext}));
    // kNext is in b but not in a, so removing it has no effect: 0b0011 & ~0b1010 = 0b0001.
    EXPECT_EQ(a - b, Behaviors{Behavior::kReturn});
    EXPECT_EQ(a & b, Behaviors{Behavior::kBreak});
    EXPECT_EQ(a + Behavior::kContinue,
              (Behaviors{Behavior::kReturn, Behavior::kBreak, Behavior::kContinue}));
    EXPECT_EQ(a - Behavior::kReturn, Behaviors{Behavior::kBreak});
    EXPECT_TRUE(a.ContainsAny(b));
    EXPECT_FALSE(a.ContainsAll(b));
    EXPECT_TRUE((a + b).ContainsAll(b));
    EXPECT_FALSE(a.ContainsAny(Behaviors{Behavior::kNext}));
    // The empty set is contained in every set, as masking with 0 gives 0 back.
    EXPECT_TRUE(a.ContainsAll(Behaviors{}));
    Behaviors c = a;
    // The union 0b1011 loses bit 0 and becomes 0b1010, which is b. `c` is a copy, so `a` still
    // holds its old members for the last comparison.
    c.Add(b).Remove(Behaviors{Behavior::kReturn});
    EXPECT_EQ(c, b);
    EXPECT_NE(c, a);
}

TEST(EnumSetTest, IteratesInOrderOfValue) {
    // The mask is 0b1101 whatever order the values are given in. The iterator reads the lowest set
    // bit and then clears it, so it visits 0, 2 and 3.
    const Behaviors set{Behavior::kNext, Behavior::kReturn, Behavior::kContinue};
    std::vector<Behavior> members;
    for (Behavior member : set) {
        members.push_back(member);
    }
    EXPECT_EQ(members,
              (std::vector<Behavior>{Behavior::kReturn, Behavior::kContinue, Behavior::kNext}));
    // Both iterators hold a remaining mask of 0, so a loop over an empty set never dereferences
    // one.
    EXPECT_EQ(Behaviors{}.begin(), Behaviors{}.end());
}

TEST(EnumSetTest, TheValuesBelowOne) {
    // The end is excluded: kNext is 3, and (1 << 3) - 1 = 0b0111.
    EXPECT_EQ(Behaviors::Below(Behavior::kNext),
              (Behaviors{Behavior::kReturn, Behavior::kBreak, Behavior::kContinue}));
    EXPECT_EQ(Behaviors::Below(Behavior::kBreak), Behaviors{Behavior::kReturn});
    EXPECT_EQ(Behaviors::Below(Behavior::kReturn), Behaviors{});
    // Every bit of the mask, and none below the lowest value.
    EXPECT_EQ(EnumSet<Wide>::Below(Wide::kSixtyFour).Mask(), ~uint64_t{0});
    // 63 is the largest end computed by shifting; 64 takes a separate branch, since shifting a
    // 64-bit word by 64 is undefined.
    EXPECT_EQ(EnumSet<Wide>::Below(Wide::kSixtyThree).Mask(), ~uint64_t{0} >> 1);
    EXPECT_EQ(EnumSet<Wide>::Below(Wide::kZero), EnumSet<Wide>{});
    // Below tests for zero or less before its unsigned comparison; converted to unsigned, -1 would
    // count as 64 or more and give the full mask.
    EXPECT_EQ(EnumSet<Wide>::Below(Wide::kNegative), EnumSet<Wide>{});
}

TEST(EnumSetTest, EdgesOfTheMask) {
    // The highest bit is a member like any other.
    EnumSet<Wide> set{Wide::kZero, Wide::kSixtyTwo, Wide::kSixtyThree};
    EXPECT_TRUE(set.Contains(Wide::kSixtyThree));
    EXPECT_EQ(Text(set), "{0, 62, 63}");
    // Values outside the mask can be neither added nor found.
    set.Add(Wide::kSixtyFour).Add(Wide::kNegative);
    // Both 64 and -1 map to an empty bit mask, so Add changes nothing and Contains finds nothing.
    EXPECT_FALSE(set.Contains(Wide::kSixtyFour));
    EXPECT_FALSE(set.Contains(Wide::kNegative));
    EXPECT_EQ(Text(set), "{0, 62, 63}");
}

}  // namespace
}  // namespace kest
