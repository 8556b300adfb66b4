// Tests of ir::transform::ZeroInitWorkgroupMemory.

#include "kest/lang/core/ir/transform/zero_init_workgroup_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

/// A call graph to zero the workgroup variables of: variables w0, w1, ... of u32, and functions,
/// each naming some of the variables and calling some of the functions before it; the compute
/// entry points are functions too.
struct CallGraph {
    struct Node {
        std::string name;
        bool entry_point = false;
        Vector<uint32_t, 4> vars;
        Vector<uint32_t, 4> callees;
    };
    uint32_t variables = 0;
    std::vector<Node> nodes;

    uint32_t Add(std::string name,
                 Vector<uint32_t, 4> vars,
                 Vector<uint32_t, 4> callees,
                 bool entry_point = false) {
        nodes.push_back(Node{.name = std::move(name),
                             .entry_point = entry_point,
                             .vars = std::move(vars),
                             .callees = std::move(callees)});
        return static_cast<uint32_t>(nodes.size() - 1);
    }

    /// The variables that each entry point reaches, in declaration order, found by walking all
    /// its calls.
    std::vector<std::vector<uint32_t>> Reached() const {
        std::vector<std::vector<uint32_t>> reached;
        for (const Node& entry : nodes) {
            if (!entry.entry_point) {
                continue;
            }
            std::vector<bool> seen(nodes.size()), named(variables);
            std::vector<const Node*> pending{&entry};
            while (!pending.empty()) {
                const Node* node = pending.back();
                pending.pop_back();
                for (uint32_t var : node->vars) {
                    named[var] = true;
                }
                for (uint32_t callee : node->callees) {
                    if (!seen[callee]) {
                        seen[callee] = true;
                        pending.push_back(&nodes[callee]);
                    }
                }
            }
            std::vector<uint32_t> vars;
            for (uint32_t var = 0; var < variables; ++var) {
                if (named[var]) {
                    vars.push_back(var);
                }
            }
            reached.push_back(vars);
        }
        return reached;
    }
};

/// The variables that each compute entry point of `graph` zeroes, in the order of its stores, as
/// the transform writes them into `mod`.
std::vector<std::vector<uint32_t>> Zeroed(Module& mod, const CallGraph& graph) {
    Builder b(mod);
    Vector<Var*, 8> vars;
    b.Append(mod.root_block, [&] {
        for (uint32_t v = 0; v < graph.variables; ++v) {
            vars.Push(b.Var(("w" + std::to_string(v)).c_str(),
                            mod.Types().GetPtr(core::AddressSpace::kWorkgroup, mod.Types().GetU32(),
                                               core::Access::kReadWrite)));
        }
    });
    std::vector<Function*> functions;
    for (const CallGraph::Node& node : graph.nodes) {
        Function* f = node.entry_point ? b.Function(node.name.c_str(), mod.Types().GetVoid(),
                                                    Function::PipelineStage::kCompute, {{64, 1, 1}})
                                       : b.Function(node.name.c_str(), mod.Types().GetVoid());
        b.Append(f->Block(), [&] {
            for (uint32_t var : node.vars) {
                b.Store(vars[var], core::u32(1));
            }
            for (uint32_t callee : node.callees) {
                b.Call(mod.Types().GetVoid(), functions[callee]);
            }
            b.Return(f);
        });
        functions.push_back(f);
    }
    EXPECT_EQ(ZeroInitWorkgroupMemory(mod), Success);
    std::vector<std::vector<uint32_t>> zeroed;
    for (size_t i = 0; i < functions.size(); ++i) {
        if (!graph.nodes[i].entry_point) {
            continue;
        }
        std::vector<uint32_t> stores;
        for (Instruction* inst : *functions[i]->Block()) {
            auto* if_ = inst->As<If>();
            if (if_ == nullptr) {
                continue;
            }
            for (Instruction* in_if : *if_->True()) {
                if (auto* store = in_if->As<Store>()) {
                    for (uint32_t v = 0; v < graph.variables; ++v) {
                        if (store->To() == vars[v]->Result()) {
                            stores.push_back(v);
                        }
                    }
                }
            }
        }
        zeroed.push_back(stores);
    }
    return zeroed;
}

