// Tests of single instructions: each case loads private variables, runs a few instructions and
// stores the result; the statements of the function body are compared as WGSL.

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

// The text stops inside the entry block right after the loads, so a case adds its instructions and
// the caller closes the function with OpReturn and OpFunctionEnd. Ids are numbered in the order
// the names first appear, and an unnamed result prints with that number: %lf is 38, %lv is 42 and
// the %r of a case whose first new id it is gets 47, which is where x_38, x_42 and x_47_1 in the
// OpCompositeInsert case come from. A declaration added anywhere above the loads shifts those
// numbers and the expected text with them.
constexpr const char* kModule = R"(
               OpCapability Shader
          %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %f "f"
               OpName %i "i"
               OpName %u "u"
               OpName %b "b"
               OpName %v "v"
               OpName %vi "vi"
               OpName %vu "vu"
               OpName %m "m"
               OpName %s "s"
               OpMemberName %S 0 "x"
               OpMemberName %S 1 "y"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
       %bool = OpTypeBool
         %v4 = OpTypeVector %float 4
         %v3 = OpTypeVector %float 3
        %v2i = OpTypeVector %int 2
        %v2u = OpTypeVector %uint 2
       %mat = OpTypeMatrix %v4 4
          %S = OpTypeStruct %float %v2i
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
      %int_1 = OpConstant %int 1
    %float_1 = OpConstant %float 1
        %pf = OpTypePointer Private %float
        %pi = OpTypePointer Private %int
        %pu = OpTypePointer Private %uint
        %pb = OpTypePointer Private %bool
        %pv = OpTypePointer Private %v4
       %pvi = OpTypePointer Private %v2i
       %pvu = OpTypePointer Private %v2u
        %pm = OpTypePointer Private %mat
        %ps = OpTypePointer Private %S
          %f = OpVariable %pf Private
          %i = OpVariable %pi Private
          %u = OpVariable %pu Private
          %b = OpVariable %pb Private
          %v = OpVariable %pv Private
         %vi = OpVariable %pvi Private
         %vu = OpVariable %pvu Private
          %m = OpVariable %pm Private
          %s = OpVariable %ps Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %lf = OpLoad %float %f
         %li = OpLoad %int %i
         %lu = OpLoad %uint %u
         %lb = OpLoad %bool %b
         %lv = OpLoad %v4 %v
        %lvi = OpLoad %v2i %vi
        %lvu = OpLoad %v2u %vu
         %lm = OpLoad %mat %m
         %ls = OpLoad %S %s
)";

/// The statements of the body after the loads of `module`, which fold into them.
std::string Body(const std::string& instructions, const char* module = kModule) {
    // The module text ends in an open block, so the return and the end of the function are added
    // here; a case therefore holds neither.
    const std::string wgsl =
        test::ReadAsm(std::string(module) + instructions + "OpReturn\nOpFunctionEnd\n");
    const std::optional<std::string> statements = test::MainStatements(wgsl);
    // When the output has no main function to take statements from, as with a refusal, the whole
    // text is returned. That lets a case expect an error message in the same field as statements,
    // as the Modf and Frexp cases do, and lets an unexpected error show up in the failed
    // comparison.
    if (!statements) {
        return wgsl;
    }
    // The loads that a case leaves unused stay as lets that nothing names: they are left out.
    const std::string& body = *statements;
    // The filter makes one pass and judges each line against the full body, not against what it
    // has kept so far. A let that is named only by another let which is itself dropped would
    // therefore stay.
    std::string kept;
    size_t at = 0;
    while (at < body.size()) {
        size_t next = body.find('\n', at);
        // The end of a line lies one past its newline, so the newline is kept with the line and
        // the expected strings must contain it. A last line without a newline runs to the end of
        // the body, which also ends the loop.
        next = next == std::string::npos ? body.size() : next + 1;
        const std::string line = body.substr(at, next - at);
        bool unused = false;
        // Matching at position 0 with exactly two spaces takes lets at the top level of the
        // function; more deeply indented ones pass through untouched, and so do var declarations
        // such as x_47_1.
        if (line.rfind("  let ", 0) == 0) {
            // The prefix is six characters long, so the name starts at 6 and runs to the next
            // space: "  let x_38 : f32 = f;" gives x_38, and "  let s = (1.0f / determinant(m2));"
            // gives s.
            const std::string name = line.substr(6, line.find(' ', 6) - 6);
            // The first hit in the body is taken as the declaration itself, so the searches for a
            // use start right behind it.
            const size_t first = body.find(name);
            // A plain second hit is not enough, because one name can begin another: x_4 is also
            // found inside x_42. A hit counts as a use when a space, a closing parenthesis, a
            // semicolon, a dot, a comma or an opening bracket follows it. In the matrix inverse,
            // "(s * m2" has s followed by a space, so that let stays. A case whose WGSL puts some
            // other character after a name needs that character in this list, or the let vanishes
            // from the compared text.
            unused = body.find(name, first + name.size()) == std::string::npos ||
                     (body.find(name + " ", first + name.size()) == std::string::npos &&
                      body.find(name + ")", first + name.size()) == std::string::npos &&
                      body.find(name + ";", first + name.size()) == std::string::npos &&
                      body.find(name + ".", first + name.size()) == std::string::npos &&
                      body.find(name + ",", first + name.size()) == std::string::npos &&
                      body.find(name + "[", first + name.size()) == std::string::npos);
        }
        if (!unused) {
            kept += line;
        }
        at = next;
    }
    return kept;
}

