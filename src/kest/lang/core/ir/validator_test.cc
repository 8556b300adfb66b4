// Tests of ir::Validate: for each rule a broken module with its messages and the disassembly text
// they mark, beside the nearest valid module, which gets no message.

#include "kest/lang/core/ir/validator.h"

#include <functional>
#include <string>

#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/struct.h"

namespace kest::core::ir {
namespace {

/// Builds one module; `broken` breaks the one rule the case is about.
using BuildFn = std::function<void(IRModuleForTesting& t, bool broken)>;

// One row of a rule table. `build` runs twice for a row, each time on a fresh module, so it should
// keep no state between calls. Everything that does not depend on `broken` is shared by both
// variants, which ties the expected messages to the one difference. `messages` is compared as a
// whole, so it must hold every line in order, including the notes that follow an error and the
// final newline.
struct RuleCase {
    const char* name;
    BuildFn build;
    /// The messages of the broken module, as DescribeDiagnostics renders them.
    const char* messages;
};

/// A void function "f" whose body `body` fills, then returns.
void InVoidFunction(IRModuleForTesting& t, const std::function<void(Function*)>& body) {
    // `f` is the first function these cases usually add, which is why its block is `%b1` in the
    // expected texts. Its name also takes the first value number: in a body whose first value is
    // unnamed, that value prints as `%2`, and after a variable `v` the next one is `%3`.
    Function* f = t.b.Function("f", t.ty_void());
    t.b.Append(f->Block(), [&] {
        body(f);
        // The return is added after `body`, so a body must leave the block open. One that ended in
        // a terminator of its own would leave that terminator in the middle of the block and bring
        // in a message unrelated to the case.
        t.b.Return(f);
    });
}

// Runs both variants of each row in `[begin, end)`. The checks are EXPECTs rather than ASSERTs, so
// a failing row does not hide the rows after it.
void RunCases(const RuleCase* begin, const RuleCase* end) {
    for (const RuleCase* c = begin; c != end; c++) {
        // All rows share the two EXPECT lines below, so the row's name has to be attached to a
        // failure to tell which one broke.
        SCOPED_TRACE(c->name);
        {
            // The inner scope ends this module's life before the broken one is built, so nothing
            // carries over from one variant to the other.
            IRModuleForTesting valid;
            c->build(valid, false);
            // This half guards against a rule that is too strict: the valid variant must give no
            // message at all. The disassembly is printed on a mismatch, because the messages refer
            // to its names.
            EXPECT_EQ(valid.ValidationErrors(), "") << Disassemble(valid.mod);
        }
        IRModuleForTesting broken;
        c->build(broken, true);
        // Exact equality also catches extra messages. A validator that reported one broken rule
        // twice, or a second rule as a consequence of the first, would fail here.
        EXPECT_EQ(broken.ValidationErrors(), c->messages) << Disassemble(broken.mod);
    }
}

// In the expected texts, the part in square brackets is the piece of disassembly that the
// diagnostic marks. It may be an operand such as `[1.0f]`, a result such as `[%3:i32]` or an
// instruction such as `[let]`, so these rows pin the location of a message as well as its wording.
TEST(IRValidatorTest, OperandAndTypeRules) {
    const RuleCase cases[] = {
        {"binary with an undefined right-hand side",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 // The constant is made explicitly because the two arms of the conditional need a
                 // common type: `nullptr` can pair with a pointer to a constant but not with a
                 // plain `core::i32`.
                 t.b.Add(t.ty_i32(), core::i32(1), broken ? nullptr : t.b.Constant(core::i32(2)));
             });
         },
         "error: binary: operand is undefined [undef]\n"
         "note: In block [%b1 = block]\n"},
        {"store of a value of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_i32()));
                 if (broken) {
                     // The variable holds an i32, so the f32 value breaks the rule. The mark falls
                     // on the stored value, not on the store. Separate branches are used because
                     // `core::f32` and `core::i32` are different C++ types.
                     t.b.Store(v, core::f32(1.0f));
                 } else {
                     t.b.Store(v, core::i32(1));
                 }
             });
         },
         "error: value type does not match pointer element type [1.0f]\n"
         "note: In block [%b1 = block]\n"},
        {"store_vector_element with an undefined index",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_vec(t.ty_f32(), 3)));
                 // Index 1 lies inside the three-element vector and the stored value is an f32 in
                 // both variants, so the missing index is the sole thing to report.
                 t.b.StoreVectorElement(v, broken ? nullptr : t.b.Constant(core::u32(1)),
                                        core::f32(2.0f));
             });
         },
         "error: store_vector_element: operand is undefined [undef]\n"
         "note: In block [%b1 = block]\n"},
        {"store_vector_element of a value of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_vec(t.ty_f32(), 3)));
                 // The vector's elements are f32. The index stays valid and the value becomes the
                 // i32 constant `2i`, which is what the message marks.
                 t.b.StoreVectorElement(
                     v, core::u32(1),
                     broken ? t.b.Constant(core::i32(2)) : t.b.Constant(core::f32(2.0f)));
             });
         },
         "error: value type does not match vector pointer element type [2i]\n"
         "note: In block [%b1 = block]\n"},
        {"load_vector_element through a pointer to a scalar",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 // The declared result stays f32 whether the variable holds an f32 or a vec3 of
                 // f32. In the broken variant the pointer is therefore the one thing wrong, and
                 // the message names its full type, with address space and access.
                 Var* v =
                     t.b.Var("v", t.ty_function_ptr(broken ? t.ty_f32() : t.ty_vec(t.ty_f32(), 3)));
                 auto* result = t.b.InstructionResult(t.ty_f32());
                 // Creating the instruction in the arena and placing it by hand lets the test
                 // choose result and operands independently, including combinations that
                 // contradict each other.
                 t.b.Place(t.mod.instruction_arena.Create<LoadVectorElement>(
                     result, v->Result(), t.b.Constant(core::u32(0))));
             });
         },
         "error: operand must be a pointer to vector, got ptr<function, f32, read_write> [%v]\n"
         "note: In block [%b1 = block]\n"},
        {"load_vector_element with a result of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_vec(t.ty_f32(), 3)));
                 // The function takes value number 1 and `v` number 2, so this unnamed result is
                 // printed as `%3`. Its i32 disagrees with the vector's f32 elements, and the mark
                 // covers the result with its type.
                 auto* result = t.b.InstructionResult(broken ? t.ty_i32() : t.ty_f32());
                 t.b.Place(t.mod.instruction_arena.Create<LoadVectorElement>(
                     result, v->Result(), t.b.Constant(core::u32(0))));
             });
         },
         "error: result type does not match vector pointer element type [%3:i32]\n"
         "note: In block [%b1 = block]\n"},
        {"let of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 auto* result = t.b.InstructionResult(broken ? t.ty_u32() : t.ty_i32());
                 // The result is given its own type instead of taking it from the value, which is
                 // the way to get a u32 result for the i32 constant 1.
                 t.b.Place(t.mod.instruction_arena.Create<Let>(result, t.b.Constant(core::i32(1))));
             });
         },
         "error: let: result type does not match value type [let]\n"
         "note: In block [%b1 = block]\n"},
        {"let of nothing",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 auto* result = t.b.InstructionResult(t.ty_i32());
                 // With no value there is no type to compare with the i32 result. The row expects
                 // the undefined operand to be reported alone, without a type mismatch on top.
                 t.b.Place(t.mod.instruction_arena.Create<Let>(
                     result, broken ? nullptr : t.b.Constant(core::i32(1))));
             });
         },
         "error: let: operand is undefined [undef]\n"
         "note: In block [%b1 = block]\n"},
        {"unary of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 t.b.Negation(broken ? t.ty_f32() : t.ty_i32(), core::i32(1));
             });
         },
         "error: unary: result type must match value type [%2:f32 = negation 1i]\n"
         "note: In block [%b1 = block]\n"},
        {"var with an initializer of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_i32()));
                 // The variable's store type is i32 in both variants. The initializer is attached
                 // after creation, so a u32 constant can be set on a pointer to i32, and the
                 // message marks the var rather than the constant.
                 v->SetInitializer(broken ? t.b.Constant(core::u32(1))
                                          : t.b.Constant(core::i32(1)));
             });
         },
         "error: var: initializer has incorrect type [var]\n"
         "note: In block [%b1 = block]\n"},
        {"if on a u32 condition",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 If* if_ = broken ? t.b.If(core::u32(1)) : t.b.If(true);
                 // The true block needs a terminator, or the missing one would be reported too.
                 // The false block is left empty, and the valid variant shows that this is
                 // accepted.
                 t.b.Append(if_->True(), [&] { t.b.ExitIf(if_); });
             });
         },
         "error: if: condition must be a `bool` type [1u]\n"
         "note: In block [%b1 = block]\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(IRValidatorTest, CallRules) {
    const RuleCase cases[] = {
        {"call of a function that is not in the module",
         [](IRModuleForTesting& t, bool broken) {
             Function* g = nullptr;
             if (broken) {
                 // Creating the function straight in the arena keeps it out of the module's
                 // function list, whereas the builder call in the other branch lists it. The name
                 // is set so that the message can mark the callee as `%g`.
                 g = t.mod.value_arena.Create<Function>(t.ty_i32());
                 g->SetBlock(t.b.Block());
                 t.mod.SetName(g, "g");
             } else {
                 g = t.b.Function("g", t.ty_i32());
                 t.b.Append(g->Block(), [&] { t.b.Return(g, core::i32(0)); });
             }
             InVoidFunction(t, [&](Function*) { t.b.Call(t.ty_i32(), g, core::i32(1)); });
         },
         "error: call: call target is not part of the module [%g]\n"
         "note: In block [%b1 = block]\n"},
        {"builtin call with a result of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 // `max` of two f32 values returns f32, so the lookup itself succeeds and the
                 // declared i32 result is what fails. Messages about builtin calls start with the
                 // builtin's own name.
                 t.b.Call(broken ? t.ty_i32() : t.ty_f32(), core::BuiltinFn::kMax, core::f32(1.0f),
                          core::f32(2.0f));
             });
         },
         "error: max: call result type does not match builtin return type [max]\n"
         "note: In block [%b1 = block]\n"},
        {"builtin call with an undefined argument",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 // The undefined argument is expected to be the single error. No complaint about a
                 // missing overload may follow from an argument that has no type.
                 t.b.Call(t.ty_f32(), core::BuiltinFn::kAbs,
                          broken ? nullptr : t.b.Constant(core::f32(1.0f)));
             });
         },
         "error: abs: operand is undefined [undef]\n"
         "note: In block [%b1 = block]\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Kept out of the rule table because this error comes from the overload lookup: it belongs to
