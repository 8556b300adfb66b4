// Tests of ir::Disassembler: modules built with the builder, compared with their text.

#include "kest/lang/core/ir/disassembler.h"

#include <functional>
#include <string>

#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core::ir {
namespace {

using DisassemblerTest = IRTestHelper;

/// The text of a module built by one case: the raw string without its first line feed.
std::string Text(const char* raw) {
    // Only one leading line feed goes: the one that follows the opening of the raw string, so that
    // the first expected line can start at column 1. Any further feed stays and counts in the
    // comparison.
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

// Named values use up a number too. The counter is value 1 and main is value 2, so the first
// unnamed value, the load, prints as %3. Blocks count separately, with the root as %b1 and main's
// body as %b2.
TEST_F(DisassemblerTest, StructureRootVariableAndComputeFunction) {
    // No variable uses this structure. It is written because the type manager holds it, ahead of
    // the root block. Two 4-byte members give offsets 0 and 4 and an alignment of 4.
    mod.Types().GetStruct(
        mod.symbol_table.Register("S"),
        {{mod.symbol_table.Register("a"), ty_i32()}, {mod.symbol_table.Register("b"), ty_f32()}});
    // Declared outside the lambda because main's body, built by a later lambda, loads from it and
    // stores to it.
    Var* counter = nullptr;
    b.Append(mod.root_block, [&] {
        counter = b.Var("counter", ty_ptr(core::AddressSpace::kPrivate, ty_i32()));
        counter->SetInitializer(b.Constant(core::i32(0)));
    });
    Function* main = b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                                std::array<uint32_t, 3>{1, 1, 1});
    b.Append(main->Block(), [&] {
        Load* load = b.Load(counter);
        // Constants are written in place, as 1i, and take no number, so the values run %3, %4, %5
        // without a gap. The stores have no result and take none either.
        Binary* add = b.Add(ty_i32(), load, core::i32(1));
        b.Store(counter, add);
        Binary* lt = b.LessThan(ty_bool(), add, core::i32(10));
        // The false block stays empty and the if has no results, so the text lists only the true
        // block in the header and says nothing of a false one.
        If* if_ = b.If(lt);
        b.Append(if_->True(), [&] {
            b.Store(counter, core::i32(0));
            b.ExitIf(if_);
        });
        b.Return(main);
    });
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), Text(R"(
S = struct @align(4) {
  a:i32 @offset(0)
  b:f32 @offset(4)
}

%b1 = block {  # root
  %counter:ptr<private, i32, read_write> = var, 0i
}

%main = @compute @workgroup_size(1, 1, 1) func():void -> %b2 {
  %b2 = block {
    %3:i32 = load %counter
    %4:i32 = add %3, 1i
    store %counter, %4
    %5:bool = lt %4, 10i
    if %5 [t: %b3] {  # if_1
      %b3 = block {  # true
        store %counter, 0i
        exit_if  # if_1
      }
    }
    ret
  }
}
)"));
}

/// The function of the loop, if and switch example, with the ranges it records.
class LoopIfSwitchTest : public DisassemblerTest {
  protected:
    // Builds a function that counts i up to n and then switches on it. With n = 1 the loop exits
    // at i = 1, the first case matches and 1 is returned. With n = 3 it exits at i = 3, the
    // default case leaves the switch and 3 is returned.
    void Build() {
        Function* f = b.Function("f", ty_i32());
        FunctionParam* n = b.FunctionParam("n", ty_i32());
        f->SetParams({n});
        b.Append(f->Block(), [&] {
            Var* i = b.Var("i", ty_function_ptr(ty_i32()));
            i->SetInitializer(b.Constant(core::i32(0)));
            Loop* loop = b.Loop();
            b.Append(loop->Body(), [&] {
                Load* load = b.Load(i);
                // Kept in a member, since the test of the ranges needs this very instruction as
                // its key once Build has returned.
                gte = b.GreaterThanEqual(ty_bool(), load, n);
                If* if_ = b.If(gte);
                b.Append(if_->True(), [&] { b.ExitLoop(loop); });
                // Reached when the condition is false, because the if has no false block to leave
                // by. The true block leaves the whole loop, not just the if.
                b.Continue(loop);
            });
            b.Append(loop->Continuing(), [&] {
                Load* load = b.Load(i);
                Binary* add = b.Add(ty_i32(), load, core::i32(1));
                // The store has to come before the next iteration: the body loads i afresh each
                // time round, and this is how it sees the new count.
                b.Store(i, add);
                b.NextIteration(loop);
            });
            Load* value = b.Load(i);
            Switch* sw = b.Switch(value);
            // Two selectors share one block and print together as (0i 1i, %b5). A null selector,
            // as in the case after this one, stands for the default.
            b.Append(b.Case(sw, {b.Constant(core::i32(0)), b.Constant(core::i32(1))}),
                     [&] { b.Return(f, core::i32(1)); });
            b.Append(b.Case(sw, {nullptr}), [&] { b.ExitSwitch(sw); });
            // Only the default case gets here, as the other one returns from inside the switch.
            // The value loaded before the switch serves both as its condition and as this result.
            b.Return(f, value);
        });
    }

