// Tests of ProgramToIR: WGSL text in, the IR text of the module out, every module valid IR.

#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::reader {
namespace {

/// The text without its first line feed.
std::string Text(const char* raw) {
    // The tables' raw strings begin their content on the line after the opening delimiter, which
    // puts a line feed in front: "\n%f = ..." becomes "%f = ...". An empty string passes
    // unchanged, since raw[0] is then the terminating NUL. The pointer itself must not be null.
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

/// One "error: " line for each error of `list`.
std::string ErrorLines(const diag::List& list) {
    std::string out;
    for (const diag::Diagnostic& d : list) {
        // Notes and other severities are dropped, so the program text that ProgramToIR adds as a
        // note to an override failure stays out of the expected texts. That note has its own test
        // further down.
        if (d.severity == diag::Severity::Error) {
            out += "error: " + d.message + "\n";
        }
    }
    return out;
}

/// The IR text of the WGSL `source`; the errors that kept it from lowering; or, for a module
/// that fails validation, the validator's messages and the module.
std::string LowerAndCheck(const std::string& source) {
    // Declared before the program that is parsed from its address, so it is destroyed after it and
    // the pointer given to Parse stays valid for the program's whole life.
    Source::File file("test.wgsl", source);
    Program program = Parse(&file);
    if (!program.IsValid()) {
        // Each way out has its own prefix: "parse: " here, "error: " from ErrorLines and "invalid:
        // " after a failed validation. A case that stops at an unexpected stage therefore shows up
        // as a text difference that names the stage, and no later step runs on a missing result.
        return "parse: " + program.Diagnostics().Str();
    }
    auto result = ProgramToIR(program);
    if (result != Success) {
        return ErrorLines(result.Failure().reason);
    }
    // From here on the result holds a module. It is validated before its text is handed out, so a
    // module that prints as expected but breaks an IR rule still fails its case, because the
    // "invalid: " prefix makes the texts differ.
    auto valid = core::ir::Validate(*result);
    if (valid != Success) {
        return "invalid: " + core::ir::DescribeDiagnostics(valid.Failure().reason) +
               core::ir::Disassemble(*result);
    }
    return core::ir::Disassemble(*result);
}

/// As LowerAndCheck, followed by the internal compiler errors raised on the way.
std::string Lower(const std::string& source) {
    // Must exist before the lowering starts and live until its messages are read below. Its scope
    // takes in parsing, lowering, validation and disassembly.
    ICECaptureForTesting ices;
    std::string text = LowerAndCheck(source);
    for (const std::string& message : ices.Messages()) {
        // The messages become part of the compared text. No expected text in the tables has an
        // "ice: " line, so each of those cases also checks that no internal error was raised.
        text += "ice: " + message + "\n";
    }
    return text;
}

// One row of a test table. `name` becomes part of a test name, so it may hold letters, digits and
// underscores and must be unique within its table. `wgsl` is the module to lower, and `ir` is the
// exact text expected from Lower: a disassembly, or the error lines when the lowering is meant to
// fail. A line feed at the start of `ir` is removed by Text.
struct Case {
    const char* name;
    const char* wgsl;
    const char* ir;
};

// Carries nothing but the parameter type. The single TEST_P below runs once for each row of each
// table that is instantiated with this fixture.
class ProgramToIRTest : public testing::TestWithParam<Case> {};

TEST_P(ProgramToIRTest, Text) {
    const std::string actual = Lower(GetParam().wgsl);
    // The comparison is exact, down to spaces, value numbers and block numbers. A change in the
    // order in which values or blocks are created renumbers what follows and fails cases even
    // where the meaning of the module is the same. The WGSL source is streamed so that a failure
    // shows its input next to the two texts.
    EXPECT_EQ(actual, Text(GetParam().ir)) << GetParam().wgsl;
}

// Turns the row's name into the last part of the test name, so the row "Empty" of the first table
// runs as ModuleScope/ProgramToIRTest.Text/Empty and can be picked with a test filter. Without it
// the rows would be known by their index.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Values are numbered through the whole module, and a named value uses up a number although its
// name is printed. In CalledFunctionComesFirst, b takes 1 and a takes 2, so the call prints as %3
// and the sum as %4. Blocks have a count of their own. Module-scope variables print in a root
// block followed by an empty line, which belongs to the expected text even when no function comes
// after it.
const Case kModuleScope[] = {
    {"Empty", "", ""},
    {"VoidFunctionReturns", "fn f() {}", R"(
%f = func():void -> %b1 {
  %b1 = block {
    ret
  }
}
)"},
    {"StructureAndConstsLeaveNoTrace",
     "struct S { a : i32, b : f32 }\nconst c = 3;\nalias A = S;\nfn f() -> S { return S(c, 1.5); }",
     R"(
S = struct @align(4) {
  a:i32 @offset(0)
  b:f32 @offset(4)
}

%f = func():S -> %b1 {
  %b1 = block {
    ret S(3i, 1.5f)
  }
}
)"},
    {"PrivateVarWithConstantInitializer", "var<private> v : i32 = 4;", R"(
%b1 = block {  # root
  %v:ptr<private, i32, read_write> = var, 4i
}

)"},
    {"BindingPointNeedsGroupAndBinding",
     "@group(1) @binding(2) var<uniform> u : vec4f;\n"
     "@group(0) @binding(3) var<storage, read_write> s : array<u32>;",
     R"(
%b1 = block {  # root
  %u:ptr<uniform, vec4<f32>, read> = var @binding_point(1, 2)
  %s:ptr<storage, array<u32>, read_write> = var @binding_point(0, 3)
}

)"},
    {"CalledFunctionComesFirst", "fn a() -> i32 { return b() + 1; }\nfn b() -> i32 { return 2; }",
     R"(
%b = func():i32 -> %b1 {
  %b1 = block {
    ret 2i
  }
}
%a = func():i32 -> %b2 {
  %b2 = block {
    %3:i32 = call %b
    %4:i32 = add %3, 1i
    ret %4
  }
}
)"},
    {"ComputeWorkgroupSizeDefaultsToOne",
     "@compute @workgroup_size(8) fn main(@builtin(global_invocation_id) id : vec3u,\n"
     "  @builtin(local_invocation_index) li : u32) {}",
     R"(
%main = @compute @workgroup_size(8, 1, 1) func(%id:vec3<u32> [@global_invocation_id], %li:u32 [@local_invocation_index]):void -> %b1 {
  %b1 = block {
    ret
  }
}
)"},
    {"FragmentReturnLocationWithInterpolation",
     "@fragment fn main(@location(1) @interpolate(perspective, centroid) c : vec4f,\n"
     "  @builtin(front_facing) ff : bool) -> @location(0) @interpolate(flat) vec4f {\n"
     "  return c;\n}",
     R"(
%main = @fragment func(%c:vec4<f32> [@location(1), @interpolate(perspective, centroid)], %ff:bool [@front_facing]):vec4<f32> [@location(0), @interpolate(flat)] -> %b1 {
  %b1 = block {
    ret %c
  }
}
)"},
    {"VertexReturnsInvariantPosition",
     "@vertex fn main(@builtin(vertex_index) i : u32) -> @invariant @builtin(position) vec4f {\n"
     "  return vec4f(f32(i));\n}",
     R"(
%main = @vertex func(%i:u32 [@vertex_index]):vec4<f32> [@invariant, @position] -> %b1 {
  %b1 = block {
    %3:f32 = convert %i
    %4:vec4<f32> = construct %3
    ret %4
  }
}
)"},
    {"LoopThatOnlyReturnsEndsInUnreachable",
     "fn f(c : bool) -> i32 { loop { if (c) { return 1; } } }", R"(
%f = func(%c:bool):i32 -> %b1 {
  %b1 = block {
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        if %c [t: %b4] {  # if_1
          %b4 = block {  # true
            ret 1i
          }
        }
        continue %b3
      }
      %b3 = block {  # continuing
        next_iteration %b2
      }
    }
    unreachable
  }
}
)"},
    // The lowering stops at the first declaration that fails: what comes after it may use the
    // override, which has no value here.
    {"AnOverrideEndsTheLoweringBeforeTheWorkgroupSizeItGives",
     "override n : u32 = 4;\n@compute @workgroup_size(n) fn main() {}",
     R"(
error: found an `Override` variable. The SubstituteOverrides transform must be run before converting to IR
)"},
    {"AnOverrideEndsTheLoweringBeforeTheAccessesOfItsUsers", R"(
override w : f32;
var<private> g : f32;
fn f() {
  let c = vec2f(w, w);
  g = c.x;
}
)",
     R"(
error: found an `Override` variable. The SubstituteOverrides transform must be run before converting to IR
)"},
    {"AnOverrideEndsTheLoweringBeforeTheArraysItSizes", R"(
override n : u32 = 4;
var<workgroup> a : array<f32, n>;
@compute @workgroup_size(1) fn main() { a[0] = 1.0; }
)",
     R"(