// another system, has no place in the disassembly, and the test fixes just the start of its text.
TEST(IRValidatorTest, BuiltinCallWithoutOverloadReportsTheLookupsError) {
    IRModuleForTesting t;
    InVoidFunction(t, [&](Function*) {
        t.b.Call(t.ty_f32(), core::BuiltinFn::kClamp, core::f32(1.0f), core::i32(2));
    });
    auto result = Validate(t.mod);
    // This has to be an ASSERT: the failure is read on the next line, and a successful result
    // holds none.
    ASSERT_NE(result, Success);
    const diag::List& list = result.Failure().reason;
    // The two entries are the lookup's error and the closing disassembly note. Errors located in
    // an instruction also bring an "In block" note, which this count shows to be absent here.
    ASSERT_EQ(list.Count(), 2u);
    const diag::Diagnostic& error = *list.begin();
    EXPECT_EQ(error.system, diag::System::Intrinsics);
    // `rfind(text, 0)` can match at position 0 alone, so comparing it with 0 tests for a prefix.
    // Whatever the lookup adds after the signature may change without breaking the test.
    EXPECT_EQ(error.message.rfind("no matching call to clamp(f32, i32)", 0), 0u) << error.message;
    EXPECT_EQ(error.source.file, nullptr);
}

TEST(IRValidatorTest, AccessRules) {
    const RuleCase cases[] = {
        {"index of a float type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.mod.Types().array(t.ty_f32(), 4)));
                 // The array has four elements and the valid index is 1, so bounds play no part.
                 // The index type is the point: an f32 constant cannot select an element.
                 t.b.Access(t.ty_function_ptr(t.ty_f32()), v,
                            broken ? t.b.Constant(core::f32(1.0f)) : t.b.Constant(core::u32(1)));
             });
         },
         "error: access: index must be integer, got f32 [1.0f]\n"
         "note: In block [%b1 = block]\n"},
        {"address of a vector element",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 const auto* vec4 = t.ty_vec(t.ty_f32(), 4);
                 Var* v = t.b.Var("v", t.ty_function_ptr(vec4));
                 if (broken) {
                     // Indexing through a pointer would give a pointer to one vector component,
                     // which the rule forbids. The valid variant loads the vec4 first and indexes
                     // the value, so its result is a plain f32 instead of a pointer.
                     t.b.Access(t.ty_function_ptr(t.ty_f32()), v, core::u32(1));
                 } else {
                     t.b.Access(t.ty_f32(), t.b.Load(v), core::u32(1));
                 }
             });
         },
         "error: access: cannot obtain address of vector element [1u]\n"
         "note: In block [%b1 = block]\n"},
        {"negative constant index",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.mod.Types().array(t.ty_f32(), 4)));
                 // The sign can go wrong because the index is an i32. For -1 the expected error is
                 // the one about the sign, with no second message about the bounds.
                 t.b.Access(t.ty_function_ptr(t.ty_f32()), v, core::i32(broken ? -1 : 1));
             });
         },
         "error: access: constant index must be positive, got -1 [-1i]\n"
         "note: In block [%b1 = block]\n"},
        {"constant index out of bounds",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.mod.Types().array(t.ty_f32(), 4)));
                 // The boundary is tested from both sides: with four elements, 3 is the last index
                 // allowed and 4 the first refused. The error is followed by a further note giving
                 // the range 0 to 3, marked on the same constant.
                 t.b.Access(t.ty_function_ptr(t.ty_f32()), v, core::u32(broken ? 4 : 3));
             });
         },
         "error: access: index out of bounds for type ptr<array<f32, 4>> [4u]\n"
         "note: In block [%b1 = block]\n"
         "note: acceptable range: [0..3] [4u]\n"},
        {"constant index into a scalar",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 const auto* vec2 = t.ty_vec(t.ty_f32(), 2);
                 if (broken) {
                     t.b.Access(t.ty_f32(), t.b.Constant(core::f32(1.0f)), core::u32(0));
                 } else {
                     // The valid variant indexes a vec2 with the same constant 0 and the same f32
                     // result type, so the difference lies in the object alone.
                     t.b.Access(t.ty_f32(), t.b.Splat(vec2, core::f32(1.0f), 2), core::u32(0));
                 }
             });
         },
         "error: access: type f32 cannot be indexed [0u]\n"
         "note: In block [%b1 = block]\n"},
        {"dynamic index into a scalar",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* i = t.b.Var("i", t.ty_function_ptr(t.ty_u32()));
                 // Loading the index from a variable keeps its value unknown to the validator,
                 // which selects the dynamic-index message instead of the constant one. The load
                 // prints as `%3`, after `f` and `i`.
                 Load* index = t.b.Load(i);
                 const auto* vec2 = t.ty_vec(t.ty_f32(), 2);
                 if (broken) {
                     t.b.Access(t.ty_f32(), t.b.Constant(core::f32(1.0f)), index);
                 } else {
                     t.b.Access(t.ty_f32(), t.b.Splat(vec2, core::f32(1.0f), 2), index);
                 }
             });
         },
         "error: access: type f32 cannot be dynamically indexed [%3]\n"
         "note: In block [%b1 = block]\n"},
        {"result that is not the element's pointer",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 const core::type::Struct* s =
                     t.mod.Types().GetStruct(t.mod.symbol_table.Register("S"),
                                             {{t.mod.symbol_table.Register("a"), t.ty_i32()},
                                              {t.mod.symbol_table.Register("b"), t.ty_f32()}});
                 Var* v = t.b.Var("v", t.ty_function_ptr(s));
                 // Member 1 of `S` is `b`, an f32. Since the chain starts at a pointer, its result
                 // is a pointer to f32. Declaring plain f32 is wrong although the element type
                 // matches, and the message spells out both types.
                 t.b.Access(broken ? t.ty_f32() : t.ty_function_ptr(t.ty_f32()), v, core::u32(1));
             });
         },
         "error: access: result of access chain is type ptr<f32> but instruction type is f32 "
         "[access]\n"
         "note: In block [%b1 = block]\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// These rows build `f` themselves instead of using InVoidFunction, because the return type and the