TEST(SpirvReaderInstructionsTest, Cases) {
    struct Case {
        const char* instructions;
        const char* statements;
    };
    // The operands mix signed and unsigned on purpose, so a bitcast appears exactly where a type
    // differs from what the instruction works on. In a shuffle, indices count through both vectors
    // in turn: with two vec2i operands, 3 is component 1 of the second and 0 is component 0 of the
    // first, giving vi.y, vi.x. OpSelect names the true value first and WGSL's select the false
    // one, so the operands swap. OpIsInf masks off the sign bit and compares with the bits of
    // infinity, so both infinities match.
    const Case cases[] = {
        // Arithmetic takes the signedness each instruction asks for.
        {"%r = OpIAdd %int %li %lu\nOpStore %i %r\n", "  i = (i + bitcast<i32>(u));\n"},
        {"%r = OpSDiv %uint %lu %li\nOpStore %u %r\n",
         "  u = bitcast<u32>((bitcast<i32>(u) / i));\n"},
        {"%r = OpSLessThan %bool %lu %li\nOpStore %b %r\n", "  b = (bitcast<i32>(u) < i);\n"},
        {"%r = OpShiftRightArithmetic %uint %lu %li\nOpStore %u %r\n",
         "  u = bitcast<u32>((bitcast<i32>(u) >> bitcast<u32>(i)));\n"},
        {"%r = OpSNegate %uint %lu\nOpStore %u %r\n", "  u = bitcast<u32>(-(bitcast<i32>(u)));\n"},
        {"%r = OpFMod %float %lf %float_1\nOpStore %f %r\n",
         "  f = (f - (1.0f * floor((f / 1.0f))));\n"},
        // Unordered comparisons negate the opposite ordered ones.
        {"%r = OpFUnordNotEqual %bool %lf %float_1\nOpStore %b %r\n", "  b = !((f == 1.0f));\n"},
        {"%r = OpFUnordGreaterThanEqual %bool %lf %float_1\nOpStore %b %r\n",
         "  b = !((f < 1.0f));\n"},
        {"%r = OpFOrdLessThan %bool %lf %float_1\nOpStore %b %r\n", "  b = (f < 1.0f);\n"},
        {"%r = OpIsInf %bool %lf\nOpStore %b %r\n",
         "  b = ((bitcast<u32>(f) & 2147483647u) == 2139095040u);\n"},
        // Conversions and select.
        {"%r = OpConvertUToF %float %li\nOpStore %f %r\n", "  f = f32(bitcast<u32>(i));\n"},
        {"%r = OpConvertFToU %uint %lf\nOpStore %u %r\n", "  u = u32(f);\n"},
        {"%r = OpBitcast %v2u %lvi\nOpStore %vu %r\n", "  vu = bitcast<vec2u>(vi);\n"},
        {"%r = OpSelect %float %lb %lf %float_1\nOpStore %f %r\n", "  f = select(1.0f, f, b);\n"},
        // Composites, shuffles and swizzles.
        {"%r = OpCompositeExtract %int %ls 1 0\nOpStore %i %r\n", "  i = s.y.x;\n"},
        {"%r = OpCompositeExtract %float %lm 2 3\nOpStore %f %r\n", "  f = m[2i].w;\n"},
        {"%r = OpVectorShuffle %v4 %lv %lv 3 2 1 0\nOpStore %v %r\n", "  v = v.wzyx;\n"},
        {"%r = OpVectorShuffle %v2i %lvi %lvi 3 0\nOpStore %vi %r\n",
         "  vi = vec2i(vi.y, vi.x);\n"},
        {"%r = OpCompositeInsert %v4 %lf %lv 1\nOpStore %v %r\n",
         "  let x_38 : f32 = f;\n  let x_42 : vec4f = v;\n  var x_47_1 : vec4f = x_42;\n"
         "  x_47_1.y = x_38;\n  v = x_47_1;\n"},
        // Access chains through structures and vectors: a constant component is its letter.
        {"%p = OpAccessChain %pi %s %uint_1 %uint_0\n%r = OpLoad %int %p\nOpStore %i %r\n",
         "  i = s.y.x;\n"},
        // GLSL.std.450.
        {"%r = OpExtInst %float %glsl FClamp %lf %float_1 %float_1\nOpStore %f %r\n",
         "  f = clamp(f, 1.0f, 1.0f);\n"},
        {"%r = OpExtInst %uint %glsl SMax %lu %li\nOpStore %u %r\n",
         "  u = bitcast<u32>(max(bitcast<i32>(u), i));\n"},
        {"%r = OpExtInst %int %glsl FindUMsb %li\nOpStore %i %r\n",
         "  i = bitcast<i32>(firstLeadingBit(bitcast<u32>(i)));\n"},
        {"%r = OpExtInst %float %glsl Length %lv\nOpStore %f %r\n", "  f = length(v);\n"},
        // Matrix products and dot.
        {"%r = OpMatrixTimesVector %v4 %lm %lv\nOpStore %v %r\n", "  v = (m * v);\n"},
        {"%r = OpDot %float %lv %lv\nOpStore %f %r\n", "  f = dot(v, v);\n"},
        // WGSL has the rounding through a 16-bit float as a builtin of its own.
        {"%r = OpQuantizeToF16 %float %lf\nOpStore %f %r\n", "  f = quantizeToF16(f);\n"},
    };
    for (const Case& c : cases) {
        // The comparison is exact, indentation and final newline included, and it does not stop
        // the loop, so one run reports each case that differs.
        EXPECT_EQ(Body(c.instructions), c.statements) << c.instructions;
    }
}

