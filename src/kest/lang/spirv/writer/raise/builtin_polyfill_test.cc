// Tests of raise::BuiltinPolyfill.

#include "kest/lang/spirv/writer/raise/builtin_polyfill.h"

#include <string>
#include <vector>

#include "kest/lang/spirv/writer/raise/raise_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::raise {
namespace {

using Case = RaiseCase;

// Runs small shaders through the builtin rewrite and holds the resulting IR against written-out
// text. The table pairs a shader with the IR expected after the pass; the parameterised test takes
// one row at a time through the fixture's Check, and the instantiation at the end feeds it the
// rows. The failing path does not fit that scheme, so a separate test drives the same fixture by
// hand: read a shader, start capturing internal errors, run the pass, then search the printed
// module. That order matters, because the capture has to be alive while the pass runs.
class RaiseBuiltinPolyfillTest : public RaiseCaseTest {};

// Operand order is much of what the rows pin down. Core select(a, b, c) lists the false value
// first, while the SPIR-V form takes the condition, then the true value, then the false one, so it
// becomes spirv.select with b before a. Compare-exchange likewise puts the new value %v ahead of
// the comparator %cmp. For atomics the address space picks the scope, 1u for storage and 2u for
// workgroup, and the element type picks signed or unsigned max and min.
TEST_P(RaiseBuiltinPolyfillTest, Rewrites) {
    // Expected text is sensitive to the number and order of instructions, since results without a
    // name are numbered by position and named ones use up a number too: in the first row %x stands
    // between %5 and %7. A rule that emits one more instruction therefore shifts the numbers after
    // it, and the rows it touches have to be updated along with it.
    Check(BuiltinPolyfill);
}

// In the texture rows a mask precedes the optional image operands: bias is 1, level 2, gradients
// 4, constant offset 8, sample 64. Operands follow in ascending bit order, so gradients with an
// offset give 4 + 8 = 12u, then %dx, %dy and the offset. An array index is appended to the
// coordinates, converted to f32 for sampling but kept integer for a store. Depth sampling with a
// level and depth loads yield a vec4 whose component 0 is taken, whereas a depth-comparison sample
// yields f32 directly. Size queries carry a level, 0u by default, except on multisampled and
// storage textures.
const Case kCases[] = {
    {"AtomicsTakeScopeAndSemantics", R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;
var<workgroup> w : atomic<u32>;
fn f(v : i32) -> i32 {
  atomicStore(&a, v);
  let x = atomicAdd(&a, v);
  let y = atomicMax(&a, v) + atomicMin(&a, v);
  let z = atomicMax(&w, 1u) + atomicMin(&w, 2u) + atomicLoad(&w);
  return x + y + i32(z);
}
)",
     R"(
%b1 = block {  # root
  %a:ptr<storage, atomic<i32>, read_write> = var @binding_point(0, 0)
  %w:ptr<workgroup, atomic<u32>, read_write> = var
}

%f = func(%v:i32):i32 -> %b2 {
  %b2 = block {
    %5:void = spirv.atomic_store %a, 1u, 0u, %v
    %x:i32 = spirv.atomic_iadd %a, 1u, 0u, %v
    %7:i32 = spirv.atomic_smax %a, 1u, 0u, %v
    %8:i32 = spirv.atomic_smin %a, 1u, 0u, %v
    %y:i32 = add %7, %8
    %10:u32 = spirv.atomic_umax %w, 2u, 0u, 1u
    %11:u32 = spirv.atomic_umin %w, 2u, 0u, 2u
    %12:u32 = add %10, %11
    %13:u32 = spirv.atomic_load %w, 2u, 0u
    %z:u32 = add %12, %13
    %15:i32 = add %x, %y
    %16:i32 = convert %z
    %17:i32 = add %15, %16
    ret %17
  }
}
)"},
    {"CompareExchange", R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<u32>;
fn f(cmp : u32, v : u32) -> bool {
  let r = atomicCompareExchangeWeak(&a, cmp, v);
  return r.exchanged;
}
)",
     R"(
__atomic_compare_exchange_result_u32 = struct @align(4) {
  old_value:u32 @offset(0)
  exchanged:bool @offset(4)
}

%b1 = block {  # root
  %a:ptr<storage, atomic<u32>, read_write> = var @binding_point(0, 0)
}

%f = func(%cmp:u32, %v:u32):bool -> %b2 {
  %b2 = block {
    %5:u32 = spirv.atomic_compare_exchange %a, 1u, 0u, 0u, %v, %cmp
    %6:bool = eq %5, %cmp
    %r:__atomic_compare_exchange_result_u32 = construct %5, %6
    %8:bool = access %r, 1u
    ret %8
  }
}
)"},
    {"IntegerDotIsExpanded", R"(
fn f(a : vec3<i32>, b : vec3<i32>, c : vec3<f32>) -> f32 {
  return f32(dot(a, b)) + dot(c, c);
}
)",
     R"(
