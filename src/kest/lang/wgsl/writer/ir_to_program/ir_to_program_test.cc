// Tests of ConvertIrToProgram: IR in, the WGSL text of the raised program out.

#include "kest/lang/wgsl/writer/ir_to_program/ir_to_program.h"

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::writer {
namespace {

// Checks the raised program by comparing whole strings of WGSL text. One table starts from WGSL
// source, which RoundTrip parses, lowers to IR and passes to Raise; the other builds its modules
// with the IR builder and calls Raise directly. Raise folds every outcome into one string, whether
// program text, diagnostics, a printing failure or captured internal errors, so trouble at any
// stage shows up as a text mismatch. Text drops the newline that opens each expected raw string.
// Two separate tests cover a module that fails validation and array types nested around the
// spelling limit.
std::string Text(const char* raw) {
    // An empty string is fine here, since raw[0] is then the terminator and the string comes back
    // empty. One newline at most is dropped, so a second one would count as part of the expected
    // text.
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

/// The WGSL text of the program raised from `mod`, or its diagnostics, followed by the internal
/// compiler errors raised on the way.
std::string Raise(core::ir::Module& mod) {
    // The capture has to exist before the conversion starts, so that internal errors raised while
    // converting or printing end up in Messages().
    ICECaptureForTesting ices;
    std::string out;
    Program program = ConvertIrToProgram(mod);
    if (!program.IsValid()) {
        // The extra newline separates the diagnostics from the "ice: " lines appended below, which
        // gives the blank line seen in the expected texts of failing cases.
        out = "invalid: " + program.Diagnostics().Str() + "\n";
    } else if (auto text = Generate(program); text == Success) {
        out = text->wgsl;
    } else {
        out = "print: " + text.Failure().reason.Str();
    }
    // Appended for valid programs too: a case whose WGSL comes out right still fails if an
    // internal error was reported on the way.
    for (const std::string& message : ices.Messages()) {
        out += "ice: " + message + "\n";
    }
    return out;
}

/// The IR of the WGSL `source`, raised back.
std::string RoundTrip(const std::string& source) {
    // Parse is given the address of this file, so it is declared ahead of the program and outlives
    // it.
    Source::File file("test.wgsl", source);
    Program program = reader::Parse(&file);
    if (!program.IsValid()) {
        // The prefixes "parse: " and "lower: " tell a failure of the test's own input apart from
        // the "invalid: " and "print: " results that come from raising.
        return "parse: " + program.Diagnostics().Str();
    }
    auto ir = reader::ProgramToIR(program);
    if (ir != Success) {
        return "lower: " + ir.Failure().reason.Str();
    }
    // The module is passed by reference and may come back changed, because conflicting names are
    // renamed in place.
    return Raise(*ir);
}

// One source-to-source case; the expected text is in the printer's spelling, so it differs from
// the source even where the meaning is the same.
struct WgslCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* wgsl;
    // Starts with a newline that Text removes, so the WGSL can begin on its own line.
    const char* raised;
};

class RaiseWgslTest : public testing::TestWithParam<WgslCase> {};

TEST_P(RaiseWgslTest, Text) {
    const std::string actual = RoundTrip(GetParam().wgsl);
    // Prints the input source on a mismatch, as the two strings alone do not show which WGSL led
    // to them.
    EXPECT_EQ(actual, Text(GetParam().raised)) << GetParam().wgsl;
}

// The expected texts pin the printer's spelling: literals gain suffixes, binary operations gain
// parentheses, `@workgroup_size(8, 2)` gets its third size as `(8, 2, 1)`, and a constant index
// into a vector turns into a component, so `(*p)[3]` becomes `(*(p)).w`. A named `let` stays even
// with a single use, as `x` in `a * b` shows. Order of evaluation is kept as well: `s += i` comes
// back as `let v = i;` followed by `s = (s + v);`, because i is loaded before s.
const WgslCase kWgslCases[] = {
    {"Empty", "", R"(
)"},
    {"EntryPointsKeepTheirInterface",
     "struct VOut { @builtin(position) pos : vec4f, @location(1) @interpolate(flat) id : u32 }\n"
     "@vertex fn vs(@builtin(vertex_index) i : u32) -> VOut {\n"
     "  return VOut(vec4f(f32(i)), i);\n}\n"
     "@fragment fn fs(@location(1) @interpolate(flat) id : u32) -> @location(0) vec4f {\n"
     "  return vec4f(f32(id));\n}\n"
     "@compute @workgroup_size(8, 2) fn cs(@builtin(global_invocation_id) g : vec3u) {}",
     R"(
struct VOut {
  @builtin(position)
  pos : vec4<f32>,
  @location(1u) @interpolate(flat)
  id : u32,
}

@vertex
fn vs(@builtin(vertex_index) i : u32) -> VOut {
  return VOut(vec4<f32>(f32(i)), i);
}

@fragment
fn fs(@location(1) @interpolate(flat) id : u32) -> @location(0) vec4<f32> {
  return vec4<f32>(f32(id));
}

@compute @workgroup_size(8, 2, 1)
fn cs(@builtin(global_invocation_id) g : vec3<u32>) {
}
)"},
    {"ModuleScopeVariables",
     "@group(0) @binding(1) var<storage, read_write> buf : array<u32>;\n"
     "@group(0) @binding(2) var<uniform> u : vec4f;\n"
     "@group(1) @binding(0) var t : texture_2d<f32>;\n"
     "var<private> p : i32 = 3;\nvar<workgroup> w : array<f32, 4>;\n"
     "@compute @workgroup_size(1) fn main() { buf[0] = u32(p) + u32(w[1]) + "
     "textureDimensions(t).x + u32(u.x); }",
     R"(
@group(0) @binding(1) var<storage, read_write> buf : array<u32>;

@group(0) @binding(2) var<uniform> u : vec4<f32>;

@group(1) @binding(0) var t : texture_2d<f32>;

var<private> p : i32 = 3i;

var<workgroup> w : array<f32, 4u>;

@compute @workgroup_size(1, 1, 1)
fn main() {
  buf[0i] = (((u32(p) + u32(w[1i])) + textureDimensions(t).x) + u32(u.x));
}
)"},
    {"SingleUseValuesInline", "fn f(a : i32, b : i32) -> i32 { let x = a * b; return x + a; }", R"(
fn f(a : i32, b : i32) -> i32 {
  let x = (a * b);
  return (x + a);
}
)"},
    {"LoadsKeepTheirOrder",
     "fn f() -> i32 { var a = 1; var b = 2; let x = b; let y = a; return y - x; }", R"(
fn f() -> i32 {
  var a : i32 = 1i;
  var b : i32 = 2i;
  let x = b;
  let y = a;
  return (y - x);
}
)"},
    {"IfElseIfElse",
     "fn f(a : i32) -> i32 { var r = 0; if (a == 1) { r = 10; } else if (a == 2) { r = 20; } "
     "else { r = 30; } return r; }",
     R"(
fn f(a : i32) -> i32 {
  var r : i32 = 0i;
  if ((a == 1i)) {
    r = 10i;
  } else if ((a == 2i)) {
    r = 20i;
  } else {
    r = 30i;
  }
  return r;
}
)"},
    {"ShortCircuitsComeBack",
     "fn f(a : bool, b : bool, c : bool) -> bool { return a && (b || c); }", R"(
fn f(a : bool, b : bool, c : bool) -> bool {
  return (a && (b || c));
}
)"},
    {"NotOfABool", "fn f(a : bool) -> bool { return !a; }", R"(
fn f(a : bool) -> bool {
  return !(a);
}
)"},
    {"ForLoopComesBack",
     "fn f() -> i32 { var s = 0; for (var i = 0; i < 4; i++) { s += i; } return s; }", R"(
fn f() -> i32 {
  var s : i32 = 0i;
  for(var i : i32 = 0i; (i < 4i); i = (i + 1i)) {
    let v = i;
    s = (s + v);
  }
  return s;
}
)"},
    {"WhileComesBack", "fn f() { var i = 0; while (i < 4) { i++; } }", R"(
fn f() {
  var i : i32 = 0i;
  while((i < 4i)) {
    i = (i + 1i);
  }
}
)"},
    {"LoopWithBreakIf", "fn f() { var i = 0; loop { i++; continuing { break if i > 4; } } }", R"(
fn f() {
  var i : i32 = 0i;
  loop {
    i = (i + 1i);

    continuing {
      break if (i > 4i);
    }
  }
}
)"},
    {"SwitchCases",
     "fn f(x : i32) -> i32 { var r = 0; switch (x) { case 1, 2 { r = 1; } case 3 { if (r == 0) "
     "{ break; } r = 3; } default { r = 9; } } return r; }",
     R"(
fn f(x : i32) -> i32 {
  var r : i32 = 0i;
  switch(x) {
    case 1i, 2i: {
      r = 1i;
    }
    case 3i: {
      if ((r == 0i)) {
        break;
      }
      r = 3i;
    }
    default: {
      r = 9i;
    }
  }
  return r;
}
)"},
    {"PointersAndVectorElements",
     "fn g(p : ptr<function, vec4f>) { (*p).y = 2.0; (*p)[3] = 1.0; }\n"
     "fn f(i : i32) -> f32 { var v = vec4f(1.0, 2.0, 3.0, 4.0); g(&v); v[i] = 5.0; return v.x + "
     "v[i] + v.zx.y; }",
     R"(
fn g(p : ptr<function, vec4<f32>>) {
  (*(p)).y = 2.0f;
  (*(p)).w = 1.0f;
}

fn f(i : i32) -> f32 {
  var v : vec4<f32> = vec4<f32>(1.0f, 2.0f, 3.0f, 4.0f);
  g(&(v));
  v[i] = 5.0f;
  return ((v.x + v[i]) + v.zx.y);
}
)"},
    {"StructuresAndAccessChains",
     "struct In { a : array<vec3f, 2> }\nstruct Out { n : i32, i : In }\n"
     "fn f() -> f32 { var o : Out; o.i.a[1].z = 3.0; return o.i.a[1].z; }",
     R"(
struct In {
  a : array<vec3<f32>, 2u>,
}

struct Out {
  n : i32,
  i : In,
}

fn f() -> f32 {
  var o : Out;
  o.i.a[1i].z = 3.0f;
  return o.i.a[1i].z;
}
)"},
    {"ConstantsOfEveryShape",
     "enable f16;\nstruct S { a : i32, b : vec2f }\n"
     "fn f() { var a = vec3f(1.0); var b = vec3f(1.0, 2.0, 3.0); var c = mat2x2f(); var d = "
     "array<i32, 3>(1, 1, 1); var e = S(-3, vec2f(0.5)); var h = 1.5h; var u = 7u; var t = "
     "true; }",
     R"(
enable f16;

struct S {
  a : i32,
  b : vec2<f32>,
}

fn f() {
  var a : vec3<f32> = vec3<f32>(1.0f);
  var b : vec3<f32> = vec3<f32>(1.0f, 2.0f, 3.0f);
  var c : mat2x2<f32> = mat2x2<f32>();
  var d : array<i32, 3u> = array<i32, 3u>(1i, 1i, 1i);
  var e : S = S(-3i, vec2<f32>(0.5f));
  var h : f16 = 1.5h;
  var u : u32 = 7u;
  var t : bool = true;
}
)"},
    {"BuiltinCallsAndDerivatives",
     "@group(0) @binding(0) var t : texture_2d<f32>;\n@group(0) @binding(1) var s : sampler;\n"
     "@fragment fn main(@location(0) uv : vec2f) -> @location(0) vec4f {\n"
     "  let d = dpdx(uv.x) + dpdy(uv.y);\n  return textureSample(t, s, uv) * max(d, 0.0);\n}",
     R"(
diagnostic(off, derivative_uniformity);

@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var s : sampler;

@fragment
fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  let d = (dpdx(uv.x) + dpdy(uv.y));
  return (textureSample(t, s, uv) * max(d, 0.0f));
}
)"},
    {"WorkgroupUniformLoadAndBarrier",
     "var<workgroup> w : i32;\n@compute @workgroup_size(4) fn main() {\n"
     "  workgroupBarrier();\n  let v = workgroupUniformLoad(&w);\n  if (v > 0) { return; }\n}",
     R"(
var<workgroup> w : i32;

@compute @workgroup_size(4, 1, 1)
fn main() {
  workgroupBarrier();
  let v = workgroupUniformLoad(&(w));
  if ((v > 0i)) {
    return;
  }
}
)"},
    {"UnusedCallResults", "fn g() -> i32 { return 1; }\nfn f(a : f32) { g(); _ = abs(a); }", R"(
fn g() -> i32 {
  return 1i;
}

fn f(a : f32) {
  g();
  _ = abs(a);
}
)"},
    {"DiscardAndUnaryAndBitcast",
     "@fragment fn main(@location(0) @interpolate(flat) a : i32) -> @location(0) vec4f {\n"
     "  if (a < 0) { discard; }\n  return vec4f(bitcast<f32>(-(~a)));\n}",
     R"(
@fragment
fn main(@location(0) @interpolate(flat) a : i32) -> @location(0) vec4<f32> {
  if ((a < 0i)) {
    discard;
  }
  return vec4<f32>(bitcast<f32>(-(~(a))));
}
)"},
};
// Shares its prefix with the other instantiation below; the full test names still differ because
// the fixture's name is part of them.
INSTANTIATE_TEST_SUITE_P(ConvertIrToProgram,
                         RaiseWgslTest,
                         testing::ValuesIn(kWgslCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// A module built by one case, raised to WGSL.
struct IrCase {
    const char* name;
    // Fills a module that starts out empty. Anything the case wants raised must be reachable from
    // that module, through its function list or its root block.
    std::function<void(core::ir::IRModuleForTesting&)> build;
    // Either WGSL text or, for a case that cannot be raised, the "invalid: " and "ice: " lines
    // that Raise produces.
    const char* raised;
};

class RaiseIrTest : public testing::TestWithParam<IrCase> {};

TEST_P(RaiseIrTest, Text) {
    // A module per case keeps names and types apart; the numbering of fresh names such as `v_1`
    // depends on which names the module already holds.
    core::ir::IRModuleForTesting m;
    GetParam().build(m);
    const std::string actual = Raise(m.mod);
    // The disassembly is taken after Raise has run, so on a mismatch it shows the module with any
    // renaming already applied.
    EXPECT_EQ(actual, Text(GetParam().raised)) << core::ir::Disassemble(m.mod);
}

using core::ir::IRModuleForTesting;
namespace ir = core::ir;

// These cases fix what becomes of values the builder leaves unnamed: one used several times is
// bound to a `let` with a fresh name, one used once is written into its user, and one without a
// use is assigned to `_`. The last two cases cover instructions that cannot be raised, where the
// expected text lists the diagnostics first and the internal errors after them.
const IrCase kIrCases[] = {
    {"UnnamedFunctionAndValueTakeFreshNames",
     [](IRModuleForTesting& m) {
         // A function the builder did not name.
         auto* f = m.mod.value_arena.Create<ir::Function>(m.ty_i32());
         // Created straight in the arena, the function has no block and is not in the module yet,
         // so both are set by hand here and on the next line.
         f->SetBlock(m.b.Block());
         m.mod.functions.Push(f);
         ir::FunctionParam* p = m.b.FunctionParam(m.ty_i32());
         f->SetParams({p});
         m.b.Append(f->Block(), [&] {
             // Both operands of the multiplication below use this value, so it needs a `let`. The
             // parameter takes `v`, the function `v_1`, and this value gets the next free name,
             // `v_2`.
             ir::Binary* twice = m.b.Add(m.ty_i32(), p, p);
             // Its one use is the return, so it is written there as `(v_2 * v_2)` and takes no
             // name.
             ir::Binary* sum = m.b.Multiply(m.ty_i32(), twice, twice);
             m.b.Return(f, sum);
         });
     },
     R"(
fn v_1(v : i32) -> i32 {
  let v_2 = (v + v);
  return (v_2 * v_2);
}
)"},
    {"FreshNamesAvoidNamesOfLaterValues",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_i32());
         ir::FunctionParam* p = m.b.FunctionParam("p", m.ty_i32());
         f->SetParams({p});
         m.b.Append(f->Block(), [&] {
             // Used three times, twice by the multiplication and once by the final addition, so it
             // is bound to a `let` and needs a name.
             ir::Binary* unnamed = m.b.Add(m.ty_i32(), p, p);
             ir::Binary* named = m.b.Multiply(m.ty_i32(), unnamed, unnamed);
             // The name belongs to a value that comes after the unnamed one. The unnamed value
             // must still leave `v` free and take `v_1`; otherwise the two lets would clash in the
             // function's scope.
             m.mod.SetName(named, "v");
             m.b.Return(f, m.b.Add(m.ty_i32(), named, unnamed));
         });
     },
     R"(
fn f(p : i32) -> i32 {
  let v_1 = (p + p);
  let v = (v_1 * v_1);
  return (v + v_1);
}
)"},
    {"ValueWithoutUseIsAPhonyAssignment",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_void());
         ir::FunctionParam* p = m.b.FunctionParam("p", m.ty_f32());
         f->SetParams({p});
         m.b.Append(f->Block(), [&] {
             // The result is dropped on purpose: WGSL has no statement made of a bare expression
             // like `-(p)`, so the value appears as `_ = -(p);`.
             m.b.Negation(m.ty_f32(), p);
             m.b.Return(f);
         });
     },
     R"(
fn f(p : f32) {
  _ = -(p);
}
)"},
    {"LetOfAPointerReadsThroughIt",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_i32());
         m.b.Append(f->Block(), [&] {
             ir::Var* v = m.b.Var("v", m.ty_function_ptr(m.ty_i32()));
             // The variable's result is a pointer in the IR, while in WGSL the name `v` is a
             // reference. Binding it to a `let` therefore takes `&(v)`, and the store and load
             // through `p` need `*(p)`.
             ir::Let* p = m.b.Let("p", v);
             m.b.Store(p, core::i32(4));
             m.b.Return(f, m.b.Load(p));
         });
     },
     R"(