// Same layout as the first module, with an open block after the loads and %l before a variable's
// name for its loaded value. The OpName strings are what the WGSL shows, so the expected
// statements can speak of v2 or m3. The variables vu2 and m3 serve as operands and are not stored
// to by a case.
constexpr const char* kGlslModule = R"(
               OpCapability Shader
          %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %f "f"
               OpName %i "i"
               OpName %u "u"
               OpName %v2 "v2"
               OpName %v3 "v3"
               OpName %v4 "v4"
               OpName %vu2 "vu2"
               OpName %m2 "m2"
               OpName %m3 "m3"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
      %v2f = OpTypeVector %float 2
      %v3f = OpTypeVector %float 3
      %v4f = OpTypeVector %float 4
      %v2u = OpTypeVector %uint 2
     %mat2 = OpTypeMatrix %v2f 2
     %mat3 = OpTypeMatrix %v3f 3
        %pf = OpTypePointer Private %float
        %pi = OpTypePointer Private %int
        %pu = OpTypePointer Private %uint
       %pv2 = OpTypePointer Private %v2f
       %pv3 = OpTypePointer Private %v3f
       %pv4 = OpTypePointer Private %v4f
      %pvu2 = OpTypePointer Private %v2u
       %pm2 = OpTypePointer Private %mat2
       %pm3 = OpTypePointer Private %mat3
          %f = OpVariable %pf Private
          %i = OpVariable %pi Private
          %u = OpVariable %pu Private
         %v2 = OpVariable %pv2 Private
         %v3 = OpVariable %pv3 Private
         %v4 = OpVariable %pv4 Private
        %vu2 = OpVariable %pvu2 Private
         %m2 = OpVariable %pm2 Private
         %m3 = OpVariable %pm3 Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %lf = OpLoad %float %f
         %li = OpLoad %int %i
         %lu = OpLoad %uint %u
        %lv2 = OpLoad %v2f %v2
        %lv3 = OpLoad %v3f %v3
        %lv4 = OpLoad %v4f %v4
       %lvu2 = OpLoad %v2u %vu2
        %lm2 = OpLoad %mat2 %m2
        %lm3 = OpLoad %mat3 %m3
)";

