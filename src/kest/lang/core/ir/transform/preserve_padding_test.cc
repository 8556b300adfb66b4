// Tests of ir::transform::PreservePadding.

#include "kest/lang/core/ir/transform/preserve_padding.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/test/occurrences.h"

namespace kest::core::ir::transform {
namespace {

class PreservePaddingTest : public TransformTest {
  protected:
    void Run() { ASSERT_EQ(PreservePadding(mod), Success); }

    /// A storage variable of `type` and a function storing its parameter `value` into it.
    void StoreOf(const core::type::Type* type,
                 core::AddressSpace space = core::AddressSpace::kStorage) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            var = b.Var("v", ty_ptr(space, type));
            if (space == core::AddressSpace::kStorage) {
                var->SetBindingPoint(0, 0);
            }
        });
        Function* f = b.Function("f", ty_void());
        FunctionParam* value = b.FunctionParam("value", type);
        f->SetParams({value});
        b.Append(f->Block(), [&] {
            b.Store(var, value);
            b.Return(f);
        });
    }

    const core::type::Struct* Struct(const char* name,
                                     std::initializer_list<const core::type::Type*> members) {
        Vector<core::type::Manager::StructMemberDescriptor, 4> descriptors;
        char member = 'a';
        for (const core::type::Type* type : members) {
            descriptors.Push({mod.symbol_table.Register(std::string(1, member++)), type});
        }
        return mod.Types().GetStruct(mod.symbol_table.Register(name), descriptors);
    }
};

TEST_F(PreservePaddingTest, StructureWithAGapIsStoredByMember) {
    StoreOf(Struct("S", {ty_u32(), ty_vec(ty_f32(), 4)}));
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(16) {
  a:u32 @offset(0)
  b:vec4<f32> @offset(16)
}

%b1 = block {  # root
  %v:ptr<storage, S, read_write> = var @binding_point(0, 0)
}

%f = func(%value:S):void -> %b2 {
  %b2 = block {
    %4:void = call %kest_store_and_preserve_padding, %v, %value
    ret
  }
}
%kest_store_and_preserve_padding = func(%target:ptr<storage, S, read_write>, %value_param:S):void -> %b3 {
  %b3 = block {
    %8:ptr<storage, u32, read_write> = access %target, 0u
    %9:u32 = access %value_param, 0u
    store %8, %9
    %10:ptr<storage, vec4<f32>, read_write> = access %target, 1u
    %11:vec4<f32> = access %value_param, 1u
    store %10, %11
    ret
  }
}
)"));
}

TEST_F(PreservePaddingTest, ArrayOfVec3IsStoredByElementInALoop) {
    StoreOf(mod.Types().array(ty_vec(ty_f32(), 3), 4));
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %v:ptr<storage, array<vec3<f32>, 4>, read_write> = var @binding_point(0, 0)
}

%f = func(%value:array<vec3<f32>, 4>):void -> %b2 {
  %b2 = block {
    %4:void = call %kest_store_and_preserve_padding, %v, %value
    ret
  }
}
%kest_store_and_preserve_padding = func(%target:ptr<storage, array<vec3<f32>, 4>, read_write>, %value_param:array<vec3<f32>, 4>):void -> %b3 {
  %b3 = block {
    loop [i: %b4, b: %b5, c: %b6] {  # loop_1
      %b4 = block {  # initializer
        next_iteration %b5 0u
      }
      %b5 = block (%idx:u32) {  # body
        %9:bool = gte %idx:u32, 4u
        if %9 [t: %b7] {  # if_1
          %b7 = block {  # true
            exit_loop  # loop_1
          }
        }
        %10:ptr<storage, vec3<f32>, read_write> = access %target, %idx:u32
        %11:vec3<f32> = access %value_param, %idx:u32
        store %10, %11
        continue %b6
      }
      %b6 = block {  # continuing
        %12:u32 = add %idx:u32, 1u
        next_iteration %b5 %12
      }
    }
    ret
  }
}
)"));
}

