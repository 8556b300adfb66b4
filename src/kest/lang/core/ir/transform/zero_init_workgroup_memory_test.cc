// Tests of ir::transform::ZeroInitWorkgroupMemory.

#include "kest/lang/core/ir/transform/zero_init_workgroup_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/utils/test/occurrences.h"

namespace kest::core::ir::transform {
namespace {

class ZeroInitWorkgroupMemoryTest : public TransformTest {
  protected:
    Var* Workgroup(const char* name, const core::type::Type* type) {
        Var* var = nullptr;
        b.Append(mod.root_block,
                 [&] { var = b.Var(name, ty_ptr(core::AddressSpace::kWorkgroup, type)); });
        return var;
    }

    /// A compute entry point that loads each of `vars` (without using the value).
    Function* Compute(const char* name,
                      std::initializer_list<Var*> vars,
                      std::array<uint32_t, 3> size = {1, 1, 1}) {
        Function* f = b.Function(name, ty_void(), Function::PipelineStage::kCompute, size);
        b.Append(f->Block(), [&] {
            for (Var* var : vars) {
                b.Load(var);
            }
            b.Return(f);
        });
        return f;
    }

    void Run() { ASSERT_EQ(ZeroInitWorkgroupMemory(mod), Success); }

    const core::type::Type* Array(const core::type::Type* element, uint32_t count) {
        return mod.Types().array(element, count);
    }
};

TEST_F(ZeroInitWorkgroupMemoryTest, NothingToZeroChangesNothing) {
    Compute("empty_root", {});
    Run();
    const std::string no_root = Str();
    EXPECT_EQ(no_root.find("workgroupBarrier"), std::string::npos) << no_root;

    b.Append(mod.root_block, [&] { b.Var("p", ty_ptr(core::AddressSpace::kPrivate, ty_i32())); });
    Var* w = Workgroup("w", ty_i32());
    Function* frag = b.Function("frag", ty_void(), Function::PipelineStage::kFragment);
    b.Append(frag->Block(), [&] {
        b.Load(w);
        b.Return(frag);
    });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

TEST_F(ZeroInitWorkgroupMemoryTest, ScalarsAndStructuresAreZeroedByTheFirstInvocation) {
    const core::type::Struct* s =
        mod.Types().GetStruct(mod.symbol_table.Register("S"),
                              {{mod.symbol_table.Register("a"), ty_f32()},
                               {mod.symbol_table.Register("c"), mod.Types().GetAtomic(ty_u32())}});
    Var* x = Workgroup("x", ty_i32());
    Var* y = Workgroup("y", s);
    Var* z = Workgroup("z", Array(ty_vec(ty_f32(), 4), 1));
    Compute("main", {z, x, y});
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4) {
  a:f32 @offset(0)
  c:atomic<u32> @offset(4)
}

%b1 = block {  # root
  %x:ptr<workgroup, i32, read_write> = var
  %y:ptr<workgroup, S, read_write> = var
  %z:ptr<workgroup, array<vec4<f32>, 1>, read_write> = var
}

%main = @compute @workgroup_size(1, 1, 1) func(%kest_local_index:u32 [@local_invocation_index]):void -> %b2 {
  %b2 = block {
    %6:bool = eq %kest_local_index, 0u
    if %6 [t: %b3] {  # if_1
      %b3 = block {  # true
        store %x, 0i
        %7:ptr<workgroup, f32, read_write> = access %y, 0u
        store %7, 0.0f
        %8:ptr<workgroup, atomic<u32>, read_write> = access %y, 1u
        %9:void = atomicStore %8, 0u
        %10:ptr<workgroup, vec4<f32>, read_write> = access %z, 0u
        store %10, vec4<f32>(0.0f)
        exit_if  # if_1
      }
    }
    %11:void = workgroupBarrier
    %12:array<vec4<f32>, 1> = load %z
    %13:i32 = load %x
    %14:S = load %y
    ret
  }
}
)"));
}

TEST_F(ZeroInitWorkgroupMemoryTest, NestedArraysShareOutTheLinearIndex) {
    Var* a = Workgroup("a", Array(Array(ty_u32(), 3), 4));
    Var* c = Workgroup("c", Array(mod.Types().GetAtomic(ty_i32()), 12));
    Compute("main", {a, c}, {8, 4, 2});
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %a:ptr<workgroup, array<array<u32, 3>, 4>, read_write> = var
  %c:ptr<workgroup, array<atomic<i32>, 12>, read_write> = var
}

%main = @compute @workgroup_size(8, 4, 2) func(%kest_local_index:u32 [@local_invocation_index]):void -> %b2 {
  %b2 = block {
    loop [i: %b3, b: %b4, c: %b5] {  # loop_1
      %b3 = block {  # initializer
        next_iteration %b4 %kest_local_index
      }
      %b4 = block (%idx:u32) {  # body
        %6:bool = gte %idx:u32, 12u
        if %6 [t: %b6] {  # if_1
          %b6 = block {  # true
            exit_loop  # loop_1
          }
        }
        %7:u32 = mod %idx:u32, 3u
        %8:u32 = div %idx:u32, 3u
        %9:ptr<workgroup, u32, read_write> = access %a, %8, %7
        store %9, 0u
        %10:ptr<workgroup, atomic<i32>, read_write> = access %c, %idx:u32
        %11:void = atomicStore %10, 0i
        continue %b5
      }
      %b5 = block {  # continuing
        %12:u32 = add %idx:u32, 64u
        next_iteration %b4 %12
      }
    }
    %13:void = workgroupBarrier
    %14:array<array<u32, 3>, 4> = load %a
    %15:array<atomic<i32>, 12> = load %c
    ret
  }
}
)"));
}