// return instruction are what varies. In each broken variant the block still ends in a return, so
// the rule about missing terminators stays quiet.
TEST(IRValidatorTest, ReturnRules) {
    const RuleCase cases[] = {
        {"no value from a function that returns one",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_f32());
             t.b.Append(f->Block(), [&] {
                 if (broken) {
                     t.b.Return(f);
                 } else {
                     t.b.Return(f, core::f32(1.0f));
                 }
             });
         },
         "error: return: expected return value [ret]\n"
         "note: In block [%b1 = block]\n"},
        {"a value from a void function",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_void());
             t.b.Append(f->Block(), [&] {
                 if (broken) {
                     t.b.Return(f, core::f32(1.0f));
                 } else {
                     t.b.Return(f);
                 }
             });
         },
         "error: return: unexpected return value [ret 1.0f]\n"
         "note: In block [%b1 = block]\n"},
        {"a value of another type",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_f32());
             t.b.Append(f->Block(), [&] {
                 if (broken) {
                     t.b.Return(f, core::i32(1));
                 } else {
                     t.b.Return(f, core::f32(1.0f));
                 }
             });
         },
         "error: return: return value type does not match function return type [ret 1i]\n"
         "note: In block [%b1 = block]\n"},
        {"no function",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_void());
             // The return without a function still counts as the block's terminator, so the
             // undefined function is the one error expected.
             t.b.Append(f->Block(), [&] { t.b.Return(broken ? nullptr : f); });
         },
         "error: return: undefined function [ret]\n"
         "note: In block [%b1 = block]\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// These rows fix what an exit may cross on its way out to its target. An exit_loop may leave
