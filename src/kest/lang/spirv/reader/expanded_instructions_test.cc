// Tests of the instructions WGSL has no builtin for, which the reader writes as other builtins and
// operators: OpOuterProduct, GLSL.std.450's MatrixInverse, and the scalar forms of Normalize,
// FaceForward, Reflect and Refract. Their text is compared with the forms they expand to, and
// glslang's modules of them run on lavapipe once read and written again, against values the test
// computes itself.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::reader {
namespace {

// --- The forms they expand to --------------------------------------------------------------------

/// A compute shader whose private variables are named as the expected texts name them, with
/// `body` as its main.
std::string Shader(const std::string& body) {
    return R"(#version 450
layout(local_size_x = 1) in;
vec4 c4; vec4 r4; vec3 c; vec2 r; vec3 v; float x; float n; float i; float nref; float eta;
mat2x3 m23; mat4 m44; mat2 m2; mat3 m3; mat3 m3b; mat2 m2b; float f;
void main() {
)" + body + "\n}\n";
}

/// The statements of main's body in the WGSL of `glsl`, or the whole text when it has none.
std::string BodyOf(const std::string& glsl) {
    std::string error;
    const std::vector<uint32_t> words = test::CompileGlsl("comp", glsl, &error);
    if (words.empty()) {
        return "glslang failed: " + error;
    }
    if (!test::IsValid(words)) {
        return "spirv-val refuses glslang's module";
    }
    const std::string wgsl = test::ToWgsl(Read(words));
    return test::MainStatements(wgsl).value_or(wgsl);
}

TEST(SpirvReaderExpandedInstructionsTest, Forms) {
    SKIP_WITHOUT_GLSLANG();
    struct Case {
        const char* glsl;
        const char* statements;
    };
    const Case cases[] = {
        // Column c of the product is the column vector times component c of the row vector.
        {"m23 = outerProduct(c, r);",
         "  m23 = mat2x3f(vec3f((r.x * c.x), (r.x * c.y), (r.x * c.z)), "
         "vec3f((r.y * c.x), (r.y * c.y), (r.y * c.z)));\n"},
        {"m44 = outerProduct(c4, r4);",
         "  m44 = mat4x4f(vec4f((r4.x * c4.x), (r4.x * c4.y), (r4.x * c4.z), (r4.x * c4.w)), "
         "vec4f((r4.y * c4.x), (r4.y * c4.y), (r4.y * c4.z), (r4.y * c4.w)), "
         "vec4f((r4.z * c4.x), (r4.z * c4.y), (r4.z * c4.z), (r4.z * c4.w)), "
         "vec4f((r4.w * c4.x), (r4.w * c4.y), (r4.w * c4.z), (r4.w * c4.w)));\n"},
        // The inverse of a 2x2 matrix is its adjugate, each element scaled by the reciprocal of
        // the determinant, which a let names.
        {"m2 = inverse(m2);",
         "  let s = (1.0f / determinant(m2));\n"
         "  m2 = mat2x2f(vec2f((s * m2[1u][1u]), (-(s) * m2[0u][1u])), "
         "vec2f((-(s) * m2[1u][0u]), (s * m2[0u][0u])));\n"},
        // A 3x3 matrix's is the matrix of its cofactors, transposed, times the reciprocal; named
        // once and used once, the let folds into its use.
        {"m3 = inverse(m3);",
         "  m3 = ((1.0f / determinant(m3)) * mat3x3f("
         "vec3f(((m3[1u][1u] * m3[2u][2u]) - (m3[1u][2u] * m3[2u][1u])), "
         "((m3[0u][2u] * m3[2u][1u]) - (m3[0u][1u] * m3[2u][2u])), "
         "((m3[0u][1u] * m3[1u][2u]) - (m3[0u][2u] * m3[1u][1u]))), "
         "vec3f(((m3[1u][2u] * m3[2u][0u]) - (m3[1u][0u] * m3[2u][2u])), "
         "((m3[0u][0u] * m3[2u][2u]) - (m3[0u][2u] * m3[2u][0u])), "
         "((m3[0u][2u] * m3[1u][0u]) - (m3[0u][0u] * m3[1u][2u]))), "
         "vec3f(((m3[1u][0u] * m3[2u][1u]) - (m3[1u][1u] * m3[2u][0u])), "
         "((m3[0u][1u] * m3[2u][0u]) - (m3[0u][0u] * m3[2u][1u])), "
         "((m3[0u][0u] * m3[1u][1u]) - (m3[0u][1u] * m3[1u][0u])))));\n"},
        // The let's name is new among the module's names: a variable is already "s", and two
        // inverses take two names.
        {"float s = f; m2 = inverse(m2); m2b = inverse(m2b); f = s;",
         "  var s : f32;\n"
         "  s = f;\n"
         "  let s_1 = (1.0f / determinant(m2));\n"
         "  m2 = mat2x2f(vec2f((s_1 * m2[1u][1u]), (-(s_1) * m2[0u][1u])), "
         "vec2f((-(s_1) * m2[1u][0u]), (s_1 * m2[0u][0u])));\n"
         "  let s_2 = (1.0f / determinant(m2b));\n"
         "  m2b = mat2x2f(vec2f((s_2 * m2b[1u][1u]), (-(s_2) * m2b[0u][1u])), "
         "vec2f((-(s_2) * m2b[1u][0u]), (s_2 * m2b[0u][0u])));\n"
         "  f = s;\n"},
        // Scalar forms of the vector geometry, with f32 results.
        {"x = normalize(x);", "  x = sign(x);\n"},
        {"v = normalize(v);", "  v = normalize(v);\n"},
        {"x = faceforward(n, i, nref);", "  x = select(-(n), n, ((i * nref) < 0.0f));\n"},
        {"x = reflect(i, n);", "  x = (i - (2.0f * (n * (n * i))));\n"},
        {"x = refract(i, n, eta);", "  x = refract(vec2f(i, 0.0f), vec2f(n, 0.0f), eta).x;\n"},
        {"f = determinant(m3b);", "  f = determinant(m3b);\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BodyOf(Shader(c.glsl)), c.statements) << c.glsl;
    }
}

// The reciprocal's let takes a name no id of the module has, even one whose value the function
// defines after the inverse.
TEST(SpirvReaderExpandedInstructionsTest, TheReciprocalKeepsClearOfLaterNames) {
    const std::string assembly = R"(
               OpCapability Shader
       %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %m "m"
               OpName %f "f"
               OpName %g "g"
               OpName %later "s"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
         %v2 = OpTypeVector %float 2
       %mat2 = OpTypeMatrix %v2 2
         %pm = OpTypePointer Private %mat2
         %pf = OpTypePointer Private %float
          %m = OpVariable %pm Private
          %f = OpVariable %pf Private
          %g = OpVariable %pf Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %lm = OpLoad %mat2 %m
        %inv = OpExtInst %mat2 %glsl MatrixInverse %lm
               OpStore %m %inv
         %lf = OpLoad %float %f
      %later = OpFAdd %float %lf %lf
               OpStore %f %later
               OpStore %g %later
               OpReturn
               OpFunctionEnd
)";
    ASSERT_TRUE(test::IsValid(test::Assemble(assembly)));
    const std::string wgsl = test::ReadAsm(assembly);
    EXPECT_TRUE(test::Holds(wgsl, "  let s_1 = (1.0f / determinant(m));\n"));
    EXPECT_TRUE(test::Holds(wgsl, "  let s : f32 = (f + f);\n"));
}

