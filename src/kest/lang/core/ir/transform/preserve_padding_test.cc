// Tests of ir::transform::PreservePadding.

#include "kest/lang/core/ir/transform/preserve_padding.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"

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

}  // namespace
}  // namespace kest::core::ir::transform