// through an if, but not through a switch inside the loop; an exit_if may not leave through a
// loop, nor an exit_switch through another switch. Blocks are numbered apart from values, so `%b2`
// and `%2` can appear in one message. When an exit crosses something, a further note marks the
// first instruction jumped.
TEST(IRValidatorTest, ExitRules) {
    const RuleCase cases[] = {
        {"exit without a target",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 If* if_ = t.b.If(true);
                 // Even without a target the exit_if terminates the block, so no message about a
                 // missing terminator joins the expected one.
                 t.b.Append(if_->True(), [&] { t.b.ExitIf(broken ? nullptr : if_); });
             });
         },
         "error: exit_if: has no parent control instruction [exit_if]\n"
         "note: In block [%b2 = block]\n"},
        {"exit outside every control instruction",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_void());
             t.b.Append(f->Block(), [&] {
                 If* if_ = t.b.If(true);
                 if (broken) {
                     // At this point the exit is in the function's own block, after the if rather
                     // than inside it. No control instruction surrounds it, which gives a
                     // different message from an exit whose target is merely not among its
                     // parents. It also ends the block, so this variant has no return.
                     t.b.ExitIf(if_);
                 } else {
                     t.b.Append(if_->True(), [&] { t.b.ExitIf(if_); });
                     t.b.Return(f);
                 }
             });
             if (broken) {
                 // The if's own block still needs an end.
                 t.b.Append(t.mod.functions[0]->Block()->Front()->As<If>()->True(),
                            [&] { t.b.Unreachable(); });
             }
         },
         "error: exit_if: found outside all control instructions [exit_if]\n"
         "note: In block [%b1 = block]\n"},
        {"two values for one result",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 If* if_ = t.b.If(true);
                 if_->SetResults(Vector<InstructionResult*, 1>{t.b.InstructionResult(t.ty_i32())});
                 t.b.Append(if_->True(), [&] {
                     if (broken) {
                         // The if has one i32 result, so two arguments give the counts 2 and 1 in
                         // the message. Both have the right type, which leaves the count as the
                         // only mismatch.
                         t.b.ExitIf(if_, core::i32(1), core::i32(2));
                     } else {
                         t.b.ExitIf(if_, core::i32(1));
                     }
                 });
                 // The false block passes a single i32 in both variants, so the expected error can
                 // come from the true block alone. The if's note shows its result as `%2`, the
                 // value after `f`.
                 t.b.Append(if_->False(), [&] { t.b.ExitIf(if_, core::i32(3)); });
             });
         },
         "error: exit_if: args count (2) does not match control instruction result count (1) "
         "[exit_if 1i, 2i]\n"
         "note: In block [%b2 = block]\n"
         "note: control instruction [%2:i32 = if true [t: %b2, f: %b3]]\n"},
        {"a value of another type",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 If* if_ = t.b.If(true);
                 if_->SetResults(Vector<InstructionResult*, 1>{t.b.InstructionResult(t.ty_i32())});
                 t.b.Append(if_->True(), [&] {
                     // The count is right and the type wrong. In this case the mark falls on the
                     // argument `1u`, while a wrong count marks the whole exit.
                     t.b.ExitIf(if_,
                                broken ? t.b.Constant(core::u32(1)) : t.b.Constant(core::i32(1)));
                 });
                 t.b.Append(if_->False(), [&] { t.b.ExitIf(if_, core::i32(3)); });
             });
         },
         "error: exit_if: argument type (u32) does not match control instruction type (i32) "
         "[1u]\n"
         "note: In block [%b2 = block]\n"
         "note: control instruction [%2:i32 = if true [t: %b2, f: %b3]]\n"},
        {"exit_if out of a loop inside the if",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 If* if_ = t.b.If(true);
                 t.b.Append(if_->True(), [&] {
                     Loop* loop = t.b.Loop();
                     t.b.Append(loop->Body(), [&] {
                         if (broken) {
                             // The exit sits in the loop body `%b3`, and its target is the if
                             // around the loop. Going outward it meets the loop first, so the loop
                             // is noted as the instruction jumped.
                             t.b.ExitIf(if_);
                         } else {
                             t.b.ExitLoop(loop);
                         }
                     });
                     t.b.ExitIf(if_);
                 });
             });
         },
         "error: exit_if: if target jumps over other control instructions [exit_if]\n"
         "note: In block [%b3 = block]\n"
         "note: first control instruction jumped [loop [b: %b3]]\n"},
        {"exit_loop out of a switch inside the loop",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Loop* loop = t.b.Loop();
                 t.b.Append(loop->Body(), [&] {
                     Switch* sw = t.b.Switch(core::i32(0));
                     // The null selector makes this the default case, printed as `(default, %b4)`.
                     // The loop's body and continuing block take `%b2` and `%b3` before it.
                     t.b.Append(t.b.Case(sw, {nullptr}), [&] {
                         if (broken) {
                             t.b.ExitLoop(loop);
                         } else {
                             t.b.ExitSwitch(sw);
                         }
                     });
                     If* if_ = t.b.If(true);
                     // This exit is present in both variants, so the valid one proves that leaving
                     // a loop through an if is allowed. The switch is what makes the other
                     // exit_loop illegal.
                     t.b.Append(if_->True(), [&] { t.b.ExitLoop(loop); });
                     t.b.Continue(loop);
                 });
                 // The body ends in a continue, so control goes on to the continuing block, which
                 // needs a terminator of its own.
                 t.b.Append(loop->Continuing(), [&] { t.b.NextIteration(loop); });
             });
         },
         "error: exit_loop: loop target jumps over other control instructions [exit_loop]\n"
         "note: In block [%b4 = block]\n"
         "note: first control instruction jumped [switch 0i [c: (default, %b4)]]\n"},
        {"exit_switch of a switch that does not hold it",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Switch* sw = t.b.Switch(core::i32(0));
                 t.b.Append(t.b.Case(sw, {nullptr}), [&] { t.b.ExitSwitch(sw); });
                 If* if_ = t.b.If(true);
                 t.b.Append(if_->True(), [&] {
                     if (broken) {
                         // The switch comes before the if and does not enclose it. The exit has a
                         // parent, the if, but the search outward never meets the switch, so the
                         // message says it was not found and no jumped instruction is noted.
                         t.b.ExitSwitch(sw);
                     } else {
                         t.b.ExitIf(if_);
                     }
                 });
             });
         },
         "error: exit_switch: switch not found in parent control instructions [exit_switch]\n"
         "note: In block [%b3 = block]\n"},
        {"exit_switch out of another switch",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Switch* outer = t.b.Switch(core::i32(0));
                 t.b.Append(t.b.Case(outer, {nullptr}), [&] {
                     Switch* inner = t.b.Switch(core::i32(1));
                     t.b.Append(t.b.Case(inner, {nullptr}),
                                [&] { t.b.ExitSwitch(broken ? outer : inner); });
                     t.b.ExitSwitch(outer);
                 });
             });
         },
         "error: exit_switch: switch target jumps over other control instructions [exit_switch]\n"
         "note: In block [%b3 = block]\n"
         "note: first control instruction jumped [switch 1i [c: (default, %b3)]]\n"},
        {"exit_loop from the continuing block",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Loop* loop = t.b.Loop();
                 t.b.Append(loop->Body(), [&] { t.b.Continue(loop); });
                 t.b.Append(loop->Continuing(), [&] {
                     if (broken) {
                         // A continuing block leaves its loop with a break_if at its end, as the
                         // valid variant does. The exit here is directly in the continuing block
                         // `%b3`, so the "In block" note already names it and no further note
                         // follows.
                         t.b.ExitLoop(loop);
                     } else {
                         t.b.BreakIf(loop, true);
                     }
                 });
             });
         },
         "error: exit_loop: loop exit jumps out of continuing block [exit_loop]\n"
         "note: In block [%b3 = block]\n"},
        {"exit_loop from an if in the continuing block",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Loop* loop = t.b.Loop();
                 t.b.Append(loop->Body(), [&] { t.b.Continue(loop); });
                 t.b.Append(loop->Continuing(), [&] {
                     If* if_ = t.b.If(true);
                     t.b.Append(if_->True(), [&] {
                         if (broken) {
                             // The if puts the exit one level deeper, in `%b4`. Its enclosing
                             // block is no longer the continuing block, so an extra note points to
                             // `%b3`.
                             t.b.ExitLoop(loop);
                         } else {
                             t.b.ExitIf(if_);
                         }
                     });
                     t.b.BreakIf(loop, true);
                 });
             });
         },
         "error: exit_loop: loop exit jumps out of continuing block [exit_loop]\n"
         "note: In block [%b4 = block]\n"
         "note: in continuing block [%b3 = block]\n"},
        {"exit_loop from the initializer",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Loop* loop = t.b.Loop();
                 t.b.Append(loop->Initializer(), [&] {
                     if (broken) {
                         // The initializer hands over to the body with next_iteration, as the
                         // valid variant shows. The body's own exit_loop is there in both
                         // variants, so exiting this loop is fine in itself and the place is what
                         // is refused.
                         t.b.ExitLoop(loop);
                     } else {
                         t.b.NextIteration(loop);
                     }
                 });
                 t.b.Append(loop->Body(), [&] { t.b.ExitLoop(loop); });
             });
         },
         "error: exit_loop: loop exit not permitted in loop initializer [exit_loop]\n"
         "note: In block [%b2 = block]\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(IRValidatorTest, StructureRules) {
    const RuleCase cases[] = {
        {"block without a terminator",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_void());
             if (!broken) {
                 // When this is left out, the block stays empty. The error marks the block itself,
                 // which is why no "In block" note follows it.
                 t.b.Append(f->Block(), [&] { t.b.Return(f); });
             }
         },
         "error: block: does not end in a terminator instruction [%b1 = block]\n"},
        {"let in the root block",
         [](IRModuleForTesting& t, bool broken) {
             t.b.Append(t.mod.root_block, [&] {
                 if (broken) {
                     // The root block holds module-scope declarations: a private var passes and a
                     // let is refused. There is no function in this module, so the root block is
                     // the one numbered `%b1`.
                     t.b.Let("x", core::i32(1));
                 } else {
                     t.b.Var("x", t.ty_ptr(core::AddressSpace::kPrivate, t.ty_i32()));
                 }
             });
         },
         "error: root block: invalid instruction: kest::core::ir::Let [let]\n"
         "note: In block [%b1 = block]\n"},
        {"function listed twice",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [](Function*) {});
             if (broken) {
                 // The function's body is sound, so walking it a second time adds nothing and the
                 // duplicate entry is reported alone. The message has no mark in the disassembly
                 // and gives the name in its text instead.
                 t.mod.functions.Push(t.mod.functions[0]);
             }
         },
         "error: function 'f' added to module multiple times\n"},
        {"undefined function in the function list",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [](Function*) {});
             if (broken) {
                 t.mod.functions.Push(nullptr);
             }
         },
         "error: undefined function in the module's function list\n"},
        {"terminator in the middle of a block",
         [](IRModuleForTesting& t, bool broken) {
             Function* f = t.b.Function("f", t.ty_void());
             t.b.Append(f->Block(), [&] {
                 if (broken) {
                     // The return still follows, so the block ends properly. The mark is on the
                     // unreachable, the terminator that comes too early.
                     t.b.Unreachable();
                 }
                 t.b.Return(f);
             });
         },
         "error: block: terminator which isn't the final instruction [unreachable]\n"
         "note: In block [%b1 = block]\n"},
        {"destroyed instruction in a block",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function* f) {
                 Let* let = t.b.Let("x", core::i32(1));
                 if (broken) {
                     let->Destroy();
                     // Puts the dead instruction back into the list. InVoidFunction adds its
                     // return afterwards, so the block keeps a proper end.
                     f->Block()->Append(let);
                 }
             });
         },
         "error: let: destroyed instruction found in instruction list "
         "[<destroyed kest::core::ir::Let #0>]\n"
         "note: In block [%b1 = block]\n"},
        {"operand without its use",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Var* v = t.b.Var("v", t.ty_function_ptr(t.ty_vec(t.ty_f32(), 3)));
                 Let* value = t.b.Let("x", core::f32(1.0f));
                 StoreVectorElement* store = t.b.StoreVectorElement(v, core::u32(0), value);
                 if (broken) {
                     // Operand 2 is the stored value, after the pointer (0) and the index (1). The
                     // store still refers to `x`, but `x` no longer lists that use, so the two
                     // directions of the link disagree.
                     value->Result()->RemoveUsage(Usage{store, 2});
                 }
             });
         },
         "error: store_vector_element: instruction operand 2 missing usage [%x]\n"
         "note: In block [%b1 = block]\n"},
        {"operand that is dead",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Let* value = t.b.Let("x", core::i32(1));
                 t.b.Let("y", value);
                 if (broken) {
                     value->Result()->SetSource(nullptr);
                     value->Result()->Destroy();
                     // Restoring the source keeps the rule about results without a source quiet.
                     // What remains is that `y` uses, as operand 0, a result that is no longer
                     // alive.
                     value->Result()->SetSource(value);
                 }
             });
         },
         "error: let: instruction operand 0 is not alive [%x]\n"
         "note: In block [%b1 = block]\n"},
        {"result without its source",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [&](Function*) {
                 Let* value = t.b.Let("x", core::i32(1));
                 if (broken) {
                     // The let still points to its result, but the result no longer points back.
                     // Each result must name the instruction that produced it.
                     value->Result()->SetSource(nullptr);
                 }
             });
         },
         "error: let: instruction result source is undefined [%x:i32]\n"
         "note: In block [%b1 = block]\n"},
        {"orphaned instruction",
         [](IRModuleForTesting& t, bool broken) {
             InVoidFunction(t, [](Function*) {});
             if (broken) {
                 // This builder has no insertion point, so its let is created in the module
                 // without entering a block. No walk from the root block or the functions reaches
                 // it, and as it does not appear in the disassembly, the message carries no mark.
                 Builder unplaced(t.mod);
                 unplaced.Let("x", core::i32(1));
             }
         },
         "error: orphaned instruction: let\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Both the validator and the disassembler follow control instructions into their blocks, so a
// cycle would keep either of them going without end. The test checks that each one stops and says
// why.
TEST(IRValidatorTest, AControlInstructionInsideItsOwnBlockEndsTheWalk) {
    IRModuleForTesting t;
    Function* f = t.b.Function("f", t.ty_void());
    If* outer = nullptr;
    t.b.Append(f->Block(), [&] {
        outer = t.b.If(true);
        t.b.Append(outer->True(), [&] { t.b.ExitIf(outer); });
        t.b.Return(f);
    });
    // Shows that the module is sound before the edit, so the error below comes from the inserted
    // if alone.
    t.ExpectValid();
    // A broken pass gives an if inside the outer one the function's body as its true block, so
    // that the outer if lies inside its own blocks.
    auto* inner = t.mod.instruction_arena.Create<If>(t.b.Constant(false), f->Block(), t.b.Block());
    // Closes the cycle: `%b1` holds the outer if, whose true block `%b2` now holds the inner if,
    // whose true block is `%b1` again. Inserting before the exit_if keeps that terminator last in
    // `%b2`.
    inner->InsertBefore(outer->True()->Front());
    EXPECT_EQ(t.ValidationErrors(),
              "error: if: control instruction is inside its own blocks "
              "[if true [t: %b2]]\n"
              "note: In block [%b1 = block]\n");
    // The text shows where the disassembler stops. `%b1` is printed a second time under if_2, and
    // on meeting if_1 there again it writes a placeholder instead of entering its blocks. The rest
    // of that block, the `ret`, is still printed.
    EXPECT_EQ(Disassemble(t.mod), R"(%f = func():void -> %b1 {
  %b1 = block {
    if true [t: %b2] {  # if_1
      %b2 = block {  # true
        if false [t: %b1] {  # if_2
          %b1 = block {  # true
            <if_1 inside its own blocks>
            ret
          }
        }
        exit_if  # if_1
      }
    }
    ret
  }
}
)");
}