%f = func(%a:vec3<i32>, %b:vec3<i32>, %c:vec3<f32>):f32 -> %b1 {
  %b1 = block {
    %5:i32 = access %a, 0u
    %6:i32 = access %b, 0u
    %7:i32 = mul %5, %6
    %8:i32 = access %a, 1u
    %9:i32 = access %b, 1u
    %10:i32 = mul %8, %9
    %11:i32 = add %7, %10
    %12:i32 = access %a, 2u
    %13:i32 = access %b, 2u
    %14:i32 = mul %12, %13
    %15:i32 = add %11, %14
    %16:f32 = convert %15
    %17:f32 = spirv.dot %c, %c
    %18:f32 = add %16, %17
    ret %18
  }
}
)"},
    {"PackedDots", R"(
enable brisalin_experimental_dp4a;
fn f(a : u32, b : u32) -> u32 {
  return dot4U8Packed(a, b) + u32(dot4I8Packed(a, b));
}
)",
     R"(
%f = func(%a:u32, %b:u32):u32 -> %b1 {
  %b1 = block {
    %4:u32 = spirv.udot %a, %b, 0u
    %5:i32 = spirv.sdot %a, %b, 0u
    %6:u32 = convert %5
    %7:u32 = add %4, %6
    ret %7
  }
}
)"},
    {"SelectWidensAScalarCondition", R"(
fn f(a : vec4<f32>, b : vec4<f32>, c : bool, d : vec4<bool>) -> vec4<f32> {
  let s = select(a, b, c);
  return select(s, b, d);
}
)",
     R"(
%f = func(%a:vec4<f32>, %b:vec4<f32>, %c:bool, %d:vec4<bool>):vec4<f32> -> %b1 {
  %b1 = block {
    %6:vec4<bool> = construct %c, %c, %c, %c
    %s:vec4<f32> = spirv.select %6, %b, %a
    %8:vec4<f32> = spirv.select %d, %b, %s
    ret %8
  }
}
)"},
    {"QuantizeVectorsPerComponent", R"(
fn f(a : vec2<f32>, b : f32) -> f32 {
  return quantizeToF16(a).y + quantizeToF16(b);
}
)",
     R"(
%f = func(%a:vec2<f32>, %b:f32):f32 -> %b1 {
  %b1 = block {
    %4:f32 = access %a, 0u
    %5:f32 = quantizeToF16 %4
    %6:f32 = access %a, 1u
    %7:f32 = quantizeToF16 %6
    %8:vec2<f32> = construct %5, %7
    %9:f32 = access %8, 1u
    %10:f32 = quantizeToF16 %b
    %11:f32 = add %9, %10
    ret %11
  }
}
)"},
    {"ArrayLengthThroughLets", R"(
struct B {
  n : u32,
  data : array<u32>,
}
@group(0) @binding(0) var<storage, read_write> buf : B;
fn f() -> u32 {
  let p = &buf.data;
  let q = p;
  return arrayLength(q);
}
)",
     R"(
B = struct @align(4) {
  n:u32 @offset(0)
  data:array<u32> @offset(4)
}

%b1 = block {  # root
  %buf:ptr<storage, B, read_write> = var @binding_point(0, 0)
}

