// Tests of ir::transform::DirectVariableAccess.

#include "kest/lang/core/ir/transform/direct_variable_access.h"

#include <array>
#include <cstdint>
#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/unfolding_limits.h"

namespace kest::core::ir::transform {
namespace {

class DirectVariableAccessTest : public TransformTest {
  protected:
    void Run(DirectVariableAccessConfig config = {true, true}) {
        ASSERT_EQ(DirectVariableAccess(mod, config), Success);
    }

    /// A module-scope storage variable at group 0, binding 0.
    Var* Storage(const char* name, const core::type::Type* type) {
        Var* var = nullptr;
        b.Append(mod.root_block, [&] {
            var = b.Var(name, ty_ptr(core::AddressSpace::kStorage, type));
            var->SetBindingPoint(0, 0);
        });
        return var;
    }

    /// A function `name(p: ptr)` returning the i32 that `p` points to.
    Function* Reader(const char* name, const core::type::Pointer* ptr) {
        Function* f = b.Function(name, ty_i32());
        FunctionParam* p = b.FunctionParam("p", ptr);
        f->SetParams({p});
        b.Append(f->Block(), [&] { b.Return(f, b.Load(p)); });
        return f;
    }
};

TEST_F(DirectVariableAccessTest, ModuleScopeRootsAreReferencedDirectly) {
    const core::type::Struct* s =
        mod.Types().GetStruct(mod.symbol_table.Register("S"),
                              {{mod.symbol_table.Register("arr"), mod.Types().array(ty_i32(), 4)},
                               {mod.symbol_table.Register("m"), ty_i32()}});
    Var* g = Storage("G", s);
    const auto* p_i32 = ty_ptr(core::AddressSpace::kStorage, ty_i32());
    Function* f = Reader("f", p_i32);
    Reader("unused", p_i32);
    Function* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                std::array<uint32_t, 3>{1, 1, 1});
    FunctionParam* i = b.FunctionParam("i", ty_i32());
    FunctionParam* u = b.FunctionParam("u", ty_u32());
    main->SetParams({i, u});
    b.Append(main->Block(), [&] {
        Access* first = b.Access(p_i32, g, core::u32(0), i);
        b.Call(ty_i32(), f, first);
        Access* second = b.Access(p_i32, g, core::u32(0), u);
        Let* let = b.Let("l", second);
        b.Call(ty_i32(), f, let);
        Access* member = b.Access(p_i32, g, core::u32(1));
        b.Call(ty_i32(), f, member);
        b.Return(main);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4) {
  arr:array<i32, 4> @offset(0)
  m:i32 @offset(16)
}

%b1 = block {  # root
  %G:ptr<storage, S, read_write> = var @binding_point(0, 0)
}

%f_G_arr_X = func(%p_indices:array<u32, 1>):i32 -> %b2 {
  %b2 = block {
    %4:u32 = access %p_indices, 0u
    %5:ptr<storage, i32, read_write> = access %G, 0u, %4
    %6:i32 = load %5
    ret %6
  }
}
%f_G_m = func():i32 -> %b3 {
  %b3 = block {
    %8:ptr<storage, i32, read_write> = access %G, 1u
    %9:i32 = load %8
    ret %9
  }
}
%main = @compute @workgroup_size(1, 1, 1) func(%i:i32, %u:u32):void -> %b4 {
  %b4 = block {
    %13:u32 = convert %i
    %14:array<u32, 1> = construct %13
    %15:i32 = call %f_G_arr_X, %14
    %16:array<u32, 1> = construct %u
    %17:i32 = call %f_G_arr_X, %16
    %18:i32 = call %f_G_m
    ret
  }
}
)"));
}

// Variants are made in the program order of the calls, not in the order in which the calls were
// created; a caller whose one call sits in nested control flow has it rewritten all the same.
TEST_F(DirectVariableAccessTest, VariantsFollowTheProgramOrderOfTheCalls) {
    const core::type::Struct* s =
        mod.Types().GetStruct(mod.symbol_table.Register("S"),
                              {{mod.symbol_table.Register("arr"), mod.Types().array(ty_i32(), 4)},
                               {mod.symbol_table.Register("m"), ty_i32()}});
    Var* g = Storage("G", s);
    const auto* p_i32 = ty_ptr(core::AddressSpace::kStorage, ty_i32());
    Function* f = Reader("f", p_i32);

    Function* main = b.Function("main", ty_void());
    FunctionParam* i = b.FunctionParam("i", ty_u32());
    main->SetParams({i});
    // Made first, placed last.
    Access* member = b.Access(p_i32, g, core::u32(1));
    UserCall* late = b.Call(ty_i32(), f, member);
    Access* element = b.Access(p_i32, g, core::u32(0), i);
    UserCall* early = b.Call(ty_i32(), f, element);
    for (Instruction* inst : {static_cast<Instruction*>(element), static_cast<Instruction*>(early),
                              static_cast<Instruction*>(member), static_cast<Instruction*>(late)}) {
        main->Block()->Append(inst);
    }
    b.Append(main->Block(), [&] { b.Return(main); });

    Function* other = b.Function("other", ty_void());
    FunctionParam* c = b.FunctionParam("c", ty_bool());
    other->SetParams({c});
    b.Append(other->Block(), [&] {
        If* branch = b.If(c);
        b.Append(branch->True(), [&] {
            b.Call(ty_i32(), f, b.Access(p_i32, g, core::u32(1)));
            b.ExitIf(branch);
        });
        b.Return(other);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4) {
  arr:array<i32, 4> @offset(0)
  m:i32 @offset(16)
}

%b1 = block {  # root
  %G:ptr<storage, S, read_write> = var @binding_point(0, 0)
}

%f_G_arr_X = func(%p_indices:array<u32, 1>):i32 -> %b2 {
  %b2 = block {
    %4:u32 = access %p_indices, 0u
    %5:ptr<storage, i32, read_write> = access %G, 0u, %4
    %6:i32 = load %5
    ret %6
  }
}
%f_G_m = func():i32 -> %b3 {
  %b3 = block {
    %8:ptr<storage, i32, read_write> = access %G, 1u
    %9:i32 = load %8
    ret %9
  }
}
%main = func(%i:u32):void -> %b4 {
  %b4 = block {
    %12:array<u32, 1> = construct %i
    %13:i32 = call %f_G_arr_X, %12
    %14:i32 = call %f_G_m
    ret
  }
}
%other = func(%c:bool):void -> %b5 {
  %b5 = block {
    if %c [t: %b6] {  # if_1
      %b6 = block {  # true
        %17:i32 = call %f_G_m
        exit_if  # if_1
      }
    }
    ret
  }
}
)"));
}

TEST_F(DirectVariableAccessTest, FunctionScopeRootsArePassedWhole) {
    const auto* arr = mod.Types().array(ty_i32(), 4);
    const auto* p_i32 = ty_function_ptr(ty_i32());
    Function* f = Reader("f", p_i32);
    Function* main = b.Function("main", ty_void());
    FunctionParam* i = b.FunctionParam("i", ty_u32());
    main->SetParams({i});
    b.Append(main->Block(), [&] {
        Var* a = b.Var("a", ty_function_ptr(arr));
        Var* c = b.Var("c", ty_function_ptr(arr));
        b.Call(ty_i32(), f, b.Access(p_i32, a, i));
        b.Call(ty_i32(), f, b.Access(p_i32, c, core::u32(2)));
        b.Return(main);
    });
    const std::string before = Str();
    Run(DirectVariableAccessConfig{true, false});
    EXPECT_EQ(Str(), before);
    Run();
    EXPECT_EQ(Str(), Text(R"(
%f_P_X = func(%p_root:ptr<function, array<i32, 4>, read_write>, %p_indices:array<u32, 1>):i32 -> %b1 {
  %b1 = block {
    %4:u32 = access %p_indices, 0u
    %5:ptr<function, i32, read_write> = access %p_root, %4
    %6:i32 = load %5
    ret %6
  }
}
%main = func(%i:u32):void -> %b2 {
  %b2 = block {
    %a:ptr<function, array<i32, 4>, read_write> = var
    %c:ptr<function, array<i32, 4>, read_write> = var
    %11:array<u32, 1> = construct %i
    %12:i32 = call %f_P_X, %a, %11
    %13:array<u32, 1> = construct 2u
    %14:i32 = call %f_P_X, %c, %13
    ret
  }
}
)"));
}

TEST_F(DirectVariableAccessTest, VariantsPassTheirShapesOn) {
    const auto* arr = mod.Types().array(ty_i32(), 4);
    const core::type::Struct* s = mod.Types().GetStruct(mod.symbol_table.Register("S"),
                                                        {{mod.symbol_table.Register("arr"), arr}});
    Var* g = Storage("G", s);
    const auto* p_i32 = ty_ptr(core::AddressSpace::kStorage, ty_i32());
    const auto* p_arr = ty_ptr(core::AddressSpace::kStorage, arr);
    Function* f = Reader("f", p_i32);
    Function* outer = b.Function("outer", ty_i32());
    FunctionParam* q = b.FunctionParam("q", p_arr);
    FunctionParam* k = b.FunctionParam("k", ty_u32());
    outer->SetParams({q, k});
    b.Append(outer->Block(), [&] { b.Return(outer, b.Call(ty_i32(), f, b.Access(p_i32, q, k))); });
    Function* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                std::array<uint32_t, 3>{1, 1, 1});
    b.Append(main->Block(), [&] {
        b.Call(ty_i32(), outer, b.Access(p_arr, g, core::u32(0)), core::u32(3));
        b.Return(main);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
S = struct @align(4) {
  arr:array<i32, 4> @offset(0)
}

%b1 = block {  # root
  %G:ptr<storage, S, read_write> = var @binding_point(0, 0)
}

%f_G_arr_X = func(%p_indices:array<u32, 1>):i32 -> %b2 {
  %b2 = block {
    %4:u32 = access %p_indices, 0u
    %5:ptr<storage, i32, read_write> = access %G, 0u, %4
    %6:i32 = load %5
    ret %6
  }
}
%outer_G_arr = func(%k:u32):i32 -> %b3 {
  %b3 = block {
    %9:array<u32, 1> = construct %k
    %10:i32 = call %f_G_arr_X, %9
    ret %10
  }
}
%main = @compute @workgroup_size(1, 1, 1) func():void -> %b4 {
  %b4 = block {
    %12:i32 = call %outer_G_arr, 3u
    ret
  }
}
)"));
}

/// S0 = { a : f32, b : f32 } and Si = { a : S(i-1), b : array<S(i-1), 2> }; f0(p, j) stores
/// into (*p).a; fi(p, j) calls f(i-1) with &(*p).a through a let and with &(*p).b[j]; main calls
/// fK with a function variable of SK. Each fi is called along 2^(K-i) shapes. The variants beyond
/// the first of each function, which takes its place, copy 8 instructions and operands of f0
/// (the access, the store and the return, with two, two and one operands) 2^K - 1 times and 19
/// of each fi (two accesses with two and three operands, the let with one, two calls with three
/// each and the return with one) 2^K - 1 - K times: 27 * (2^K - 1) - 19 * K in all.
class DirectVariableAccessTreeTest : public DirectVariableAccessTest {
  protected:
    void Build(uint32_t k) {
        const core::type::Type* s = mod.Types().GetStruct(
            mod.symbol_table.Register("S0"), {{mod.symbol_table.Register("a"), ty_f32()},
                                              {mod.symbol_table.Register("b"), ty_f32()}});
        Function* callee = b.Function("f0", ty_void());
        FunctionParam* p = b.FunctionParam("p", ty_ptr(core::AddressSpace::kFunction, s));
        callee->SetParams({p, b.FunctionParam("j", ty_u32())});
        b.Append(callee->Block(), [&] {
            b.Store(b.Access(ty_ptr(core::AddressSpace::kFunction, ty_f32()), p, core::u32(0)),
                    core::f32(1.0f));
            b.Return(callee);
        });
        for (uint32_t i = 1; i <= k; ++i) {
            const core::type::Type* inner = s;
            const std::string n = std::to_string(i);
            s = mod.Types().GetStruct(
                mod.symbol_table.Register("S" + n),
                {{mod.symbol_table.Register("a"), inner},
                 {mod.symbol_table.Register("b"), mod.Types().array(inner, 2)}});
            Function* f = b.Function("f" + n, ty_void());
            FunctionParam* q = b.FunctionParam("p", ty_ptr(core::AddressSpace::kFunction, s));
            FunctionParam* j = b.FunctionParam("j", ty_u32());
            f->SetParams({q, j});
            const auto* to_inner = ty_ptr(core::AddressSpace::kFunction, inner);
            b.Append(f->Block(), [&] {
                b.Call(ty_void(), callee, b.Let("l", b.Access(to_inner, q, core::u32(0))), j);
                b.Call(ty_void(), callee, b.Access(to_inner, q, core::u32(1), j), j);
                b.Return(f);
            });
            callee = f;
        }
        Function* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                    std::array<uint32_t, 3>{1, 1, 1});
        b.Append(main->Block(), [&] {
            b.Call(ty_void(), callee, b.Var("v", ty_ptr(core::AddressSpace::kFunction, s)),
                   core::u32(0));
            b.Return(main);
        });
    }
};

TEST_F(DirectVariableAccessTreeTest, TheLastKWithinTheLimitIsTransformed) {
    ASSERT_LE(27 * 4095 - 19 * 12, core::kMaxCopiedInstructionsAndOperands);
    Build(12);
    Run();
    // 2^13 - 1 variants and main.
    EXPECT_EQ(mod.functions.Length(), 8192u);
    ExpectValid();
}

TEST_F(DirectVariableAccessTreeTest, PastTheLimitTheModuleIsRefusedUnchanged) {
    ASSERT_GT(27 * 8191 - 19 * 13, core::kMaxCopiedInstructionsAndOperands);
    Build(13);
    const std::string before = Str();
    auto result = DirectVariableAccess(mod, {true, true});
    ASSERT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Str(),
              "error: direct variable access of 'f13' copies more than 131072 instructions and "
              "operands into function variants");
    EXPECT_EQ(Str(), before);
}