TEST(IRValidatorTest, EmptyModuleIsValidAndKeepsNoDisassembly) {
    Module mod;
    EXPECT_EQ(Validate(mod), Success);
    // A valid module costs no disassembly: the text is made and stored when there is a problem to
    // report.
    EXPECT_EQ(mod.disassembly, nullptr);
}

TEST(IRValidatorTest, FailureEndsWithTheDisassemblyAndStoresIt) {
    IRModuleForTesting t;
    // A function with an empty block is the smallest failure available: one error about the
    // missing terminator, marked on the block and so without an "In block" note.
    t.b.Function("f", t.ty_void());
    auto result = Validate(t.mod);
    ASSERT_NE(result, Success);
    const diag::List& list = result.Failure().reason;
    // The error and the disassembly note. The ASSERT protects the access to the second entry
    // below.
    ASSERT_EQ(list.Count(), 2u);
    const diag::Diagnostic& last = *(list.begin() + 1);
    EXPECT_EQ(last.severity, diag::Severity::Note);
    EXPECT_EQ(last.message, "# Disassembly\n%f = func():void -> %b1 {\n  %b1 = block {\n  }\n}\n");
    ASSERT_NE(t.mod.disassembly, nullptr);
    EXPECT_EQ(t.mod.disassembly->path, "");
    // The error points at the very file object the module keeps, not at a copy of it, so its
    // location refers to the text stored there.
    EXPECT_EQ(list.begin()->source.file, t.mod.disassembly.get());
    EXPECT_EQ(list.begin()->system, diag::System::IR);
}