// Every GLSL.std.450 instruction on a module spirv-val accepts: the WGSL builtin of the same
// meaning, with the operands and results of the signed and unsigned instructions bitcast to
// their signedness; the expansions of the instructions WGSL has no builtin for; and the
// refusals of the ones it cannot express.
TEST(SpirvReaderInstructionsTest, GlslStd450) {
    struct Case {
        /// The variable the result is stored to, and the instruction with its operands.
        const char* result;
        const char* instruction;
        // Either the statements of the body or, for a refused instruction, the complete error
        // text, which Body passes through because there are no statements to extract.
        const char* statements;
    };
    // WGSL's normalize, faceForward, reflect and refract take vectors, so their scalar forms are
    // expanded: Normalize becomes sign, FaceForward a select on the sign of the product, Reflect
    // plain arithmetic, and Refract pads both operands with 0.0f to a vec2f and takes x of the
    // result. For the signed and unsigned instructions the casts are decided per operand and for
    // the result separately: UMin of %li and %lu casts just the first, while SMax stored to u
    // casts the first operand and the result.
    const Case cases[] = {
        {"f", "Round %lf", "  f = round(f);\n"},
        {"v2", "RoundEven %lv2", "  v2 = round(v2);\n"},
        {"f", "Trunc %lf", "  f = trunc(f);\n"},
        {"f", "FAbs %lf", "  f = abs(f);\n"},
        {"u", "SAbs %lu", "  u = bitcast<u32>(abs(bitcast<i32>(u)));\n"},
        {"f", "FSign %lf", "  f = sign(f);\n"},
        {"i", "SSign %lu", "  i = sign(bitcast<i32>(u));\n"},
        {"f", "Floor %lf", "  f = floor(f);\n"},
        {"f", "Ceil %lf", "  f = ceil(f);\n"},
        {"f", "Fract %lf", "  f = fract(f);\n"},
        {"f", "Radians %lf", "  f = radians(f);\n"},
        {"f", "Degrees %lf", "  f = degrees(f);\n"},
        {"f", "Sin %lf", "  f = sin(f);\n"},
        {"f", "Cos %lf", "  f = cos(f);\n"},
        {"f", "Tan %lf", "  f = tan(f);\n"},
        {"f", "Asin %lf", "  f = asin(f);\n"},
        {"f", "Acos %lf", "  f = acos(f);\n"},
        {"f", "Atan %lf", "  f = atan(f);\n"},
        {"f", "Sinh %lf", "  f = sinh(f);\n"},
        {"f", "Cosh %lf", "  f = cosh(f);\n"},
        {"f", "Tanh %lf", "  f = tanh(f);\n"},
        // WGSL has these three, though GLSL.std.450's table leaves them out.
        {"f", "Asinh %lf", "  f = asinh(f);\n"},
        {"f", "Acosh %lf", "  f = acosh(f);\n"},
        {"f", "Atanh %lf", "  f = atanh(f);\n"},
        {"f", "Atan2 %lf %lf", "  f = atan2(f, f);\n"},
        {"f", "Pow %lf %lf", "  f = pow(f, f);\n"},
        {"f", "Exp %lf", "  f = exp(f);\n"},
        {"f", "Log %lf", "  f = log(f);\n"},
        {"f", "Exp2 %lf", "  f = exp2(f);\n"},
        {"f", "Log2 %lf", "  f = log2(f);\n"},
        {"f", "Sqrt %lf", "  f = sqrt(f);\n"},
        {"f", "InverseSqrt %lf", "  f = inverseSqrt(f);\n"},
        {"f", "Determinant %lm3", "  f = determinant(m3);\n"},
        {"m2", "MatrixInverse %lm2",
         "  let s = (1.0f / determinant(m2));\n"
         "  m2 = mat2x2f(vec2f((s * m2[1u][1u]), (-(s) * m2[0u][1u])), "
         "vec2f((-(s) * m2[1u][0u]), (s * m2[0u][0u])));\n"},
        {"f", "FMin %lf %lf", "  f = min(f, f);\n"},
        {"u", "UMin %li %lu", "  u = min(bitcast<u32>(i), u);\n"},
        {"i", "SMin %lu %li", "  i = min(bitcast<i32>(u), i);\n"},
        {"f", "FMax %lf %lf", "  f = max(f, f);\n"},
        {"u", "UMax %lu %lu", "  u = max(u, u);\n"},
        {"u", "SMax %lu %li", "  u = bitcast<u32>(max(bitcast<i32>(u), i));\n"},
        {"f", "FClamp %lf %lf %lf", "  f = clamp(f, f, f);\n"},
        {"u", "UClamp %lu %li %lu", "  u = clamp(u, bitcast<u32>(i), u);\n"},
        {"i", "SClamp %li %lu %li", "  i = clamp(i, bitcast<i32>(u), i);\n"},
        {"f", "FMix %lf %lf %lf", "  f = mix(f, f, f);\n"},
        {"f", "Step %lf %lf", "  f = step(f, f);\n"},
        {"f", "SmoothStep %lf %lf %lf", "  f = smoothstep(f, f, f);\n"},
        {"f", "Fma %lf %lf %lf", "  f = fma(f, f, f);\n"},
        {"f", "Ldexp %lf %li", "  f = ldexp(f, i);\n"},
        {"v2", "Ldexp %lv2 %lvu2", "  v2 = ldexp(v2, bitcast<vec2i>(vu2));\n"},
        {"u", "PackSnorm4x8 %lv4", "  u = pack4x8snorm(v4);\n"},
        {"u", "PackUnorm4x8 %lv4", "  u = pack4x8unorm(v4);\n"},
        {"u", "PackSnorm2x16 %lv2", "  u = pack2x16snorm(v2);\n"},
        {"u", "PackUnorm2x16 %lv2", "  u = pack2x16unorm(v2);\n"},
        {"u", "PackHalf2x16 %lv2", "  u = pack2x16float(v2);\n"},
        {"v2", "UnpackSnorm2x16 %lu", "  v2 = unpack2x16snorm(u);\n"},
        {"v2", "UnpackUnorm2x16 %lu", "  v2 = unpack2x16unorm(u);\n"},
        {"v2", "UnpackHalf2x16 %lu", "  v2 = unpack2x16float(u);\n"},
        {"v4", "UnpackSnorm4x8 %lu", "  v4 = unpack4x8snorm(u);\n"},
        {"v4", "UnpackUnorm4x8 %lu", "  v4 = unpack4x8unorm(u);\n"},
        {"f", "Length %lv3", "  f = length(v3);\n"},
        {"f", "Distance %lv3 %lv3", "  f = distance(v3, v3);\n"},
        {"v3", "Cross %lv3 %lv3", "  v3 = cross(v3, v3);\n"},
        {"v3", "Normalize %lv3", "  v3 = normalize(v3);\n"},
        {"f", "Normalize %lf", "  f = sign(f);\n"},
        {"v3", "FaceForward %lv3 %lv3 %lv3", "  v3 = faceForward(v3, v3, v3);\n"},
        {"f", "FaceForward %lf %lf %lf", "  f = select(-(f), f, ((f * f) < 0.0f));\n"},
        {"v3", "Reflect %lv3 %lv3", "  v3 = reflect(v3, v3);\n"},
        {"f", "Reflect %lf %lf", "  f = (f - (2.0f * (f * (f * f))));\n"},
        {"v3", "Refract %lv3 %lv3 %lf", "  v3 = refract(v3, v3, f);\n"},
        {"f", "Refract %lf %lf %lf", "  f = refract(vec2f(f, 0.0f), vec2f(f, 0.0f), f).x;\n"},
        {"i", "FindILsb %lu", "  i = bitcast<i32>(firstTrailingBit(u));\n"},
        {"u", "FindSMsb %lu", "  u = bitcast<u32>(firstLeadingBit(bitcast<i32>(u)));\n"},
        {"i", "FindUMsb %li", "  i = bitcast<i32>(firstLeadingBit(bitcast<u32>(i)));\n"},
        {"f", "NMin %lf %lf", "  f = min(f, f);\n"},
        {"f", "NMax %lf %lf", "  f = max(f, f);\n"},
        {"f", "NClamp %lf %lf %lf", "  f = clamp(f, f, f);\n"},
        // What WGSL cannot express: results through pointers.
        {"f", "Modf %lf %f", "error: unhandled GLSL.std.450 instruction 35"},
        {"f", "Frexp %lf %i", "error: unhandled GLSL.std.450 instruction 51"},
    };
    // The types of the variables, by name.
    const std::map<std::string, std::string> types = {
        {"f", "float"}, {"i", "int"},  {"u", "uint"},  {"v2", "v2f"},
        {"v3", "v3f"},  {"v4", "v4f"}, {"m2", "mat2"},
    };
    // Each case builds its own module, so results do not carry over from one to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        // The result type is looked up from the variable's name, so the two cannot disagree: {"i",
        // "FindUMsb %li"} turns into "%r = OpExtInst %int %glsl FindUMsb %li" followed by "OpStore
        // %i %r". A case that stores to a variable absent from the map makes at() throw, so a new
        // result variable needs an entry there.
        const std::string instructions = "%r = OpExtInst %" + types.at(c.result) + " %glsl " +
                                         c.instruction + "\nOpStore %" + c.result + " %r\n";
        // Checking validity first shows that a refusal comes from the reader and not from a
        // malformed module. The tail added here must match the one Body adds, or a different
        // module would be checked than is read. ASSERT leaves the test function, so an invalid
        // case also ends the cases after it.
        ASSERT_TRUE(test::IsValid(
            test::Assemble(std::string(kGlslModule) + instructions + "OpReturn\nOpFunctionEnd\n")));
        EXPECT_EQ(Body(instructions, kGlslModule), c.statements);
    }
}