/// `roots` private f32 variables; h(p) of `stores` stores of 1.0 through p; with `wrapped`,
/// w(p), which only calls h(p); and main, which calls w, or h, with each variable. Each call of
/// main passes paths of its own and asks for a variant of what it calls and, along its paths, of
/// h: h copies 3 * `stores` + 2 instructions and operands (each store with two operands, the
/// return with one), w 5 (the call with two, the return with one).
class DirectVariableAccessCallsTest : public DirectVariableAccessTest {
  protected:
    void Build(uint32_t roots, uint32_t stores, bool wrapped) {
        const core::type::Pointer* pointer = ty_ptr(core::AddressSpace::kPrivate, ty_f32());
        Vector<Var*, 8> vars;
        b.Append(mod.root_block, [&] {
            for (uint32_t i = 0; i < roots; ++i) {
                vars.Push(b.Var("a" + std::to_string(i), pointer));
            }
        });
        Function* h = b.Function("h", ty_void());
        FunctionParam* p = b.FunctionParam("p", pointer);
        h->SetParams({p});
        b.Append(h->Block(), [&] {
            for (uint32_t i = 0; i < stores; ++i) {
                b.Store(p, core::f32(1.0f));
            }
            b.Return(h);
        });
        Function* callee = h;
        if (wrapped) {
            callee = b.Function("w", ty_void());
            FunctionParam* q = b.FunctionParam("p", pointer);
            callee->SetParams({q});
            b.Append(callee->Block(), [&] {
                b.Call(ty_void(), h, q);
                b.Return(callee);
            });
        }
        Function* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                    std::array<uint32_t, 3>{1, 1, 1});
        b.Append(main->Block(), [&] {
            for (Var* var : vars) {
                b.Call(ty_void(), callee, var->Result());
            }
            b.Return(main);
        });
    }
};