%f = func():u32 -> %b2 {
  %b2 = block {
    %p:ptr<storage, array<u32>, read_write> = access %buf, 1u
    %q:ptr<storage, array<u32>, read_write> = let %p
    %5:u32 = spirv.array_length %buf, 1u
    ret %5
  }
}
)"},
    {"SampleArrayFoldsTheIndex", R"(
fn f(t : texture_2d_array<f32>, s : sampler, c : vec2<f32>, i : i32) -> vec4<f32> {
  return textureSample(t, s, c, i);
}
)",
     R"(
%f = func(%t:texture_2d_array<f32>, %s:sampler, %c:vec2<f32>, %i:i32):vec4<f32> -> %b1 {
  %b1 = block {
    %6:spirv.sampled_image = spirv.sampled_image %t, %s
    %7:f32 = convert %i
    %8:vec3<f32> = construct %c, %7
    %9:vec4<f32> = spirv.image_sample_implicit_lod %6, %8, 0u
    ret %9
  }
}
)"},
    {"SampleWithOffset", R"(
fn f(t : texture_2d<f32>, s : sampler, c : vec2<f32>) -> vec4<f32> {
  return textureSample(t, s, c, vec2<i32>(1, 2));
}
)",
     R"(
%f = func(%t:texture_2d<f32>, %s:sampler, %c:vec2<f32>):vec4<f32> -> %b1 {
  %b1 = block {
    %5:spirv.sampled_image = spirv.sampled_image %t, %s
    %6:vec4<f32> = spirv.image_sample_implicit_lod %5, %c, 8u, vec2<i32>(1i, 2i)
    ret %6
  }
}
)"},
    {"SampleCompareLevel", R"(
fn f(t : texture_depth_2d, s : sampler_comparison, c : vec2<f32>, dref : f32) -> f32 {
  return textureSampleCompareLevel(t, s, c, dref);
}
)",
     R"(
%f = func(%t:texture_depth_2d, %s:sampler_comparison, %c:vec2<f32>, %dref:f32):f32 -> %b1 {
  %b1 = block {
    %6:spirv.sampled_image = spirv.sampled_image %t, %s
    %7:f32 = spirv.image_sample_dref_explicit_lod %6, %c, %dref, 2u, 0.0f
    ret %7
  }
}
)"},
    {"DepthSampleLevelConvertsTheLevel", R"(
fn f(t : texture_depth_2d, s : sampler, c : vec2<f32>, l : i32) -> f32 {
  return textureSampleLevel(t, s, c, l);
}
)",
     R"(
%f = func(%t:texture_depth_2d, %s:sampler, %c:vec2<f32>, %l:i32):f32 -> %b1 {
  %b1 = block {
    %6:spirv.sampled_image = spirv.sampled_image %t, %s
    %7:f32 = convert %l
    %8:vec4<f32> = spirv.image_sample_explicit_lod %6, %c, 2u, %7
    %9:f32 = access %8, 0u
    ret %9
  }
}
)"},
    {"SampleGradWithOffset", R"(
fn f(t : texture_2d<f32>, s : sampler, c : vec2<f32>, dx : vec2<f32>, dy : vec2<f32>) -> vec4<f32> {
  return textureSampleGrad(t, s, c, dx, dy, vec2<i32>(1));
}
)",
     R"(
%f = func(%t:texture_2d<f32>, %s:sampler, %c:vec2<f32>, %dx:vec2<f32>, %dy:vec2<f32>):vec4<f32> -> %b1 {
  %b1 = block {
    %7:spirv.sampled_image = spirv.sampled_image %t, %s
    %8:vec4<f32> = spirv.image_sample_explicit_lod %7, %c, 12u, %dx, %dy, vec2<i32>(1i)
    ret %8
  }
}
)"},
    {"SampleBias", R"(
fn f(t : texture_cube<f32>, s : sampler, c : vec3<f32>) -> vec4<f32> {
  return textureSampleBias(t, s, c, 0.5);
}
)",
     R"(