TEST_F(ZeroInitWorkgroupMemoryTest, StructureArraysSplitByMember) {
    const core::type::Struct* s = mod.Types().GetStruct(
        mod.symbol_table.Register("S"), {{mod.symbol_table.Register("x"), ty_f32()},
                                         {mod.symbol_table.Register("y"), Array(ty_i32(), 2)}});
    Var* v = Workgroup("s", Array(s, 4));
    Compute("main", {v}, {2, 1, 1});
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4) {
  x:f32 @offset(0)
  y:array<i32, 2> @offset(4)
}

%b1 = block {  # root
  %s:ptr<workgroup, array<S, 4>, read_write> = var
}

%main = @compute @workgroup_size(2, 1, 1) func(%kest_local_index:u32 [@local_invocation_index]):void -> %b2 {
  %b2 = block {
    loop [i: %b3, b: %b4, c: %b5] {  # loop_1
      %b3 = block {  # initializer
        next_iteration %b4 %kest_local_index
      }
      %b4 = block (%idx:u32) {  # body
        %5:bool = gte %idx:u32, 4u
        if %5 [t: %b6] {  # if_1
          %b6 = block {  # true
            exit_loop  # loop_1
          }
        }
        %6:ptr<workgroup, f32, read_write> = access %s, %idx:u32, 0u
        store %6, 0.0f
        continue %b5
      }
      %b5 = block {  # continuing
        %7:u32 = add %idx:u32, 2u
        next_iteration %b4 %7
      }
    }
    loop [i: %b7, b: %b8, c: %b9] {  # loop_2
      %b7 = block {  # initializer
        next_iteration %b8 %kest_local_index
      }
      %b8 = block (%idx_1:u32) {  # body
        %9:bool = gte %idx_1:u32, 8u
        if %9 [t: %b10] {  # if_2
          %b10 = block {  # true
            exit_loop  # loop_2
          }
        }
        %10:u32 = mod %idx_1:u32, 2u
        %11:u32 = div %idx_1:u32, 2u
        %12:ptr<workgroup, i32, read_write> = access %s, %11, 1u, %10
        store %12, 0i
        continue %b9
      }
      %b9 = block {  # continuing
        %13:u32 = add %idx_1:u32, 2u
        next_iteration %b8 %13
      }
    }
    %14:void = workgroupBarrier
    %15:array<S, 4> = load %s
    ret
  }
}
)"));
}

