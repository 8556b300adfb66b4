// Tests of ir::transform::Std140.

#include "kest/lang/core/ir/transform/std140.h"

#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core::ir::transform {
namespace {

// Fixture for the cases below. Each builds a module with buffers and, where needed, a function
// that reads them, runs the transform, and compares the whole disassembly, so types, names and
// instruction order are all checked. Str also validates the module each time it is called.
class Std140Test : public TransformTest {
  protected:
    void Run() { ASSERT_EQ(Std140(mod), Success); }

    // Lays out a structure from name and type pairs; the type manager works out the offsets that
    // the expected texts show.
    const core::type::Struct* Struct(
        const char* name,
        std::initializer_list<std::pair<const char*, const core::type::Type*>> members) {
        Vector<core::type::Manager::StructMemberDescriptor, 4> descriptors;
        for (auto& [member, type] : members) {
            descriptors.Push({mod.symbol_table.Register(member), type});
        }
        return mod.Types().GetStruct(mod.symbol_table.Register(name), descriptors);
    }

    // Declares a variable in the root block at group 0 and the next free binding, so several
    // buffers in one case never share a binding point.
    Var* Buffer(const char* name,
                const core::type::Type* type,
                core::AddressSpace space = core::AddressSpace::kUniform) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            var = b.Var(name, ty_ptr(space, type));
            var->SetBindingPoint(0, binding_++);
        });
        return var;
    }

    // The column count comes first: Mat(3, 2) is mat3x2<f32>, three columns of vec2<f32>.
    const core::type::Type* Mat(uint32_t columns, uint32_t rows) {
        return mod.Types().GetMat(ty_f32(), columns, rows);
    }

    uint32_t binding_ = 0;
};

// Covers each way of reading a split structure: the whole, the matrix, one column's element, and
// the members on either side of the matrix.
TEST_F(Std140Test, MatrixMembersAreSplitIntoColumns) {
    // The matrix sits between two other members so that the index shift shows: `a` keeps index 0,
    // while `b` moves from 2 to 4 behind the three columns. Offsets stay at 0, 16 and 40.
    const core::type::Struct* s =
        Struct("S", {{"a", ty_vec(ty_f32(), 4)}, {"m", Mat(3, 2)}, {"b", ty_f32()}});
    Var* u = Buffer("u", s);
    const auto* vec2f = ty_vec(ty_f32(), 2);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        // Loading the whole structure is the one read here that needs the conversion function.
        b.Let("whole", b.Load(u));
        Access* m = b.Access(ty_ptr(core::AddressSpace::kUniform, Mat(3, 2)), u, core::u32(1));
        b.Let("m", b.Load(m));
        // The path goes on past the matrix, so all three columns are loaded and the matrix is
        // built before column 1 is taken from the value.
        Access* col =
            b.Access(ty_ptr(core::AddressSpace::kUniform, vec2f), u, core::u32(1), core::u32(1));
        // `col` is no longer a pointer after the transform, so this load is expected to become an
        // access with index 0.
        b.Let("x", b.LoadVectorElement(col, core::u32(0)));
        // This vector belongs to no matrix, so the pointer access and the vector element load both
        // survive.
        Access* a =
            b.Access(ty_ptr(core::AddressSpace::kUniform, ty_vec(ty_f32(), 4)), u, core::u32(0));
        b.Let("y", b.LoadVectorElement(a, core::u32(2)));
        Access* bm = b.Access(ty_ptr(core::AddressSpace::kUniform, ty_f32()), u, core::u32(2));
        b.Let("z", b.Load(bm));
        b.Return(f);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(16) {
  a:vec4<f32> @offset(0)
  m:mat3x2<f32> @offset(16)
  b:f32 @offset(40)
}

S_std140 = struct @align(16) {
  a:vec4<f32> @offset(0)
  m_col0:vec2<f32> @offset(16)
  m_col1:vec2<f32> @offset(24)
  m_col2:vec2<f32> @offset(32)
  b:f32 @offset(40)
}

%b1 = block {  # root
  %u:ptr<uniform, S_std140, read_write> = var @binding_point(0, 0)
}

%f = func():void -> %b2 {
  %b2 = block {
    %3:S_std140 = load %u
    %4:S = call %convert_S, %3
    %whole:S = let %4
    %7:ptr<uniform, vec2<f32>, read_write> = access %u, 1u
    %8:vec2<f32> = load %7
    %9:ptr<uniform, vec2<f32>, read_write> = access %u, 2u
    %10:vec2<f32> = load %9
    %11:ptr<uniform, vec2<f32>, read_write> = access %u, 3u
    %12:vec2<f32> = load %11
    %13:mat3x2<f32> = construct %8, %10, %12
    %m:mat3x2<f32> = let %13
    %15:ptr<uniform, vec2<f32>, read_write> = access %u, 1u
    %16:vec2<f32> = load %15
    %17:ptr<uniform, vec2<f32>, read_write> = access %u, 2u
    %18:vec2<f32> = load %17
    %19:ptr<uniform, vec2<f32>, read_write> = access %u, 3u
    %20:vec2<f32> = load %19
    %21:mat3x2<f32> = construct %16, %18, %20
    %22:vec2<f32> = access %21, 1u
    %23:f32 = access %22, 0u
    %x:f32 = let %23
    %25:ptr<uniform, vec4<f32>, read_write> = access %u, 0u
    %26:f32 = load_vector_element %25, 2u
    %y:f32 = let %26
    %28:ptr<uniform, f32, read_write> = access %u, 4u
    %29:f32 = load %28
    %z:f32 = let %29
    ret
  }
}
%convert_S = func(%input:S_std140):S -> %b3 {
  %b3 = block {
    %32:vec4<f32> = access %input, 0u
    %33:vec2<f32> = access %input, 1u
    %34:vec2<f32> = access %input, 2u
    %35:vec2<f32> = access %input, 3u
    %36:mat3x2<f32> = construct %33, %34, %35
    %37:f32 = access %input, 4u
    %38:S = construct %32, %36, %37
    ret %38
  }
}
)"));
}