    Binary* gte = nullptr;
};

// Shows that numbers follow the first mention, not the place where a block is written. The loop
// header names %b2 and %b3 together, so the true block of the if, though written before the
// continuing block, becomes %b4.
TEST_F(LoopIfSwitchTest, Text) {
    Build();
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), Text(R"(
%f = func(%n:i32):i32 -> %b1 {
  %b1 = block {
    %i:ptr<function, i32, read_write> = var, 0i
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        %4:i32 = load %i
        %5:bool = gte %4, %n
        if %5 [t: %b4] {  # if_1
          %b4 = block {  # true
            exit_loop  # loop_1
          }
        }
        continue %b3
      }
      %b3 = block {  # continuing
        %6:i32 = load %i
        %7:i32 = add %6, 1i
        store %i, %7
        next_iteration %b2
      }
    }
    %8:i32 = load %i
    switch %8 [c: (0i 1i, %b5), c: (default, %b6)] {  # switch_1
      %b5 = block {  # case
        ret 1i
      }
      %b6 = block {  # case
        exit_switch  # switch_1
      }
    }
    ret %8
  }
}
)"));
}

TEST_F(LoopIfSwitchTest, Ranges) {
    Build();
    Disassembler dis(mod);
    // The ranges are recorded while the text is written, so this must run before any query on the
    // same object. The text itself isn't needed here.
    dis.Disassemble();
    auto range = [](const Source& source) {
        const Source::Range& r = source.range;
        return std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column) + "-" +
               std::to_string(r.end.line) + ":" + std::to_string(r.end.column);
    };
    // Lines and columns count from 1 and the end is exclusive. Eight spaces of indent put the
    // start at column 9, and the 20 characters of "%5:bool = gte %4, %n" put the end at 29.
    EXPECT_EQ(range(dis.InstructionSource(gte)), "7:9-7:29");
    // The result's range takes in its type: "%5:bool" is 7 characters, from 9 up to 16.
    EXPECT_EQ(range(dis.ResultSource(Usage{gte, 0})), "7:9-7:16");
    EXPECT_EQ(range(dis.OperandSource(Usage{gte, 0})), "7:23-7:25");
    // The first operand ends at 25 and this one starts at 27, so the comma and the space between
    // them belong to neither.
    EXPECT_EQ(range(dis.OperandSource(Usage{gte, 1})), "7:27-7:29");
    // A block's range covers just "%b1 = block", 11 characters from column 3. The brace and the
    // body lie outside it.
    EXPECT_EQ(range(dis.BlockSource(mod.functions[0]->Block())), "2:3-2:14");
    // Nothing is recorded under a null key, so the empty source comes back. Its zeros can't be
    // mistaken for a real place, as lines and columns start at 1.
    EXPECT_EQ(range(dis.InstructionSource(nullptr)), "0:0-0:0");
}

TEST_F(DisassemblerTest, RootAndBlockRangesOfTheFirstExample) {
    mod.Types().GetStruct(
        mod.symbol_table.Register("S"),
        {{mod.symbol_table.Register("a"), ty_i32()}, {mod.symbol_table.Register("b"), ty_f32()}});
    b.Append(mod.root_block,
             [&] { b.Var("counter", ty_ptr(core::AddressSpace::kPrivate, ty_i32())); });
    Function* main = b.Function("main", ty_void());
    b.Append(main->Block(), [&] { b.Return(main); });
    ExpectValid();
    Disassembler dis(mod);
    dis.Disassemble();
    const Source root = dis.BlockSource(mod.root_block);
    EXPECT_EQ(root.range.begin.line, 6u);
    EXPECT_EQ(root.range.begin.column, 1u);
    EXPECT_EQ(root.range.end.column, 12u);
    const Source body = dis.BlockSource(main->Block());
    EXPECT_EQ(body.range.begin.line, 11u);
    EXPECT_EQ(body.range.begin.column, 3u);
    EXPECT_EQ(body.range.end.column, 14u);
}

