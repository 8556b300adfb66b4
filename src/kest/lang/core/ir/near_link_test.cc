// Tests of ir::NearLink: links to near objects in their word, to far ones through the table.

#include "kest/lang/core/ir/near_link.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kest/lang/core/ir/ir_test_helper.h"

namespace kest::core::ir {
namespace {

struct Target {
    alignas(8) int value = 0;
};

struct Holder {
    NearLink<Target> link;
};

/// A mapping of `bytes` at least `gap` bytes away from `near`, or null when none could be made.
void* MapFarFrom(const void* near, size_t bytes, uintptr_t gap) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(near);
    for (uintptr_t step = 1; step <= 8; step++) {
        for (const uintptr_t hint : {base + step * gap, base - step * gap}) {
            void* mapped = mmap(reinterpret_cast<void*>(hint & ~uintptr_t{0xffff}), bytes,
                                PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) {
                continue;
            }
            const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
            if ((at > base ? at - base : base - at) >= gap) {
                return mapped;
            }
            munmap(mapped, bytes);
        }
    }
    return nullptr;
}

constexpr uintptr_t kBeyondReach = uintptr_t{8} << 30;
constexpr size_t kPage = 64 * 1024;

TEST(NearLinkTest, NearTargetsLiveInTheWord) {
    Target targets[3];
    Holder holder;
    EXPECT_EQ(holder.link.Get(), nullptr);
    holder.link = &targets[2];
    EXPECT_EQ(holder.link.Get(), &targets[2]);
    EXPECT_FALSE(holder.link.IsFar());
    holder.link->value = 7;
    EXPECT_EQ(targets[2].value, 7);
    Holder other;
    other.link = holder.link;
    EXPECT_EQ(other.link.Get(), &targets[2]);
    holder.link = &targets[0];
    EXPECT_EQ(other.link.Get(), &targets[2]);
    EXPECT_EQ(holder.link.Get(), &targets[0]);
    holder.link = nullptr;
    EXPECT_EQ(holder.link.Get(), nullptr);
}

TEST(NearLinkTest, FarTargetsGoThroughTheTable) {
    Target near_target;
    void* far_memory = MapFarFrom(&near_target, kPage, kBeyondReach);
    if (far_memory == nullptr) {
        GTEST_SKIP() << "no mapping far enough from the stack";
    }
    auto* far_target = new (far_memory) Target{};
    {
        Holder holder;
        holder.link = far_target;
        EXPECT_TRUE(holder.link.IsFar());
        EXPECT_EQ(holder.link.Get(), far_target);
        Holder copy;
        copy.link = holder.link;
        EXPECT_TRUE(copy.link.IsFar());
        EXPECT_EQ(copy.link.Get(), far_target);
        holder.link = &near_target;
        EXPECT_FALSE(holder.link.IsFar());
        EXPECT_EQ(holder.link.Get(), &near_target);
        EXPECT_EQ(copy.link.Get(), far_target);
        holder.link = far_target;
        holder.link = nullptr;
        EXPECT_FALSE(holder.link.IsFar());
        EXPECT_EQ(holder.link.Get(), nullptr);
        // A link's destruction leaves its entry: the owner of the link erases it.
        near_link_detail::EraseFarWithin(&copy, sizeof(copy));
        EXPECT_FALSE(near_link_detail::AnyFar());
    }
    munmap(far_memory, kPage);
}

// The module's teardown erases the table entries of its instructions' far links, which their
// destruction leaves.
TEST(NearLinkTest, AModuleErasesTheFarLinksOfItsInstructions) {
    auto mod = std::make_unique<Module>();
    Builder b(*mod);
    void* far_memory = MapFarFrom(mod->root_block, kPage, kBeyondReach);
    if (far_memory == nullptr) {
        GTEST_SKIP() << "no mapping far enough from the module";
    }
    auto* far_block = new (far_memory) Block();
    Instruction* inst = b.Let("a", core::i32(1));
    far_block->Append(inst);
    EXPECT_EQ(inst->Block(), far_block);
    EXPECT_TRUE(near_link_detail::AnyFar());
    mod.reset();
    EXPECT_FALSE(near_link_detail::AnyFar());
    far_block->~Block();
    munmap(far_memory, kPage);
}

class NearLinkIRTest : public IRTestHelper {
  protected:
    /// Makes `f` with a let of each of `count` constants and a return, and a let of the first
    /// one's result, in no block, in a page mapped out of a link's reach from it (`far_memory`);
    /// null when no page lies that far. The test destroys the let and unmaps the page.
    Let* MakeFarLet(size_t count) {
        f = b.Function("f", ty_void());
        b.Append(f->Block(), [&] {
            for (size_t i = 0; i < count; i++) {
                lets.push_back(b.Let("l", core::i32(static_cast<int32_t>(i + 1))));
            }
            b.Return(f);
        });
        far_memory = MapFarFrom(lets[0], kPage, kBeyondReach);
        if (far_memory == nullptr) {
            return nullptr;
        }
        return new (far_memory) Let(b.InstructionResult(ty_i32()), lets[0]->Result());
    }

