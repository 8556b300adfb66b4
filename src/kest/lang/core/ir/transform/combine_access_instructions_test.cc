// Tests of ir::transform::CombineAccessInstructions.

#include "kest/lang/core/ir/transform/combine_access_instructions.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

class CombineAccessInstructionsTest : public TransformTest {
  protected:
    // Uses the default null census and notes, so these tests cover the joining without the noting
    // of value accesses.
    void Run() { ASSERT_EQ(CombineAccessInstructions(mod), Success); }

    /// A function over a function-scope variable of array<array<array<u32, 4>, 4>, 4>.
    template <typename F>
    void Func(F&& body) {
        // The three pointer types handed to the body are those reached from the variable after
        // one, two and three indices. The return is appended after the body, so a body must not
        // end the block itself.
        const auto* inner = mod.Types().array(ty_u32(), 4);
        const auto* middle = mod.Types().array(inner, 4);
        const auto* outer = mod.Types().array(middle, 4);
        Function* f = b.Function("f", ty_void());
        b.Append(f->Block(), [&] {
            Var* v = b.Var("v", ty_function_ptr(outer));
            body(v, ty_function_ptr(middle), ty_function_ptr(inner), ty_function_ptr(ty_u32()));
            b.Return(f);
        });
    }
};

// Joining a into c makes it start from v with 1, 2 and leaves a without uses, so a is destroyed.
// Joining c into d then gives v with 1, 2, 3, and only d remains.
TEST_F(CombineAccessInstructionsTest, ChainsBecomeOneAccess) {
    Func([&](Var* v, auto* p_middle, auto* p_inner, auto* p_u32) {
        Access* a = b.Access(p_middle, v, core::u32(1));
        Access* c = b.Access(p_inner, a, core::u32(2));
        Access* d = b.Access(p_u32, c, core::u32(3));
        b.Load(d);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%f = func():void -> %b1 {
  %b1 = block {
    %v:ptr<function, array<array<array<u32, 4>, 4>, 4>, read_write> = var
    %3:ptr<function, u32, read_write> = access %v, 1u, 2u, 3u
    %4:u32 = load %3
    ret
  }
}
)"));
}

TEST_F(CombineAccessInstructionsTest, SharedAccessStaysForItsOtherUsers) {
    Func([&](Var* v, auto* p_middle, auto* p_inner, auto*) {
        Access* a = b.Access(p_middle, v, core::u32(1));
        // This load is a use that joining cannot take over, so the access outlives it while the
        // next access still gets the joined path from v.
        b.Load(a);
        Access* c = b.Access(p_inner, a, core::u32(2));
        b.Load(c);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%f = func():void -> %b1 {
  %b1 = block {
    %v:ptr<function, array<array<array<u32, 4>, 4>, 4>, read_write> = var
    %3:ptr<function, array<array<u32, 4>, 4>, read_write> = access %v, 1u
    %4:array<array<u32, 4>, 4> = load %3
    %5:ptr<function, array<u32, 4>, read_write> = access %v, 1u, 2u
    %6:array<u32, 4> = load %5
    ret
  }
}
)"));
}

TEST_F(CombineAccessInstructionsTest, AccessUsedAsAnIndexIsNotMerged) {
    const auto* arr = mod.Types().array(ty_u32(), 4);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Var* v = b.Var("v", ty_function_ptr(arr));
        Load* whole = b.Load(v);
        // The access reads a u32 out of a loaded array, and the next one uses that value as an
        // index. Only a use as the object may be joined; merging here would replace the index by
        // the path to it.
        Access* index = b.Access(ty_u32(), whole, core::u32(0));
        Access* user = b.Access(ty_function_ptr(ty_u32()), v, index);
        b.Load(user);
        b.Return(f);
    });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

TEST_F(CombineAccessInstructionsTest, NoAccessesNoChange) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Var* v = b.Var("v", ty_function_ptr(ty_i32()));
        b.Load(v);
        b.Return(f);
    });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

// An access of kMaxSharedIndices indices is joined into each of the two accesses that start from
// it; one of more stays, and they start from it, so that its path is not copied into each.
TEST_F(CombineAccessInstructionsTest, APathPastTheSharedIndicesStaysForItsUsers) {
    // The two lengths, 16 and 17, lie on either side of the limit. Both functions end up in the
    // same module, hence their different names, and the second run also walks the accesses of the
    // first.
    for (const size_t shared : {kMaxSharedIndices, kMaxSharedIndices + 1}) {
        SCOPED_TRACE(shared);
        // shared + 1 arrays of one element nested around u32: the shared access leaves one.
        std::vector<const core::type::Type*> levels{ty_u32()};
        // The loop runs shared + 1 times, so levels[1] is the innermost array. A path of shared
        // indices from the outermost one stops there, and one more index reaches the u32.
        for (size_t i = 0; i <= shared; ++i) {
            levels.push_back(mod.Types().array(levels.back(), 1));
        }
        Function* f = b.Function("f" + std::to_string(shared), ty_void());
        Access* first = nullptr;
        Access* second = nullptr;
        Value* path_result = nullptr;
        b.Append(f->Block(), [&] {
            Var* v = b.Var("v", ty_function_ptr(levels.back()));
            Vector<Value*, 32> indices;
            for (size_t i = 0; i < shared; ++i) {
                indices.Push(b.Constant(core::u32(0)));
            }
            Access* path = b.Access(ty_function_ptr(levels[1]), v, indices);
            // Taken before the transform because a joined path is destroyed. Afterwards the
            // pointer is only compared, not followed.
            path_result = path->Result();
            first = b.Access(ty_function_ptr(ty_u32()), path, core::u32(0));
            second = b.Access(ty_function_ptr(ty_u32()), path, core::u32(0));
            b.Load(first);
            b.Load(second);
            b.Return(f);
        });
        Run();
        const bool joined = shared <= kMaxSharedIndices;
        for (Access* user : {first, second}) {
            // At 16 each user holds the whole path and its own index, 17 in all, and starts from
            // the variable. At 17 each keeps its single index and still starts from the shared
            // access.
            EXPECT_EQ(user->Indices().Length(), joined ? shared + 1 : 1u);
            EXPECT_EQ(user->Object() == path_result, !joined);
        }
        EXPECT_TRUE(Validate(mod) == Success);
    }
}

}  // namespace
}  // namespace kest::core::ir::transform