%f = func(%t:texture_cube<f32>, %s:sampler, %c:vec3<f32>):vec4<f32> -> %b1 {
  %b1 = block {
    %5:spirv.sampled_image = spirv.sampled_image %t, %s
    %6:vec4<f32> = spirv.image_sample_implicit_lod %5, %c, 1u, 0.5f
    ret %6
  }
}
)"},
    {"Gathers", R"(
fn f(t : texture_2d<f32>, d : texture_depth_2d, s : sampler, sc : sampler_comparison,
     c : vec2<f32>) -> vec4<f32> {
  return textureGather(1, t, s, c) + textureGather(d, s, c) + textureGatherCompare(d, sc, c, 0.5);
}
)",
     R"(
%f = func(%t:texture_2d<f32>, %d:texture_depth_2d, %s:sampler, %sc:sampler_comparison, %c:vec2<f32>):vec4<f32> -> %b1 {
  %b1 = block {
    %7:spirv.sampled_image = spirv.sampled_image %t, %s
    %8:vec4<f32> = spirv.image_gather %7, %c, 1i, 0u
    %9:spirv.sampled_image = spirv.sampled_image %d, %s
    %10:vec4<f32> = spirv.image_gather %9, %c, 0u, 0u
    %11:vec4<f32> = add %8, %10
    %12:spirv.sampled_image = spirv.sampled_image %d, %sc
    %13:vec4<f32> = spirv.image_dref_gather %12, %c, 0.5f, 0u
    %14:vec4<f32> = add %11, %13
    ret %14
  }
}
)"},
    {"Loads", R"(
enable brisalin_experimental_read_write_storage_texture;
fn f(ms : texture_multisampled_2d<f32>, t : texture_2d<f32>, d : texture_depth_2d,
     st : texture_storage_2d<rgba8unorm, read>, c : vec2<i32>) -> vec4<f32> {
  return textureLoad(ms, c, 3) + textureLoad(t, c, 1) + textureLoad(d, c, 0) + textureLoad(st, c);
}
)",
     R"(
%f = func(%ms:texture_multisampled_2d<f32>, %t:texture_2d<f32>, %d:texture_depth_2d, %st:texture_storage_2d<rgba8unorm, read>, %c:vec2<i32>):vec4<f32> -> %b1 {
  %b1 = block {
    %7:vec4<f32> = spirv.image_fetch %ms, %c, 64u, 3i
    %8:vec4<f32> = spirv.image_fetch %t, %c, 2u, 1i
    %9:vec4<f32> = add %7, %8
    %10:vec4<f32> = spirv.image_fetch %d, %c, 2u, 0i
    %11:f32 = access %10, 0u
    %12:vec4<f32> = add %9, %11
    %13:vec4<f32> = spirv.image_read %st, %c, 0u
    %14:vec4<f32> = add %12, %13
    ret %14
  }
}
)"},
    {"StoreToAnArray", R"(
fn f(t : texture_storage_2d_array<rgba8unorm, write>, c : vec2<u32>, v : vec4<f32>) {
  textureStore(t, c, 2u, v);
}
)",
     R"(
%f = func(%t:texture_storage_2d_array<rgba8unorm, write>, %c:vec2<u32>, %v:vec4<f32>):void -> %b1 {
  %b1 = block {
    %5:vec3<u32> = construct %c, 2u
    %6:void = spirv.image_write %t, %5, %v, 0u
    ret
  }
}
)"},
    {"Dimensions", R"(
fn f(a : texture_2d_array<f32>, t : texture_2d<f32>, ms : texture_multisampled_2d<f32>,
     st : texture_storage_2d<rgba8unorm, write>) -> vec2<u32> {
  return textureDimensions(a, 1) + textureDimensions(t) + textureDimensions(ms) +
         textureDimensions(st);
}
)",
     R"(
