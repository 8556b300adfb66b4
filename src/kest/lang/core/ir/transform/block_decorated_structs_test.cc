// Tests of ir::transform::BlockDecoratedStructs.

#include "kest/lang/core/ir/transform/block_decorated_structs.h"

#include <string>

#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core::ir::transform {
namespace {

// Declares module-scope variables in several address spaces, runs the pass and compares the
// printed module, including the generated structures, with the expected text. Buffer places
// resource variables in the root block, and the tests then add functions whose loads, stores and
// accesses have to be redirected. The last test skips Run for its first half so that it can switch
// on joined accesses, and uses Run for the plain pass it compares against.
class BlockDecoratedStructsTest : public TransformTest {
  protected:
    void Run() { ASSERT_EQ(BlockDecoratedStructs(mod), Success); }

    // The group is fixed at 0, so variables of one module need different values of `binding` to be
    // told apart in the text.
    Var* Buffer(const char* name,
                core::AddressSpace space,
                const core::type::Type* type,
                uint32_t binding) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            var = b.Var(name, ty_ptr(space, type));
            var->SetBindingPoint(0, binding);
        });
        return var;
    }
};

TEST_F(BlockDecoratedStructsTest, ValuesAreWrappedAndEachUseGetsAnAccess) {
    Var* u = Buffer("u", core::AddressSpace::kUniform, ty_vec(ty_f32(), 4), 0);
    // Has the same type as `u`, to show that each variable gets a wrapper of its own even when the
    // store types are equal.
    Var* v = Buffer("v", core::AddressSpace::kUniform, ty_vec(ty_f32(), 4), 1);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        // Three loads of one variable: each one is expected to get its own access, not to share
        // the first.
        b.Load(u);
        b.Load(u);
        b.Load(u);
        b.Load(v);
        b.Return(f);
    });
    Run();
    // The member's name is drawn before the structure's, so `u` uses kest_symbol and
    // kest_symbol_1, and `v` uses kest_symbol_2 and kest_symbol_3. The replacement variables carry
    // no name and print as %1 and %2. Each access yields a pointer to vec4<f32>, the type the
    // loads had before.
    EXPECT_EQ(Str(), Text(R"(
kest_symbol_1 = struct @align(16), @block {
  kest_symbol:vec4<f32> @offset(0)
}

kest_symbol_3 = struct @align(16), @block {
  kest_symbol_2:vec4<f32> @offset(0)
}

%b1 = block {  # root
  %1:ptr<uniform, kest_symbol_1, read_write> = var @binding_point(0, 0)
  %2:ptr<uniform, kest_symbol_3, read_write> = var @binding_point(0, 1)
}

%f = func():void -> %b2 {
  %b2 = block {
    %4:ptr<uniform, vec4<f32>, read_write> = access %1, 0u
    %5:vec4<f32> = load %4
    %6:ptr<uniform, vec4<f32>, read_write> = access %1, 0u
    %7:vec4<f32> = load %6
    %8:ptr<uniform, vec4<f32>, read_write> = access %1, 0u
    %9:vec4<f32> = load %8
    %10:ptr<uniform, vec4<f32>, read_write> = access %2, 0u
    %11:vec4<f32> = load %10
    ret
  }
}
)"));
}

TEST_F(BlockDecoratedStructsTest, StructuresEndingInRuntimeArraysAreFlaggedInPlace) {
    // `n` takes bytes 0 to 3 and the array starts at offset 4. With the array last the structure
    // has no fixed size, so it is flagged and not wrapped.
    const core::type::Struct* s = mod.Types().GetStruct(
        mod.symbol_table.Register("S"),
        {{mod.symbol_table.Register("n"), ty_u32()},
         {mod.symbol_table.Register("data"), mod.Types().GetRuntimeArray(ty_f32())}});
    Buffer("sb", core::AddressSpace::kStorage, s, 0);
    const core::type::Struct* fixed = mod.Types().GetStruct(
        mod.symbol_table.Register("F"), {{mod.symbol_table.Register("x"), ty_i32()}});
    Buffer("fb", core::AddressSpace::kStorage, fixed, 1);
    // Ends in nothing but a runtime-sized array, yet it is wrapped, because the array is not
    // inside a structure.
    Buffer("rb", core::AddressSpace::kStorage, mod.Types().GetRuntimeArray(ty_u32()), 2);
    Run();
    EXPECT_TRUE(s->HasStructFlag(core::type::kBlock));
    // The flag belongs on the wrapper; `F` is now just the type of its member.
    EXPECT_FALSE(fixed->HasStructFlag(core::type::kBlock));
    // `sb` keeps its variable and name, while the other two are replaced at their old positions,
    // which the binding points 0, 1, 2 in order show.
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4), @block {
  n:u32 @offset(0)
  data:array<f32> @offset(4)
}