// The variable %outf has no OpName, unlike %out and %outi, so it prints by its number: it is the
// fortieth id to appear, hence x_40 in the depth comparison case. Adding a name or a declaration
// before it changes that expected text. The depth image %td has its own image type and is paired
// with the sampler %sc, while the colour images use %s.
constexpr const char* kImageModule = R"(
               OpCapability Shader
               OpCapability ImageQuery
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %t2 "t2"
               OpName %ta "ta"
               OpName %td "td"
               OpName %s "s"
               OpName %sc "sc"
               OpName %out "out_value"
               OpName %outi "out_size"
               OpDecorate %t2 DescriptorSet 0
               OpDecorate %t2 Binding 0
               OpDecorate %ta DescriptorSet 0
               OpDecorate %ta Binding 1
               OpDecorate %td DescriptorSet 0
               OpDecorate %td Binding 2
               OpDecorate %s DescriptorSet 0
               OpDecorate %s Binding 3
               OpDecorate %sc DescriptorSet 0
               OpDecorate %sc Binding 4
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
         %v2 = OpTypeVector %float 2
         %v3 = OpTypeVector %float 3
         %v4 = OpTypeVector %float 4
        %v2i = OpTypeVector %int 2
        %v3u = OpTypeVector %uint 3
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
    %float_1 = OpConstant %float 1
    %float_h = OpConstant %float 0.5
      %coord = OpConstantComposite %v2 %float_h %float_h
    %coord3 = OpConstantComposite %v3 %float_h %float_h %float_1
     %icoord = OpConstantComposite %v2i %int_1 %int_1
        %i2d = OpTypeImage %float 2D 0 0 0 1 Unknown
        %i2a = OpTypeImage %float 2D 0 1 0 1 Unknown
        %idp = OpTypeImage %float 2D 1 0 0 1 Unknown
        %smp = OpTypeSampler
       %si2d = OpTypeSampledImage %i2d
       %si2a = OpTypeSampledImage %i2a
       %sidp = OpTypeSampledImage %idp
       %p2d = OpTypePointer UniformConstant %i2d
       %p2a = OpTypePointer UniformConstant %i2a
       %pdp = OpTypePointer UniformConstant %idp
       %psm = OpTypePointer UniformConstant %smp
         %t2 = OpVariable %p2d UniformConstant
         %ta = OpVariable %p2a UniformConstant
         %td = OpVariable %pdp UniformConstant
          %s = OpVariable %psm UniformConstant
         %sc = OpVariable %psm UniformConstant
        %pv4 = OpTypePointer Private %v4
        %pf = OpTypePointer Private %float
       %pv3u = OpTypePointer Private %v3u
        %out = OpVariable %pv4 Private
       %outf = OpVariable %pf Private
       %outi = OpVariable %pv3u Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
        %l2d = OpLoad %i2d %t2
        %l2a = OpLoad %i2a %ta
        %ldp = OpLoad %idp %td
         %ls = OpLoad %smp %s
        %lsc = OpLoad %smp %sc
)";

// Unlike Body, this keeps unused lets, so a case here must expect whatever the function holds. As
// there, text without a main function comes back whole, which puts an error into the comparison.
std::string ImageBody(const std::string& instructions) {
    const std::string wgsl =
        test::ReadAsm(std::string(kImageModule) + instructions + "OpReturn\nOpFunctionEnd\n");
    return test::MainStatements(wgsl).value_or(wgsl);
}