// Each compute entry point zeroes the variables it reaches, once each and in the order they are
// declared, however its calls reach them: many entry points over one function that calls many
// others, with the variables named at the leaves or above them, chains with an entry point at
// every level, trees, and leaves that other entry points call too.
TEST_F(ZeroInitWorkgroupMemoryTest, EachEntryPointZeroesWhatItsCallsReach) {
    struct Case {
        const char* name;
        CallGraph graph;
        /// What each entry point zeroes, in order.
        std::vector<std::vector<uint32_t>> zeroed;
    };
    std::vector<Case> cases;
    {
        // 48 entry points over d, which calls 40 leaves that name w2, w1 and w0 in turn.
        Case test{.name = "DiamondUnderManyEntryPoints", .graph = {.variables = 3}};
        Vector<uint32_t, 4> leaves;
        for (uint32_t i = 0; i < 40; ++i) {
            leaves.Push(test.graph.Add("l" + std::to_string(i), {2 - i % 3}, {}));
        }
        const uint32_t d = test.graph.Add("d", {}, leaves);
        for (uint32_t e = 0; e < 48; ++e) {
            test.graph.Add("e" + std::to_string(e), {}, {d}, true);
            test.zeroed.push_back({0, 1, 2});
        }
        cases.push_back(std::move(test));
    }
    {
        // The same without variables at the leaves: d names w1 after its calls; the last entry
        // point also names w0, and w2 is named by no function.
        Case test{.name = "DiamondWithoutVariablesAtTheLeaves", .graph = {.variables = 3}};
        const uint32_t empty = test.graph.Add("empty", {}, {});
        Vector<uint32_t, 4> leaves;
        for (uint32_t i = 0; i < 40; ++i) {
            leaves.Push(test.graph.Add("l" + std::to_string(i), {}, {empty}));
        }
        const uint32_t d = test.graph.Add("d", {1}, leaves);
        for (uint32_t e = 0; e < 48; ++e) {
            test.graph.Add("e" + std::to_string(e),
                           e == 47 ? Vector<uint32_t, 4>{0} : Vector<uint32_t, 4>{}, {d}, true);
            test.zeroed.push_back(e == 47 ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{1});
        }
        cases.push_back(std::move(test));
    }
    {
        // c_i names w_i and calls c_(i+1); entry point e_i calls c_i, so it zeroes w_i to w_11.
        Case test{.name = "ChainWithAnEntryPointAtEveryLevel", .graph = {.variables = 12}};
        std::vector<uint32_t> chain(12);
        for (uint32_t i = 12; i-- > 0;) {
            chain[i] = test.graph.Add(
                "c" + std::to_string(i), {i},
                i + 1 < 12 ? Vector<uint32_t, 4>{chain[i + 1]} : Vector<uint32_t, 4>{});
        }
        for (uint32_t i = 0; i < 12; ++i) {
            test.graph.Add("e" + std::to_string(i), {}, {chain[i]}, true);
            std::vector<uint32_t> reached;
            for (uint32_t var = i; var < 12; ++var) {
                reached.push_back(var);
            }
            test.zeroed.push_back(reached);
        }
        cases.push_back(std::move(test));
    }
    {
        // 32 entry points over a chain of 30 functions that each name w1, and w0 at its bottom.
        Case test{.name = "ChainUnderManyEntryPoints", .graph = {.variables = 2}};
        uint32_t below = test.graph.Add("c29", {1, 0}, {});
        for (uint32_t i = 29; i-- > 0;) {
            below = test.graph.Add("c" + std::to_string(i), {1}, {below});
        }
        for (uint32_t e = 0; e < 32; ++e) {
            test.graph.Add("e" + std::to_string(e), {}, {below}, true);
            test.zeroed.push_back({0, 1});
        }
        cases.push_back(std::move(test));
    }
    {
        // 32 entry points over a binary tree of 31 functions whose leaves t15 to t30 name w3 to w0,
        // four each, and one more over its left half, which reaches w3 and w2 only.
        Case test{.name = "TreeUnderManyEntryPoints", .graph = {.variables = 4}};
        std::vector<uint32_t> tree(31);
        for (uint32_t i = 31; i-- > 0;) {
            tree[i] = 2 * i + 1 < 31
                          ? test.graph.Add("t" + std::to_string(i), {},
                                           {tree[2 * i + 1], tree[2 * i + 2]})
                          : test.graph.Add("t" + std::to_string(i), {3 - (i - 15) / 4}, {});
        }
        for (uint32_t e = 0; e < 32; ++e) {
            test.graph.Add("e" + std::to_string(e), {}, {tree[0]}, true);
            test.zeroed.push_back({0, 1, 2, 3});
        }
        test.graph.Add("left", {}, {tree[1]}, true);
        test.zeroed.push_back({2, 3});
        cases.push_back(std::move(test));
    }
    {
        // Leaves that entry points of their own call first, then 48 entry points over d, which
        // calls the leaves: leaf i names w(i % 2) and w2.
        Case test{.name = "SharedLeavesUnderManyEntryPoints", .graph = {.variables = 3}};
        Vector<uint32_t, 4> leaves;
        for (uint32_t i = 0; i < 40; ++i) {
            leaves.Push(test.graph.Add("l" + std::to_string(i), {i % 2, 2}, {}));
            test.graph.Add("z" + std::to_string(i), {}, {leaves.Back()}, true);
            test.zeroed.push_back({i % 2, 2});
        }
        const uint32_t d = test.graph.Add("d", {}, leaves);
        for (uint32_t e = 0; e < 48; ++e) {
            test.graph.Add("e" + std::to_string(e), {}, {d}, true);
            test.zeroed.push_back({0, 1, 2});
        }
        cases.push_back(std::move(test));
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mod = Module{};
        ASSERT_EQ(test.graph.Reached(), test.zeroed);
        EXPECT_EQ(Zeroed(mod, test.graph), test.zeroed);
    }
}

// On call graphs of many entry points that share their callees in every way, each entry point
// zeroes what a walk of all its calls reaches, in declaration order.
TEST_F(ZeroInitWorkgroupMemoryTest, EntryPointsOverSharedCalleesZeroWhatTheyReach) {
    uint64_t seed = 1;
    const auto next = [&](uint32_t below) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>((seed >> 33) % below);
    };
    for (uint32_t round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        mod = Module{};
        CallGraph graph{.variables = 1 + next(12)};
        const uint32_t functions = 8 + next(60);
        for (uint32_t f = 0; f < functions; ++f) {
            Vector<uint32_t, 4> vars;
            Vector<uint32_t, 4> callees;
            // Some functions name a variable or two; each calls up to 4 earlier ones.
            for (uint32_t i = next(4); i-- > 1;) {
                vars.Push(next(graph.variables));
            }
            for (uint32_t i = f == 0 ? 0 : next(5); i-- > 0;) {
                const uint32_t callee = f - 1 - next(std::min(f, 1 + next(12)));
                if (std::find(callees.begin(), callees.end(), callee) == callees.end()) {
                    callees.Push(callee);
                }
            }
            graph.Add("f" + std::to_string(f), vars, callees, next(3) == 0);
        }
        EXPECT_EQ(Zeroed(mod, graph), graph.Reached());
    }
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