/// One function body per case, and the lines of the body block it prints.
struct InstructionCase {
    const char* name;
    // Adds the instructions under test to the block being built. It must not end the block, since
    // BodyOf appends the return after it.
    std::function<void(IRModuleForTesting&)> build;
    // The exact lines, with the four spaces of indent of a function's body and a line feed after
    // the last one.
    const char* lines;
};

/// The lines of a void function's body that `c` builds, without the final return.
std::string BodyOf(const InstructionCase& c) {
    // A fresh module for each case restarts the numbering: the function is value 1, so the first
    // value a case creates is number 2.
    IRModuleForTesting t;
    Function* f = t.b.Function("f", t.ty_void());
    t.b.Append(f->Block(), [&] {
        c.build(t);
        t.b.Return(f);
    });
    t.ExpectValid();
    const std::string text = Disassemble(t.mod);
    // Finds the first block of the text, and 8 is the length of the searched string. This holds as
    // long as a case adds nothing to the root block, which would be written earlier.
    const size_t start = text.find("block {\n") + 8;
    // Searches from the back for the return at the body's own indent, so that the lines kept are
    // those between the block's header and the final return.
    const size_t end = text.rfind("    ret\n");
    return text.substr(start, end - start);
}

TEST(DisassemblerInstructionTest, Kinds) {
    const InstructionCase cases[] = {
        {"load and let",
         [](IRModuleForTesting& t) {
             Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_f32()));
             t.b.Let("x", t.b.Load(v));
         },
         "    %v:ptr<function, f32, read_write> = var\n"
         "    %3:f32 = load %v\n"
         "    %x:f32 = let %3\n"},
        {"access, construct and swizzle",
         [](IRModuleForTesting& t) {
             const auto* vec2 = t.ty_vec(t.ty_f32(), 2);
             Var* p = t.b.Var("p", t.ty_function_ptr(vec2));
             Construct* c = t.b.Construct(vec2, core::f32(0.5f), core::f32(1.0f));
             t.b.Store(p, c);
             t.b.Swizzle(vec2, c, {2u, 0u});
             Var* q = t.b.Var("q", t.ty_function_ptr(t.mod.Types().array(t.ty_f32(), 4)));
             // The access yields a pointer to the element, not its value, and so its type is again
             // a pointer in the function address space.
             t.b.Access(t.ty_function_ptr(t.ty_f32()), q, core::u32(1));
         },
         "    %p:ptr<function, vec2<f32>, read_write> = var\n"
         "    %3:vec2<f32> = construct 0.5f, 1.0f\n"
         "    store %p, %3\n"
         "    %4:vec2<f32> = swizzle %3, zx\n"
         "    %q:ptr<function, array<f32, 4>, read_write> = var\n"
         "    %6:ptr<function, f32, read_write> = access %q, 1u\n"},
        {"builtin call, unary, convert and bitcast",
         [](IRModuleForTesting& t) {
             CoreBuiltinCall* m =
                 t.b.Call(t.ty_f32(), core::BuiltinFn::kMax, core::f32(1.0f), core::f32(0.0f));
             t.b.Negation(t.ty_f32(), m);
             // Uses the call's result a second time. Both uses print the same %2, since an id is
             // given once and then looked up.
             Convert* c = t.b.Convert(t.ty_i32(), m);
             t.b.Bitcast(t.ty_u32(), c);
             t.b.Complement(t.ty_u32(), core::u32(3));
         },
         "    %2:f32 = max 1.0f, 0.0f\n"
         "    %3:f32 = negation %2\n"
         "    %4:i32 = convert %2\n"
         "    %5:u32 = bitcast %4\n"
         "    %6:u32 = complement 3u\n"},
        {"vector elements, splats and not",
         [](IRModuleForTesting& t) {
             const auto* vec3 = t.ty_vec(t.ty_f32(), 3);
             Var* v = t.b.Var("v", t.ty_function_ptr(vec3));
             t.b.StoreVectorElement(v, core::u32(1), core::f32(2.0f));
             t.b.LoadVectorElement(v, core::u32(0));
             // Three equal elements print as one, vec3<f32>(0.0f), and not as three zeros.
             t.b.Store(v, t.b.Splat(vec3, core::f32(0.0f), 3));
             const auto* bvec2 = t.ty_vec(t.ty_bool(), 2);
             Var* w = t.b.Var("w", t.ty_function_ptr(bvec2));
             // There is no separate kind for a logical not: it is built as a comparison with
             // false, splatted here to the width of the vector. The inner load is created first
             // and so gets %5, the comparison %6.
             t.b.Not(bvec2, t.b.Load(w));
         },
         "    %v:ptr<function, vec3<f32>, read_write> = var\n"
         "    store_vector_element %v, 1u, 2.0f\n"
         "    %3:f32 = load_vector_element %v, 0u\n"
         "    store %v, vec3<f32>(0.0f)\n"
         "    %w:ptr<function, vec2<bool>, read_write> = var\n"
         "    %5:vec2<bool> = load %w\n"
         "    %6:vec2<bool> = eq %5, vec2<bool>(false)\n"},
        {"names taken twice",
         [](IRModuleForTesting& t) {
             t.b.Let("x", core::i32(3));
             t.b.Let("x", core::i32(4));
             // The second x has already taken x_1, so this value, which asks for that very name,
             // has to become x_1_1. The note at the end of a line gives the name that was asked
             // for.
             t.b.Let("x_1", core::i32(5));
         },
         "    %x:i32 = let 3i\n"
         "    %x_1:i32 = let 4i  # %x_1: 'x'\n"
         "    %x_1_1:i32 = let 5i  # %x_1_1: 'x_1'\n"},
    };
    for (const InstructionCase& c : cases) {
        // Names the case in a failure message. The comparison doesn't stop the loop, so the
        // remaining cases still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BodyOf(c), c.lines);
    }
}