TEST(SpirvReaderInstructionsTest, Images) {
    struct Case {
        const char* instructions;
        const char* statements;
    };
    // One SPIR-V coordinate can become several WGSL arguments. For the arrayed image, (0.5, 0.5,
    // 1.0) splits into .xy and a layer, i32(round(1.0)); for the projective lookup the same
    // constant gives .xy divided by .z. Constants are written out where they are used, so the
    // vec3f appears twice, while a vector of equal components shortens to vec2f(0.5f). Operands
    // after Bias|ConstOffset follow the order of the mask bits, bias before offset. The gather's
    // component comes last in SPIR-V and first in WGSL.
    const Case cases[] = {
        {"%si = OpSampledImage %si2d %l2d %ls\n%r = OpImageSampleImplicitLod %v4 %si %coord\n"
         "OpStore %out %r\n",
         "  out_value = textureSample(t2, s, vec2f(0.5f));\n"},
        {"%si = OpSampledImage %si2d %l2d %ls\n"
         "%r = OpImageSampleExplicitLod %v4 %si %coord Lod %float_1\nOpStore %out %r\n",
         "  out_value = textureSampleLevel(t2, s, vec2f(0.5f), 1.0f);\n"},
        {"%si = OpSampledImage %si2d %l2d %ls\n"
         "%r = OpImageSampleImplicitLod %v4 %si %coord Bias|ConstOffset %float_1 %icoord\n"
         "OpStore %out %r\n",
         "  out_value = textureSampleBias(t2, s, vec2f(0.5f), 1.0f, vec2i(1i));\n"},
        {"%si = OpSampledImage %si2a %l2a %ls\n%r = OpImageSampleImplicitLod %v4 %si %coord3\n"
         "OpStore %out %r\n",
         "  out_value = textureSample(ta, s, vec3f(0.5f, 0.5f, 1.0f).xy, "
         "i32(round(vec3f(0.5f, 0.5f, 1.0f).z)));\n"},
        {"%si = OpSampledImage %sidp %ldp %lsc\n"
         "%r = OpImageSampleDrefImplicitLod %float %si %coord %float_h\nOpStore %outf %r\n",
         "  x_40 = textureSampleCompare(td, sc, vec2f(0.5f), 0.5f);\n"},
        {"%si = OpSampledImage %si2d %l2d %ls\n%r = OpImageSampleProjImplicitLod %v4 %si %coord3\n"
         "OpStore %out %r\n",
         "  out_value = textureSample(t2, s, (vec3f(0.5f, 0.5f, 1.0f).xy / "
         "vec3f(0.5f, 0.5f, 1.0f).z));\n"},
        {"%r = OpImageFetch %v4 %l2d %icoord Lod %int_0\nOpStore %out %r\n",
         "  out_value = textureLoad(t2, vec2i(1i), 0i);\n"},
        {"%si = OpSampledImage %si2d %l2d %ls\n%r = OpImageGather %v4 %si %coord %int_1\n"
         "OpStore %out %r\n",
         "  out_value = textureGather(1i, t2, s, vec2f(0.5f));\n"},
        {"%r = OpImageQuerySizeLod %v3u %l2a %int_0\nOpStore %outi %r\n",
         "  out_size = vec3u(textureDimensions(ta, 0i), textureNumLayers(ta));\n"},
    };
    for (const Case& c : cases) {
        // The instructions serve as the failure message because the cases have no names of their
        // own.
        EXPECT_EQ(ImageBody(c.instructions), c.statements) << c.instructions;
    }
}

TEST(SpirvReaderInstructionsTest, BarriersAndAtomics) {
    // The one Workgroup variable %w is a plain uint in SPIR-V; it is the instructions that make it
    // atomic. Fourteen ids come before a case's own, so a result %r is 15 and prints as x_15. The
    // constants exist for scopes, memory semantics and values alike, and one added here would
    // shift that number.
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %w "w"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
   %uint_264 = OpConstant %uint 264
    %uint_72 = OpConstant %uint 72
    %uint_8 = OpConstant %uint 8
     %uint_0 = OpConstant %uint 0
        %pw = OpTypePointer Workgroup %uint
          %w = OpVariable %pw Workgroup
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)";
    struct Case {
        const char* instructions;
        const char* result;
    };
    // The semantics operand picks the barrier: 264 is 256 + 8, workgroup memory with
    // acquire-release, and 72 is 64 + 8, storage memory with acquire-release. For the atomics, the
    // scope and semantics operands have no place in the WGSL call and drop out, so OpAtomicIAdd
    // keeps just the pointer and 8u. An increment has no value operand and gets 1u.
    // Compare-exchange lists the new value 1 before the comparator 2, and WGSL wants them the
    // other way round: (2u, 1u).
    const Case cases[] = {
        {"OpControlBarrier %uint_2 %uint_2 %uint_264\n", "  workgroupBarrier();\n"},
        {"OpControlBarrier %uint_2 %uint_2 %uint_72\n", "  storageBarrier();\n"},
        {"%r = OpAtomicIAdd %uint %w %uint_2 %uint_0 %uint_8\n",
         "  let x_15 : u32 = atomicAdd(&(w), 8u);\n"},
        {"%r = OpAtomicIIncrement %uint %w %uint_2 %uint_0\n",
         "  let x_15 : u32 = atomicAdd(&(w), 1u);\n"},
        {"OpAtomicStore %w %uint_2 %uint_0 %uint_1\n", "  atomicStore(&(w), 1u);\n"},
        {"%r = OpAtomicCompareExchange %uint %w %uint_2 %uint_0 %uint_0 %uint_1 %uint_2\n",
         "  let old_value = atomicCompareExchangeWeak(&(w), 2u, 1u).old_value;\n"
         "  let x_15 : u32 = old_value;\n"},
    };
    for (const Case& c : cases) {
        const std::string wgsl =
            test::ReadAsm(module + c.instructions + "OpReturn\nOpFunctionEnd\n");
        // With no main function in the output, value_or compares the full text, so an error is
        // reported as it was printed.
        EXPECT_EQ(test::MainStatements(wgsl).value_or(wgsl), c.result) << c.instructions;
    }
}

