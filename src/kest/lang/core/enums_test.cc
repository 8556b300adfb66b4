// Tests of the generated core enumerations: their names, parsing, streaming and storage size.

#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/attribute.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_type.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/enum_names_test_helpers.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/core/unary_op.h"
#include "kest/utils/containers/enum_set.h"
#include "kest/utils/text/string_stream.h"
#include "kest/utils/text/suggestions.h"

namespace kest::core {
namespace {

using enum_test::ExpectNameList;
using enum_test::ExpectParse;
using enum_test::ExpectToString;
using enum_test::kNotParsed;
using enum_test::Name;
using enum_test::WithUndefined;

// The expected list carries texts without values, so an entry's position stands for its
// enumerator's number. The same list then drives the printing, parsing and name list checks. A new
// enumerator therefore has to go in at its numeric place, and the numbers pinned below it move up
// by one.
TEST(AccessTest, Names) {
    // The undefined entry takes position 0 ahead of the listed names, which gives read 1,
    // read_write 2 and write 3.
    const std::vector<Name> names = WithUndefined({{"read"}, {"read_write"}, {"write"}});
    ExpectToString<Access>(names);
    // The last argument is the parser's failure value, which stands for a text that names no
    // access mode.
    ExpectParse(names, ParseAccess, Access::kUndefined);
    ExpectNameList(names, kAccessNames);
    EXPECT_EQ(ParseAccess("read_write"), Access::kReadWrite);
    // Comparing printed and parsed texts shows that the names agree with each other; the literal 2
    // also ties one of them to a fixed number.
    EXPECT_EQ(static_cast<int>(Access::kReadWrite), 2);
}

TEST(AddressSpaceTest, Names) {
    // An entry marked kNotParsed still prints and still takes up a number, but its text is not
    // accepted as input. Dropping "handle" from this list would shift the names after it, from
    // "pixel_local" on, down by one.
    const std::vector<Name> names = WithUndefined({
        {"__in"},
        {"__out"},
        {"function"},
        {"handle", kNotParsed},
        {"pixel_local"},
        {"private"},
        {"push_constant"},
        {"storage"},
        {"uniform"},
        {"workgroup"},
    });
    ExpectToString<AddressSpace>(names);
    ExpectParse(names, ParseAddressSpace, AddressSpace::kUndefined);
    ExpectNameList(names, kAddressSpaceNames);
    // Ten names are listed above. "handle" is left out of the array because it cannot be parsed,
    // and the undefined entry is left out too, so 9 remain.
    EXPECT_EQ(std::size(kAddressSpaceNames), 9u);
    // Printing and parsing are deliberately not inverses here: kHandle gives "handle", and
    // "handle" gives kUndefined.
    EXPECT_EQ(ToString(AddressSpace::kHandle), "handle");
    EXPECT_EQ(ParseAddressSpace("handle"), AddressSpace::kUndefined);
    EXPECT_EQ(ParseAddressSpace("__in"), AddressSpace::kIn);
    // The first listed name has number 1, not 0, because the undefined entry comes before it.
    EXPECT_EQ(static_cast<int>(AddressSpace::kIn), 1);
}

TEST(BuiltinValueTest, Names) {
    const std::vector<Name> names = WithUndefined({
        {"__point_size"},
        {"frag_depth"},
        {"front_facing"},
        {"global_invocation_id"},
        {"instance_index"},
        {"local_invocation_id"},
        {"local_invocation_index"},
        {"num_workgroups"},
        {"position"},
        {"sample_index"},
        {"sample_mask"},
        {"subgroup_invocation_id"},
        {"subgroup_size"},
        {"vertex_index"},
        {"workgroup_id"},
    });
    ExpectToString<BuiltinValue>(names);
    ExpectParse(names, ParseBuiltinValue, BuiltinValue::kUndefined);
    ExpectNameList(names, kBuiltinValueNames);
    // The leading underscores belong to the text but not to the enumerator's identifier, so this
    // pair is spelled out.
    EXPECT_EQ(ParseBuiltinValue("__point_size"), BuiltinValue::kPointSize);
}

// The two interpolation enumerations have separate parsers and name arrays, so they are tested
// apart within one suite.
TEST(InterpolationTest, TypeNames) {
    const std::vector<Name> names = WithUndefined({{"flat"}, {"linear"}, {"perspective"}});
    ExpectToString<InterpolationType>(names);
    ExpectParse(names, ParseInterpolationType, InterpolationType::kUndefined);
    ExpectNameList(names, kInterpolationTypeNames);
}

TEST(InterpolationTest, SamplingNames) {
    const std::vector<Name> names = WithUndefined({{"center"}, {"centroid"}, {"sample"}});
    ExpectToString<InterpolationSampling>(names);
    ExpectParse(names, ParseInterpolationSampling, InterpolationSampling::kUndefined);
    ExpectNameList(names, kInterpolationSamplingNames);
    // Names of the other interpolation enumeration are not sampling modes.
    EXPECT_EQ(ParseInterpolationSampling("flat"), InterpolationSampling::kUndefined);
}

TEST(TexelFormatTest, Names) {
    const std::vector<Name> names = WithUndefined({
        {"bgra8unorm"},
        {"r32float"},
        {"r32sint"},
        {"r32uint"},
        {"rg32float"},
        {"rg32sint"},
        {"rg32uint"},
        {"rgba16float"},
        {"rgba16sint"},
        {"rgba16uint"},
        {"rgba32float"},
        {"rgba32sint"},
        {"rgba32uint"},
        {"rgba8sint"},
        {"rgba8snorm"},
        {"rgba8uint"},
        {"rgba8unorm"},
    });
    ExpectToString<TexelFormat>(names);
    ExpectParse(names, ParseTexelFormat, TexelFormat::kUndefined);
    ExpectNameList(names, kTexelFormatNames);
    EXPECT_EQ(ParseTexelFormat("rgba16float"), TexelFormat::kRgba16Float);
    // The list holds 17 names numbered from 1, so the last one checks the count as well: an entry
    // added or lost before it changes this number.
    EXPECT_EQ(static_cast<int>(TexelFormat::kRgba8Unorm), 17);
}

TEST(TextureDimensionTest, Names) {
    // There is no undefined entry here, so numbering starts with "1d" at 0. The enumeration has
    // its own placeholder, kNone, which comes last at 6 and prints with a capital letter.
    const std::vector<Name> names = {
        {"1d"}, {"2d"}, {"2d_array"}, {"3d"}, {"cube"}, {"cube_array"}, {"None"},
    };
    ExpectToString<type::TextureDimension>(names);
    EXPECT_EQ(ToString(type::TextureDimension::kNone), "None");
    // Counting from 0: 1d, 2d, 2d_array, 3d, cube, then cube_array at 5.
    EXPECT_EQ(static_cast<int>(type::TextureDimension::kCubeArray), 5);
}

TEST(SamplerKindTest, Names) {
    // These texts differ from the type names: the second kind prints "comparison_sampler", while
    // BuiltinType spells its type "sampler_comparison".
    const std::vector<Name> names = {{"sampler"}, {"comparison_sampler"}};
    ExpectToString<type::SamplerKind>(names);
    // Four bytes, unlike the enumerations in EightBitStorage below, which take one.
    EXPECT_EQ(sizeof(type::SamplerKind), 4u);
    EXPECT_EQ(static_cast<int>(type::SamplerKind::kComparisonSampler), 1);
}

TEST(BuiltinTypeTest, Names) {
    const std::vector<Name> names = WithUndefined({
        {"__atomic_compare_exchange_result_i32"},
        {"__atomic_compare_exchange_result_u32"},
        {"__frexp_result_abstract"},
        {"__frexp_result_f16"},
        {"__frexp_result_f32"},
        {"__frexp_result_vec2_abstract"},
        {"__frexp_result_vec2_f16"},
        {"__frexp_result_vec2_f32"},
        {"__frexp_result_vec3_abstract"},
        {"__frexp_result_vec3_f16"},
        {"__frexp_result_vec3_f32"},
        {"__frexp_result_vec4_abstract"},
        {"__frexp_result_vec4_f16"},
        {"__frexp_result_vec4_f32"},
        {"__modf_result_abstract"},
        {"__modf_result_f16"},
        {"__modf_result_f32"},
        {"__modf_result_vec2_abstract"},
        {"__modf_result_vec2_f16"},
        {"__modf_result_vec2_f32"},
        {"__modf_result_vec3_abstract"},
        {"__modf_result_vec3_f16"},
        {"__modf_result_vec3_f32"},
        {"__modf_result_vec4_abstract"},
        {"__modf_result_vec4_f16"},
        {"__modf_result_vec4_f32"},
        {"__packed_vec3"},
        {"array"},
        {"atomic"},
        {"bool"},
        {"f16"},
        {"f32"},
        {"i32"},
        {"mat2x2"},
        {"mat2x2f"},
        {"mat2x2h"},
        {"mat2x3"},
        {"mat2x3f"},
        {"mat2x3h"},
        {"mat2x4"},
        {"mat2x4f"},
        {"mat2x4h"},
        {"mat3x2"},
        {"mat3x2f"},
        {"mat3x2h"},
        {"mat3x3"},
        {"mat3x3f"},
        {"mat3x3h"},
        {"mat3x4"},
        {"mat3x4f"},
        {"mat3x4h"},
        {"mat4x2"},
        {"mat4x2f"},
        {"mat4x2h"},
        {"mat4x3"},
        {"mat4x3f"},
        {"mat4x3h"},
        {"mat4x4"},
        {"mat4x4f"},
        {"mat4x4h"},
        {"ptr"},
        {"sampler"},
        {"sampler_comparison"},
        {"texture_1d"},
        {"texture_2d"},
        {"texture_2d_array"},
        {"texture_3d"},
        {"texture_cube"},
        {"texture_cube_array"},
        {"texture_depth_2d"},
        {"texture_depth_2d_array"},
        {"texture_depth_cube"},
        {"texture_depth_cube_array"},
        {"texture_depth_multisampled_2d"},
        {"texture_external"},
        {"texture_multisampled_2d"},
        {"texture_storage_1d"},
        {"texture_storage_2d"},
        {"texture_storage_2d_array"},
        {"texture_storage_3d"},
        {"u32"},
        {"vec2"},
        {"vec2f"},
        {"vec2h"},
        {"vec2i"},
        {"vec2u"},
        {"vec3"},
        {"vec3f"},
        {"vec3h"},
        {"vec3i"},
        {"vec3u"},
        {"vec4"},
        {"vec4f"},
        {"vec4h"},
        {"vec4i"},
        {"vec4u"},
    });
    // The 96 names plus the undefined entry make 97. This is an ASSERT because a missing or
    // doubled entry would shift the positions after it, and the checks that follow would then
    // report many misleading mismatches.
    ASSERT_EQ(names.size(), 97u);
    ExpectToString<BuiltinType>(names);
    ExpectParse(names, ParseBuiltinType, BuiltinType::kUndefined);

    // A landmark pins the number of one name, so that a shift in the numbering shows roughly where
    // it began.
    struct Landmark {
        const char* text;
        int value;
    };
    // The numbers follow from counting the list: 2 atomic results, 12 frexp and 12 modf results
    // fill 1 to 26, so "__packed_vec3" is 27. Nine matrix shapes with three spellings apiece fill
    // 34 to 60, which puts "ptr" at 61. The rows are looked up independently, so their order here
    // does not matter.
    const Landmark landmarks[] = {
        {"__packed_vec3", 27},
        {"bool", 30},
        {"mat2x2", 34},
        {"ptr", 61},
        {"texture_1d", 64},
        {"u32", 81},
        {"vec2", 82},
        {"vec3", 87},
        {"vec3f", 88},
        {"vec4u", 96},
        {"sampler_comparison", 63},
    };
    for (const Landmark& landmark : landmarks) {
        // The loop checks its rows at one source line, so the trace adds the row's text to a
        // failure message.
        SCOPED_TRACE(landmark.text);
        // Going through the parser checks the text and the number together. A name that fails to
        // parse gives kUndefined, whose 0 matches no landmark.
        EXPECT_EQ(static_cast<int>(ParseBuiltinType(landmark.text)), landmark.value);
    }
    // This is the text of SamplerKind's second value, which must not be taken for a type name.
    EXPECT_EQ(ParseBuiltinType("comparison_sampler"), BuiltinType::kUndefined);
    EXPECT_EQ(ToString(BuiltinType::kPackedVec3), "__packed_vec3");
}

TEST(ParameterUsageTest, Names) {
    // "none" closes the list instead of an undefined entry opening it, so "array_index" is 0 and
    // the 24 entries end at 23.
    const std::vector<Name> names = {
        {"array_index"}, {"bias"},         {"component"}, {"coords"},
        {"ddx"},         {"ddy"},          {"depth_ref"}, {"level"},
        {"offset"},      {"sample_index"}, {"sampler"},   {"sourceLaneIndex"},
        {"texture"},     {"value"},        {"w"},         {"x"},
        {"xy"},          {"xyz"},          {"y"},         {"yz"},
        {"z"},           {"zw"},           {"zyw"},       {"none"},
    };
    ASSERT_EQ(names.size(), 24u);
    ExpectToString<ParameterUsage>(names);
    EXPECT_EQ(static_cast<int>(ParameterUsage::kNone), 23);
}

TEST(UnaryOpTest, Names) {
    // The order is that of the enumerators, so moving a symbol changes the value it is compared
    // with. "&", "*" and "-" also appear in BinaryOp, so such a text identifies an operator only
    // together with its enumeration.
    const std::vector<Name> names = {{"&"}, {"~"}, {"*"}, {"-"}, {"!"}};
    ExpectToString<UnaryOp>(names);
    EXPECT_EQ(sizeof(UnaryOp), 4u);
    EXPECT_EQ(ToString(UnaryOp::kIndirection), "*");
    EXPECT_EQ(ToString(UnaryOp::kAddressOf), "&");
    EXPECT_EQ(ToString(UnaryOp::kNot), "!");
}

TEST(BinaryOpTest, Names) {
    const std::vector<Name> names = {
        {"&"},  {"|"},  {"^"},  {"&&"}, {"||"}, {"=="}, {"!="}, {"<"}, {">"},
        {"<="}, {">="}, {"<<"}, {">>"}, {"+"},  {"-"},  {"*"},  {"/"}, {"%"},
    };
    ExpectToString<BinaryOp>(names);
    EXPECT_EQ(sizeof(BinaryOp), 4u);
    // The longer symbols are checked by name because "&&" and ">>" each begin with another
    // operator's text.
    EXPECT_EQ(ToString(BinaryOp::kLogicalAnd), "&&");
    EXPECT_EQ(ToString(BinaryOp::kShiftRight), ">>");
    EXPECT_EQ(ToString(BinaryOp::kModulo), "%");
}

TEST(AttributeTest, Names) {
    const std::vector<Name> names = WithUndefined({
        {"align"},
        {"binding"},
        {"builtin"},
        {"compute"},
        {"diagnostic"},
        {"fragment"},
        {"group"},
        {"id"},
        {"index"},
        {"interpolate"},
        {"invariant"},
        {"location"},
        {"must_use"},
        {"size"},
        {"vertex"},
        {"workgroup_size"},
    });
    ExpectToString<Attribute>(names);
    ExpectParse(names, ParseAttribute, Attribute::kUndefined);
    ExpectNameList(names, kAttributeNames);
    EXPECT_EQ(ParseAttribute("id"), Attribute::kId);
    EXPECT_EQ(ParseAttribute("workgroup_size"), Attribute::kWorkgroupSize);
    // "workgroup" is a prefix of "workgroup_size" and also an address space, but the attribute
    // parser matches the whole text and rejects it.
    EXPECT_EQ(ParseAttribute("workgroup"), Attribute::kUndefined);
}

// The template needs nothing but a stream operator for E, so it serves the enumerations and
// EnumSet alike.
template <typename E>
std::string Streamed(const E& value) {
    StringStream out;
    out << value;
    return out.str();
}

TEST(EnumsTest, StreamedAsText) {
    EXPECT_EQ(Streamed(AddressSpace::kPixelLocal), "pixel_local");
    // Access ends at write, which is 3, so 9 has no enumerator and must print the fallback text.
    EXPECT_EQ(Streamed(static_cast<Access>(9)), "<unknown>");
    EXPECT_EQ(Streamed(BinaryOp::kShiftLeft), "<<");
    // The set is given storage first but prints function first: the text follows the enumeration's
    // order, 3 before 8, not the order of insertion.
    EXPECT_EQ(Streamed(EnumSet<AddressSpace>{AddressSpace::kStorage, AddressSpace::kFunction}),
              "{function, storage}");
}

// The resolver and the parser hand the name lists to the spelling suggestions.
TEST(EnumsTest, SuggestionsFromNameLists) {
    // The array arrives as a pointer, which loses its length, so the caller passes std::size of
    // the same array alongside it.
    auto suggest = [](std::string_view received, const char* const* names, size_t count) {
        StringStream out;
        SuggestAlternatives(received, names, count, out, {.list_possible_values = true});
        return out.str();
    };
    EXPECT_EQ(suggest("read_wirte", kAccessNames, std::size(kAccessNames)),
              "Did you mean 'read_write'?\n"
              "Possible values: 'read', 'read_write', 'write'");
    // "handle" is never offered.
    EXPECT_EQ(suggest("storge", kAddressSpaceNames, std::size(kAddressSpaceNames)),
              "Did you mean 'storage'?\n"
              "Possible values: '__in', '__out', 'function', 'pixel_local', 'private', "
              "'push_constant', 'storage', 'uniform', 'workgroup'");
    // The expected first line is exactly 27 characters, newline included: 13 before the opening
    // quote, 12 for the quoted name, then "?" and the newline. Cutting there keeps the long list
    // of possible values out of the comparison, and a changed expected name needs a new length.
    EXPECT_EQ(suggest("rgba8unrom", kTexelFormatNames, std::size(kTexelFormatNames)).substr(0, 27),
              "Did you mean 'rgba8unorm'?\n");
    // The quoted name is two characters longer than in the check above, hence 29.
    EXPECT_EQ(
        suggest("vertex_idx", kBuiltinValueNames, std::size(kBuiltinValueNames)).substr(0, 29),
        "Did you mean 'vertex_index'?\n");
}

// SamplerKind, UnaryOp and BinaryOp are absent because their own tests expect four bytes. One byte
// is ample even for BuiltinType, whose highest number is 96.
TEST(EnumsTest, EightBitStorage) {
    EXPECT_EQ(sizeof(Access), 1u);
    EXPECT_EQ(sizeof(AddressSpace), 1u);
    EXPECT_EQ(sizeof(BuiltinValue), 1u);
    EXPECT_EQ(sizeof(InterpolationType), 1u);
    EXPECT_EQ(sizeof(InterpolationSampling), 1u);
    EXPECT_EQ(sizeof(TexelFormat), 1u);
    EXPECT_EQ(sizeof(type::TextureDimension), 1u);
    EXPECT_EQ(sizeof(BuiltinType), 1u);
    EXPECT_EQ(sizeof(ParameterUsage), 1u);
    EXPECT_EQ(sizeof(Attribute), 1u);
}

}  // namespace
}  // namespace kest::core
