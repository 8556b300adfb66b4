// VertexPulling: WGSL in, vertex attributes read from storage buffers out; the configuration
// records; and the values that the fetch of each format computes.
#include "kest/lang/wgsl/ast/transform/vertex_pulling.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

// Runs the transform on small WGSL programs and checks what comes out. Two tests look only at the
// configuration records and the format helpers. The tests from source to output pass a Config
// through Pull, or none at all, and compare the complete printed program or error text, so a
// change in generated names, parentheses or declaration order breaks them. The last test instead
// cuts the generated fetch expression out of the output, puts constant words in place of the
// buffer, and lets WGSL constant evaluation check the number it yields.
class VertexPullingTest : public TransformTest {
  protected:
    // The Config travels in the DataMap, the way a real caller supplies it. A rejected program
    // comes back as text too, "<invalid>" followed by the error line, so success and failure are
    // both checked by comparing strings.
    std::string Pull(std::string_view wgsl, VertexPulling::Config config) {
        DataMap inputs;
        inputs.Add<VertexPulling::Config>(std::move(config));
        return Apply<VertexPulling>(wgsl, inputs);
    }

    // Fills slot 0 only and leaves pulling_group at its default of 4, which is why the expected
    // outputs of its callers declare binding 0 in group 4. A test that needs a second slot or
    // another group builds its Config by hand.
    static VertexPulling::Config OneBuffer(uint32_t stride,
                                           VertexStepMode mode,
                                           std::vector<VertexAttributeDescriptor> attributes) {
        VertexPulling::Config config;
        config.buffer_layouts.push_back(VertexBufferLayout(stride, mode, std::move(attributes)));
        return config;
    }
};

// What the transform puts ahead of the shader for one slot and the default group. The literal ends
// with a newline and the text appended to it starts with one, which together make the blank line
// that the printer leaves between declarations.
constexpr const char* kDeclarations = R"(struct KestVertexData {
  kest_vertex_data : array<u32>,
}

@binding(0) @group(4) var<storage, read> kest_pulling_vertex_buffer_0 : KestVertexData;
)";

TEST_F(VertexPullingTest, ConfigDefaultsAndDeepCopies) {
    VertexPulling::Config config;
    EXPECT_TRUE(config.buffer_layouts.empty());
    EXPECT_EQ(config.pulling_group, 4u);
    config.buffer_layouts.push_back(
        VertexBufferLayout(8, VertexStepMode::kInstance, {{VertexFormat::kFloat32x2, 0, 1}}));
    VertexPulling::Config copy = config;
    // One edit changes an existing attribute and the next changes the list's length. If the copy
    // shared its storage with the original, the checks below would see location 7 or two
    // attributes instead of location 1 and one.
    copy.buffer_layouts[0].attributes[0].shader_location = 7;
    copy.buffer_layouts[0].attributes.push_back({VertexFormat::kUint32, 4, 2});
    EXPECT_EQ(config.buffer_layouts[0].attributes.size(), 1u);
    EXPECT_EQ(config.buffer_layouts[0].attributes[0].shader_location, 1u);

    const VertexBufferLayout layout;
    EXPECT_EQ(layout.array_stride, 0u);
    EXPECT_EQ(layout.step_mode, VertexStepMode::kVertex);
    EXPECT_TRUE(layout.attributes.empty());
}

TEST_F(VertexPullingTest, FormatNamesAndComponents) {
    struct Case {
        VertexFormat format;
        const char* name;
        VertexComponents components;
    };
    // A sample of the formats covering each component kind that a fetch can deliver, with 16-bit
    // floats and normalized integers both reported as f32. The enumerators run from 0 to 30, so 31
    // is the first value outside them; appending a format would make 31 valid and this last row
    // would have to move on.
    const Case cases[] = {
        {VertexFormat::kUint8x2, "uint8x2", {VertexComponentKind::kU32, 2}},
        {VertexFormat::kSint8x4, "sint8x4", {VertexComponentKind::kI32, 4}},
        {VertexFormat::kSnorm16x2, "snorm16x2", {VertexComponentKind::kF32, 2}},
        {VertexFormat::kFloat16x4, "float16x4", {VertexComponentKind::kF32, 4}},
        {VertexFormat::kFloat32, "float32", {VertexComponentKind::kF32, 1}},
        {VertexFormat::kUint32x3, "uint32x3", {VertexComponentKind::kU32, 3}},
        {VertexFormat::kSint32, "sint32", {VertexComponentKind::kI32, 1}},
        {VertexFormat::kUnorm10_10_10_2, "unorm10-10-10-2", {VertexComponentKind::kF32, 4}},
        {static_cast<VertexFormat>(31), "<unknown>", {VertexComponentKind::kInvalid, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ToString returns a string_view, so this compares characters and not pointers.
        EXPECT_EQ(ToString(c.format), c.name);
        EXPECT_EQ(ClassifyVertexFormat(c.format), c.components);
    }
}

TEST_F(VertexPullingTest, AttributesComeFromTheStorageBuffer) {
    auto* src = R"(
@vertex
fn main(@location(0) pos : vec4<f32>, @builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  return pos;
}
)";
    // The existing vertex index selects the element; a float32x3 fills a vec4 with w = 1.
    const std::string expect = std::string(kDeclarations) + R"(
@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  var pos : vec4<f32>;
  {
    let buffer_array_base_0 = (vi * 4u);
    pos = vec4<f32>(vec3<f32>(bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[buffer_array_base_0]), bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 1u)]), bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 2u)])), 1.0);
  }
  return pos;
}
)";
    // The stride of 16 bytes is 4 words, hence vi * 4u. The format covers only 12 of those bytes,
    // words 0 to 2 of the element, and the fourth word is never read.
    EXPECT_EQ(Pull(src, OneBuffer(16, VertexStepMode::kVertex, {{VertexFormat::kFloat32x3, 0, 0}})),
              expect);
}