fn f() -> i32 {
  var v : i32;
  let p = &(v);
  *(p) = 4i;
  return *(p);
}
)"},
    {"PointerParametersIntoWorkgroupEnableOnce",
     [](IRModuleForTesting& m) {
         // Two functions with the same kind of workgroup pointer parameter must lead to one enable
         // directive, not one for each function. The function-space pointer `q` plays no part in
         // that: a case in the table above has such a parameter and expects no directive.
         for (const char* name : {"a", "b"}) {
             ir::Function* f = m.b.Function(name, m.ty_void());
             f->SetParams(
                 {m.b.FunctionParam("w", m.ty_ptr(core::AddressSpace::kWorkgroup, m.ty_u32())),
                  m.b.FunctionParam("q", m.ty_function_ptr(m.ty_u32()))});
             m.b.Append(f->Block(), [&] { m.b.Return(f); });
         }
     },
     R"(
enable brisalin_experimental_full_ptr_parameters;

fn a(w : ptr<workgroup, u32>, q : ptr<function, u32>) {
}

fn b(w : ptr<workgroup, u32>, q : ptr<function, u32>) {
}
)"},
    {"ArrayWithStrideAndStorageTexture",
     [](IRModuleForTesting& m) {
         // Instructions in the root block become module-scope declarations.
         m.b.Append(m.mod.root_block, [&] {
             // Four f32 elements placed 16 bytes apart. An f32 array has a natural stride of 4, so
             // the wider one must be spelled as `@stride(16)`; arrays with the natural stride
             // print without the attribute.
             auto* arr = m.mod.Types().array(m.ty_f32(), 4, 16);
             ir::Var* a = m.b.Var(
                 "a", m.mod.Types().GetPtr(core::AddressSpace::kStorage, arr, core::Access::kRead));
             // Group 0 and binding 0, printed as the two attributes ahead of the variable.
             a->SetBindingPoint(0, 0);
         });
     },
     R"(
@group(0) @binding(0) var<storage, read> a : @stride(16) array<f32, 4u>;
)"},
    {"ExitSwitchEndingTheCaseWritesNothing",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_void());
         ir::FunctionParam* p = m.b.FunctionParam("x", m.ty_i32());
         ir::FunctionParam* c = m.b.FunctionParam("c", m.ty_bool());
         f->SetParams({p, c});
         m.b.Append(f->Block(), [&] {
             ir::Switch* sw = m.b.Switch(p);
             // A null selector stands for the default case, so this single case prints as `case
             // 1i, default`.
             m.b.Append(m.b.Case(sw, {m.b.Constant(core::i32(1)), nullptr}), [&] {
                 ir::If* if_ = m.b.If(c);
                 // Leaves the switch from inside the if, ahead of the end of the case, so it has
                 // to be written as `break;`.
                 m.b.Append(if_->True(), [&] { m.b.ExitSwitch(sw); });
                 // Ends the case's own block. WGSL cases do not fall through, so control leaves
                 // the switch here anyway and no statement is written.
                 m.b.ExitSwitch(sw);
             });
             m.b.Return(f);
         });
     },
     R"(
