// Tests of ir::transform::DemoteToHelper.

#include "kest/lang/core/ir/transform/demote_to_helper.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/utils/memory/compiler_stack.h"

namespace kest::core::ir::transform {
namespace {

// Fixture for tests that build shaders by hand, run the transform and check either the printed
// module or single instructions. Its helpers make the common shapes: a function that discards, and
// an entry point that calls another function.
class DemoteToHelperTest : public TransformTest {
  protected:
    void Run() { ASSERT_EQ(DemoteToHelper(mod), Success); }

    /// A function that discards and returns.
    Function* Discarding(const char* name,
                         Function::PipelineStage stage = Function::PipelineStage::kUndefined) {
        // With the default stage this is a plain function, which matters only if an entry point
        // reaches it.
        Function* f = b.Function(name, ty_void(), stage);
        b.Append(f->Block(), [&] {
            b.Discard();
            b.Return(f);
        });
        return f;
    }

    /// An entry point of `stage` that calls `callee`.
    Function* Caller(const char* name, Function::PipelineStage stage, Function* callee) {
        // Of the stages used here only compute is given a workgroup size; the others pass none.
        Function* f = b.Function(name, ty_void(), stage,
                                 stage == Function::PipelineStage::kCompute
                                     ? std::optional<std::array<uint32_t, 3>>({1, 1, 1})
                                     : std::nullopt);
        b.Append(f->Block(), [&] {
            b.Call(ty_void(), callee);
            b.Return(f);
        });
        return f;
    }
};

// The transform needs a fragment entry point that reaches a discard. Here the discard is reached
// only from compute and vertex, and the fragment entry point has none, so the run ends before the
// flag variable is created and the text stays identical.
TEST_F(DemoteToHelperTest, NoDiscardReachedFromAFragmentEntryPointChangesNothing) {
    Function* helper = Discarding("helper");
    Caller("cs", Function::PipelineStage::kCompute, helper);
    Caller("vs", Function::PipelineStage::kVertex, helper);
    Function* fs = b.Function("fs", ty_void(), Function::PipelineStage::kFragment);
    b.Append(fs->Block(), [&] { b.Return(fs); });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
}

// The discard sits two calls below the entry point. It becomes a store of false to the flag, while
// the returns of inner and outer stay bare, since only a fragment function's returns get the
// terminate check.
TEST_F(DemoteToHelperTest, DiscardThroughCallsAndNestedReturns) {
    Function* inner = Discarding("inner");
    Function* outer = b.Function("outer", ty_void());
    b.Append(outer->Block(), [&] {
        b.Call(ty_void(), inner);
        b.Return(outer);
    });
    // This function is walked like the others but holds nothing to rewrite, so it must come out
    // unchanged.
    Function* plain = b.Function("plain", ty_void());
    b.Append(plain->Block(), [&] { b.Return(plain); });
    Function* fs = b.Function("fs", ty_void(), Function::PipelineStage::kFragment);
    FunctionParam* c = b.FunctionParam("c", ty_bool());
    fs->SetParams({c});
    b.Append(fs->Block(), [&] {
        // This call comes first, so the search for a discard must go on after a callee that has
        // none.
        b.Call(ty_void(), plain);
        If* if_ = b.If(c);
        b.Append(if_->True(), [&] {
            b.Call(ty_void(), outer);
            // The entry point has two returns, and each needs its own check of the flag: if_2
            // guards this nested one and if_3 the one at the end.
            b.Return(fs);
        });
        // The second call of outer must not lead to a second rewrite of its body.
        b.Call(ty_void(), outer);
        b.Return(fs);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %continue_execution:ptr<private, bool, read_write> = var, true
}

%inner = func():void -> %b2 {
  %b2 = block {
    store %continue_execution, false
    ret
  }
}
%outer = func():void -> %b3 {
  %b3 = block {
    %4:void = call %inner
    ret
  }
}
%plain = func():void -> %b4 {
  %b4 = block {
    ret
  }
}
%fs = @fragment func(%c:bool):void -> %b5 {
  %b5 = block {
    %8:void = call %plain
    if %c [t: %b6] {  # if_1
      %b6 = block {  # true
        %9:void = call %outer
        %10:bool = load %continue_execution
        %11:bool = eq %10, false
        if %11 [t: %b7] {  # if_2
          %b7 = block {  # true
            terminate_invocation
          }
        }
        ret
      }
    }
    %12:void = call %outer
    %13:bool = load %continue_execution
    %14:bool = eq %13, false
    if %14 [t: %b8] {  # if_3
      %b8 = block {  # true
        terminate_invocation
      }
    }
    ret
  }
}
)"));
}

// Each kind of write is placed after a discard. The expected text shows which ones are wrapped in
// an if on the flag and how a value leaves that if.
TEST_F(DemoteToHelperTest, SideEffectsAreGuarded) {
    const auto* atomic_i32 = mod.Types().GetAtomic(ty_i32());
    Var* buffer = nullptr;
    Var* counter = nullptr;
    Var* vec = nullptr;
    Var* priv = nullptr;
    // These variables are in the root block before the run, so the flag is appended after them and
    // is printed last.
    b.Append(mod.root_block, [&] {
        buffer = b.Var("buffer", ty_ptr(core::AddressSpace::kStorage, ty_i32()));
        buffer->SetBindingPoint(0, 0);
        counter = b.Var("counter", ty_ptr(core::AddressSpace::kStorage, atomic_i32));
        counter->SetBindingPoint(0, 1);
        vec = b.Var("vec", ty_ptr(core::AddressSpace::kStorage, ty_vec(ty_f32(), 4)));
        vec->SetBindingPoint(0, 2);
        priv = b.Var("priv", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
    });
    Function* fs = b.Function("fs", ty_void(), Function::PipelineStage::kFragment);
    b.Append(fs->Block(), [&] {
        // A discard does not end the block. Once it is a store to the flag, everything below still
        // runs, which is why the writes need guards.
        b.Discard();
        b.Store(buffer, core::i32(1));
        // Private memory belongs to the invocation alone, so this store stays unguarded.
        b.Store(priv, core::i32(2));
        // The result is used by the next store, so the guard must yield it: exit_if passes %10 out
        // and the use is redirected to the if's own result %9. When the flag is false that result
        // is undefined.
        CoreBuiltinCall* old = b.Call(ty_i32(), core::BuiltinFn::kAtomicAdd, counter, core::i32(1));
        b.Store(priv, old);
        // This only reads, so it stays outside a guard although its pointer is into storage
        // memory.
        b.Call(ty_i32(), core::BuiltinFn::kAtomicLoad, counter);
        // A void result gives the guard no results, so its exit_if carries no value.
        b.Call(ty_void(), core::BuiltinFn::kAtomicStore, counter, core::i32(0));
        // This is an instruction class apart from Store, with its own check for a storage pointer.
        b.StoreVectorElement(vec, core::u32(1), core::f32(2.0f));
        // Calls of the SPIR-V dialect are recognised through a separate list. The result is unused
        // here, but the guard still yields it, because that depends on the type and not on the
        // uses.
        b.Call<kest::spirv::ir::BuiltinCall>(ty_i32(), kest::spirv::BuiltinFn::kAtomicIadd, counter,
                                             core::u32(1), core::u32(0), core::i32(5));
        b.Return(fs);
    });
    Run();
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %buffer:ptr<storage, i32, read_write> = var @binding_point(0, 0)
  %counter:ptr<storage, atomic<i32>, read_write> = var @binding_point(0, 1)
  %vec:ptr<storage, vec4<f32>, read_write> = var @binding_point(0, 2)
  %priv:ptr<private, i32, read_write> = var
  %continue_execution:ptr<private, bool, read_write> = var, true
}

%fs = @fragment func():void -> %b2 {
  %b2 = block {
    store %continue_execution, false
    %7:bool = load %continue_execution
    if %7 [t: %b3] {  # if_1
      %b3 = block {  # true
        store %buffer, 1i
        exit_if  # if_1
      }
    }
    store %priv, 2i
    %8:bool = load %continue_execution
    %9:i32 = if %8 [t: %b4] {  # if_2
      %b4 = block {  # true
        %10:i32 = atomicAdd %counter, 1i
        exit_if %10  # if_2
      }
      # implicit false block: exit_if undef
    }
    store %priv, %9
    %11:i32 = atomicLoad %counter
    %12:bool = load %continue_execution
    if %12 [t: %b5] {  # if_3
      %b5 = block {  # true
        %13:void = atomicStore %counter, 0i
        exit_if  # if_3
      }
    }
    %14:bool = load %continue_execution
    if %14 [t: %b6] {  # if_4
      %b6 = block {  # true
        store_vector_element %vec, 1u, 2.0f
        exit_if  # if_4
      }
    }
    %15:bool = load %continue_execution
    %16:i32 = if %15 [t: %b7] {  # if_5
      %b7 = block {  # true
        %17:i32 = spirv.atomic_iadd %counter, 1u, 0u, 5i
        exit_if %17  # if_5
      }
      # implicit false block: exit_if undef
    }
    %18:bool = load %continue_execution
    %19:bool = eq %18, false
    if %19 [t: %b8] {  # if_6
      %b8 = block {  # true
        terminate_invocation
      }
    }
    ret
  }
}
)"));
}

// Function write is called four times, from two entry points, but its body may be rewritten only
// once. A second walk would enter the if made by the first, find the store there and wrap it
// again, which would raise the count.
TEST_F(DemoteToHelperTest, SharedFunctionsAreRewrittenOnce) {
    Var* buffer = nullptr;
    b.Append(mod.root_block, [&] {
        buffer = b.Var("buffer", ty_ptr(core::AddressSpace::kStorage, ty_i32()));
        buffer->SetBindingPoint(0, 0);
    });
    Function* write = b.Function("write", ty_void());
    b.Append(write->Block(), [&] {
        b.Store(buffer, core::i32(1));
        b.Return(write);
    });
    for (const char* name : {"a", "b"}) {
        Function* fs = b.Function(name, ty_void(), Function::PipelineStage::kFragment);
        b.Append(fs->Block(), [&] {
            // The calls before and after the discard share one guarded body. At the first call the
            // flag is still true, so the store takes place.
            b.Call(ty_void(), write);
            b.Discard();
            b.Call(ty_void(), write);
            b.Return(fs);
        });
    }
    Run();
    const std::string text = Str();
    size_t guards = 0;
    // Every guard prints as "if %" followed by its condition. A guard that yields a value would
    // match a second time through its "exit_if %", but the guarded store here yields none, so each
    // guard counts once.
    for (size_t at = text.find("if %"); at != std::string::npos; at = text.find("if %", at + 1)) {
        guards++;
    }
    // One guard in the shared function, and one return guard in each entry point.
    EXPECT_EQ(guards, 3u) << text;
}

/// The levels of the chains of calls, several times what a walk with a frame per call could
/// take on the compiler's stack.
constexpr size_t kChainLevels = 50'000;

// Fixture for call chains with tens of thousands of functions. It keeps the functions in levels,
// so that tests can look at single instructions near the bottom instead of comparing the printed
// module.
class DemoteToHelperChainTest : public DemoteToHelperTest {
  protected:
    /// A fragment entry point above a chain of kChainLevels calls, whose bottom discards when
    /// `discards` is set, and whose level above the bottom stores into storage after its call;
    /// DemoteToHelper is run on it on the compiler's stack.
    void Build(bool discards) {
        Var* buffer = nullptr;
        b.Append(mod.root_block, [&] {
            buffer = b.Var("buffer", ty_ptr(core::AddressSpace::kStorage, ty_i32()));
            buffer->SetBindingPoint(0, 0);
        });
        // The vector gets its full size first because the loop fills it from the back.
        levels.resize(kChainLevels);
        // The chain is built from the bottom up, since each level calls the next and that function
        // must already exist. Index 49,999 is the bottom and index 0 the top.
        for (size_t i = kChainLevels; i-- > 0;) {
            levels[i] = b.Function("level" + std::to_string(i), ty_void());
            b.Append(levels[i]->Block(), [&] {
                if (i + 1 < kChainLevels) {
                    b.Call(ty_void(), levels[i + 1]);
                } else if (discards) {
                    b.Discard();
                }
                // True for index 49,998 only, the caller of the bottom. The store follows the
                // call, so a walk meets it only after it has finished the bottom and come back to
                // this level.
                if (i + 2 == kChainLevels) {
                    b.Store(buffer, core::i32(1));
                }
                b.Return(levels[i]);
            });
        }
        Function* fs = b.Function("fs", ty_void(), Function::PipelineStage::kFragment);
        b.Append(fs->Block(), [&] {
            // Calling the top level makes the whole chain reachable from the only entry point.
            b.Call(ty_void(), levels[0]);
            b.Return(fs);
        });
        // This checks that the run on that stack completed; the status of the transform is checked
        // inside Run().
        ASSERT_TRUE(RunOnCompilerStack([&] { Run(); }));
    }