error: found an `Override` variable. The SubstituteOverrides transform must be run before converting to IR
)"},
    {"OverrideIsRejected", "override o : i32 = 1;\nfn f() -> i32 { return 2; }", R"(
error: found an `Override` variable. The SubstituteOverrides transform must be run before converting to IR
)"},
};
// Rows run only through a line like this one. The tables share one fixture, so the first argument
// must differ between them.
INSTANTIATE_TEST_SUITE_P(ModuleScope, ProgramToIRTest, testing::ValuesIn(kModuleScope), CaseName);

// These rows fix when a `let` becomes an instruction. A literal or a parameter gets a `let` of its
// own, while a value computed by an instruction just takes the name, so `let s = a + b` prints as
// "%s:i32 = add %a, %b". A `var` is memory: each read of it is a separate load, which is why `v +
// v` loads twice.
const Case kVariables[] = {
    {"LetOfLiteralIsALet", "fn f() -> i32 { let x = 1i; return x; }", R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    %x:i32 = let 1i
    ret %x
  }
}
)"},
    {"LetOfComputedValueNamesTheValue",
     "fn f(a : i32, b : i32) -> i32 { let s = a + b; return s; }",
     R"(
%f = func(%a:i32, %b:i32):i32 -> %b1 {
  %b1 = block {
    %s:i32 = add %a, %b
    ret %s
  }
}
)"},
    {"LetOfParameterIsALet", "fn f(a : i32) -> i32 { let x = a; return x; }", R"(
%f = func(%a:i32):i32 -> %b1 {
  %b1 = block {
    %x:i32 = let %a
    ret %x
  }
}
)"},
    {"VarWithComputedInitializer", "fn f(a : i32) { var v = a * 2; v = 3; }", R"(
%f = func(%a:i32):void -> %b1 {
  %b1 = block {
    %3:i32 = mul %a, 2i
    %v:ptr<function, i32, read_write> = var, %3
    store %v, 3i
    ret
  }
}
)"},
    {"ReadingAVarLoadsIt", "fn f() -> i32 { var v : i32; return v + v; }", R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    %v:ptr<function, i32, read_write> = var
    %3:i32 = load %v
    %4:i32 = load %v
    %5:i32 = add %3, %4
    ret %5
  }
}
)"},
    {"InnerLetHidesAParameterUntilItsBlockEnds",
     "fn f(a : i32) -> i32 { let b = a * 3; { let a = b + 1; let c = a * a; } return a + b; }",
     R"(
%f = func(%a:i32):i32 -> %b1 {
  %b1 = block {
    %b:i32 = mul %a, 3i
    %a_1:i32 = add %b, 1i  # %a_1: 'a'
    %c:i32 = mul %a_1, %a_1
    %6:i32 = add %a, %b
    ret %6
  }
}
)"},
};
// In the last row the inner `let a` hides the parameter, so `a * a` multiplies %a_1, and after the
// block ends `a + b` reads the parameter %a again. The sum prints as %6 because f, a, b, a_1 and c
// have taken 1 to 5. The suffix keeps the two names apart in the text, and the trailing remark
// gives the source name.
INSTANTIATE_TEST_SUITE_P(Variables, ProgramToIRTest, testing::ValuesIn(kVariables), CaseName);