fn f(x : i32, c : bool) {
  switch(x) {
    case 1i, default: {
      if (c) {
        break;
      }
    }
  }
}
)"},
    {"SwizzleIndexAboveThreeIsAnInternalError",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_vec(m.ty_f32(), 2));
         ir::FunctionParam* p = m.b.FunctionParam("v", m.ty_vec(m.ty_f32(), 4));
         f->SetParams({p});
         m.b.Append(f->Block(), [&] {
             // Components are numbered 0 to 3 for x, y, z and w, so 0 is valid and 4 has no
             // letter. The swizzle yields no expression, which makes the return that uses it fail
             // too: hence two diagnostics, for the swizzle and for `ret %3`, and two internal
             // errors.
             m.b.Return(f, m.b.Swizzle(m.ty_vec(m.ty_f32(), 2), p, {0u, 4u}));
         });
     },
     R"(
invalid: ir:3:20 error: cannot raise the instruction to WGSL: %3:vec2<f32> = swizzle %v, x
    %3:vec2<f32> = swizzle %v, x
                   ^^^^^^^

ir:4:5 error: cannot raise the instruction to WGSL: ret %3
    ret %3
    ^^^^^^

ice: invalid swizzle index: 4
ice: Expr(kest::core::ir::InstructionResult) value has no expression
)"},
    // What cannot be raised makes the program invalid, with the instruction's disassembly.
    {"TerminateInvocationHasNoWgsl",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_void());
         m.b.Append(f->Block(), [&] { m.b.TerminateInvocation(); });
     },
     R"(