// --- Failures no valid module reaches ------------------------------------------------------------

/// A compute shader with the private variables %c (vec3), %r (vec2) and %m5 (a matrix of five
/// columns of five components), whose main runs `body`. The assembler numbers the names in the
/// order they first appear: %mat23 is %9, %mat32 %10, %lc %19, %lr %20 and the next one %21.
std::string Assembly(const std::string& body) {
    return R"(
               OpCapability Shader
       %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
         %v2 = OpTypeVector %float 2
         %v3 = OpTypeVector %float 3
         %v5 = OpTypeVector %float 5
      %mat23 = OpTypeMatrix %v3 2
      %mat32 = OpTypeMatrix %v2 3
       %mat5 = OpTypeMatrix %v5 5
        %pv2 = OpTypePointer Private %v2
        %pv3 = OpTypePointer Private %v3
        %pm5 = OpTypePointer Private %mat5
          %c = OpVariable %pv3 Private
          %r = OpVariable %pv2 Private
         %m5 = OpVariable %pm5 Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %lc = OpLoad %v3 %c
         %lr = OpLoad %v2 %r
)" + body + R"(
               OpReturn
               OpFunctionEnd
)";
}

// Validation refuses these modules before the reader sees them, so each goes to the parser
// directly.
TEST(SpirvReaderExpandedInstructionsTest, FailuresOfInvalidModules) {
    struct Case {
        const char* name;
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"an outer product whose operands are swapped", "%o = OpOuterProduct %mat23 %lr %lc",
         "invalid outer product instruction: bad types %21 = OpOuterProduct %9 %20 %19"},
        {"an outer product into a matrix of the wrong shape", "%o = OpOuterProduct %mat32 %lc %lr",
         "invalid outer product instruction: bad types %21 = OpOuterProduct %10 %19 %20"},
        {"an inverse of a matrix of five columns",
         "%lm = OpLoad %mat5 %m5\n%inv = OpExtInst %mat5 %glsl MatrixInverse %lm",
         "invalid matrix size for "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assembly = Assembly(c.body);
        EXPECT_FALSE(ast_parser::test::IsValidSpirv(assembly));
        EXPECT_EQ(ast_parser::test::ParseWithoutValidation(assembly), c.error);
    }
    // The same module with a valid outer product reads.
    EXPECT_EQ(
        ast_parser::test::ParseWithoutValidation(Assembly("%o = OpOuterProduct %mat23 %lc %lr")),
        "");
}