// The rows pin how control flow ends as much as what it does. A branch that falls through gets an
// explicit exit_if, one that returns gets none, and a construct that control cannot leave at its
// end is followed by `unreachable`. In ElseIfNests the second comparison sits inside the false
// block, so `a == 2` is computed only when `a == 1` is false.
const Case kStatements[] = {
    {"StatementsAfterReturnAreDropped", "fn f() { return; var x = 2; }", R"(
%f = func():void -> %b1 {
  %b1 = block {
    ret
  }
}
)"},
    {"IfWithoutElse", "fn f(c : bool) { var x = 0; if (c) { x = 1; } }", R"(
%f = func(%c:bool):void -> %b1 {
  %b1 = block {
    %x:ptr<function, i32, read_write> = var, 0i
    if %c [t: %b2] {  # if_1
      %b2 = block {  # true
        store %x, 1i
        exit_if  # if_1
      }
    }
    ret
  }
}
)"},
    {"ElseIfNests",
     "fn f(a : i32) -> i32 { if (a == 1) { return 10; } else if (a == 2) { return 20; } else { "
     "return 30; } }",
     R"(
%f = func(%a:i32):i32 -> %b1 {
  %b1 = block {
    %3:bool = eq %a, 1i
    if %3 [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        ret 10i
      }
      %b3 = block {  # false
        %4:bool = eq %a, 2i
        if %4 [t: %b4, f: %b5] {  # if_2
          %b4 = block {  # true
            ret 20i
          }
          %b5 = block {  # false
            ret 30i
          }
        }
        exit_if  # if_1
      }
    }
    unreachable
  }
}
)"},
    {"IfReturningInBothBranchesInLoop",
     "fn f(c : bool) { loop { if (c) { return; } else { return; } } }", R"(
%f = func(%c:bool):void -> %b1 {
  %b1 = block {
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        if %c [t: %b4, f: %b5] {  # if_1
          %b4 = block {  # true
            ret
          }
          %b5 = block {  # false
            ret
          }
        }
        continue %b3
      }
      %b3 = block {  # continuing
        next_iteration %b2
      }
    }
    unreachable
  }
}
)"},
    {"EmptyLoop", "fn f() { loop { break; } }", R"(
%f = func():void -> %b1 {
  %b1 = block {
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        exit_loop  # loop_1
      }
      %b3 = block {  # continuing
        next_iteration %b2
      }
    }
    ret
  }
}
)"},
    {"LoopWithContinuingAndBreakIf",
     "fn f() { var i = 0; loop { i++; continuing { break if i > 4; } } }", R"(
%f = func():void -> %b1 {
  %b1 = block {
    %i:ptr<function, i32, read_write> = var, 0i
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        %3:i32 = load %i
        %4:i32 = add %3, 1i
        store %i, %4
        continue %b3
      }
      %b3 = block {  # continuing
        %5:i32 = load %i
        %6:bool = gt %5, 4i
        break_if %6 %b2
      }
    }
    ret
  }
}
)"},
    {"While", "fn f() { var i = 0u; while (i < 4u) { i--; } }", R"(
%f = func():void -> %b1 {
  %b1 = block {
    %i:ptr<function, u32, read_write> = var, 0u
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        %3:u32 = load %i
        %4:bool = lt %3, 4u
        if %4 [t: %b4, f: %b5] {  # if_1
          %b4 = block {  # true
            exit_if  # if_1
          }
          %b5 = block {  # false
            exit_loop  # loop_1
          }
        }
        %5:u32 = load %i
        %6:u32 = sub %5, 1u
        store %i, %6
        continue %b3
      }
      %b3 = block {  # continuing
        next_iteration %b2
      }
    }
    ret
  }
}
)"},
    {"ForWithoutAnything", "fn f() { for (;;) { break; } }", R"(
%f = func():void -> %b1 {
  %b1 = block {
    loop [b: %b2] {  # loop_1
      %b2 = block {  # body
        exit_loop  # loop_1
      }
    }
    ret
  }
}
)"},
    {"ForWithEverything",
     "fn f() -> i32 { var s = 0; for (var i = 0; i < 3; i += 1) { if (i == 1) { continue; } s += "
     "i; } return s; }",
     R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    %s:ptr<function, i32, read_write> = var, 0i
    loop [i: %b2, b: %b3, c: %b4] {  # loop_1
      %b2 = block {  # initializer
        %i:ptr<function, i32, read_write> = var, 0i
        next_iteration %b3
      }
      %b3 = block {  # body
        %4:i32 = load %i
        %5:bool = lt %4, 3i
        if %5 [t: %b5, f: %b6] {  # if_1
          %b5 = block {  # true
            exit_if  # if_1
          }
          %b6 = block {  # false
            exit_loop  # loop_1
          }
        }
        %6:i32 = load %i
        %7:bool = eq %6, 1i
        if %7 [t: %b7] {  # if_2
          %b7 = block {  # true
            continue %b4
          }
        }
        %8:i32 = load %i
        %9:i32 = load %s
        %10:i32 = add %9, %8
        store %s, %10
        continue %b4
      }
      %b4 = block {  # continuing
        %11:i32 = load %i
        %12:i32 = add %11, 1i
        store %i, %12
        next_iteration %b3
      }
    }
    %13:i32 = load %s
    ret %13
  }
}
)"},
    {"SwitchWithSharedDefault",
     "fn f(x : i32) -> i32 { switch (x) { case 1, default { return 1; } case 2 { break; } } "
     "return 0; }",
     R"(
%f = func(%x:i32):i32 -> %b1 {
  %b1 = block {
    switch %x [c: (1i default, %b2), c: (2i, %b3)] {  # switch_1
      %b2 = block {  # case
        ret 1i
      }
      %b3 = block {  # case
        exit_switch  # switch_1
      }
    }
    ret 0i
  }
}
)"},
    {"PhonyAssignmentKeepsTheCall", "fn g() -> i32 { return 1; }\nfn f() { _ = g(); _ = 5; }", R"(
%g = func():i32 -> %b1 {
  %b1 = block {
    ret 1i
  }
}
%f = func():void -> %b2 {
  %b2 = block {
    %3:i32 = call %g
    ret
  }
}
)"},
    {"DiscardDoesNotEndTheBlock",
     "@fragment fn main() -> @location(0) vec4f { discard; return vec4f(); }", R"(
%main = @fragment func():vec4<f32> [@location(0)] -> %b1 {
  %b1 = block {
    discard
    ret vec4<f32>(0.0f)
  }
}
)"},
    {"CompoundAssignmentToAVectorElement", "fn f() { var v = vec3f(); v[1] *= 2.0; v.z = 4.0; }",
     R"(
%f = func():void -> %b1 {
  %b1 = block {
    %v:ptr<function, vec3<f32>, read_write> = var, vec3<f32>(0.0f)
    %3:f32 = load_vector_element %v, 1i
    %4:f32 = mul %3, 2.0f
    store_vector_element %v, 1i, %4
    store_vector_element %v, 2u, 4.0f
    ret
  }
}
)"},
};
// ForWithEverything shows the order to keep. The initializer has its own block, which runs once.
// The condition is tested at the top of the body, where false leads to exit_loop. `continue` jumps
// to the continuing block, so `i += 1` still runs when i is 1 and the sum is skipped. For `s += i`
// the right side is loaded first, as %8, and s afterwards, as %9. A `for` without an increment, as
// in ForWithoutAnything, has no continuing block, whereas a plain `loop` prints one even when it
// is empty.
INSTANTIATE_TEST_SUITE_P(Statements, ProgramToIRTest, testing::ValuesIn(kStatements), CaseName);