%f = func(%a:texture_2d_array<f32>, %t:texture_2d<f32>, %ms:texture_multisampled_2d<f32>, %st:texture_storage_2d<rgba8unorm, write>):vec2<u32> -> %b1 {
  %b1 = block {
    %6:vec3<u32> = spirv.image_query_size_lod %a, 1i
    %7:vec2<u32> = swizzle %6, xy
    %8:vec2<u32> = spirv.image_query_size_lod %t, 0u
    %9:vec2<u32> = add %7, %8
    %10:vec2<u32> = spirv.image_query_size %ms
    %11:vec2<u32> = add %9, %10
    %12:vec2<u32> = spirv.image_query_size %st
    %13:vec2<u32> = add %11, %12
    ret %13
  }
}
)"},
    {"NumLayers", R"(
fn f(a : texture_2d_array<f32>, st : texture_storage_2d_array<rgba8unorm, write>) -> u32 {
  return textureNumLayers(a) + textureNumLayers(st);
}
)",
     R"(
%f = func(%a:texture_2d_array<f32>, %st:texture_storage_2d_array<rgba8unorm, write>):u32 -> %b1 {
  %b1 = block {
    %4:vec3<u32> = spirv.image_query_size_lod %a, 0u
    %5:u32 = access %4, 2u
    %6:vec3<u32> = spirv.image_query_size %st
    %7:u32 = access %6, 2u
    %8:u32 = add %5, %7
    ret %8
  }
}
)"},
    {"OtherTextureQueriesStayCore", R"(
fn f(t : texture_2d<f32>, ms : texture_multisampled_2d<f32>) -> u32 {
  return textureNumLevels(t) + textureNumSamples(ms);
}
)",
     R"(
%f = func(%t:texture_2d<f32>, %ms:texture_multisampled_2d<f32>):u32 -> %b1 {
  %b1 = block {
    %4:u32 = textureNumLevels %t
    %5:u32 = textureNumSamples %ms
    %6:u32 = add %4, %5
    ret %6
  }
}
)"},
};

// A call the rules cannot rewrite stops the pass with an internal error: the calls after it keep
// their core form, and the module stays valid.
TEST_F(RaiseBuiltinPolyfillTest, ARuleWithoutReplacementStopsThePass) {
    // The length instruction needs a pointer to the enclosing struct and a member index, as in the
    // ArrayLengthThroughLets row, where following %q to %p reaches the access of %buf and gives
    // member 1u. Here the array pointer is a function parameter, so there is no access to find and
    // no struct to name. The atomicLoad behind it is a call the pass can normally rewrite, which
    // makes it the witness for whether the pass went on after the failure.
    Read(R"(
enable brisalin_experimental_full_ptr_parameters;
@group(0) @binding(0) var<storage, read_write> a : atomic<u32>;
fn f(p : ptr<storage, array<u32>, read_write>) -> u32 {
  let n = arrayLength(p);
  return n + atomicLoad(&a);
}
)");
    // Declared after the shader is read and before the pass runs, so the messages compared below
    // are those raised by the pass and not by reading the source.
    ICECaptureForTesting ices;
    Run(BuiltinPolyfill);
    // Comparing the whole list fixes both the count and the order: first the length rule finds no
    // access, then the missing replacement is reported. A further failure would add a third entry
    // and fail the test. The parentheses around the vector keep the comma inside its braces from
    // splitting the macro's arguments.
    EXPECT_EQ(ices.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(access)", "KEST_ASSERT(replacement)"}));
    // Printed once after the run, so both searches look at the same module, and streamed into each
    // expectation so that a failure shows the whole IR.
    const std::string text = Str();
    // The failed call must still be there in its core spelling; a rewritten one would read
    // spirv.array_length and not match.
    EXPECT_NE(text.find("arrayLength %p"), std::string::npos) << text;
    // Proves the early stop: had the pass carried on, this call would have become
    // spirv.atomic_load with scope and semantics operands, and the core spelling would be gone.
    EXPECT_NE(text.find("atomicLoad %a"), std::string::npos) << text;
}

// Without this the TEST_P body would have no rows to run on. ValuesIn takes the whole array, so a
// new row needs no further registration. CaseName supplies the test name for a row, and gtest
// requires those names to be unique and made of letters, digits and underscores. The prefix is
// left empty, so the rows share the suite name of the TEST_F above and one filter selects both.
INSTANTIATE_TEST_SUITE_P(, RaiseBuiltinPolyfillTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kest::spirv::writer::raise