TEST_F(ZeroInitWorkgroupMemoryTest, VariablesReachedThroughCallsAndExistingIndex) {
    Var* w = Workgroup("w", ty_i32());
    Function* helper = b.Function("helper", ty_void());
    b.Append(helper->Block(), [&] {
        If* if_ = b.If(true);
        b.Append(if_->True(), [&] {
            b.Store(w, core::i32(1));
            b.ExitIf(if_);
        });
        b.Return(helper);
    });
    Function* a = b.Function("a", ty_void(), Function::PipelineStage::kCompute,
                             std::array<uint32_t, 3>{1, 1, 1});
    FunctionParam* index = b.FunctionParam("index", ty_u32());
    index->SetBuiltin(FunctionParam::Builtin::kLocalInvocationIndex);
    a->SetParams({index});
    b.Append(a->Block(), [&] {
        b.Call(ty_void(), helper);
        b.Return(a);
    });
    core::type::StructMemberAttributes builtin;
    builtin.builtin = core::BuiltinValue::kLocalInvocationIndex;
    const core::type::Struct* in = mod.Types().GetStruct(
        mod.symbol_table.Register("In"), {{mod.symbol_table.Register("pos"), ty_vec(ty_u32(), 3)},
                                          {mod.symbol_table.Register("li"), ty_u32(), builtin}});
    Function* c = b.Function("c", ty_void(), Function::PipelineStage::kCompute,
                             std::array<uint32_t, 3>{1, 1, 1});
    c->SetParams({b.FunctionParam("in", in)});
    b.Append(c->Block(), [&] {
        b.Call(ty_void(), helper);
        b.Return(c);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
In = struct @align(16) {
  pos:vec3<u32> @offset(0)
  li:u32 @offset(12), @builtin(local_invocation_index)
}

%b1 = block {  # root
  %w:ptr<workgroup, i32, read_write> = var
}

%helper = func():void -> %b2 {
  %b2 = block {
    if true [t: %b3] {  # if_1
      %b3 = block {  # true
        store %w, 1i
        exit_if  # if_1
      }
    }
    ret
  }
}
%a = @compute @workgroup_size(1, 1, 1) func(%index:u32 [@local_invocation_index]):void -> %b4 {
  %b4 = block {
    %5:bool = eq %index, 0u
    if %5 [t: %b5] {  # if_2
      %b5 = block {  # true
        store %w, 0i
        exit_if  # if_2
      }
    }
    %6:void = workgroupBarrier
    %7:void = call %helper
    ret
  }
}
%c = @compute @workgroup_size(1, 1, 1) func(%in:In):void -> %b6 {
  %b6 = block {
    %10:u32 = access %in, 1u
    %11:bool = eq %10, 0u
    if %11 [t: %b7] {  # if_3
      %b7 = block {  # true
        store %w, 0i
        exit_if  # if_3
      }
    }
    %12:void = workgroupBarrier
    %13:void = call %helper
    ret
  }
}
)"));
}

// An entry point that reaches the same variables through many functions, and through nested
// calls, zeroes each once; a function that reaches none is left alone, as are variables that
// only another entry point reaches.
TEST_F(ZeroInitWorkgroupMemoryTest, EachVariableReachedAlongManyCallsIsZeroedOnce) {
    Vector<Var*, 8> vars;
    for (uint32_t v = 0; v < 3; ++v) {
        vars.Push(Workgroup(("w" + std::to_string(v)).c_str(), ty_i32()));
    }
    Var* other = Workgroup("other", ty_u32());
    Function* helper = b.Function("helper", ty_void());
    b.Append(helper->Block(), [&] {
        for (Var* var : vars) {
            b.Store(var, core::i32(1));
        }
        b.Return(helper);
    });
    Function* empty = b.Function("empty", ty_void());
    b.Append(empty->Block(), [&] { b.Return(empty); });
    Vector<Function*, 8> callers;
    for (uint32_t i = 0; i < 4; ++i) {
        Function* f = b.Function(("f" + std::to_string(i)).c_str(), ty_void());
        b.Append(f->Block(), [&] {
            b.Call(ty_void(), helper);
            b.Call(ty_void(), empty);
            if (!callers.IsEmpty()) {
                b.Call(ty_void(), callers.Back());
            }
            b.Return(f);
        });
        callers.Push(f);
    }
    Function* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                std::array<uint32_t, 3>{1, 1, 1});
    b.Append(main->Block(), [&] {
        for (Function* f : callers) {
            b.Call(ty_void(), f);
        }
        b.Return(main);
    });
    Compute("second", {other});
    Run();
    const std::string text = Str();
    // w0 to w2 in main, `other` in the second entry point.
    EXPECT_EQ(kest::test::Occurrences(text, "store %w0, 0i"), 1u) << text;
    EXPECT_EQ(kest::test::Occurrences(text, "store %w1, 0i"), 1u);
    EXPECT_EQ(kest::test::Occurrences(text, "store %w2, 0i"), 1u);
    EXPECT_EQ(kest::test::Occurrences(text, "store %other, 0u"), 1u);
    EXPECT_EQ(kest::test::Occurrences(text, "workgroupBarrier"), 2u);
}