// `&&` and `||` have no instruction of their own here: they become an `if` that yields a value, so
// the right operand's instructions lie in one branch and run only when needed. For `a && b` the
// true block leaves with b and the false block with false; for `||` the true block leaves with
// true and the false block with the right operand.
const Case kExpressions[] = {
    {"FoldedExpressionIsAConstant", "fn f() -> i32 { return 1 + 2 * 3; }", R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    ret 7i
  }
}
)"},
    {"LeftCallBeforeRightCall",
     "fn a() -> i32 { return 1; }\nfn b() -> i32 { return 2; }\nfn f() -> i32 { return a() + "
     "b(); }",
     R"(
%a = func():i32 -> %b1 {
  %b1 = block {
    ret 1i
  }
}
%b = func():i32 -> %b2 {
  %b2 = block {
    ret 2i
  }
}
%f = func():i32 -> %b3 {
  %b3 = block {
    %4:i32 = call %a
    %5:i32 = call %b
    %6:i32 = add %4, %5
    ret %6
  }
}
)"},
    {"LogicalAndShortCircuits", "fn f(a : bool, b : bool) -> bool { return a && b; }", R"(
%f = func(%a:bool, %b:bool):bool -> %b1 {
  %b1 = block {
    %4:bool = if %a [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        exit_if %b  # if_1
      }
      %b3 = block {  # false
        exit_if false  # if_1
      }
    }
    ret %4
  }
}
)"},
    {"NestedShortCircuits", "fn f(a : bool, b : bool, c : bool) -> bool { return a && (b || c); }",
     R"(
%f = func(%a:bool, %b:bool, %c:bool):bool -> %b1 {
  %b1 = block {
    %5:bool = if %a [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        %6:bool = if %b [t: %b4, f: %b5] {  # if_2
          %b4 = block {  # true
            exit_if true  # if_2
          }
          %b5 = block {  # false
            exit_if %c  # if_2
          }
        }
        exit_if %6  # if_1
      }
      %b3 = block {  # false
        exit_if false  # if_1
      }
    }
    ret %5
  }
}
)"},
    {"NotOfABoolVector", "fn f(v : vec2<bool>) -> vec2<bool> { return !v; }", R"(
%f = func(%v:vec2<bool>):vec2<bool> -> %b1 {
  %b1 = block {
    %3:vec2<bool> = eq %v, vec2<bool>(false)
    ret %3
  }
}
)"},
    {"UnaryAndBitcast", "fn f(a : i32) -> f32 { let b = ~a; let c = -b; return bitcast<f32>(c); }",
     R"(
%f = func(%a:i32):f32 -> %b1 {
  %b1 = block {
    %b:i32 = complement %a
    %c:i32 = negation %b
    %5:f32 = bitcast %c
    ret %5
  }
}
)"},
    {"PointerThroughAddressOfAndIndirection",
     "fn f() -> i32 { var v = 1; let p = &v; *p = 2; return *p; }", R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    %v:ptr<function, i32, read_write> = var, 1i
    %p:ptr<function, i32, read_write> = let %v
    store %p, 2i
    %4:i32 = load %p
    ret %4
  }
}
)"},
    {"ConversionAndConstructor",
     "struct S { a : i32, b : f32 }\nfn f(x : f32) -> S { return S(i32(x), x); }", R"(
S = struct @align(4) {
  a:i32 @offset(0)
  b:f32 @offset(4)
}

%f = func(%x:f32):S -> %b1 {
  %b1 = block {
    %3:i32 = convert %x
    %4:S = construct %3, %x
    ret %4
  }
}
)"},
    {"BuiltinCallsStayWgslCalls", "fn f(a : f32, b : f32) -> f32 { return max(a, b) + abs(a); }",
     R"(
%f = func(%a:f32, %b:f32):f32 -> %b1 {
  %b1 = block {
    %4:f32 = wgsl.max %a, %b
    %5:f32 = wgsl.abs %a
    %6:f32 = add %4, %5
    ret %6
  }
}
)"},
    {"WorkgroupUniformLoad",
     "var<workgroup> w : i32;\n@compute @workgroup_size(1) fn main() { let v = "
     "workgroupUniformLoad(&w); _ = v; }",
     R"(
%b1 = block {  # root
  %w:ptr<workgroup, i32, read_write> = var
}

%main = @compute @workgroup_size(1, 1, 1) func():void -> %b2 {
  %b2 = block {
    %v:i32 = wgsl.workgroupUniformLoad %w
    ret
  }
}
)"},
};
// Operands are lowered from left to right, which LeftCallBeforeRightCall makes visible through the
// order of its two calls. Constant expressions are folded before they reach the IR, so `1 + 2 * 3`
// leaves just 7i. The logical `!` has no instruction of its own either: it compares with false,
// element by element for a vector.
INSTANTIATE_TEST_SUITE_P(Expressions, ProgramToIRTest, testing::ValuesIn(kExpressions), CaseName);

