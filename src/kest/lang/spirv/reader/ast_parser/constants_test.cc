// Tests of the expressions of SPIR-V constants: the literal of each scalar type, the zero value
// of each type a null constant may have, all-zero composites, and the overrides of scalar
// specialization constants.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using reader::test::Holds;
using reader::test::ReadAsm;

/// A compute shader that stores %value, declared by `value` after the types below, into a
/// private variable of its type `type`.
std::string StoreModule(const std::string& type, const std::string& value) {
    // `value` is spliced in after the types and the two float constants, so it can refer to all of
    // them and may hold several instructions, as long as it declares %value with the type that
    // `type` names. The assembler numbers named ids from 1 in the order they first appear: %main
    // is 1, %x is 2, and the last one above the splice, %float_1, is 16. The first new id in
    // `value` is therefore 17, which gives the x_17 expected below; another id above the splice
    // would shift it.
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %x "x"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
    %v2float = OpTypeVector %float 2
      %v3int = OpTypeVector %int 3
    %mat2x2f = OpTypeMatrix %v2float 2
    %mat3x2f = OpTypeMatrix %v2float 3
     %uint_2 = OpConstant %uint 2
  %arr_uint2 = OpTypeArray %uint %uint_2
    %float_0 = OpConstant %float 0
    %float_1 = OpConstant %float 1
)" + value +
           R"(
          %p = OpTypePointer Private )" +
           type + R"(
          %x = OpVariable %p Private
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpStore %x %value
               OpReturn
               OpFunctionEnd
)";
}

// The form of a zero depends on its type: a scalar becomes a literal such as 0i or 0.0f, while a
// vector, matrix or array becomes its constructor without arguments. The two mat2x2f cases differ
// in one component of the column: with %float_0 twice the matrix collapses to mat2x2f(), with
// %float_1 in second place its columns are written out.
TEST(SpirvReaderConstantsTest, ValuesOfConstants) {
    struct Case {
        const char* name;
        const char* type;
        // Must declare %value; an id it builds on, such as %col, is declared ahead of it in the
        // same string.
        const char* value;
        // The expected statement without the indentation and line end, which the loop adds.
        const char* store;
    };
    const Case cases[] = {
        {"True", "%bool", "%value = OpConstantTrue %bool", "x = true;"},
        {"False", "%bool", "%value = OpConstantFalse %bool", "x = false;"},
        {"I32", "%int", "%value = OpConstant %int -5", "x = -5i;"},
        {"U32Largest", "%uint", "%value = OpConstant %uint 4294967295", "x = 4294967295u;"},
        {"F32", "%float", "%value = OpConstant %float 0.5", "x = 0.5f;"},
        {"NullBool", "%bool", "%value = OpConstantNull %bool", "x = false;"},
        {"NullI32", "%int", "%value = OpConstantNull %int", "x = 0i;"},
        {"NullU32", "%uint", "%value = OpConstantNull %uint", "x = 0u;"},
        {"NullF32", "%float", "%value = OpConstantNull %float", "x = 0.0f;"},
        {"NullVector", "%v3int", "%value = OpConstantNull %v3int", "x = vec3i();"},
        {"NullMatrix", "%mat3x2f", "%value = OpConstantNull %mat3x2f", "x = mat3x2f();"},
        {"NullArray", "%arr_uint2", "%value = OpConstantNull %arr_uint2", "x = array<u32, 2u>();"},
        {"ZeroComposite", "%v2float", "%value = OpConstantComposite %v2float %float_0 %float_0",
         "x = vec2f();"},
        {"ZeroCompositeOfComposites", "%mat2x2f",
         "%col = OpConstantComposite %v2float %float_0 %float_0\n"
         "%value = OpConstantComposite %mat2x2f %col %col",
         "x = mat2x2f();"},
        // The column is used twice, so it is a module-scope const named after its id.
        {"CompositeOfComposites", "%mat2x2f",
         "%col = OpConstantComposite %v2float %float_0 %float_1\n"
         "%value = OpConstantComposite %mat2x2f %col %col",
         "x = mat2x2f(x_17, x_17);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string module = StoreModule(c.type, c.value);
        // An invalid module ends the test here, because what the reader makes of it would say
        // nothing about constants.
        ASSERT_TRUE(test::IsValidSpirv(module)) << module;
        // With the indentation and the line end the statement has to fill a whole line, so a
        // longer expression that merely contains it does not match.
        EXPECT_TRUE(Holds(ReadAsm(module), std::string("  ") + c.store + "\n"));
    }
}

// Each scalar specialization constant is an override whose default is its literal, with the id
// its SpecId gives.
TEST(SpirvReaderConstantsTest, OverridesOfSpecializationConstants) {
    struct Case {
        const char* name;
        // Has to declare %s, the id that the OpName and the SpecId decoration of the module refer
        // to.
        const char* constant;
        const char* override_declaration;
    };
    // The two integer cases hold the same 32 set bits, so the signedness of the type alone decides
    // between -1i and 4294967295u.
    const Case cases[] = {
        {"True", "%s = OpSpecConstantTrue %bool", "@id(7) override s : bool = true;"},
        {"False", "%s = OpSpecConstantFalse %bool", "@id(7) override s : bool = false;"},
        {"I32OfEveryBit", "%s = OpSpecConstant %int -1", "@id(7) override s : i32 = -1i;"},
        {"U32OfEveryBit", "%s = OpSpecConstant %uint 4294967295",
         "@id(7) override s : u32 = 4294967295u;"},
        {"F32", "%s = OpSpecConstant %float 1", "@id(7) override s : f32 = 1.0f;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing in %main uses %s, so these cases also show that an unused specialization
        // constant keeps its declaration.
        const std::string module = std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %s "s"
               OpDecorate %s SpecId 7
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
)") + c.constant + R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
        ASSERT_TRUE(test::IsValidSpirv(module));
        EXPECT_TRUE(Holds(ReadAsm(module), std::string(c.override_declaration) + "\n"));
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