// The stores of every entry point and variable are counted over the module, against the larger
// of 32768 and 16 per instruction or part of the variables' types, each store as one when its
// path is at most 16 steps long and as its steps when it is longer: a variable of a structure of
// many members is zeroed whatever its size, and a module that zeroes its types many times over,
// or along long paths, is refused with nothing changed. A variable that passes the budget alone
// is named as the refused one; else the refusal is the module's, naming the variable at which its
// count passed the budget.
TEST_F(ZeroInitWorkgroupMemoryTest, StoresAreCountedOverTheWholeModule) {
    struct Case {
        const char* name;
        /// A structure of `atomics` atomic members; with `levels`, S0 of two atomics and Si of
        /// two S(i-1) up to S(levels) instead; in `wrappers` structures of one member each.
        uint32_t atomics;
        uint32_t levels;
        uint32_t wrappers;
        uint32_t variables;
        uint32_t entry_points;
        /// The variable refused, or none.
        const char* refused;
    };
    const Case cases[] = {
        {"OneLargeVariable", 8192, 0, 0, 1, 1, nullptr},
        {"ManyVariables", 4096, 0, 0, 512, 1, "w20"},
        {"ManyEntryPoints", 4096, 0, 0, 1, 512, "w0"},
        {"SharedMembers", 0, 10, 0, 3, 1, nullptr},
        {"SeventeenSmallVariables", 0, 7, 0, 17, 1, nullptr},
        {"FullWorkgroupMemory", 0, 13, 0, 1, 1, nullptr},
        // 32,768 stores of paths of 12 and 16 steps, the floor, and one variable more.
        {"EightVariablesAtTheFloor", 0, 11, 0, 8, 1, nullptr},
        {"NineVariablesPastTheFloor", 0, 11, 0, 9, 1, "w8"},
        {"SixteenStepsAtTheFloor", 0, 11, 4, 8, 1, nullptr},
        // Paths of 17 steps count 17 stores each.
        {"SeventeenStepsWithin", 0, 6, 10, 15, 1, nullptr},
        {"SeventeenStepsPast", 0, 6, 10, 16, 1, "w15"},
        {"OneVariableOfSeventeenSteps", 0, 11, 5, 1, 1, "w0"},
        {"OneSharedVariablePast", 0, 15, 0, 1, 1, "w0"},
        {"TwoDeepVariables", 1024, 0, 20, 2, 1, "w1"},
        {"DeeplyWrappedAtomics", 0, 11, 240, 1, 1, "w0"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mod = Module{};
        const core::type::Type* atomic = mod.Types().GetAtomic(ty_u32());
        const core::type::Type* type = nullptr;
        uint64_t parts = 0;
        uint64_t atomics = 0;
        if (test.levels == 0) {
            Vector<core::type::Manager::StructMemberDescriptor, 8> members;
            for (uint32_t i = 0; i < test.atomics; ++i) {
                members.Push({mod.symbol_table.New("a"), atomic});
            }
            type = mod.Types().GetStruct(mod.symbol_table.New("A"), members);
            parts = atomics = test.atomics;
        } else {
            const core::type::Type* member = atomic;
            for (uint32_t i = 0; i <= test.levels; ++i) {
                type = mod.Types().GetStruct(mod.symbol_table.New("A"),
                                             {{mod.symbol_table.Register("a"), member},
                                              {mod.symbol_table.Register("b"), member}});
                member = type;
            }
            parts = 2 * (test.levels + 1);
            atomics = uint64_t{2} << test.levels;
        }
        for (uint32_t i = 0; i < test.wrappers; ++i) {
            type = mod.Types().GetStruct(mod.symbol_table.New("B"),
                                         {{mod.symbol_table.Register("m"), type}});
        }
        parts += test.wrappers;
        const uint32_t path = test.wrappers + test.levels + 1;
        const uint64_t counted = atomics * (path <= 16 ? 1 : path);
        Vector<Var*, 8> vars;
        for (uint32_t v = 0; v < test.variables; ++v) {
            vars.Push(Workgroup(("w" + std::to_string(v)).c_str(), type));
        }
        for (uint32_t e = 0; e < test.entry_points; ++e) {
            Function* f = b.Function(("main" + std::to_string(e)).c_str(), ty_void(),
                                     Function::PipelineStage::kCompute, {{64, 1, 1}});
            b.Append(f->Block(), [&] {
                for (Var* var : vars) {
                    b.Load(var);
                }
                b.Return(f);
            });
        }
        const uint64_t limit =
            std::max<uint64_t>(32768, 16 * (mod.instruction_arena.Count() + parts));
        // Which pair of an entry point and a variable passes the limit, counted in order.
        const uint64_t pairs_within = limit / counted;
        ASSERT_EQ(test.refused == nullptr,
                  pairs_within >= uint64_t{test.variables} * test.entry_points)
            << limit;
        const std::string before = test.refused != nullptr ? Str() : "";
        auto result = ZeroInitWorkgroupMemory(mod);
        if (test.refused == nullptr) {
            ASSERT_EQ(result, Success);
            const std::string text = Str();
            const size_t stores = kest::test::Occurrences(text, "= atomicStore ");
            EXPECT_EQ(stores, atomics * test.variables * test.entry_points);
            continue;
        }
        EXPECT_EQ("w" + std::to_string(pairs_within % test.variables), test.refused);
        ASSERT_NE(result, Success);
        EXPECT_EQ(
            result.Failure().reason.Str(),
            "error: " + wgsl::test::ZeroingRefusal(test.refused, type->FriendlyName(), counted,
                                                   limit, 16, "IR instruction or type part"));
        EXPECT_EQ(Str(), before);
    }
}

}  // namespace
}  // namespace kest::core::ir::transform