// A constant left operand that decides a short-circuit is the whole expression's value: the
// right operand is never evaluated, so it is not lowered (its literals have no value).
const Case kShortCircuits[] = {
    {"FalseAndACall",
     "fn h1(x : i32) -> bool { return x > 0; }\n"
     "fn f() -> bool { return false && h1(3); }",
     R"(
%h1 = func(%x:i32):bool -> %b1 {
  %b1 = block {
    %3:bool = gt %x, 0i
    ret %3
  }
}
%f = func():bool -> %b2 {
  %b2 = block {
    ret false
  }
}
)"},
    {"TrueOrACall",
     "fn h1(x : i32) -> bool { return x > 0; }\n"
     "fn f() -> bool { return true || h1(3); }",
     R"(
%h1 = func(%x:i32):bool -> %b1 {
  %b1 = block {
    %3:bool = gt %x, 0i
    ret %3
  }
}
%f = func():bool -> %b2 {
  %b2 = block {
    ret true
  }
}
)"},
    {"DecidedInsideADeadOperand",
     "fn h1(x : i32) -> bool { return x > 0; }\n"
     "fn f(a : i32) -> bool { return false && ((a > 1) && (false && h1(2))); }",
     R"(
%h1 = func(%x:i32):bool -> %b1 {
  %b1 = block {
    %3:bool = gt %x, 0i
    ret %3
  }
}
%f = func(%a:i32):bool -> %b2 {
  %b2 = block {
    ret false
  }
}
)"},
    {"DecidedInsideALiveOperand",
     "fn h1(x : i32) -> bool { return x > 0; }\n"
     "fn f(a : i32) -> bool { return (a > 1) && (false && h1(2)); }",
     R"(
%h1 = func(%x:i32):bool -> %b1 {
  %b1 = block {
    %3:bool = gt %x, 0i
    ret %3
  }
}
%f = func(%a:i32):bool -> %b2 {
  %b2 = block {
    %6:bool = gt %a, 1i
    %7:bool = if %6 [t: %b3, f: %b4] {  # if_1
      %b3 = block {  # true
        exit_if false  # if_1
      }
      %b4 = block {  # false
        exit_if false  # if_1
      }
    }
    ret %7
  }
}
)"},
    {"UndecidedInsideALiveOperand",
     "fn h1(x : i32) -> bool { return x > 0; }\n"
     "fn f(a : i32) -> bool { return (a > 1) || (true && h1(2)); }",
     R"(
%h1 = func(%x:i32):bool -> %b1 {
  %b1 = block {
    %3:bool = gt %x, 0i
    ret %3
  }
}
%f = func(%a:i32):bool -> %b2 {
  %b2 = block {
    %6:bool = gt %a, 1i
    %7:bool = if %6 [t: %b3, f: %b4] {  # if_1
      %b3 = block {  # true
        exit_if true  # if_1
      }
      %b4 = block {  # false
        %8:bool = if true [t: %b5, f: %b6] {  # if_2
          %b5 = block {  # true
            %9:bool = call %h1, 2i
            exit_if %9  # if_2
          }
          %b6 = block {  # false
            exit_if false  # if_2
          }
        }
        exit_if %8  # if_1
      }
    }
    ret %7
  }
}
)"},
    {"DeadSelectOfACall",
     "fn h0() -> bool { return false; }\n"
     "fn f(a : i32) -> bool { return (false) && (select(h0(), true, a > 2)); }",
     R"(
%h0 = func():bool -> %b1 {
  %b1 = block {
    ret false
  }
}
%f = func(%a:i32):bool -> %b2 {
  %b2 = block {
    ret false
  }
}
)"},
};
// Two rows with a live outer operand mark the boundary. In `(a > 1) && (false && h1(2))` the inner
// left side settles the result, so the true block leaves with false and no call is made. In `(a >
// 1) || (true && h1(2))` the inner `true` does not settle an `&&`, so an `if true` remains and the
// call to h1 stays in its true block.
INSTANTIATE_TEST_SUITE_P(ShortCircuits,
                         ProgramToIRTest,
                         testing::ValuesIn(kShortCircuits),
                         CaseName);

