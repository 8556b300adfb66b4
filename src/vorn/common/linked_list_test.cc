// Tests of LinkedList: order, unlinking from anywhere and moves.

#include "vorn/common/linked_list.h"

#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

struct Item : LinkNode<Item> {
    explicit Item(int value) : value(value) {}
    int value;
};

std::vector<int> Values(const LinkedList<Item>& list) {
    std::vector<int> values;
    for (LinkNode<Item>* node = list.head(); node != list.end(); node = node->next()) {
        values.push_back(node->value()->value);
    }
    return values;
}

TEST(LinkedList, AppendsInOrderAndUnlinksFromAnywhere) {
    LinkedList<Item> list;
    EXPECT_TRUE(list.empty());
    Item a(1), b(2), c(3);
    EXPECT_FALSE(a.IsInList());
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(b.RemoveFromList());
    EXPECT_FALSE(b.IsInList());
    EXPECT_FALSE(b.RemoveFromList());
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.tail()->value(), &c);
    a.RemoveFromList();
    c.RemoveFromList();
    EXPECT_TRUE(list.empty());
}

TEST(LinkedList, MovingKeepsTheOrderAndANodeUnlinksItselfWhenDestroyed) {
    LinkedList<Item> from;
    LinkedList<Item> to;
    Item a(1), b(2);
    from.Append(&a);
    from.Append(&b);
    {
        Item c(3);
        to.Append(&c);
        from.MoveInto(&to);
        EXPECT_TRUE(from.empty());
        EXPECT_EQ(Values(to), (std::vector<int>{3, 1, 2}));
    }
    EXPECT_EQ(Values(to), (std::vector<int>{1, 2}));
    a.RemoveFromList();
    b.RemoveFromList();
}

}  // namespace
}  // namespace vorn