TEST_F(DisassemblerTest, CallsAndExitsWithSeveralValues) {
    Function* g = b.Function("g", ty_i32());
    b.Append(g->Block(), [&] { b.Return(g, core::i32(0)); });
    Function* h = b.Function("h", ty_i32());
    FunctionParam* a = b.FunctionParam("a", ty_i32());
    FunctionParam* c = b.FunctionParam("c", ty_i32());
    h->SetParams({a, c});
    b.Append(h->Block(), [&] { b.Return(h, a); });
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(7));
        // The callee is written as the first operand, ahead of the arguments.
        b.Call(ty_i32(), h, x, core::i32(2));
        b.Call(ty_i32(), g);
        If* if_ = b.If(true);
        // The results are numbered in this order, %9 and %10. Each exit below gives its values by
        // position: 1i or 3i for the first, 2.0f or 4.0f for the second.
        if_->SetResults(Vector<InstructionResult*, 2>{b.InstructionResult(ty_i32()),
                                                      b.InstructionResult(ty_f32())});
        b.Append(if_->True(), [&] { b.ExitIf(if_, core::i32(1), core::f32(2.0f)); });
        b.Append(if_->False(), [&] { b.ExitIf(if_, core::i32(3), core::f32(4.0f)); });
        b.Return(f);
    });
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), Text(R"(
%g = func():i32 -> %b1 {
  %b1 = block {
    ret 0i
  }
}
%h = func(%a:i32, %c:i32):i32 -> %b2 {
  %b2 = block {
    ret %a
  }
}
%f = func():void -> %b3 {
  %b3 = block {
    %x:i32 = let 7i
    %7:i32 = call %h, %x, 2i
    %8:i32 = call %g
    %9:i32, %10:f32 = if true [t: %b4, f: %b5] {  # if_1
      %b4 = block {  # true
        exit_if 1i, 2.0f  # if_1
      }
      %b5 = block {  # false
        exit_if 3i, 4.0f  # if_1
      }
    }
    ret
  }
}
)"));
}

// An empty root block leaves no trace, not even a blank line.
TEST_F(DisassemblerTest, EmptyModuleIsEmptyText) {
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), "");
}