// A chain of members and indices collapses into one `access` that lists the steps from the outside
// in: `o.b.y` is "access %o, 1u, 1u". Starting from a `var` it gives a pointer that is then
// loaded; starting from a `let` it gives the value at once. Member positions are u32, while an
// index written in the source keeps its own type.
const Case kAccessors[] = {
    {"MemberOfMemberOfAVar",
     "struct In { x : f32, y : f32 }\nstruct Out { a : i32, b : In }\nfn f() -> f32 { var o : "
     "Out; return o.b.y; }",
     R"(
In = struct @align(4) {
  x:f32 @offset(0)
  y:f32 @offset(4)
}

Out = struct @align(4) {
  a:i32 @offset(0)
  b:In @offset(4)
}

%f = func():f32 -> %b1 {
  %b1 = block {
    %o:ptr<function, Out, read_write> = var
    %3:ptr<function, f32, read_write> = access %o, 1u, 1u
    %4:f32 = load %3
    ret %4
  }
}
)"},
    {"AccessorChainOnALet",
     "struct In { x : f32, y : f32 }\nstruct Out { a : i32, b : In }\nfn f(o : Out) -> f32 { let "
     "l = o; return l.b.x; }",
     R"(
In = struct @align(4) {
  x:f32 @offset(0)
  y:f32 @offset(4)
}

Out = struct @align(4) {
  a:i32 @offset(0)
  b:In @offset(4)
}

%f = func(%o:Out):f32 -> %b1 {
  %b1 = block {
    %l:Out = let %o
    %4:f32 = access %l, 1u, 0u
    ret %4
  }
}
)"},
    {"ChainedIndexFollowsTheCallOfItsIndex",
     "fn g() -> i32 { return 1; }\nfn f() -> f32 { var a : array<array<f32, 4>, 4>; return "
     "a[0][g()]; }",
     R"(
%g = func():i32 -> %b1 {
  %b1 = block {
    ret 1i
  }
}
%f = func():f32 -> %b2 {
  %b2 = block {
    %a:ptr<function, array<array<f32, 4>, 4>, read_write> = var
    %4:i32 = call %g
    %5:ptr<function, f32, read_write> = access %a, 0i, %4
    %6:f32 = load %5
    ret %6
  }
}
)"},
    {"PointerInALetStartsANewAccess",
     "fn f() -> f32 { var a : array<array<f32, 4>, 4>; let p = &a[1]; return (*p)[2]; }", R"(
%f = func():f32 -> %b1 {
  %b1 = block {
    %a:ptr<function, array<array<f32, 4>, 4>, read_write> = var
    %p:ptr<function, array<f32, 4>, read_write> = access %a, 1i
    %4:ptr<function, f32, read_write> = access %p, 2i
    %5:f32 = load %4
    ret %5
  }
}
)"},
    {"VectorElementByIndexAndSwizzle", "fn f(i : i32) -> f32 { var v : vec4f; return v[i] + v.y; }",
     R"(
%f = func(%i:i32):f32 -> %b1 {
  %b1 = block {
    %v:ptr<function, vec4<f32>, read_write> = var
    %4:f32 = load_vector_element %v, %i
    %5:f32 = load_vector_element %v, 1u
    %6:f32 = add %4, %5
    ret %6
  }
}
)"},
    {"TwoComponentSwizzleLoadsTheVector", "fn f() -> vec2f { var v : vec4f; return v.zx; }",
     R"(
%f = func():vec2<f32> -> %b1 {
  %b1 = block {
    %v:ptr<function, vec4<f32>, read_write> = var
    %3:vec4<f32> = load %v
    %4:vec2<f32> = swizzle %3, zx
    ret %4
  }
}
)"},
    {"ElementOfAMatrixColumn", "fn f(i : i32) -> f32 { var m : mat3x3f; return m[i][2]; }",
     R"(
%f = func(%i:i32):f32 -> %b1 {
  %b1 = block {
    %m:ptr<function, mat3x3<f32>, read_write> = var
    %4:ptr<function, vec3<f32>, read_write> = access %m, %i
    %5:f32 = load_vector_element %4, 2i
    ret %5
  }
}
)"},
};
// Because the `access` is one instruction placed after its operands, `a[0][g()]` calls g before
// the access appears. An element of a vector in memory is read with load_vector_element and not
// through a pointer to the element, so `m[i][2]` takes a pointer to column i first and then loads
// element 2. A swizzle of two components loads the whole vector and picks from the copy.
INSTANTIATE_TEST_SUITE_P(Accessors, ProgramToIRTest, testing::ValuesIn(kAccessors), CaseName);

// The walk recurses into shallow expressions and takes an explicit stack below a depth; an
// expression deeper than that (a chain of left-associative operators, which the parser reads
// without nesting) lowers in the same order all the way down.
TEST(ProgramToIRDepthTest, DeepSumLowersInnermostFirst) {
    // Counts the additions, not the operands: the source has 151 times `a` and groups as ((a + a)
    // + a) + ..., so the innermost sum has to be the first instruction.
    constexpr int kDepth = 150;
    std::string sum = "a";
    for (int i = 0; i < kDepth; i++) {
        sum += " + a";
    }
    std::string ir = "%f = func(%a:i32):i32 -> %b1 {\n  %b1 = block {\n";
    // The function takes number 1 and its parameter 2, so the first sum is %3. It is written
    // outside the loop because both of its operands are the parameter.
    ir += "    %3:i32 = add %a, %a\n";
    for (int i = 1; i < kDepth; i++) {
        // Each sum adds the parameter to the sum before it: i = 1 gives "%4:i32 = add %3, %a" and
        // the last round, i = 149, gives "%152:i32 = add %151, %a".
        ir += "    %" + std::to_string(i + 3) + ":i32 = add %" + std::to_string(i + 2) + ", %a\n";
    }
    ir += "    ret %" + std::to_string(kDepth + 2) + "\n  }\n}\n";
    EXPECT_EQ(Lower("fn f(a : i32) -> i32 { return " + sum + "; }"), ir);
}

// The walk's stacks serve every expression of the program in turn: after an expression that took
// the explicit stack, the next ones (shallow and deep) still find their operands.
TEST(ProgramToIRDepthTest, DeepExpressionsInTurnKeepTheirOperands) {
    constexpr int kDepth = 100;
    std::string sum = "a";
    for (int i = 0; i < kDepth; i++) {
        sum += " + a";
    }
    std::string ir = "%f = func(%a:i32):i32 -> %b1 {\n  %b1 = block {\n";
    // Runs on through both `let` chains and is not reset for the second, since the numbers count
    // through the module. It starts at 3, after the function and its parameter.
    int next = 3;
    for (const char* name : {"s", "t"}) {
        // Each chain begins again from the parameter. An operand left over from the first
        // expression would show up here as a wrong first sum of the second.
        std::string last = "%a";
        // A named value takes a number too, which the disassembly does not show.
        for (int i = 0; i < kDepth; i++, next++) {
            // The outermost sum of a chain prints under the name of its `let`, the others under
            // their numbers. With 100 sums each, s covers 3 to 102, where 102 prints as %s, and t
            // covers 103 to 202, where 202 prints as %t.
            const std::string result =
                i + 1 < kDepth ? "%" + std::to_string(next) : "%" + std::string(name);
            ir += "    " + result + ":i32 = add " + last + ", %a\n";
            last = result;
        }
    }
    // After the two chains `next` is 203, the number of the product.
    ir += "    %" + std::to_string(next) + ":i32 = mul %s, %t\n";
    ir += "    ret %" + std::to_string(next) + "\n  }\n}\n";
    EXPECT_EQ(
        Lower("fn f(a : i32) -> i32 { let s = " + sum + "; let t = " + sum + "; return s * t; }"),
        ir);
}

