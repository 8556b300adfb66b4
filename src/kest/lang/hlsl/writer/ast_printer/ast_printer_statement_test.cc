// Statements and functions: assignments through dynamic indices, if, loops, switch, return,
// declarations, discards and array returns.

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslStatementTest = test::GoldenTest;
using test::Glslang;

// Compares the whole HLSL text that Write returns for a small WGSL program with a literal, so a
// change in helper order, blank lines, doubled parentheses or temporary names fails a test just as
// a change in behaviour does. Helper functions come first in the expected text, then the private
// variables with explicit zero values, then the functions. A void entry point gains a closing
// return, while other void functions do not. In the helpers for dynamic indices a comparison forms
// a mask: index 1 in set_float3 gives (false, true, false), so only the y component takes the new
// value.
TEST_F(HlslStatementTest, DynamicIndicesIntoVectorsAndMatricesWriteThroughHelpers) {
    // Constant indices assign directly; one helper per type, shared by its assignments.
    EXPECT_EQ(Write(R"(
var<private> v : vec3f;
var<private> w : vec3f;
var<private> v2 : vec2i;
var<private> m : mat2x3f;
var<private> i : i32;
var<private> j : i32;
@compute @workgroup_size(1) fn main() {
  v[1] = 1.0;
  v[i] = 2.0;
  w[i] = 3.0;
  v2[i] = 4;
  m[i] = v;
  m[1][2] = 5.0;
  m[i][1] = 6.0;
  m[0][j] = 7.0;
}
)"),
              R"(void set_float3(inout float3 vec, int idx, float val) {
  vec = (idx.xxx == int3(0, 1, 2)) ? val.xxx : vec;
}

void set_int2(inout int2 vec, int idx, int val) {
  vec = (idx.xx == int2(0, 1)) ? val.xx : vec;
}

void set_vector_float2x3(inout float2x3 mat, int col, float3 val) {
  switch (col) {
    case 0: mat[0] = val; break;
    case 1: mat[1] = val; break;
  }
}

void set_scalar_float2x3(inout float2x3 mat, int col, int row, float val) {
  switch (col) {
    case 0:
      mat[0] = (row.xxx == int3(0, 1, 2)) ? val.xxx : mat[0];
      break;
    case 1:
      mat[1] = (row.xxx == int3(0, 1, 2)) ? val.xxx : mat[1];
      break;
  }
}

static float3 v = float3(0.0f, 0.0f, 0.0f);
static float3 w = float3(0.0f, 0.0f, 0.0f);
static int2 v2 = int2(0, 0);
static float2x3 m = float2x3(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
static int i = 0;
static int j = 0;

[numthreads(1, 1, 1)]
void main() {
  v[1] = 1.0f;
  set_float3(v, i, 2.0f);
  set_float3(w, i, 3.0f);
  set_int2(v2, i, 4);
  set_vector_float2x3(m, i, v);
  m[1][2] = 5.0f;
  set_scalar_float2x3(m, i, 1, 6.0f);
  set_scalar_float2x3(m, 0, j, 7.0f);
  return;
}
)");
}

// An else-if is printed as an if nested in the else block, which leaves room inside that block for
// statements the second condition may need ahead of it. With a false and b true, control enters
// the else, tests b and sets x to 2.
TEST_F(HlslStatementTest, IfElseChainsNestInsideElseBlocks) {
    // The const and the const_assert are settled at compile time and leave nothing in the output,
    // whereas the empty nested blocks are kept as braces.
    EXPECT_EQ(Write(R"(
var<private> a : bool;
var<private> b : bool;
var<private> x : i32;
@compute @workgroup_size(1) fn main() {
  if (a) {
    x = 1;
  } else if (b) {
    x = 2;
  } else {
    x = 3;
  }
  {
    {}
  }
  const k = 4;
  const_assert k > 3;
}
)"),
              R"(static bool a = false;
static bool b = false;
static int x = 0;

[numthreads(1, 1, 1)]
void main() {
  if (a) {
    x = 1;
  } else {
    if (b) {
      x = 2;
    } else {
      x = 3;
    }
  }
  {
    {
    }
  }
  return;
}
)");
}