    Function* f = nullptr;
    std::vector<Let*> lets;
    void* far_memory = nullptr;
};

TEST_F(NearLinkIRTest, AnInstructionFarFromItsBlockAndNeighbours) {
    // An instruction that the heap placed gigabytes from the module's other blocks links and
    // unlinks as any other.
    Let* far = MakeFarLet(2);
    if (far == nullptr) {
        GTEST_SKIP() << "no mapping far enough from the module";
    }
    Let* first = lets[0];
    Let* last = lets[1];
    far->InsertAfter(first);
    EXPECT_TRUE(far->prev.IsFar());
    EXPECT_TRUE(far->next.IsFar());
    EXPECT_EQ(far->Block(), f->Block());
    EXPECT_EQ(first->next.Get(), far);
    EXPECT_EQ(far->next.Get(), last);
    EXPECT_EQ(last->prev.Get(), far);
    uint64_t count = 0;
    for (Instruction* inst : *f->Block()) {
        EXPECT_EQ(inst->Block(), f->Block());
        count++;
    }
    EXPECT_EQ(count, 4u);
    // Moved to the end of the block, it links far again.
    Instruction* ret = f->Block()->Back();
    far->Remove();
    f->Block()->Append(far);
    EXPECT_TRUE(far->prev.IsFar());
    EXPECT_EQ(far->Block(), f->Block());
    EXPECT_EQ(far->prev.Get(), ret);
    EXPECT_EQ(ret->next.Get(), far);
    EXPECT_EQ(far->next.Get(), nullptr);
    EXPECT_EQ(f->Block()->Back(), far);
    far->Destroy();
    EXPECT_EQ(far->Block(), nullptr);
    EXPECT_EQ(far->next.Get(), nullptr);
    EXPECT_EQ(first->next.Get(), last);
    EXPECT_EQ(last->prev.Get(), first);
    far->~Let();
    munmap(far_memory, kPage);
    ExpectValid();
}

TEST_F(NearLinkIRTest, AFarInstructionTakesAPlaceAndLeavesIt) {
    // Inserted before an instruction, or put in the place of another, an instruction far from its
    // neighbours links to them both ways through the table; when it leaves, they link to each
    // other, or to what takes its place, near again.
    Let* far = MakeFarLet(3);
    if (far == nullptr) {
        GTEST_SKIP() << "no mapping far enough from the module";
    }
    Let* first = lets[0];
    Let* middle = lets[1];
    Let* last = lets[2];
    far->InsertBefore(middle);
    EXPECT_TRUE(first->next.IsFar());
    EXPECT_TRUE(middle->prev.IsFar());
    EXPECT_EQ(first->next.Get(), far);
    EXPECT_EQ(far->prev.Get(), first);
    EXPECT_EQ(far->next.Get(), middle);
    EXPECT_EQ(middle->prev.Get(), far);
    far->Remove();
    EXPECT_FALSE(first->next.IsFar());
    EXPECT_FALSE(middle->prev.IsFar());
    EXPECT_EQ(first->next.Get(), middle);
    EXPECT_EQ(middle->prev.Get(), first);
    EXPECT_EQ(far->next.Get(), nullptr);
    EXPECT_EQ(far->prev.Get(), nullptr);

    middle->ReplaceWith(far);
    EXPECT_EQ(far->Block(), f->Block());
    EXPECT_EQ(first->next.Get(), far);
    EXPECT_EQ(far->prev.Get(), first);
    EXPECT_EQ(far->next.Get(), last);
    EXPECT_EQ(last->prev.Get(), far);
    EXPECT_EQ(middle->Block(), nullptr);
    EXPECT_EQ(middle->next.Get(), nullptr);
    EXPECT_EQ(middle->prev.Get(), nullptr);
    far->ReplaceWith(middle);
    EXPECT_FALSE(first->next.IsFar());
    EXPECT_FALSE(last->prev.IsFar());
    EXPECT_EQ(first->next.Get(), middle);
    EXPECT_EQ(middle->next.Get(), last);
    EXPECT_EQ(last->prev.Get(), middle);
    EXPECT_EQ(far->Block(), nullptr);
    EXPECT_FALSE(far->next.IsFar());
    EXPECT_FALSE(far->prev.IsFar());
    // Out of the block, it left no entry in the table.
    EXPECT_FALSE(near_link_detail::AnyFar());
    EXPECT_EQ(f->Block()->Length(), 4u);
    far->Destroy();
    far->~Let();
    munmap(far_memory, kPage);
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