TEST(ProgramToIRDepthTest, DeepShortCircuitsNestTheirIfs) {
    constexpr size_t kDepth = 150;
    std::string chain = "a";
    for (size_t i = 0; i < kDepth; i++) {
        chain += " && a";
    }
    const std::string ir = Lower("fn f(a : bool) -> bool { return " + chain + "; }");
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test. A text that starts with "parse: ", "error: " or "invalid: " stops the test
    // here, before anything is counted.
    ASSERT_EQ(ir.rfind("%f = func(%a:bool):bool", 0), 0u) << ir;
    size_t ifs = 0;
    size_t exits = 0;
    // The pattern finds an `if` that yields a value and tests a value; an `if` statement has no "
    // = " before it. Searching on from at + 1 is what moves past the current match, as a search
    // from `at` would find the same one forever.
    for (size_t at = ir.find(" = if %"); at != std::string::npos; at = ir.find(" = if %", at + 1)) {
        ifs++;
    }
    for (size_t at = ir.find("exit_if"); at != std::string::npos; at = ir.find("exit_if", at + 1)) {
        exits++;
    }
    // No operand is a constant, so no `&&` is decided early and each of the 150 operators gives
    // exactly one `if`.
    EXPECT_EQ(ifs, kDepth);
    // Each if leaves with the right-hand side's value and with false.
    EXPECT_EQ(exits, 2 * kDepth);
}

// Below the depth the walk recurses to, on its stack of work items, a constant left operand that
// decides a short-circuit is its value too, and the right operand is not lowered.
TEST(ProgramToIRDepthTest, DeepShortCircuitDecidedByAConstant) {
    constexpr size_t kDepth = 120;
    // Both operators are tried, each with the constant that settles it, so the innermost value is
    // false in the first round and true in the second.
    for (const char* decided : {"(false && h1(3))", "(true || h1(3))"}) {
        SCOPED_TRACE(decided);
        std::string chain = decided;
        for (size_t i = 0; i < kDepth; i++) {
            // The parentheses make each level the right operand of the next one out. Two rounds
            // give "(a || (a || (false && h1(3))))", so after 120 rounds the constant lies beneath
            // 120 undecided operators.
            chain = "(a || " + chain + ")";
        }
        const std::string ir = Lower(
            "fn h1(x : i32) -> bool { return x > 0; }\n"
            "fn f(a : bool) -> bool { return " +
            chain + "; }");
        // Searched for anywhere in the text, because h1 is declared first and prints ahead of f.
        ASSERT_NE(ir.find("%f = func(%a:bool):bool"), std::string::npos) << ir;
        EXPECT_EQ(ir.find("error"), std::string::npos) << ir;
        EXPECT_EQ(ir.find("ice:"), std::string::npos) << ir;
        // The count of ifs below cannot replace this check: an `if` on a constant prints as "if
        // false" or "if true", which the pattern " = if %" does not match. A call to h1 in the
        // text shows that the dead operand was lowered.
        EXPECT_EQ(ir.find("call %h1"), std::string::npos) << ir;
        size_t ifs = 0;
        for (size_t at = ir.find(" = if %"); at != std::string::npos;
             at = ir.find(" = if %", at + 1)) {
            ifs++;
        }
        // Neither h1 nor the decided operand contributes an `if`, so the 120 undecided operators
        // account for the whole count.
        EXPECT_EQ(ifs, kDepth);
    }
}

TEST(ProgramToIRFailureTest, InvalidProgramGivesItsOwnDiagnostics) {
    Source::File file("test.wgsl", "fn f() -> i32 { return x; }");
    Program program = Parse(&file);
    // The name x is not declared, so the program is invalid, which is the condition this test
    // depends on.
    ASSERT_FALSE(program.IsValid());
    auto result = ProgramToIR(program);
    ASSERT_NE(result, Success);
    // ProgramToIR must hand on the diagnostics of the invalid program unchanged, with nothing of
    // its own added.
    EXPECT_EQ(result.Failure().reason.Str(), program.Diagnostics().Str());
}

TEST(ProgramToIRFailureTest, OverrideFailsWithTheProgramTextAsANote) {
    Source::File file("test.wgsl", "override o : i32 = 1;\nfn f() -> i32 { return 2; }");
    Program program = Parse(&file);
    // An override is valid WGSL, so the failure that follows comes from the lowering and not from
    // the program's own diagnostics.
    ASSERT_TRUE(program.IsValid());
    auto result = ProgramToIR(program);
    // An ASSERT and not an EXPECT, since the lines below read the failure and there is none to
    // read if the lowering succeeded.
    ASSERT_NE(result, Success);
    const diag::List& list = result.Failure().reason;
    // The iterator is dereferenced twice below, so the count has to be settled first.
    ASSERT_EQ(list.Count(), 2u);
    auto it = list.begin();
    EXPECT_EQ(it->severity, diag::Severity::Error);
    // Source lines count from 1, and the override stands on the first line of the text.
    EXPECT_EQ(it->source.range.begin.line, 1u);
    ++it;
    EXPECT_EQ(it->severity, diag::Severity::Note);
    // Checks just how the note begins, so the way the program text after it is printed can change
    // without touching this test.
    EXPECT_EQ(it->message.rfind("AST:\n", 0), 0u) << it->message;
}