TEST_F(PreservePaddingTest, ArrayOfPaddedStructuresAndMatrices) {
    const core::type::Struct* s = Struct("S", {mod.Types().GetMat(ty_f32(), 3, 3), ty_f32()});
    StoreOf(mod.Types().array(s, 2));
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(16) {
  a:mat3x3<f32> @offset(0)
  b:f32 @offset(48)
}

%b1 = block {  # root
  %v:ptr<storage, array<S, 2>, read_write> = var @binding_point(0, 0)
}

%f = func(%value:array<S, 2>):void -> %b2 {
  %b2 = block {
    %4:void = call %kest_store_and_preserve_padding, %v, %value
    ret
  }
}
%kest_store_and_preserve_padding = func(%target:ptr<storage, array<S, 2>, read_write>, %value_param:array<S, 2>):void -> %b3 {
  %b3 = block {
    loop [i: %b4, b: %b5, c: %b6] {  # loop_1
      %b4 = block {  # initializer
        next_iteration %b5 0u
      }
      %b5 = block (%idx:u32) {  # body
        %9:bool = gte %idx:u32, 2u
        if %9 [t: %b7] {  # if_1
          %b7 = block {  # true
            exit_loop  # loop_1
          }
        }
        %10:ptr<storage, S, read_write> = access %target, %idx:u32
        %11:S = access %value_param, %idx:u32
        %12:void = call %kest_store_and_preserve_padding_1, %10, %11
        continue %b6
      }
      %b6 = block {  # continuing
        %14:u32 = add %idx:u32, 1u
        next_iteration %b5 %14
      }
    }
    ret
  }
}
%kest_store_and_preserve_padding_1 = func(%target_1:ptr<storage, S, read_write>, %value_param_1:S):void -> %b8 {  # %kest_store_and_preserve_padding_1: 'kest_store_and_preserve_padding', %target_1: 'target', %value_param_1: 'value_param'
  %b8 = block {
    %17:ptr<storage, mat3x3<f32>, read_write> = access %target_1, 0u
    %18:mat3x3<f32> = access %value_param_1, 0u
    %19:void = call %kest_store_and_preserve_padding_2, %17, %18
    %21:ptr<storage, f32, read_write> = access %target_1, 1u
    %22:f32 = access %value_param_1, 1u
    store %21, %22
    ret
  }
}
%kest_store_and_preserve_padding_2 = func(%target_2:ptr<storage, mat3x3<f32>, read_write>, %value_param_2:mat3x3<f32>):void -> %b9 {  # %kest_store_and_preserve_padding_2: 'kest_store_and_preserve_padding', %target_2: 'target', %value_param_2: 'value_param'
  %b9 = block {
    %25:ptr<storage, vec3<f32>, read_write> = access %target_2, 0u
    %26:vec3<f32> = access %value_param_2, 0u
    store %25, %26
    %27:ptr<storage, vec3<f32>, read_write> = access %target_2, 1u
    %28:vec3<f32> = access %value_param_2, 1u
    store %27, %28
    %29:ptr<storage, vec3<f32>, read_write> = access %target_2, 2u
    %30:vec3<f32> = access %value_param_2, 2u
    store %29, %30
    ret
  }
}
)"));
}