F = struct @align(4) {
  x:i32 @offset(0)
}

kest_symbol_1 = struct @align(4), @block {
  kest_symbol:F @offset(0)
}

kest_symbol_3 = struct @align(4), @block {
  kest_symbol_2:array<u32> @offset(0)
}

%b1 = block {  # root
  %sb:ptr<storage, S, read_write> = var @binding_point(0, 0)
  %2:ptr<storage, kest_symbol_1, read_write> = var @binding_point(0, 1)
  %3:ptr<storage, kest_symbol_3, read_write> = var @binding_point(0, 2)
}

)"));
}

TEST_F(BlockDecoratedStructsTest, OtherVariablesStay) {
    b.Append(mod.root_block, [&] {
        // Private and workgroup variables sit in the root block but are in none of the address
        // spaces that the pass takes, and the function variable below is not in the root block at
        // all.
        b.Var("p", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
        b.Var("w", ty_ptr(core::AddressSpace::kWorkgroup, ty_i32()));
    });
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        b.Var("l", ty_function_ptr(ty_i32()));
        b.Return(f);
    });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

// With join_accesses, an access of a wrapped variable takes the member index itself, and the
// module is the one that the plain pass followed by CombineAccessInstructions makes.
TEST_F(BlockDecoratedStructsTest, JoinedAccessesAreTheCombinedOnes) {
    // A closure, because the same module has to be built twice, once for each way of reaching the
    // result.
    auto build = [&] {
        // Looked up inside the closure since types come from the module's own manager, and the
        // module is replaced between the two builds.
        const auto* arr = mod.Types().array(ty_u32(), 4);
        Var* sb = Buffer("sb", core::AddressSpace::kStorage, arr, 0);
        Function* f = b.Function("f", ty_void());
        FunctionParam* i = b.FunctionParam("i", ty_u32());
        f->SetParams({i});
        b.Append(f->Block(), [&] {
            // The three uses cover both paths: an access with a variable index, a load of the
            // whole array, and an access with a constant index used by a store.
            b.Load(b.Access(ty_ptr(core::AddressSpace::kStorage, ty_u32()), sb, i));
            b.Load(sb);
            b.Store(b.Access(ty_ptr(core::AddressSpace::kStorage, ty_u32()), sb, core::u32(3)),
                    core::u32(7));
            b.Return(f);
        });
    };
    build();
    ASSERT_EQ(BlockDecoratedStructs(mod, BlockDecoratedStructsConfig{.join_accesses = true}),
              Success);
    const std::string joined = Str();
    // The two accesses take 0u as their first index, giving `0u, %i` and `0u, 3u`. The load of the
    // whole array has no access to join, so it still gets a separate one, %6.
    EXPECT_EQ(joined, Text(R"(
kest_symbol_1 = struct @align(4), @block {
  kest_symbol:array<u32, 4> @offset(0)
}

%b1 = block {  # root
  %1:ptr<storage, kest_symbol_1, read_write> = var @binding_point(0, 0)
}

%f = func(%i:u32):void -> %b2 {
  %b2 = block {
    %4:ptr<storage, u32, read_write> = access %1, 0u, %i
    %5:u32 = load %4
    %6:ptr<storage, array<u32, 4>, read_write> = access %1, 0u
    %7:array<u32, 4> = load %6
    %8:ptr<storage, u32, read_write> = access %1, 0u, 3u
    store %8, 7u
    ret
  }
}
)"));

    // Starting from an empty module makes generated symbols and value numbers begin again as in
    // the first half, which the comparison of whole texts depends on.
    mod = Module();
    build();
    Run();
    ASSERT_EQ(CombineAccessInstructions(mod), Success);
    // Compares the two results as text: merging the accesses afterwards has to give what joining
    // them at once gave.
    EXPECT_EQ(Str(), joined);
}

}  // namespace
}  // namespace kest::core::ir::transform
