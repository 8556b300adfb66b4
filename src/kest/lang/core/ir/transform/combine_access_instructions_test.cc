// Tests of ir::transform::CombineAccessInstructions.

#include "kest/lang/core/ir/transform/combine_access_instructions.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

class CombineAccessInstructionsTest : public TransformTest {
  protected:
    void Run() { ASSERT_EQ(CombineAccessInstructions(mod), Success); }

    /// A function over a function-scope variable of array<array<array<u32, 4>, 4>, 4>.
    template <typename F>
    void Func(F&& body) {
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

}  // namespace
}  // namespace kest::core::ir::transform