TEST_F(PreservePaddingTest, TypesWithoutPaddingAndOtherAddressSpacesStay) {
    StoreOf(Struct("T", {ty_u32(), ty_u32()}));
    StoreOf(mod.Types().GetMat(ty_f32(), 4, 4));
    StoreOf(mod.Types().array(ty_vec(ty_f32(), 4), 4));
    StoreOf(Struct("S", {ty_u32(), ty_vec(ty_f32(), 4)}), core::AddressSpace::kPrivate);
    StoreOf(Struct("S", {ty_u32(), ty_vec(ty_f32(), 4)}), core::AddressSpace::kWorkgroup);
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

TEST_F(PreservePaddingTest, OneHelperPerType) {
    const core::type::Struct* s = Struct("S", {ty_u32(), ty_vec(ty_f32(), 4)});
    StoreOf(s);
    StoreOf(s);
    StoreOf(mod.Types().GetMat(ty_f32(), 3, 3));
    Run();
    size_t helpers = 0;
    for (Function* func : mod.functions) {
        if (mod.NameOf(func).Name() == "kest_store_and_preserve_padding") {
            helpers++;
        }
    }
    EXPECT_EQ(helpers, 2u);
    ExpectValid();
}

// The helpers of each type stored are counted once, however many stores share them, and over
// the module against the larger of 4096 and 8 per instruction or part of the stored types: a
// structure of many padded members is stored whatever its size, and a module whose types reach
// their padded parts along many paths is refused with nothing changed, naming the type whose
// helpers pass the budget. A small module's type past 4096 alone is refused as it always was;
// where the module's count passes the budget, the refusal says so, and names the type at which
// it passed.
TEST_F(PreservePaddingTest, HelpersAreCountedOverTheWholeModule) {
    const std::string module =
        ", counted over the whole module, whose budget is 8 per IR instruction or type part and "
        "never below 4096";
    struct Case {
        const char* name;
        /// A structure of `members` padded structures of two members; with `levels`, S0 of a
        /// u32 and a vec4<f32> (padded between) and Si of two S(i-1) up to S(levels), stored
        /// into `buffers` variables, or within `wrappers` structures of it and a u32 each
        /// stored.
        uint32_t members;
        uint32_t levels;
        uint32_t wrappers;
        uint32_t buffers;
        /// The parts of the types stored.
        uint64_t parts;
        /// The type refused, or none ("W" for the wrapper that passes the limit), and whether its
        /// refusal names the whole module.
        const char* refused;
        bool module_wide;
        /// The helpers of the output when it is written: one for each padded type.
        size_t helpers;
    };
    const Case cases[] = {
        {"LargePaddedStructure", 4200, 0, 0, 1, 3 * 4200, nullptr, false, 4201},
        {"ManyPaddedWrappers", 0, 10, 512, 0, 2 * 512 + 22, "W", true, 0},
        {"OneTypeStoredThrice", 0, 10, 0, 3, 22, nullptr, false, 11},
        {"ThreeWrappers", 0, 10, 3, 0, 2 * 3 + 22, "W2", true, 0},
        {"OneTypePast", 0, 12, 0, 1, 26, "S12", false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mod = Module{};
        if (test.levels == 0) {
            Vector<core::type::Manager::StructMemberDescriptor, 8> members;
            for (uint32_t i = 0; i < test.members; ++i) {
                const std::string name = "P" + std::to_string(i);
                members.Push({mod.symbol_table.New("m"),
                              Struct(name.c_str(), {ty_u32(), ty_vec(ty_f32(), 4)})});
            }
            StoreOf(mod.Types().GetStruct(mod.symbol_table.Register("S"), members));
        } else {
            const core::type::Type* type = Struct("S0", {ty_u32(), ty_vec(ty_f32(), 4)});
            for (uint32_t i = 1; i <= test.levels; ++i) {
                const std::string name = "S" + std::to_string(i);
                type = Struct(name.c_str(), {type, type});
            }
            for (uint32_t i = 0; i < test.wrappers; ++i) {
                const std::string name = "W" + std::to_string(i);
                StoreOf(Struct(name.c_str(), {type, ty_u32()}));
            }
            for (uint32_t i = 0; i < test.buffers; ++i) {
                StoreOf(type);
            }
        }
        const uint64_t limit =
            std::max<uint64_t>(4096, 8 * (mod.instruction_arena.Count() + test.parts));
        const std::string before = test.refused != nullptr ? Str() : "";
        auto result = PreservePadding(mod);
        if (test.refused == nullptr) {
            ASSERT_EQ(result, Success);
            const std::string text = Str();
            const size_t helpers = kest::test::Occurrences(text, "= func(%target");
            EXPECT_EQ(helpers, test.helpers);
            continue;
        }
        // Of many wrappers, the first whose helpers, 2^(levels+1) each, after those of the ones
        // before pass the limit.
        std::string type = test.refused;
        if (type == "W") {
            type += std::to_string(limit >> (test.levels + 1));
        }
        ASSERT_NE(result, Success);
        // A type that passes the budget alone is named as the refused one; else the count is the
        // module's, and the type the one at which it passed, with the helpers it takes.
        const std::string value = "a stored value of type '" + type + "'";
        const std::string takes = " takes more than " + std::to_string(limit) + " helper functions";
        EXPECT_EQ(
            result.Failure().reason.Str(),
            "error: " + (test.module_wide
                             ? "keeping the padding of the module's stored values" + takes +
                                   module + "; it passes the budget at " + value +
                                   ", which takes " + std::to_string(uint64_t{2} << test.levels)
                             : "keeping the padding of " + value + takes));
        EXPECT_EQ(Str(), before);
    }
}

}  // namespace
}  // namespace kest::core::ir::transform