// Guards the way reached instructions are told from orphans across validations: a mark left by an
// earlier run must not pass for one made in the current run.
TEST(IRValidatorTest, AnInstructionReachedBeforeIsAnOrphanOnceUnlinked) {
    IRModuleForTesting t;
    Let* x = nullptr;
    InVoidFunction(t, [&](Function*) { x = t.b.Let("x", core::i32(1)); });
    // Enough validations for the marks to come round again.
    for (int i = 0; i < 300; i++) {
        // An ASSERT ends the loop at the first failing run, and the streamed `i` tells which run
        // that was.
        ASSERT_EQ(Validate(t.mod), Success) << i;
    }
    // Unlinks the let from its block without destroying it. It is still alive in the module but
    // can no longer be reached, which is what makes it an orphan.
    x->Remove();
    EXPECT_EQ(t.ValidationErrors(), "error: orphaned instruction: let\n");
    // Once destroyed, the let no longer counts as an orphan, so the module is valid again.
    x->Destroy();
    t.ExpectValid();
}

// A second validation finds the disassembly of the first one in the module and keeps it. Errors
// are still reported, but without a position in the text.
TEST(IRValidatorTest, ValidatingAgainReusesTheStoredDisassembly) {
    IRModuleForTesting t;
    t.b.Function("f", t.ty_void());
    ASSERT_NE(Validate(t.mod), Success);
    const Source::File* first = t.mod.disassembly.get();
    auto again = Validate(t.mod);
    ASSERT_NE(again, Success);
    // Compares addresses: the file object must be the same one, since equal text in a new object
    // would not show that it was reused.
    EXPECT_EQ(t.mod.disassembly.get(), first);
    const diag::Diagnostic& error = *again.Failure().reason.begin();
    EXPECT_EQ(error.message, "block: does not end in a terminator instruction");
    // This validation's disassembler never ran, so it knows no range.
    EXPECT_EQ(error.source.file, first);
    EXPECT_EQ(error.source.range, Source::Range{});
}

TEST(IRValidatorTest, AFunctionListedTwiceIsCheckedTwice) {
    IRModuleForTesting t;
    Function* f = t.b.Function("f", t.ty_f32());
    t.b.Append(f->Block(), [&] { t.b.Return(f); });
    // The builder has already listed `f` once, so this makes the second entry.
    t.mod.functions.Push(f);
    // The duplicate is reported before any error from the bodies, and it does not stop the check.
    // The body is walked once for each entry, so its error and note appear twice.
    EXPECT_EQ(t.ValidationErrors(),
              "error: function 'f' added to module multiple times\n"
              "error: return: expected return value [ret]\n"
              "note: In block [%b1 = block]\n"
              "error: return: expected return value [ret]\n"
              "note: In block [%b1 = block]\n");
}

// The order matters for the meaning of the test: ValidateAndDump succeeds first, then Validate
// fails on the same module, which proves that the module was broken all along.
TEST(IRValidatorTest, ValidateAndDumpAcceptsAnything) {
    IRModuleForTesting t;
    t.b.Function("f", t.ty_void());
    EXPECT_EQ(ValidateAndDump(t.mod, "test"), Success);
    EXPECT_NE(Validate(t.mod), Success);
}

}  // namespace
}  // namespace kest::core::ir