    /// The first instruction of the bottom, and the one after the call of the level above it.
    Instruction* Bottom() const { return levels.back()->Block()->Front(); }
    // The first instruction of that level is the call, which the transform leaves in place. What
    // follows it is the plain store or, once guarded, the load of the flag put in front of it.
    Instruction* AfterTheLastCall() const {
        return levels[kChainLevels - 2]->Block()->Front()->next;
    }

    // Ordered from the top of the chain to the bottom: fs calls the front, and the back calls
    // nothing.
    std::vector<Function*> levels;
};

// Both walks keep their place on a stack of their own: a chain without a discard is walked to its
// bottom and left as it is.
TEST_F(DemoteToHelperChainTest, ChainWithoutADiscardLongerThanAnyStack) {
    // The search has to visit every level before it can answer no, and then the transform stops
    // without adding the flag or any guard.
    Build(/* discards */ false);
    EXPECT_TRUE(Bottom()->Is<Return>());
    EXPECT_TRUE(AfterTheLastCall()->Is<Store>());
}

// A discard at the bottom of the chain becomes the flag's store, and the store into storage of
// the level above it is guarded.
TEST_F(DemoteToHelperChainTest, ChainToADiscardLongerThanAnyStack) {
    Build(/* discards */ true);
    // The replacement takes the discard's place, so it is again the first instruction of the
    // bottom.
    auto* flag_store = Bottom()->As<Store>();
    ASSERT_NE(flag_store, nullptr);
    // The flag is appended to the root block after buffer, so the block's last instruction is its
    // variable. Comparing with that result tells the flag's store from one into buffer.
    EXPECT_EQ(flag_store->To(), mod.root_block->Back()->Result());
    // A guard is a load of the flag, then an if on it, with the original store moved to the front
    // of the true block. The checks follow that order.
    ASSERT_TRUE(AfterTheLastCall()->Is<Load>());
    auto* guard = AfterTheLastCall()->next->As<If>();
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->True()->Front()->Is<Store>());
}

}  // namespace
}  // namespace kest::core::ir::transform