TEST_F(VertexPullingTest, EntryPointsAreCounted) {
    // The empty braces are a default Config without buffers, so nothing but the lack of a vertex
    // entry point can cause the error.
    EXPECT_EQ(Pull("@compute @workgroup_size(1) fn main() {}", {}),
              "<invalid>\nerror: Vertex stage entry point not found");
    // Both functions are valid and have no inputs, so the count of entry points is the only thing
    // left to object to.
    auto* two = R"(
@vertex
fn a() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}

@vertex
fn b() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
)";
    EXPECT_EQ(Pull(two, {}),
              "<invalid>\nerror: VertexPulling found more than one vertex entry point");
}

TEST_F(VertexPullingTest, WithoutBuffersInputsBecomeVariables) {
    auto* src = R"(
@vertex
fn main(@location(0) pos : vec4<f32>) -> @builtin(position) vec4<f32> {
  return pos;
}
)";
    // The default record: the structure, no buffer, no index parameter, no preamble.
    auto* expect = R"(struct KestVertexData {
  kest_vertex_data : array<u32>,
}

@vertex
fn main() -> @builtin(position) vec4<f32> {
  var pos : vec4<f32>;
  return pos;
}
)";
    // Called without a DataMap, unlike the tests that go through Pull, so the transform falls back
    // on the Config it holds itself. The input still leaves the parameter list, and the variable
    // that replaces it keeps its WGSL zero value because no attribute fills it.
    EXPECT_EQ(Apply<VertexPulling>(src), expect);
}

TEST_F(VertexPullingTest, StridesAndIndexSources) {
    auto* src = R"(
@vertex
fn main(@location(0) a : f32, @location(1) b : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(a, f32(b), 0.0, 1.0);
}
)";
    VertexPulling::Config config;
    // A group other than the default must show up on both buffers, while the binding follows the
    // slot's position: 0 for the first layout pushed and 1 for the second.
    config.pulling_group = 2;
    config.buffer_layouts.push_back(
        VertexBufferLayout(4, VertexStepMode::kVertex, {{VertexFormat::kFloat32, 0, 0}}));
    // Every instance reads element 0 here, yet the instance index is still declared and used. The
    // attribute is uint32 for a u32 input, so its word is assigned directly, whereas the f32 input
    // of slot 0 needs a bitcast.
    config.buffer_layouts.push_back(
        VertexBufferLayout(0, VertexStepMode::kInstance, {{VertexFormat::kUint32, 0, 1}}));
    // A stride of 4 uses the index as it is, a stride of 0 multiplies it by 0u; the index
    // parameters are added because nothing provides them.
    auto* expect = R"(struct KestVertexData {
  kest_vertex_data : array<u32>,
}

@binding(0) @group(2) var<storage, read> kest_pulling_vertex_buffer_0 : KestVertexData;

@binding(1) @group(2) var<storage, read> kest_pulling_vertex_buffer_1 : KestVertexData;

@vertex
fn main(@builtin(vertex_index) kest_pulling_vertex_index : u32, @builtin(instance_index) kest_pulling_instance_index : u32) -> @builtin(position) vec4<f32> {
  var a : f32;
  var b : u32;
  {
    let buffer_array_base_0 = kest_pulling_vertex_index;
    a = bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[buffer_array_base_0]);
    let buffer_array_base_1 = (kest_pulling_instance_index * 0u);
    b = kest_pulling_vertex_buffer_1.kest_vertex_data[buffer_array_base_1];
  }
  return vec4<f32>(a, f32(b), 0.0, 1.0);
}
)";
    EXPECT_EQ(Pull(src, config), expect);
}