// Twenty calls of w for twenty variables copy w and h 19 times, 285,133 instructions and
// operands: past the budget of the copies of copies, 16 times the module's 15,109. But the calls
// ask for each variant of w and, along its paths, of h, so every copy counts against the budget
// of every copy alone, within its floor.
TEST_F(DirectVariableAccessCallsTest, ChainsCopyWhatTheCallsAskFor) {
    constexpr uint64_t kCopies = 19 * ((3 * 5000 + 2) + 5);
    constexpr uint64_t kModule = (3 * 5000 + 2) + 5 + (3 * 20 + 2) + 2 * 20;
    ASSERT_GT(kCopies, core::kCopiesPerModulePart * kModule);
    ASSERT_GT(kCopies, core::kMaxCopiedInstructionsAndOperands);
    ASSERT_LE(kCopies + 19 * 2 * core::kPartsPerCopiedFunction, core::kMaxCopiedParts);
    Build(20, 5000, true);
    Run();
    // Twenty variants of w and of h, and main.
    EXPECT_EQ(mod.functions.Length(), 41u);
    ExpectValid();
}

/// A module larger than half the floor of every copy may copy twice what it holds, its
/// functions counting kPartsPerCopiedFunction each: h of kFactorStores stores called for three
/// variables is copied twice, for four three times, past the factor. The module holds h, main
/// with a call of two operands for each variable and its return, and the variables, one operand
/// each.
constexpr uint32_t kFactorStores = 175000;