TEST_F(DisassemblerTest, FunctionHeaders) {
    Function* blend = b.Function("blend", ty_void());
    b.Append(blend->Block(), [&] { b.Return(blend); });
    // Function names share the rule for repeated names: the second one becomes %blend_1, with a
    // note of the name asked for.
    Function* blend_1 = b.Function("blend", ty_void());
    b.Append(blend_1->Block(), [&] { b.Return(blend_1); });
    Function* entry = b.Function("vs", ty_vec(ty_f32(), 4), Function::PipelineStage::kVertex);
    entry->SetReturnBuiltin(Function::ReturnBuiltin::kPosition);
    // Set after the builtin, yet written before it: the order of the attributes in the text is
    // fixed and doesn't follow the order of the calls.
    entry->SetReturnInvariant(true);
    FunctionParam* a = b.FunctionParam("a", ty_vec(ty_f32(), 4));
    a->SetInvariant(true);
    a->SetBuiltin(FunctionParam::Builtin::kPosition);
    FunctionParam* c = b.FunctionParam("c", ty_f32());
    // With no sampling given, the attribute has a single argument, flat. The parameter d has a
    // sampling and prints both.
    c->SetLocation(0, Interpolation{core::InterpolationType::kFlat});
    FunctionParam* d = b.FunctionParam("d", ty_f32());
    d->SetLocation(0, Interpolation{core::InterpolationType::kPerspective,
                                    core::InterpolationSampling::kCentroid});
    entry->SetParams({a, c, d});
    b.Append(entry->Block(), [&] { b.Return(entry, a); });
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), Text(R"(
%blend = func():void -> %b1 {
  %b1 = block {
    ret
  }
}
%blend_1 = func():void -> %b2 {  # %blend_1: 'blend'
  %b2 = block {
    ret
  }
}
%vs = @vertex func(%a:vec4<f32> [@invariant, @position], %c:f32 [@location(0), @interpolate(flat)], %d:f32 [@location(0), @interpolate(perspective, centroid)]):vec4<f32> [@invariant, @position] -> %b3 {
  %b3 = block {
    ret %a
  }
}
)"));
}

TEST_F(DisassemblerTest, UnnamedFunction) {
    // Created straight in the arena to leave it without a name, so its block and its entry in the
    // module's list of functions are set by hand. It then prints by number. Values and blocks
    // count apart, which is why %1 and %b1 appear side by side.
    auto* f = mod.value_arena.Create<Function>(ty_void());
    f->SetBlock(b.Block());
    mod.functions.Push(f);
    b.Append(f->Block(), [&] { b.Return(f); });
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), "%1 = func():void -> %b1 {\n  %b1 = block {\n    ret\n  }\n}\n");
}

TEST_F(DisassemblerTest, BlockStructureAndVariableAttributes) {
    const core::type::Struct* s = mod.Types().GetStruct(
        mod.symbol_table.Register("S"), {{mod.symbol_table.Register("m"), ty_vec(ty_f32(), 4)}});
    // The flag shows up as @block after the alignment, which is 16 because of the vec4 member.
    s->SetStructFlag(core::type::kBlock);
    b.Append(mod.root_block, [&] {
        Var* u =
            b.Var("u", mod.Types().GetPtr(core::AddressSpace::kUniform, s, core::Access::kRead));
        u->SetBindingPoint(0, 1);
        Var* out = b.Var("out", ty_ptr(core::AddressSpace::kPrivate, ty_f32()));
        // Only the attributes that are set get written, with invariant ahead of the location
        // whatever their order here.
        out->SetAttributes(IOAttributes{.location = 2, .invariant = true});
    });
    ExpectValid();
    EXPECT_EQ(Disassemble(mod), Text(R"(
S = struct @align(16), @block {
  m:vec4<f32> @offset(0)
}

%b1 = block {  # root
  %u:ptr<uniform, S, read> = var @binding_point(0, 1)
  %out:ptr<private, f32, read_write> = var @invariant @location(2)
}

)"));
}

TEST_F(DisassemblerTest, IfWithResultsAndFalseBlock) {
    Function* f = b.Function("f", ty_i32());
    b.Append(f->Block(), [&] {
        If* with_false = b.If(true);
        with_false->SetResults(Vector<InstructionResult*, 1>{b.InstructionResult(ty_i32())});
        b.Append(with_false->True(), [&] { b.ExitIf(with_false, core::i32(1)); });
        b.Append(with_false->False(), [&] { b.ExitIf(with_false, core::i32(2)); });
        // The name can be given after the if is built, since ids are worked out only when the text
        // is written. The result still uses number 2, so those of the second if are %3 and %4.
        mod.SetName(with_false->Result(), "x");
        If* implicit = b.If(false);
        // With results but an empty false block, the text adds a line that spells out the implicit
        // exit, with one undef for each result.
        implicit->SetResults(Vector<InstructionResult*, 2>{b.InstructionResult(ty_i32()),
                                                           b.InstructionResult(ty_i32())});
        b.Append(implicit->True(), [&] { b.Unreachable(); });
        // The if stands for its result when used as a value, so this prints as ret %x.
        b.Return(f, with_false);
    });
    EXPECT_EQ(Disassemble(mod), Text(R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    %x:i32 = if true [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        exit_if 1i  # if_1
      }
      %b3 = block {  # false
        exit_if 2i  # if_1
      }
    }
    %3:i32, %4:i32 = if false [t: %b4] {  # if_2
      %b4 = block {  # true
        unreachable
      }
      # implicit false block: exit_if undef, undef
    }
    ret %x
  }
}
)"));
}