// The same inner structure occurs as a member and as an array element, and two variables share the
// outer one. Each structure must be rewritten once and have one conversion function, however often
// it is used.
TEST_F(Std140Test, NestedStructuresAndArraysConvertThroughFunctionsAndLoops) {
    const core::type::Struct* inner = Struct("Inner", {{"m", Mat(2, 2)}});
    // Inner takes 16 bytes, two columns of 8, so `arr` starts at offset 16 both before and after
    // the split.
    const core::type::Struct* outer =
        Struct("Outer", {{"inner", inner}, {"arr", mod.Types().array(inner, 4)}});
    // Takes the name the transform would choose, which forces the expected Outer_std140_1.
    mod.symbol_table.Register("Outer_std140");
    Var* u = Buffer("u", outer);
    Var* v = Buffer("v", outer);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        b.Let("a", b.Load(u));
        b.Let("b", b.Load(v));
        b.Return(f);
    });
    Run();
    // convert_Outer calls convert_Inner directly for the member and inside a loop for the four
    // array elements.
    EXPECT_EQ(Str(), Text(R"(
Inner = struct @align(8) {
  m:mat2x2<f32> @offset(0)
}

Outer = struct @align(8) {
  inner:Inner @offset(0)
  arr:array<Inner, 4> @offset(16)
}

Inner_std140 = struct @align(8) {
  m_col0:vec2<f32> @offset(0)
  m_col1:vec2<f32> @offset(8)
}

Outer_std140_1 = struct @align(8) {
  inner:Inner_std140 @offset(0)
  arr:array<Inner_std140, 4> @offset(16)
}

%b1 = block {  # root
  %u:ptr<uniform, Outer_std140_1, read_write> = var @binding_point(0, 0)
  %v:ptr<uniform, Outer_std140_1, read_write> = var @binding_point(0, 1)
}

%f = func():void -> %b2 {
  %b2 = block {
    %4:Outer_std140_1 = load %u
    %5:Outer = call %convert_Outer, %4
    %a:Outer = let %5
    %8:Outer_std140_1 = load %v
    %9:Outer = call %convert_Outer, %8
    %b:Outer = let %9
    ret
  }
}
%convert_Outer = func(%input:Outer_std140_1):Outer -> %b3 {
  %b3 = block {
    %12:Inner_std140 = access %input, 0u
    %13:Inner = call %convert_Inner, %12
    %15:array<Inner_std140, 4> = access %input, 1u
    %16:ptr<function, array<Inner, 4>, read_write> = var
    loop [i: %b4, b: %b5, c: %b6] {  # loop_1
      %b4 = block {  # initializer
        next_iteration %b5 0u
      }
      %b5 = block (%idx:u32) {  # body
        %18:bool = gte %idx:u32, 4u
        if %18 [t: %b7] {  # if_1
          %b7 = block {  # true
            exit_loop  # loop_1
          }
        }
        %19:ptr<function, Inner, read_write> = access %16, %idx:u32
        %20:Inner_std140 = access %15, %idx:u32
        %21:Inner = call %convert_Inner, %20
        store %19, %21
        continue %b6
      }
      %b6 = block {  # continuing
        %22:u32 = add %idx:u32, 1u
        next_iteration %b5 %22
      }
    }
    %23:array<Inner, 4> = load %16
    %24:Outer = construct %13, %23
    ret %24
  }
}
%convert_Inner = func(%input_1:Inner_std140):Inner -> %b8 {  # %input_1: 'input'
  %b8 = block {
    %26:vec2<f32> = access %input_1, 0u
    %27:vec2<f32> = access %input_1, 1u
    %28:mat2x2<f32> = construct %26, %27
    %29:Inner = construct %28
    ret %29
  }
}
)"));
}

// Each buffer falls outside the transform for a different reason, so the text must come out
// identical.
TEST_F(Std140Test, NothingToDecomposeChangesNothing) {
    const core::type::Struct* s = Struct("S", {{"m", Mat(3, 2)}});
    // The structure would be split in a uniform buffer, but the storage address space is not
    // handled.
    Buffer("storage", s, core::AddressSpace::kStorage);
    // The matrix is the store type itself, not a structure member.
    Buffer("bare", Mat(3, 2));
    // Array elements are not members either, so these matrices stay whole.
    Buffer("matrices", mod.Types().array(Mat(3, 2), 4));
    // Columns of three or four f32 values align to 16 bytes, so neither matrix needs splitting.
    Buffer("wide", Struct("W", {{"m", Mat(3, 3)}, {"n", Mat(4, 4)}}));
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

}  // namespace
}  // namespace kest::core::ir::transform
