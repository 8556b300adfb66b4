// PreservePadding: WGSL in, stores of padded values through helpers out; and the padding test.
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/padded_stores_for_testing.h"
#include "kest/lang/wgsl/ast/transform/robustness.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/test/occurrences.h"

namespace kest::ast::transform {
namespace {

using PreservePaddingTest = TransformTest;

TEST_F(PreservePaddingTest, NothingToPreserveSkips) {
    auto* src = R"(
struct Padded {
  a : vec3<f32>,
  b : vec4<f32>,
}

struct Packed {
  a : vec3<f32>,
  b : f32,
}

@group(0) @binding(0) var<storage, read_write> m2 : mat2x2<f32>;

@group(0) @binding(1) var<storage, read_write> v4 : vec4<f32>;

@group(0) @binding(2) var<storage, read_write> floats : array<f32, 8>;

@group(0) @binding(3) var<storage, read_write> packed : Packed;

@group(0) @binding(4) var<storage, read_write> padded : Padded;

var<private> private_padded : Padded;

var<workgroup> workgroup_padded : Padded;

@compute @workgroup_size(1)
fn main() {
  var function_padded : Padded;
  m2 = mat2x2<f32>();
  v4 = vec4<f32>();
  floats = array<f32, 8>();
  packed = Packed();
  _ = padded;
  private_padded = Padded();
  workgroup_padded = Padded();
  function_padded = padded;
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), kSkipped);
}

TEST_F(PreservePaddingTest, AStructureIsStoredMemberByMember) {
    auto* src = R"(
struct S {
  a : vec3<f32>,
  b : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

@compute @workgroup_size(1)
fn main() {
  let t = S();
  buf = t;
  buf = S();
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct S {
  a : vec3<f32>,
  b : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

fn assign_and_preserve_padding(dest : ptr<storage, S, read_write>, value : S) {
  (*(dest)).a = value.a;
  (*(dest)).b = value.b;
}

@compute @workgroup_size(1)
fn main() {
  let t = S();
  assign_and_preserve_padding(&(buf), t);
  assign_and_preserve_padding(&(buf), S());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

TEST_F(PreservePaddingTest, ArraysLoopAndMatricesGoByColumn) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> vectors : array<vec3<f32>, 4>;

@group(0) @binding(1) var<storage, read_write> matrix : mat3x3<f32>;

@compute @workgroup_size(1)
fn main() {
  vectors = array<vec3<f32>, 4>();
  matrix = mat3x3<f32>();
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> vectors : array<vec3<f32>, 4>;

@group(0) @binding(1) var<storage, read_write> matrix : mat3x3<f32>;

fn assign_and_preserve_padding(dest : ptr<storage, array<vec3<f32>, 4u>, read_write>, value : array<vec3<f32>, 4u>) {
  for(var i = 0u; (i < 4u); i = (i + 1u)) {
    (*(dest))[i] = value[i];
  }
}

fn assign_and_preserve_padding_1(dest : ptr<storage, mat3x3<f32>, read_write>, value : mat3x3<f32>) {
  (*(dest))[0u] = value[0u];
  (*(dest))[1u] = value[1u];
  (*(dest))[2u] = value[2u];
}

@compute @workgroup_size(1)
fn main() {
  assign_and_preserve_padding(&(vectors), array<vec3<f32>, 4>());
  assign_and_preserve_padding_1(&(matrix), mat3x3<f32>());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

TEST_F(PreservePaddingTest, PaddedMembersGoThroughTheirOwnHelpers) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct Inner {
  v : vec3<f32>,
  f : f32,
  m : mat2x3<f32>,
}

struct Outer {
  inner : Inner,
  tail : vec4<f32>,
  last : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : Outer;

@compute @workgroup_size(1)
fn main() {
  buf = Outer();
}
)";
    // Inner is padded through its matrix; Outer through Inner and its trailing bytes. The helpers
    // of the inner types are made while Outer's is built, and come first.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct Inner {
  v : vec3<f32>,
  f : f32,
  m : mat2x3<f32>,
}

struct Outer {
  inner : Inner,
  tail : vec4<f32>,
  last : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : Outer;

fn assign_and_preserve_padding_2(dest : ptr<storage, mat2x3<f32>, read_write>, value : mat2x3<f32>) {
  (*(dest))[0u] = value[0u];
  (*(dest))[1u] = value[1u];
}

fn assign_and_preserve_padding_1(dest : ptr<storage, Inner, read_write>, value : Inner) {
  (*(dest)).v = value.v;
  (*(dest)).f = value.f;
  assign_and_preserve_padding_2(&((*(dest)).m), value.m);
}

fn assign_and_preserve_padding(dest : ptr<storage, Outer, read_write>, value : Outer) {
  assign_and_preserve_padding_1(&((*(dest)).inner), value.inner);
  (*(dest)).tail = value.tail;
  (*(dest)).last = value.last;
}

@compute @workgroup_size(1)
fn main() {
  assign_and_preserve_padding(&(buf), Outer());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

TEST_F(PreservePaddingTest, TrailingPaddingAloneCounts) {
    auto* src = R"(
struct T {
  a : vec4<f32>,
  b : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : array<T, 2>;

@compute @workgroup_size(1)
fn main() {
  buf[1] = T();
}
)";
    // b ends at byte 20 of the 32 that T takes.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct T {
  a : vec4<f32>,
  b : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : array<T, 2>;

fn assign_and_preserve_padding(dest : ptr<storage, T, read_write>, value : T) {
  (*(dest)).a = value.a;
  (*(dest)).b = value.b;
}

@compute @workgroup_size(1)
fn main() {
  assign_and_preserve_padding(&(buf[1]), T());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

// The helper left to the copy that Robustness and BuiltinPolyfill share, in the form that
// DirectVariableAccess gives it, must be what the four rounds make: the same text and names.
class PreservePaddingSharedCopyTest : public TransformTest {
  protected:
    std::string TextAndNames(const Program& program) {
        std::string text = Describe(program);
        std::vector<std::string> names;
        program.Symbols().Foreach([&](Symbol symbol) { names.push_back(symbol.Name()); });
        std::sort(names.begin(), names.end());
        text += "\nnames:";
        for (const std::string& name : names) {
            text += " " + name;
        }
        return text;
    }

    static DataMap Inputs(bool skip_runtime_array_clamp) {
        DataMap inputs;
        Robustness::Config robustness;
        robustness.skip_runtime_array_clamp = skip_runtime_array_clamp;
        inputs.Add<Robustness::Config>(robustness);
        BuiltinPolyfill::Builtins builtins;
        builtins.integer_div_mod = true;
        builtins.shift_modulo = true;
        builtins.count_leading_zeros = true;
        inputs.Add<BuiltinPolyfill::Config>(builtins);
        DirectVariableAccess::PointerOptions pointers;
        pointers.private_pointer_parameters = true;
        pointers.function_pointer_parameters = true;
        inputs.Add<DirectVariableAccess::Config>(pointers);
        return inputs;
    }

    std::string FourRounds(const Program& program, const DataMap& inputs) {
        Manager manager;
        manager.Add<PreservePadding>();
        manager.Add<Robustness>();
        manager.Add<BuiltinPolyfill>();
        manager.Add<DirectVariableAccess>();
        DataMap outputs;
        return TextAndNames(manager.Run(program, inputs, outputs));
    }

    std::string OneCopy(const Program& program, const DataMap& inputs) {
        bool rewrites = true;
        std::optional<PreservePadding::BufferElements> elements =
            PreservePadding::OnlyBufferElements(program, rewrites);
        if (!elements) {
            return "";
        }
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
        Vector<const Expression*, 8> early;
        std::unique_ptr<Robustness::CopyEdits> clamps =
            Robustness::EditCopy(program, inputs, ctx, early);
        if (clamps == nullptr || BuiltinPolyfill::MayPolyfillCallIn(program, inputs, early)) {
            return "";
        }
        bool shareable = false;
        std::unique_ptr<SharedEdits> polyfills =
            BuiltinPolyfill::EditCopy(program, inputs, ctx, shareable);
        Robustness::CopyEdits* copier = clamps.get();
        std::unique_ptr<SharedEdits> padding = PreservePadding::EditCopyForDirectAccess(
            program, std::move(*elements), ctx,
            [copier](const IndexAccessorExpression* access) { return copier->CopyIndex(access); });
        ctx.Clone();
        return TextAndNames(wgsl::resolver::Resolve(b));
    }
};

TEST_F(PreservePaddingSharedCopyTest, IsTheCopyOfTheRounds) {
    struct Case {
        const char* name;
        const char* wgsl;
        /// Whether the helper has the one shape that the shared copy takes.
        bool shared;
    };
    const char* prelude = R"(
struct Cell { p : vec4<f32>, w : f32, f : u32, @align(16) t : vec3<f32>, }
@group(0) @binding(0) var<storage, read_write> cells : array<Cell>;
@group(0) @binding(1) var<storage, read_write> others : array<Cell>;
)";
    const Case cases[] = {
        {"assignments in several functions", R"(
fn f(index : u32) {
  let i = index % arrayLength(&cells);
  var c : Cell = cells[i];
  c.f = c.f << (index & 7u);
  cells[i] = c;
  let d = Cell(c.p, f32(i % 5u), c.f / 3u, c.t);
  cells[(i + 1u) / 2u] = d;
}
fn g(index : u32) -> u32 {
  var c : Cell;
  let z = countLeadingZeros(index);
  cells[z + index] = c;
  return index / 7u;
}
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  f(li);
  let k = g(li);
}
)",
         true},
        {"names already taken", R"(
const cells_X = 3u;
fn assign_and_preserve_padding(x : u32) -> u32 { return x + cells_X; }
fn assign_and_preserve_padding_cells_X() {}
fn f(index : u32) {
  var c : Cell;
  let k = assign_and_preserve_padding(index);
  cells[k % 9u] = c;
  assign_and_preserve_padding_cells_X();
}
)",
         true},
        {"a polyfilled call inside the index", R"(
fn f(index : u32) {
  var c : Cell;
  cells[countLeadingZeros(index)] = c;
}
)",
         false},
        {"a value that is a call", R"(
fn f(index : u32) {
  cells[index] = Cell();
}
)",
         false},
        {"a constant index", R"(
fn f() {
  var c : Cell;
  cells[3] = c;
}
)",
         false},
        {"a signed index", R"(
fn f(index : i32) {
  var c : Cell;
  cells[index] = c;
}
)",
         false},
        {"two buffers", R"(
fn f(index : u32) {
  var c : Cell;
  cells[index] = c;
  others[index] = c;
}
)",
         false},
        {"a padded member", R"(
struct Outer { c : Cell, k : u32, }
@group(1) @binding(0) var<storage, read_write> outers : array<Outer>;
fn f(index : u32) {
  var o : Outer;
  outers[index] = o;
}
)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program = Parse(std::string(prelude) + c.wgsl);
        for (bool skip_runtime_array_clamp : {false, true}) {
            const DataMap inputs = Inputs(skip_runtime_array_clamp);
            const std::string shared = OneCopy(program, inputs);
            EXPECT_EQ(!shared.empty(), c.shared);
            if (!shared.empty()) {
                EXPECT_EQ(shared, FourRounds(program, inputs));
            }
        }
    }
}

// The helpers of each type stored are counted once, however many stores share them, and
// over the module against the larger of 4096 and 2 per syntax-tree node: a structure of many
// padded members is stored whatever its size, and a module whose types reach their padded parts
// along many paths is refused in place of its copy, naming the type whose helpers pass the
// budget. A small module's type past 4096 alone is refused as it always was; where the module's
// count passes the budget, the refusal says so, and names the type at which it passed.
TEST_F(PreservePaddingTest, HelpersAreCountedOverTheWholeModule) {
    struct Case {
        wgsl::test::PaddedStores shape;
        /// The type refused, or none; whether its refusal names the whole module; whether the
        /// module's budget is its floor.
        const char* refused;
        bool module_wide;
        bool at_the_floor;
        /// The helpers of the transform's output when it is written: one for each padded type.
        size_t helpers;
    };
    const Case cases[] = {
        {wgsl::test::kLargePaddedStructure, nullptr, false, false, 4201},
        {wgsl::test::kManyPaddedWrappers, "W", true, false, 0},
        {{.name = "OneTypeStoredThrice", .levels = 11, .buffers = 3}, nullptr, false, true, 11},
        {{.name = "ThreeWrappers", .levels = 11, .wrappers = 3}, "W2", true, true, 0},
        {{.name = "OneTypePast", .levels = 13}, "S13", false, true, 0},
    };
    for (const Case& test : cases) {
        const wgsl::test::PaddedStores& shape = test.shape;
        SCOPED_TRACE(shape.name);
        const std::string wgsl = wgsl::test::PaddedStoresShader(shape);
        const uint64_t limit = std::max<uint64_t>(4096, 2 * Parse(wgsl).ASTNodes().Count());
        EXPECT_EQ(limit == 4096, test.at_the_floor) << limit;
        const std::string result = Apply<PreservePadding>(wgsl);
        if (test.refused == nullptr) {
            const size_t helpers =
                kest::test::Occurrences(result, "fn assign_and_preserve_padding");
            EXPECT_EQ(helpers, test.helpers);
            continue;
        }
        // Of many wrappers, the first whose helpers, after those of the ones before, pass the
        // limit; the error points at the `=` of its store.
        std::string type = test.refused;
        if (type == "W") {
            type += std::to_string(limit >> shape.levels);
        }
        const std::string buffer = type[0] == 'W' ? "b" + type.substr(1) : "b0";
        const size_t store = wgsl.find(" " + buffer + " = v;") + buffer.size() + 2;
        const size_t line_start = wgsl.rfind('\n', store) + 1;
        const size_t line =
            static_cast<size_t>(std::count(wgsl.begin(), wgsl.begin() + store, '\n')) + 1;
        // A type that passes the budget alone is named as the refused one; else the count is the
        // module's, and the wrapper the one at which it passed, with the 2^levels helpers it
        // takes.
        const std::string refusal =
            test.module_wide
                ? wgsl::test::WrappersPaddingRefusal(limit, uint64_t{1} << shape.levels, 2,
                                                     "syntax-tree node")
                : "keeping the padding of a stored value of type '" + type + "' takes more than " +
                      std::to_string(limit) + " helper functions";
        const std::string error = "test.wgsl:" + std::to_string(line) + ":" +
                                  std::to_string(store - line_start + 1) + " error: " + refusal +
                                  "\n";
        EXPECT_EQ(result.substr(0, result.find('\n', result.find('\n') + 1) + 1),
                  "<invalid>\n" + error);
    }
}

}  // namespace
}  // namespace kest::ast::transform