invalid: ir:3:5 error: cannot raise the instruction to WGSL: terminate_invocation
    terminate_invocation
    ^^^^^^^^^^^^^^^^^^^^

ice: KEST_UNIMPLEMENTED unhandled case in Switch(): kest::core::ir::TerminateInvocation
)"},
};
INSTANTIATE_TEST_SUITE_P(ConvertIrToProgram,
                         RaiseIrTest,
                         testing::ValuesIn(kIrCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertIrToProgramTest, InvalidModuleGivesTheValidatorsDiagnostics) {
    IRModuleForTesting m;
    ir::Function* f = m.b.Function("f", m.ty_void());
    m.b.Append(f->Block(), [&] {
        // An if takes a bool condition, so the u32 makes the module invalid while the rest of it
        // stays well formed.
        ir::If* if_ = m.b.If(core::u32(1));
        m.b.Append(if_->True(), [&] { m.b.ExitIf(if_); });
        m.b.Return(f);
    });
    // Validated separately and before the conversion, so that the expected messages come from the
    // module exactly as it was built.
    auto valid = core::ir::Validate(m.mod);
    // Stops the test if the module turns out valid, because the failure's reason is read below.
    ASSERT_NE(valid, Success);
    Program program = ConvertIrToProgram(m.mod);
    EXPECT_FALSE(program.IsValid());
    std::vector<std::string> expected;
    for (const diag::Diagnostic& d : valid.Failure().reason) {
        // Only the message texts are compared, in order; severity and source position are left
        // out.
        expected.push_back(d.message);
    }
    std::vector<std::string> actual;
    for (const diag::Diagnostic& d : program.Diagnostics()) {
        actual.push_back(d.message);
    }
    EXPECT_EQ(actual, expected);
    // The conversion gave up before raising anything, so no half-built function is left in the
    // program.
    EXPECT_TRUE(program.AST()->functions.IsEmpty());
}

/// `levels` arrays of one element nested around `inner`, as the printer spells them.
std::string NestedArrays(const std::string& inner, uint32_t levels, const char* count = "1u") {
    std::string type = inner;
    // Wraps from the inside out: two levels around `f32` give `array<array<f32, 1u>, 1u>`, and
    // zero levels give `inner` itself.
    for (uint32_t i = 0; i < levels; ++i) {
        type = "array<" + type + ", " + count + ">";
    }
    return type;
}

// An array type of up to kMaxSpelledArrayDepth levels is spelled at its use; one level more is
// declared once as an alias, and a deeper one names the alias of each such stretch of levels
// within it.
TEST(ConvertIrToProgramTest, DeepArraysAreDeclaredAsAliases) {
    // Taken from the library's own limit, so the cases below follow it if it changes.
    constexpr uint32_t kDepth = core::kMaxSpelledArrayDepth;
    struct DepthCase {
        // Levels of array around `f32` in the source.
        uint32_t levels;
        // The alias declarations expected at the top of the text, each with its blank line; empty
        // when the type fits at its use.
        std::string aliases;
        // How the variable's type is expected to be spelled once the aliases stand in for their
        // levels.
        std::string type;
    };
    const std::string first = "alias kest_array = " + NestedArrays("f32", kDepth + 1) + ";\n\n";
    // The second alias has the first as its innermost element, so it stands for 2 * (kDepth + 1)
    // levels in all and must be declared after it.
    const std::string second =
        "alias kest_array_1 = " + NestedArrays("kest_array", kDepth + 1) + ";\n\n";
    // The cases sit at the limit, one above it, and at 2 * kDepth + 3, which is 2 * (kDepth + 1) +
    // 1: two full aliases and one level left over, spelled as `array<kest_array_1, 1u>`.
    const DepthCase cases[] = {
        {kDepth, "", NestedArrays("f32", kDepth)},
        {kDepth + 1, first, "kest_array"},
        {2 * kDepth + 3, first + second, NestedArrays("kest_array_1", 1)},
    };
    for (const DepthCase& c : cases) {
        // Adds the depth to a failure message, as the long nested types are hard to tell apart.
        SCOPED_TRACE(c.levels);
        // The source writes the count as plain `1`, while the expected text has the printer's
        // `1u`.
        const std::string source = "var<private> v : " + NestedArrays("f32", c.levels, "1") +
                                   ";\n@compute @workgroup_size(1) fn main() { v = v; }\n";
        EXPECT_EQ(RoundTrip(source), c.aliases + "var<private> v : " + c.type +
                                         ";\n\n@compute @workgroup_size(1, 1, 1)\nfn main() {\n"
                                         "  v = v;\n}\n");
    }
}

}  // namespace
}  // namespace kest::wgsl::writer