uint64_t FactorModuleParts(uint64_t roots) {
    return (3 * kFactorStores + 2) + 3 * roots + 2 + 2 * roots + 2 * core::kPartsPerCopiedFunction;
}

uint64_t FactorCopiedParts(uint64_t roots) {
    return (roots - 1) * (3 * kFactorStores + 2 + core::kPartsPerCopiedFunction);
}

TEST_F(DirectVariableAccessCallsTest, WithinTheFactorOfEveryCopyTheModuleIsTransformed) {
    ASSERT_GT(core::kCopiedPartsPerModulePart * FactorModuleParts(3), core::kMaxCopiedParts);
    ASSERT_LE(FactorCopiedParts(3), core::kCopiedPartsPerModulePart * FactorModuleParts(3));
    Build(3, kFactorStores, false);
    Run();
    EXPECT_EQ(mod.functions.Length(), 4u);
}

TEST_F(DirectVariableAccessCallsTest, PastTheFactorOfEveryCopyTheModuleIsRefused) {
    ASSERT_GT(FactorCopiedParts(4), core::kCopiedPartsPerModulePart * FactorModuleParts(4));
    Build(4, kFactorStores, false);
    auto result = DirectVariableAccess(mod, {true, true});
    ASSERT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Str(),
              "error: direct variable access of 'h' copies more than " +
                  std::to_string(core::kCopiedPartsPerModulePart * FactorModuleParts(4)) +
                  " parts into function variants (an instruction or operand each, and " +
                  std::to_string(core::kPartsPerCopiedFunction) +
                  " for a function), counted over the whole module, whose budget is " +
                  std::to_string(core::kCopiedPartsPerModulePart) + " per part and never below " +
                  std::to_string(core::kMaxCopiedParts));
    EXPECT_EQ(mod.functions.Length(), 2u);
}

}  // namespace
}  // namespace kest::core::ir::transform