TEST_F(VertexPullingTest, StrideThatIsNotAMultipleOfFourIsAnError) {
    auto* src = R"(
@vertex
fn main(@location(0) a : f32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(a);
}
)";
    VertexPulling::Config config;
    config.buffer_layouts.push_back(
        VertexBufferLayout(4, VertexStepMode::kVertex, {{VertexFormat::kFloat32, 0, 0}}));
    // Slot 0 is valid and this slot has no attributes, so the test shows that a stride is checked
    // even where nothing is fetched, and that the message names the slot at fault, 1.
    config.buffer_layouts.push_back(VertexBufferLayout(6, VertexStepMode::kVertex, {}));
    EXPECT_EQ(Pull(src, config),
              "<invalid>\nerror: WebGPU requires that vertex stride must be a multiple of 4 "
              "bytes, but VertexPulling array stride for buffer 1 was 6 bytes");
}

TEST_F(VertexPullingTest, IncompatibleFormatIsAnError) {
    auto* src = R"(
@vertex
fn main(@location(3) a : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(f32(a));
}
)";
    // The attribute is first in its list but targets location 3, so the message has to quote the
    // location and not the list position. A float format does not feed an integer input by numeric
    // conversion; the mismatch is refused.
    EXPECT_EQ(Pull(src, OneBuffer(4, VertexStepMode::kVertex, {{VertexFormat::kFloat32, 0, 3}})),
              "<invalid>\nerror: VertexAttributeDescriptor for location 3 has format float32 but "
              "shader expects u32");
}

TEST_F(VertexPullingTest, InputsNarrowerOrWiderThanTheFormat) {
    // The inputs pair up with the attributes by location: a and b are wider than their formats, c
    // is narrower, and d and e have f16 components. The input at location 5 has no attribute, so
    // it becomes a variable that the preamble never assigns.
    auto* src = R"(
enable f16;

@vertex
fn main(@location(0) a : vec4<f32>, @location(1) b : vec3<u32>, @location(2) c : f32, @location(3) d : f16, @location(4) e : vec4<f16>, @location(5) unused : i32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(a.x, f32(b.x), c, f32(d + e.x));
}
)";
    // Missing components are 0 and w is 1; extra components are swizzled away; f16 inputs
    // convert the fetched f32 values. The attribute for location 9 has no input.
    auto* expect = R"(enable f16;

struct KestVertexData {
  kest_vertex_data : array<u32>,
}

@binding(0) @group(4) var<storage, read> kest_pulling_vertex_buffer_0 : KestVertexData;

@vertex
fn main(@builtin(vertex_index) kest_pulling_vertex_index : u32) -> @builtin(position) vec4<f32> {
  var a : vec4<f32>;
  var b : vec3<u32>;
  var c : f32;
  var d : f16;
  var e : vec4<f16>;
  var unused : i32;
  {
    let buffer_array_base_0 = (kest_pulling_vertex_index * 8u);
    a = vec4<f32>(vec2<f32>(bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[buffer_array_base_0]), bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 1u)])), 0.0, 1.0);
    b = vec3<u32>(((vec2<u32>((kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 2u)] << 16u)) << vec2<u32>(8u, 0u)) >> vec2<u32>(24u)), 0);
    c = unpack4x8unorm(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 3u)]).x;
    d = f16(bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 4u)]));
    e = vec4<f16>(vec4<f32>(unpack2x16float(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 5u)]), unpack2x16float(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 6u)])));
  }
  return vec4<f32>(a.x, f32(b.x), c, f32((d + e.x)));
}
)";
    // Byte offsets become word indexes by dividing by 4, so offset 20 is word 5, and the stride of
    // 32 gives the factor 8u. For uint8x2 take the word 0x0000BBAA: shifted left by 16 it is
    // 0xBBAA0000, the shifts by 8 and 0 then put 0xAA and 0xBB in the top byte of each component,
    // and the shift right by 24 leaves 0xAA and 0xBB.
    EXPECT_EQ(Pull(src, OneBuffer(32, VertexStepMode::kVertex,
                                  {
                                      {VertexFormat::kFloat32x2, 0, 0},
                                      {VertexFormat::kUint8x2, 8, 1},
                                      {VertexFormat::kUnorm8x4, 12, 2},
                                      {VertexFormat::kFloat32, 16, 3},
                                      {VertexFormat::kFloat16x4, 20, 4},
                                      {VertexFormat::kSint32, 28, 9},
                                  })),
              expect);
}