// Since the continuing block is copied ahead of continue, its break-if can leave the loop from
// there too: in the first loop x goes 0, 3, 6, 8, 10, 12, and the last three steps take the copy.
// The temporary for a short-circuit condition is filled inside the while body, because filling it
// above would test the condition only once; b is read only when a has not settled the result. A
// for loop sits in its own block, so each i stays local even when its declaration moves ahead of
// the while. The store v[x] = i becomes a single helper call and fits the for header.
TEST_F(HlslStatementTest, LoopsAndTheirContinuingStatements) {
    // The continuing block closes the body and precedes every continue; a for loop whose
    // condition needs statements of its own becomes while (true), and so does one whose
    // continuing statement takes two lines; an empty for prints an empty header.
    EXPECT_EQ(Write(R"(
var<private> x : i32;
var<private> a : bool;
var<private> b : bool;
var<private> v : vec2i;
@compute @workgroup_size(1) fn main() {
  loop {
    if (x > 4) { continue; }
    x = x + 1;
    continuing {
      x = x + 2;
      break if x > 10;
    }
  }
  loop {
    if (x > 20) { break; }
    x = x + 1;
  }
  for (var i = 0; i < 4; i++) {
    if (i == 2) { continue; }
    x = x + i;
  }
  for (var i = 0; a && b; i++) {
    if (i == 2) { continue; }
  }
  for (var i = 0; i < 4; v[x] = i) {
    if (i == 1) { continue; }
    i++;
  }
  for (;;) { break; }
  while (x < 30) { x = x + 1; }
  while (a || b) { a = false; }
}
)"),
              R"(void set_int2(inout int2 vec, int idx, int val) {
  vec = (idx.xx == int2(0, 1)) ? val.xx : vec;
}

static int x = 0;
static bool a = false;
static bool b = false;
static int2 v = int2(0, 0);

[numthreads(1, 1, 1)]
void main() {
  while (true) {
    if ((x > 4)) {
      {
        x = (x + 2);
        if ((x > 10)) { break; }
      }
      continue;
    }
    x = (x + 1);
    {
      x = (x + 2);
      if ((x > 10)) { break; }
    }
  }
  while (true) {
    if ((x > 20)) {
      break;
    }
    x = (x + 1);
  }
  {
    for(int i = 0; (i < 4); i = (i + 1)) {
      if ((i == 2)) {
        continue;
      }
      x = (x + i);
    }
  }
  {
    int i = 0;
    while (true) {
      bool kest_tmp = a;
      if (kest_tmp) {
        kest_tmp = b;
      }
      if (!((kest_tmp))) { break; }
      if ((i == 2)) {
        i = (i + 1);
        continue;
      }
      i = (i + 1);
    }
  }
  {
    for(int i = 0; (i < 4); set_int2(v, x, i)) {
      if ((i == 1)) {
        continue;
      }
      i = (i + 1);
    }
  }
  {
    for(; ; ) {
      break;
    }
  }
  while((x < 30)) {
    x = (x + 1);
  }
  while (true) {
    bool kest_tmp_1 = a;
    if (!kest_tmp_1) {
      kest_tmp_1 = b;
    }
    if (!((kest_tmp_1))) { break; }
    a = false;
  }
  return;
}
)");
}