// Every atomic opcode: the builtin it calls and the operands it passes, in the builtin's order;
// those WGSL has no builtin for are refused. Compare-exchange gives the old value.
TEST(SpirvReaderInstructionsTest, AtomicOpcodes) {
    // Builds the module around one instruction. The capabilities have their own slot ahead of
    // OpMemoryModel because SPIR-V fixes the order of a module's sections, with capabilities and
    // extensions before the memory model. There is one Workgroup variable each of uint, int and
    // float, so an opcode can be tried on the type it needs.
    auto module = [](const std::string& capabilities, const std::string& instructions) {
        return R"(
               OpCapability Shader
)" + capabilities +
               R"(
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %w "w"
               OpName %wi "wi"
               OpName %wf "wf"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %float = OpTypeFloat 32
     %uint_0 = OpConstant %uint 0
     %uint_2 = OpConstant %uint 2
     %uint_7 = OpConstant %uint 7
     %uint_9 = OpConstant %uint 9
     %int_m5 = OpConstant %int -5
    %float_1 = OpConstant %float 1
         %pw = OpTypePointer Workgroup %uint
        %pwi = OpTypePointer Workgroup %int
        %pwf = OpTypePointer Workgroup %float
          %w = OpVariable %pw Workgroup
         %wi = OpVariable %pwi Workgroup
         %wf = OpVariable %pwf Workgroup
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + instructions +
               "OpReturn\nOpFunctionEnd\n";
    };
    // The capabilities text is put in as it stands and may hold several lines; it is empty for the
    // opcodes that the Shader capability already covers.
    struct Case {
        const char* capabilities;
        const char* instruction;
        /// The statements, or the refusal.
        const char* expected;
    };
    // The capability has to come before the extension, and both are needed for the module to pass
    // validation; without them the case would fail as invalid before it could show the reader's
    // refusal.
    constexpr const char* kFloatAdd =
        "OpCapability AtomicFloat32AddEXT\nOpExtension \"SPV_EXT_shader_atomic_float_add\"";
    constexpr const char* kFloatMinMax =
        "OpCapability AtomicFloat32MinMaxEXT\n"
        "OpExtension \"SPV_EXT_shader_atomic_float_min_max\"";
    // The result %r is id 20 here, so it prints as x_20. The refusals print the instruction by
    // number too: in "%20 = OpAtomicFAddEXT %9 %4 %11 %10 %15", 9 is %float, 4 is %wf, 11 and 10
    // are the scope and semantics, and 15 is %float_1. The values 7 and 9 differ so that
    // compare-exchange shows its swap, with 9, the comparator, first. The -5 on signed opcodes
    // shows that a value keeps its sign and its i suffix.
    const Case cases[] = {
        {"", "%r = OpAtomicLoad %uint %w %uint_2 %uint_0\n",
         "  let x_20 : u32 = atomicLoad(&(w));\n"},
        {"", "OpAtomicStore %wi %uint_2 %uint_0 %int_m5\n", "  atomicStore(&(wi), -5i);\n"},
        {"", "%r = OpAtomicExchange %uint %w %uint_2 %uint_0 %uint_7\n",
         "  let x_20 : u32 = atomicExchange(&(w), 7u);\n"},
        {"", "%r = OpAtomicCompareExchange %uint %w %uint_2 %uint_0 %uint_0 %uint_7 %uint_9\n",
         "  let old_value = atomicCompareExchangeWeak(&(w), 9u, 7u).old_value;\n"
         "  let x_20 : u32 = old_value;\n"},
        {"", "%r = OpAtomicIIncrement %int %wi %uint_2 %uint_0\n",
         "  let x_20 : i32 = atomicAdd(&(wi), 1i);\n"},
        {"", "%r = OpAtomicIDecrement %uint %w %uint_2 %uint_0\n",
         "  let x_20 : u32 = atomicSub(&(w), 1u);\n"},
        {"", "%r = OpAtomicIAdd %int %wi %uint_2 %uint_0 %int_m5\n",
         "  let x_20 : i32 = atomicAdd(&(wi), -5i);\n"},
        {"", "%r = OpAtomicISub %uint %w %uint_2 %uint_0 %uint_7\n",
         "  let x_20 : u32 = atomicSub(&(w), 7u);\n"},
        {"", "%r = OpAtomicSMin %int %wi %uint_2 %uint_0 %int_m5\n",
         "  let x_20 : i32 = atomicMin(&(wi), -5i);\n"},
        {"", "%r = OpAtomicUMin %uint %w %uint_2 %uint_0 %uint_7\n",
         "  let x_20 : u32 = atomicMin(&(w), 7u);\n"},
        {"", "%r = OpAtomicSMax %int %wi %uint_2 %uint_0 %int_m5\n",
         "  let x_20 : i32 = atomicMax(&(wi), -5i);\n"},
        {"", "%r = OpAtomicUMax %uint %w %uint_2 %uint_0 %uint_7\n",
         "  let x_20 : u32 = atomicMax(&(w), 7u);\n"},
        {"", "%r = OpAtomicAnd %uint %w %uint_2 %uint_0 %uint_7\n",
         "  let x_20 : u32 = atomicAnd(&(w), 7u);\n"},
        {"", "%r = OpAtomicOr %uint %w %uint_2 %uint_0 %uint_7\n",
         "  let x_20 : u32 = atomicOr(&(w), 7u);\n"},
        {"", "%r = OpAtomicXor %int %wi %uint_2 %uint_0 %int_m5\n",
         "  let x_20 : i32 = atomicXor(&(wi), -5i);\n"},
        {kFloatAdd, "%r = OpAtomicFAddEXT %float %wf %uint_2 %uint_0 %float_1\n",
         "error: unsupported atomic op: %20 = OpAtomicFAddEXT %9 %4 %11 %10 %15"},
        {kFloatMinMax, "%r = OpAtomicFMinEXT %float %wf %uint_2 %uint_0 %float_1\n",
         "error: unsupported atomic op: %20 = OpAtomicFMinEXT %9 %4 %11 %10 %15"},
        {kFloatMinMax, "%r = OpAtomicFMaxEXT %float %wf %uint_2 %uint_0 %float_1\n",
         "error: unsupported atomic op: %20 = OpAtomicFMaxEXT %9 %4 %11 %10 %15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        const std::string text = module(c.capabilities, c.instruction);
        // A module must be valid here, the refused float atomics included, so that the refusal is
        // known to be the reader's own.
        EXPECT_TRUE(test::IsValid(test::Assemble(text)));
        const std::string wgsl = test::ReadAsm(text);
        EXPECT_EQ(test::MainStatements(wgsl).value_or(wgsl), c.expected);
    }
    // Only kernels have these, which validation refuses in a shader: the parser alone reads them.
    const Case kernel_cases[] = {
        {"", "%r = OpAtomicCompareExchangeWeak %uint %w %uint_2 %uint_0 %uint_0 %uint_7 %uint_9\n",
         ""},
        {"", "%r = OpAtomicFlagTestAndSet %bool %w %uint_2 %uint_0\n",
         "unsupported atomic op: %21 = OpAtomicFlagTestAndSet %19 %2 %11 %10"},
        {"", "OpAtomicFlagClear %w %uint_2 %uint_0\n",
         "unsupported atomic op: OpAtomicFlagClear %2 %11 %10"},
    };
    for (const Case& c : kernel_cases) {
        SCOPED_TRACE(c.instruction);
        std::string text = module(c.capabilities, c.instruction);
        // A replacement of length 0 inserts the text. The search includes " = OpFunction" so that
        // it finds the definition and not the mention of %main in OpEntryPoint, which places the
        // type among the module's declarations. The new type takes id 19 and moves the entry label
        // to 20 and the result to 21, hence %21 and %19 in the expected error.
        text.replace(text.find("%main = OpFunction"), 0, "%bool = OpTypeBool\n");
        // This pins down why the parser is called directly below: if validation began to accept
        // such a module, the case would belong in the table above.
        EXPECT_FALSE(test::IsValid(test::Assemble(text)));
        EXPECT_EQ(ast_parser::test::ParseWithoutValidation(text), c.expected);
    }
}