TEST_F(VertexPullingTest, StructureParametersSplitTheirBuiltinsOff) {
    // One structure mixes a location member with a builtin one. The body reads both through the
    // same name, so the variable that replaces the parameter must keep the whole structure type.
    auto* src = R"(
struct In {
  @location(0)
  pos : vec2<f32>,
  @builtin(instance_index)
  ii : u32,
}

@vertex
fn main(in : In) -> @builtin(position) vec4<f32> {
  return vec4<f32>(in.pos, f32(in.ii), 1.0);
}
)";
    // The builtins come in a structure of their own and are copied into the variable first;
    // the instance index read from it indexes the buffer.
    auto* expect = R"(struct KestVertexData {
  kest_vertex_data : array<u32>,
}

@binding(0) @group(4) var<storage, read> kest_pulling_vertex_buffer_0 : KestVertexData;

struct kest_symbol {
  @builtin(instance_index)
  ii : u32,
}

struct In {
  @location(0)
  pos : vec2<f32>,
  @builtin(instance_index)
  ii : u32,
}

@vertex
fn main(kest_symbol_1 : kest_symbol) -> @builtin(position) vec4<f32> {
  var in : In;
  in.ii = kest_symbol_1.ii;
  {
    let buffer_array_base_0 = (in.ii * 2u);
    in.pos = vec2<f32>(bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[buffer_array_base_0]), bitcast<f32>(kest_pulling_vertex_buffer_0.kest_vertex_data[(buffer_array_base_0 + 1u)]));
  }
  return vec4<f32>(in.pos, f32(in.ii), 1.0);
}
)";
    // The step mode is per instance and the shader already has an instance index, so no index
    // parameter is added. The stride of 8 bytes is 2 words, which gives in.ii * 2u.
    EXPECT_EQ(
        Pull(src, OneBuffer(8, VertexStepMode::kInstance, {{VertexFormat::kFloat32x2, 0, 0}})),
        expect);
}