// Clauses in WGSL do not fall through, so the printed ones end in break, even after a return;
// selectors sharing a body become stacked labels. The do-while(false) gives a break inside a
// default-only switch something to leave. From x = 0 and u = 0, the second switch sets 8, the
// break skips x = 9, side() runs once and makes it 9, and the last body sets 10, which f returns.
TEST_F(HlslStatementTest, SwitchesAndTheirClauses) {
    // A clause ending in break gets no second one; a default-only switch is a do-while(false)
    // whose condition is kept as a statement only when it has side effects.
    EXPECT_EQ(Write(R"(
var<private> x : i32;
var<private> u : u32;
fn side() -> i32 { x = x + 1; return x; }
fn f() -> i32 {
  switch (x) {
    case 1, 2: { x = 3; }
    case 4: { x = 5; break; }
    case 6: { return 7; }
    default: {}
  }
  switch (u) {
    case 1u, default: { x = 8; }
  }
  switch (x) {
    default: { if (x > 0) { break; } x = 9; }
  }
  switch (side()) {
    default: { x = 10; }
  }
  return x;
}
@compute @workgroup_size(1) fn main() { x = f(); }
)"),
              R"(static int x = 0;
static uint u = 0u;

int side() {
  x = (x + 1);
  return x;
}

int f() {
  switch(x) {
    case 1:
    case 2: {
      x = 3;
      break;
    }
    case 4: {
      x = 5;
      break;
    }
    case 6: {
      return 7;
      break;
    }
    default: {
      break;
    }
  }
  switch(u) {
    case 1u:
    default: {
      x = 8;
      break;
    }
  }
  do {
    if ((x > 0)) {
      break;
    }
    x = 9;
  } while (false);
  side();
  do {
    x = 10;
  } while (false);
  return x;
}

[numthreads(1, 1, 1)]
void main() {
  x = f();
  return;
}
)");
}

// A discard becomes a write to kest_discarded, so the function runs on to its return, and the
// wrapper main discards only after main_inner has finished and the flag is final. For c = -2, f
// sets v.x to 1 through its inout parameter, g[0] is 0, and shade receives -1, sets the flag and
// still returns a vector. The typedef is named f_ret_1 because the program already has a function
// f_ret.
TEST_F(HlslStatementTest, FunctionsParametersAndReturns) {
    // Pointer parameters are inout; an array return type is a typedef, whose name the symbol
    // table makes fresh; a value function that discards keeps an unreachable return.
    EXPECT_EQ(Write(R"(
var<private> g : array<f32, 4>;
fn f_ret() {}
fn f(p : ptr<function, vec3f>, q : ptr<private, array<f32, 4>>) -> array<f32, 4> {
  (*p).x = 1.0;
  return *q;
}
fn shade(c : f32) -> vec4f {
  if (c < 0.0) { discard; }
  return vec4f(c);
}
fn nothing() { discard; }
@fragment fn main(@location(0) c : f32) -> @location(0) vec4f {
  var v : vec3f;
  f_ret();
  g = f(&v, &g);
  nothing();
  return shade(c + g[0] + v.x);
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(static bool kest_discarded = false;
static float g[4] = (float[4])0;

void f_ret() {
}

typedef float f_ret_1[4];
f_ret_1 f(inout float3 p, inout float q[4]) {
  p.x = 1.0f;
  return q;
}

float4 shade(float c) {
  if ((c < 0.0f)) {
    kest_discarded = true;
  }
  return float4((c).xxxx);
}

void nothing() {
  kest_discarded = true;
}

struct kest_symbol_1 {
  float c : TEXCOORD0;
};
struct kest_symbol_2 {
  float4 value : SV_Target0;
};

float4 main_inner(float c) {
  float3 v = float3(0.0f, 0.0f, 0.0f);
  f_ret();
  g = f(v, g);
  nothing();
  return shade(((c + g[0]) + v.x));
}

kest_symbol_2 main(kest_symbol_1 kest_symbol) {
  const float4 inner_result = main_inner(kest_symbol.c);
  kest_symbol_2 wrapper_result = (kest_symbol_2)0;
  wrapper_result.value = inner_result;
  if (kest_discarded) {
    discard;
  }
  return wrapper_result;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