TEST_F(DisassemblerTest, LoopWithInitializerParamsAndBreakIf) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Loop* loop = b.Loop();
        BlockParam* param = b.BlockParam("i", ty_i32());
        // Body parameters receive the values that next_iteration and break_if pass along, here one
        // i32 from each.
        loop->Body()->SetParams({param});
        // An initializer with instructions in it is listed as "i:" in the loop's header. A loop
        // without one lists just its body and continuing blocks.
        b.Append(loop->Initializer(), [&] { b.NextIteration(loop, core::i32(0)); });
        b.Append(loop->Body(), [&] { b.Continue(loop); });
        b.Append(loop->Continuing(), [&] {
            // A block parameter is written with its type at each use, as %i:i32, unlike a function
            // parameter, which shows it only in the header.
            Binary* done = b.Equal(ty_bool(), param, core::i32(4));
            b.BreakIf(loop, done, param);
        });
        b.Return(f);
    });
    EXPECT_EQ(Disassemble(mod), Text(R"(
%f = func():void -> %b1 {
  %b1 = block {
    loop [i: %b2, b: %b3, c: %b4] {  # loop_1
      %b2 = block {  # initializer
        next_iteration %b3 0i
      }
      %b3 = block (%i:i32) {  # body
        continue %b4
      }
      %b4 = block {  # continuing
        %3:bool = eq %i:i32, 4i
        break_if %3 %b3 %i:i32
      }
    }
    ret
  }
}
)"));
}

TEST_F(DisassemblerTest, DestroyedInstructionHasAStableNumber) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        // Takes place 0 in creation order, which makes the instruction destroyed below number 1.
        b.Let("a", core::i32(1));
        Let* dead = b.Let("b", core::i32(2));
        b.Return(f);
        dead->Destroy();
        // Put the dead instruction back in the block, as a broken pass might.
        f->Block()->Prepend(dead);
    });
    const std::string text = Disassemble(mod);
    EXPECT_NE(text.find("    <destroyed kest::core::ir::Let #1>\n"), std::string::npos) << text;
    // A second disassembler has to produce the same text, which also shows that writing the module
    // doesn't change it.
    EXPECT_EQ(Disassemble(mod), text);
}

TEST_F(DisassemblerTest, ConstantsOfEveryScalarKind) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        b.Let("h", core::f16(1.5f));
        b.Let("t", true);
        // Abstract numbers print without a suffix, as -3 and 2.5, while the concrete kinds carry
        // one, such as h for f16 or i for i32.
        b.Let("ai", b.Constant(mod.constant_manager.Get(core::AInt(-3))));
        b.Let("af", b.Constant(mod.constant_manager.Get(core::AFloat(2.5))));
        const auto* vec2 = ty_vec(ty_i32(), 2);
        // The elements differ, so each is written out after the type, where a splat would show
        // just one.
        b.Let("c", b.Constant(mod.constant_manager.Composite(
                       vec2, Vector<const core::constant::Value*, 2>{
                                 mod.constant_manager.Get(core::i32(1)),
                                 mod.constant_manager.Get(core::i32(2))})));
        b.Return(f);
    });
    const std::string text = Disassemble(mod);
    // Looks for each line by itself, so neither the order of the lines nor the rest of the text
    // matters here.
    for (const char* line :
         {"%h:f16 = let 1.5h", "%t:bool = let true", "%ai:abstract-int = let -3",
          "%af:abstract-float = let 2.5", "%c:vec2<i32> = let vec2<i32>(1i, 2i)"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

}  // namespace
}  // namespace kest::core::ir