// The fetch of each format, evaluated: the fetched expression is read back with the buffer
// replaced by constant words, and a const_assert compares it with the value the bytes encode.
TEST_F(VertexPullingTest, FetchedValuesMatchTheBytes) {
    struct Case {
        VertexFormat format;
        // In bytes, and not always a multiple of 4. The uint32 at offset 2 takes bytes 0x33 0x44
        // from the first word and 0x55 0x66 from the second, and read as little-endian they make
        // 0x66554433.
        uint32_t offset;
        // Has the same component kind and count as the format in each row, so the fetch is neither
        // padded nor swizzled and the check sees the format's own conversion.
        const char* input_type;
        // The elements of a constant array that stands for the buffer. It must reach the last word
        // the fetch reads, because WGSL rejects a constant index out of bounds: the float32x3 at
        // offset 8 reads words 2 to 4 and therefore lists five.
        const char* words;
        // A WGSL expression, compared exactly and without tolerance. For the unorm10-10-10-2 word
        // 0x400003ff, the low ten bits are 1023 of 1023, which is 1.0, the next two fields are 0,
        // and the top two bits are 1 of 3.
        const char* expected;
    };
    // Constant evaluation rejects a left shift that drops set bits, which the formats that
    // move bytes into place with shifts always do; those are checked by their text above. The
    // cases here keep the bits that straddling reads shift left within range.
    const Case cases[] = {
        // Bytes 0x11 0x22 0x33 0x44 0x55 0x66 from offset 0.
        {VertexFormat::kUint32, 2, "u32", "0x44332211u, 0x00006655u", "0x66554433u"},
        {VertexFormat::kUnorm8x2, 3, "vec2<f32>", "0x44332211u, 0x00006655u",
         "vec2<f32>(f32(0x44) / 255.0, f32(0x55) / 255.0)"},
        {VertexFormat::kUnorm8x4, 0, "vec4<f32>", "0xff7f0000u, 0u",
         "vec4<f32>(0.0, 0.0, 127.0 / 255.0, 1.0)"},
        {VertexFormat::kSnorm8x2, 0, "vec2<f32>", "0x00007f81u, 0u", "vec2<f32>(-1.0, 1.0)"},
        {VertexFormat::kSnorm8x4, 0, "vec4<f32>", "0x7f81c000u, 0u",
         "vec4<f32>(0.0, -64.0 / 127.0, -1.0, 1.0)"},
        {VertexFormat::kUnorm16x2, 0, "vec2<f32>", "0xffff0000u, 0u", "vec2<f32>(0.0, 1.0)"},
        {VertexFormat::kUnorm16x4, 0, "vec4<f32>", "0x0000ffffu, 0xffff0000u",
         "vec4<f32>(1.0, 0.0, 0.0, 1.0)"},
        {VertexFormat::kSnorm16x2, 4, "vec2<f32>", "0u, 0x7fff8001u", "vec2<f32>(-1.0, 1.0)"},
        {VertexFormat::kSnorm16x4, 0, "vec4<f32>", "0x80017fffu, 0x00000000u",
         "vec4<f32>(1.0, -1.0, 0.0, 0.0)"},
        // Half floats 1.0 (0x3c00), 2.0 (0x4000), -0.5 (0xb800), 65504 (0x7bff).
        {VertexFormat::kFloat16x2, 0, "vec2<f32>", "0x40003c00u, 0u", "vec2<f32>(1.0, 2.0)"},
        {VertexFormat::kFloat16x4, 0, "vec4<f32>", "0x40003c00u, 0x7bffb800u",
         "vec4<f32>(1.0, 2.0, -0.5, 65504.0)"},
        // 0x3f800000 (1.0) from byte 1: the high byte of the next word and three of the first.
        {VertexFormat::kFloat32, 1, "f32", "0x80000000u, 0x3fu", "1.0"},
        {VertexFormat::kFloat32x3, 8, "vec3<f32>", "0u, 0u, 0x3f800000u, 0x40000000u, 0xc0400000u",
         "vec3<f32>(1.0, 2.0, -3.0)"},
        {VertexFormat::kUint32x2, 4, "vec2<u32>", "0u, 7u, 9u", "vec2<u32>(7u, 9u)"},
        {VertexFormat::kSint32, 4, "i32", "0u, 0xfffffff9u", "-7"},
        {VertexFormat::kSint32x4, 0, "vec4<i32>", "1u, 0xffffffffu, 2u, 0xfffffffeu",
         "vec4<i32>(1, -1, 2, -2)"},
        {VertexFormat::kUnorm10_10_10_2, 0, "vec4<f32>", "0xffffffffu, 0u",
         "vec4<f32>(1.0, 1.0, 1.0, 1.0)"},
        {VertexFormat::kUnorm10_10_10_2, 0, "vec4<f32>", "0x400003ffu, 0u",
         "vec4<f32>(1.0, 0.0, 0.0, 1.0 / 3.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.format)) + " at " + std::to_string(c.offset));
        const std::string shader = std::string(R"(
@vertex
fn main(@location(0) value : )") + c.input_type +
                                   R"() -> @builtin(position) vec4<f32> {
  _ = value;
  return vec4<f32>();
}
)";
        // The stride only has to be a multiple of 4 here, since the element's base is replaced by
        // 0 below.
        const std::string output =
            Pull(shader, OneBuffer(32, VertexStepMode::kVertex, {{c.format, c.offset, 0}}));
        // The four spaces are the indentation inside the preamble's block. They make the search
        // find the assignment there and not the variable's declaration or the phony assignment in
        // the body.
        const std::string prefix = "    value = ";
        const size_t start = output.find(prefix);
        // This stops the whole test, not just the current case, because the substring arithmetic
        // below means nothing without a match.
        ASSERT_NE(start, std::string::npos) << output;
        const size_t end = output.find(";\n", start);
        // Keeps what lies between the prefix and the semicolon. For "    value = x;" at position 0
        // the prefix has 12 characters and the semicolon is at 13, so one character is kept.
        std::string fetch = output.substr(start + prefix.size(), end - start - prefix.size());
        const std::string buffer = "kest_pulling_vertex_buffer_0.kest_vertex_data";
        // A fetch may read several words, so each mention of the buffer is replaced while the
        // index behind it stays as generated. The loop ends because "words" does not contain the
        // name searched for.
        for (size_t at = fetch.find(buffer); at != std::string::npos; at = fetch.find(buffer)) {
            fetch.replace(at, buffer.size(), "words");
        }
        // The fetch refers to the element's base by the name the preamble gave it, so a constant
        // of that name is declared here, making the whole expression constant. Wrapping the
        // comparison in all() serves scalar and vector rows alike, since all() takes a bool as
        // well as a vector of them.
        const std::string check = std::string("const words = array(") + c.words +
                                  ");\nconst buffer_array_base_0 = 0u;\nconst_assert(all(" + fetch +
                                  " == " + c.expected + "));\n";
        // A const_assert is evaluated while the program is validated, so a wrong value makes this
        // small program invalid and no shader has to run.
        Parse(check);
    }
}

}  // namespace
}  // namespace kest::ast::transform