// --- Values on lavapipe --------------------------------------------------------------------------

using Column = std::vector<double>;
using Matrix = std::vector<Column>;

/// The inverse of the square `m` (a list of columns) by Gauss-Jordan elimination with partial
/// pivoting, in double precision.
Matrix Inverse(Matrix m) {
    const size_t size = m.size();
    // Rows of the augmented [m | I], transposed from the columns.
    std::vector<std::vector<double>> rows(size, std::vector<double>(2 * size, 0.0));
    for (size_t row = 0; row < size; row++) {
        for (size_t column = 0; column < size; column++) {
            rows[row][column] = m[column][row];
        }
        rows[row][size + row] = 1.0;
    }
    for (size_t pivot = 0; pivot < size; pivot++) {
        size_t best = pivot;
        for (size_t row = pivot + 1; row < size; row++) {
            if (std::fabs(rows[row][pivot]) > std::fabs(rows[best][pivot])) {
                best = row;
            }
        }
        std::swap(rows[pivot], rows[best]);
        const double scale = rows[pivot][pivot];
        for (double& value : rows[pivot]) {
            value /= scale;
        }
        for (size_t row = 0; row < size; row++) {
            if (row == pivot) {
                continue;
            }
            const double factor = rows[row][pivot];
            for (size_t column = 0; column < 2 * size; column++) {
                rows[row][column] -= factor * rows[pivot][column];
            }
        }
    }
    Matrix inverse(size, Column(size));
    for (size_t row = 0; row < size; row++) {
        for (size_t column = 0; column < size; column++) {
            inverse[column][row] = rows[row][size + column];
        }
    }
    return inverse;
}

/// The values the shader below reads, in the order it reads them, and the values it writes,
/// computed here.
struct Expected {
    std::vector<float> inputs;
    std::vector<double> outputs;
};

Expected Compute() {
    Expected e;
    auto take = [&](std::initializer_list<float> values) {
        Column taken;
        for (float value : values) {
            e.inputs.push_back(value);
            taken.push_back(value);
        }
        return taken;
    };
    auto give_matrix = [&](const Matrix& m) {
        for (const Column& column : m) {
            e.outputs.insert(e.outputs.end(), column.begin(), column.end());
        }
    };
    auto outer = [](const Column& c, const Column& r) {
        Matrix product(r.size(), Column(c.size()));
        for (size_t column = 0; column < r.size(); column++) {
            for (size_t row = 0; row < c.size(); row++) {
                product[column][row] = c[row] * r[column];
            }
        }
        return product;
    };
    // outerProduct(vec3, vec2) and outerProduct(vec4, vec4).
    const Column c3 = take({1.5f, -2.0f, 0.25f});
    const Column r2 = take({3.0f, -0.5f});
    give_matrix(outer(c3, r2));
    const Column c4 = take({-1.0f, 2.0f, 0.5f, 4.0f});
    const Column r4 = take({0.125f, -3.0f, 1.0f, 2.5f});
    give_matrix(outer(c4, r4));
    // inverse() of a 2x2, a 3x3 and a 4x4 matrix, read column after column.
    for (const Matrix& m : {Matrix{{4.0, 1.0}, {2.0, 3.0}},
                            Matrix{{2.0, 0.0, 1.0}, {1.0, 3.0, -1.0}, {0.5, 1.0, 4.0}},
                            Matrix{{3.0, 1.0, 0.0, 2.0},
                                   {-1.0, 4.0, 1.0, 0.0},
                                   {0.5, 0.0, 2.0, 1.0},
                                   {1.0, -2.0, 0.0, 5.0}}}) {
        for (const Column& column : m) {
            for (double value : column) {
                take({static_cast<float>(value)});
            }
        }
        give_matrix(Inverse(m));
    }
    // The scalar geometry, on (first, second, third) read as normalize(first), faceforward(first,
    // second, third), reflect(first, second) and refract(first, second, third).
    const float scalars[][3] = {
        {2.5f, 0.75f, -1.0f},  // I and Nref opposite: faceforward keeps N
        {-0.5f, 2.0f, 3.0f},   // the same way: faceforward negates N
        {0.5f, 1.0f, 1.25f},   // refracts
        {0.25f, 0.5f, 3.0f},   // totally reflects: refract gives 0
    };
    for (const auto& s : scalars) {
        take({s[0], s[1], s[2]});
        const double a = s[0];
        const double b = s[1];
        const double c = s[2];
        e.outputs.push_back(a > 0 ? 1.0 : -1.0);
        e.outputs.push_back(b * c < 0 ? a : -a);
        e.outputs.push_back(a - 2.0 * b * b * a);
        const double k = 1.0 - c * c * (1.0 - b * a * b * a);
        e.outputs.push_back(k < 0 ? 0.0 : c * a - (c * b * a + std::sqrt(k)) * b);
    }
    return e;
}