/// "lowered", or the errors that kept `program` from lowering; then the internal compiler errors
/// raised on the way.
std::string LoweringErrors(const Program& program) {
    // Starts after the caller has built the program, so only internal errors of the lowering
    // itself are collected here. Unlike Lower, this function neither validates nor prints the
    // module.
    ICECaptureForTesting ices;
    auto result = ProgramToIR(program);
    // The word "lowered" stands where errors would, so a test that expects a failure gets a
    // readable difference when the lowering succeeds.
    std::string text = result == Success ? "lowered\n" : ErrorLines(result.Failure().reason);
    for (const std::string& message : ices.Messages()) {
        text += "ice: " + message + "\n";
    }
    return text;
}

/// The errors and internal compiler errors of lowering `wgsl` once the semantic node of each call
/// to `g` is taken out of its program: those calls then fail to lower, with an error.
std::string LowerWithoutCallsOfG(const std::string& wgsl) {
    Source::File file("test.wgsl", wgsl);
    Program program = Parse(&file);
    if (!program.IsValid()) {
        return "parse: " + program.Diagnostics().Str();
    }
    // Sem() gives read-only access, and the cast lets the test edit the table in place. The
    // program has passed the validity check by now, so the change meets the lowering alone.
    auto& info = const_cast<sem::Info&>(program.Sem());
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* call = node->As<ast::CallExpression>()) {
            // Calls are picked by the name they are written with, so the function to break must be
            // called g in the source. Calls to other functions keep their semantic nodes.
            if (call->target->identifier->symbol.NameView() == "g") {
                info.Replace(call, nullptr);
            }
        }
    }
    return LoweringErrors(program);
}

// An operand of a short-circuit that fails to lower gives its own error, whichever side it is on
// and however the short-circuits nest, and no internal error; a `let` it fails is then unknown.
TEST(ProgramToIRFailureTest, AFailedShortCircuitOperandGivesItsErrorAlone) {
    // g is the function whose calls are broken and h the one whose calls still lower. With both in
    // an expression, an error can be traced to one side of the operator.
    const char* functions =
        "fn g() -> bool { return true; }\n"
        "fn h(x : i32) -> bool { return x > 0; }\n";
    // Expected once per row. A second copy, from an outer operator reporting the same operand
    // again, would make the comparison fail, and so would an "ice: " line.
    const std::string failed =
        "error: failed to get semantic information for call kest::ast::CallExpression\n";
    struct Body {
        const char* text;
        std::string errors;
    };
    // The rows put the broken call on the left, on the right, and one level down on either side.
    // In the last row the failed `let` leaves c undefined, so `if c` adds a second error.
    for (const Body& body : {
             Body{"return g() && h(a);", failed},
             Body{"return g() || h(a);", failed},
             Body{"return h(a) && g();", failed},
             Body{"return (g() && h(a)) || h(a);", failed},
             Body{"return h(a) || (h(a) && g());", failed},
             Body{"let c = (g() && h(a)) || (a > 1);\n  if c { return false; }\n  return h(a);",
                  failed + "error: unable to find identifier c\n"},
         }) {
        SCOPED_TRACE(body.text);
        EXPECT_EQ(LowerWithoutCallsOfG(std::string(functions) + "fn f(a : i32) -> bool {\n  " +
                                       body.text + "\n}\n"),
                  body.errors);
    }
}

/// The errors and internal compiler errors of lowering `wgsl` with its one builtin attribute
/// made @builtin(__point_size): a name that WGSL text cannot spell, which programs made inside
/// the system may carry.
std::string LowerWithPointSize(const std::string& wgsl) {
    Source::File file("test.wgsl", wgsl);
    Program parsed = Parse(&file);
    if (!parsed.IsValid()) {
        return "parse: " + parsed.Diagnostics().Str();
    }
    // The parsed program is not edited. A builder receives a copy of it, and the new program is
    // resolved from that copy.
    ProgramBuilder b;
    program::CloneContext ctx(&b, &parsed, /* auto_clone_symbols */ true);
    for (const ast::Node* node : parsed.ASTNodes().Objects()) {
        if (auto* builtin = node->As<ast::BuiltinAttribute>()) {
            // Registered before Clone runs, because the copy applies the replacements as it meets
            // the nodes. The loop would replace each builtin attribute it finds, so the source
            // should contain just one.
            ctx.ctx.Replace(builtin, b.Builtin(Source{}, core::BuiltinValue::kPointSize));
        }
    }
    ctx.Clone();
    // The copied tree has no semantic information until it is resolved. The checks run on it
    // again, and a program they reject comes back with the "resolve: " prefix, apart from the
    // "parse: " of the input.
    Program program = resolver::Resolve(b);
    if (!program.IsValid()) {
        return "resolve: " + program.Diagnostics().Str();
    }
    return LoweringErrors(program);
}

// A builtin outside the tables of results and parameters is an internal error that names it;
// the attribute is skipped, and since the module then lacks it, the result is a failure.
TEST(ProgramToIRFailureTest, BuiltinsOutsideTheTablesAreInternalErrorsThatNameThem) {
    // LoweringErrors puts the errors first and the internal errors after them, which fixes the
    // order of the two lines. This source has the attribute on the return value.
    EXPECT_EQ(LowerWithPointSize("@fragment fn f() -> @builtin(frag_depth) f32 { return 1.0; }"),
              "error: cannot lower the program to IR: an internal error was reported\n"
              "ice: Unknown builtin value in return attributes __point_size\n");
    // Here the attribute is on a parameter, which the message tells apart by "parameter
    // attributes" in place of "return attributes".
    EXPECT_EQ(LowerWithPointSize("@fragment fn f(@builtin(front_facing) p : bool) {}"),
              "error: cannot lower the program to IR: an internal error was reported\n"
              "ice: Unknown builtin value in parameter attributes __point_size\n");
}

}  // namespace
}  // namespace kest::wgsl::reader