// Instructions WGSL has nothing for are refused with the instruction, in modules glslang makes
// from GLSL: extended arithmetic, which WGSL has not settled, and opcodes without a handler.
TEST(SpirvReaderInstructionsTest, Refused) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    struct Case {
        const char* body;
        // The text between "error: " and the printed instruction, ending in a space so that the
        // instruction starts right after it.
        const char* message;
        /// The printed instruction, each "%" standing for an id.
        const char* instruction;
    };
    // Four cases share this text, and the instruction that follows it tells them apart.
    constexpr const char* kExtended =
        "extended arithmetic is not finalized for WGSL: "
        "https://github.com/gpuweb/gpuweb/issues/1565: ";
    // In the pattern the first "%" after the opcode is the result type where there is a result, so
    // OpIAddCarry has three: its type and two operands. OpMemoryBarrier has no result and its two
    // are the scope and the semantics.
    const Case cases[] = {
        {"uint carry; b.y = uaddCarry(b.x, b.y, carry); b.x = carry;", kExtended,
         "% = OpIAddCarry % % %"},
        {"uint borrow; b.y = usubBorrow(b.x, b.y, borrow); b.x = borrow;", kExtended,
         "% = OpISubBorrow % % %"},
        {"uint hi, lo; umulExtended(b.x, b.y, hi, lo); b.x = hi + lo;", kExtended,
         "% = OpUMulExtended % % %"},
        {"int hi, lo; imulExtended(b.i, b.i, hi, lo); b.i = hi + lo;", kExtended,
         "% = OpSMulExtended % % %"},
        // Without a handler: one without a result, one with a result and one operand, and one
        // with a result and two operands.
        {"b.x = 1u; memoryBarrierBuffer(); b.y = 2u;",
         "unhandled instruction with opcode 225: ", "OpMemoryBarrier % %"},
        {"if (subgroupElect()) { b.x = 1u; }",
         "unhandled instruction with opcode 333: ", "% = OpGroupNonUniformElect % %"},
        {"b.y = subgroupBroadcastFirst(b.x);",
         "unhandled instruction with opcode 338: ", "% = OpGroupNonUniformBroadcastFirst % % %"},
    };
    // The prologue leaves main open for a case's statements, and the loop adds the closing brace.
    // The buffer b holds both unsigned and signed members, since imulExtended takes int operands
    // and the others uint.
    constexpr const char* kShader = R"(#version 450
#extension GL_KHR_shader_subgroup_ballot : enable
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) buffer B { uint x; uint y; int i; } b;
void main() {
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string error;
        const std::vector<uint32_t> words =
            test::CompileGlsl("comp", kShader + std::string(c.body) + "\n}\n", &error);
        // An invalid or empty module ends the test with glslang's message, because nothing read
        // from it would say anything about the reader.
        ASSERT_TRUE(test::IsValid(words)) << error;
        const std::string wgsl = test::ToWgsl(Read(words));
        const std::string expected = std::string("error: ") + c.message;
        // Searching backwards from position 0 can match just at the start, so this asks whether
        // the output begins with the expected text. On a mismatch the case is reported and
        // skipped, because the offsets used below count from the end of that prefix; the remaining
        // cases still run.
        if (wgsl.rfind(expected, 0) != 0) {
            ADD_FAILURE() << wgsl;
            continue;
        }
        // The instruction is the rest of the first line; whatever the output holds after the
        // newline is not compared.
        const size_t end = wgsl.find('\n');
        std::string pattern;
        // Ids are numbers that depend on the module glslang makes, so they are matched as any
        // number: "% = OpISubBorrow % % %" becomes "%[0-9]+ = OpISubBorrow %[0-9]+ %[0-9]+
        // %[0-9]+". Other characters go into the pattern unescaped, which holds as long as the
        // expected instructions contain no characters special to a regular expression, such as the
        // bar between two image operands.
        for (const char* i = c.instruction; *i != '\0'; i++) {
            pattern += *i == '%' ? "%[0-9]+" : std::string(1, *i);
        }
        // The match covers the whole rest of the line, so an operand too many or too few fails the
        // case.
        EXPECT_TRUE(std::regex_match(wgsl.substr(expected.size(), end - expected.size()),
                                     std::regex(pattern)))
            << wgsl;
    }
}

}  // namespace
}  // namespace kest::spirv::reader