/// Reads the inputs Compute() lists and writes what it computes, after them in the same buffer.
constexpr const char* kRunShader = R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer Data { float v[]; } d;
int in_at = 0;
int out_at = 0;
float next() { return d.v[in_at++]; }
void give(float value) { d.v[OUTPUTS + out_at++] = value; }
void give(mat2 m) { for (int c = 0; c < 2; c++) for (int r = 0; r < 2; r++) give(m[c][r]); }
void give(mat2x3 m) { for (int c = 0; c < 2; c++) for (int r = 0; r < 3; r++) give(m[c][r]); }
void give(mat3 m) { for (int c = 0; c < 3; c++) for (int r = 0; r < 3; r++) give(m[c][r]); }
void give(mat4 m) { for (int c = 0; c < 4; c++) for (int r = 0; r < 4; r++) give(m[c][r]); }
vec2 next2() { float x = next(); return vec2(x, next()); }
vec3 next3() { vec2 xy = next2(); return vec3(xy, next()); }
vec4 next4() { vec3 xyz = next3(); return vec4(xyz, next()); }
void main() {
  vec3 c3 = next3();
  give(outerProduct(c3, next2()));
  vec4 c4 = next4();
  give(outerProduct(c4, next4()));
  vec2 a = next2();
  give(inverse(mat2(a, next2())));
  vec3 b0 = next3(); vec3 b1 = next3();
  give(inverse(mat3(b0, b1, next3())));
  vec4 e0 = next4(); vec4 e1 = next4(); vec4 e2 = next4();
  give(inverse(mat4(e0, e1, e2, next4())));
  for (int i = 0; i < 4; i++) {
    float first = next(); float second = next(); float third = next();
    give(normalize(first));
    give(faceforward(first, second, third));
    give(reflect(first, second));
    give(refract(first, second, third));
  }
}
)";

TEST(SpirvReaderExpandedInstructionsTest, ValuesOnLavapipe) {
    SKIP_WITHOUT_GLSLANG();
    spirv::writer::test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    const Expected expected = Compute();
    std::string glsl = kRunShader;
    glsl.replace(glsl.find("OUTPUTS"), 7, std::to_string(expected.inputs.size()));
    std::string error;
    const std::vector<uint32_t> glslang = test::CompileGlsl("comp", glsl, &error);
    ASSERT_FALSE(glslang.empty()) << error;
    Program program = Read(glslang);
    const std::string wgsl = test::ToWgsl(program);
    ASSERT_TRUE(program.IsValid()) << wgsl;
    // Each instruction is read as its expansion, not as a call of a builtin it has not.
    for (const char* expanded : {"mat2x3f(vec3f(", "mat4x4f(vec4f(", "determinant(", "sign(",
                                 "select(", "refract(vec2f("}) {
        EXPECT_TRUE(test::Holds(wgsl, expanded));
    }
    for (const bool use_kest_ir : {false, true}) {
        SCOPED_TRACE(use_kest_ir ? "through the IR" : "through the syntax tree");
        const std::vector<uint32_t> written = test::WriteSpirv(program, use_kest_ir);
        ASSERT_FALSE(written.empty()) << wgsl;
        std::vector<uint32_t> words;
        for (float input : expected.inputs) {
            words.push_back(std::bit_cast<uint32_t>(input));
        }
        words.resize(expected.inputs.size() + expected.outputs.size(), 0xdeadbeefu);
        std::vector<spirv::writer::test::BoundBuffer> buffers = {{0, false, words}};
        ASSERT_TRUE(lavapipe.Run(written, buffers, 1)) << wgsl;
        for (size_t i = 0; i < expected.outputs.size(); i++) {
            const float actual = std::bit_cast<float>(buffers[0].words[expected.inputs.size() + i]);
            const double want = expected.outputs[i];
            EXPECT_NEAR(actual, want, 1e-5 * std::max(1.0, std::fabs(want))) << "output " << i;
        }
    }
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::reader
