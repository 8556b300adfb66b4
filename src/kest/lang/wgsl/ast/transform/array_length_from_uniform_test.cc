// ArrayLengthFromUniform: WGSL in, array lengths computed from a uniform of buffer sizes out.
#include "kest/lang/wgsl/ast/transform/array_length_from_uniform.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using Config = ArrayLengthFromUniform::Config;

// These tests run small WGSL programs through the transform and compare the printed output, or
// fragments of it, with the expected text. ApplyWith builds the input record and keeps the output
// map in the fixture, so a test calls UsedIndices after ApplyWith to look at the record that the
// same run left. A map entry pairs a storage buffer's binding point with a size index, and that
// index shows up in the output as an element and a component of the uniform's array.
class ArrayLengthFromUniformTest : public TransformTest {
  protected:
    /// Applies the transform with the sizes at group 0, binding 30, and `sizes` as the map.
    std::string ApplyWith(std::string_view wgsl,
                          std::initializer_list<std::pair<BindingPoint, uint32_t>> sizes) {
        // Binding 30 of group 0 is used by none of the test programs, so the declared uniform does
        // not meet a storage buffer there. The expected texts repeat this binding point.
        Config config(BindingPoint{0, 30});
        for (const auto& [binding, index] : sizes) {
            config.size_index_by_binding.Add(binding, index);
        }
        DataMap inputs;
        inputs.Add<Config>(config);
        // Starts from an empty map, so that a record of an earlier call in the same test cannot be
        // taken for one of this run. The loop over several sizes depends on it.
        outputs = DataMap{};
        return Apply<ArrayLengthFromUniform>(wgsl, inputs, &outputs);
    }

    /// The size indices of the last result record, ascending; "none" without a record.
    std::string UsedIndices() const {
        // A missing record and an empty set are told apart: "none" means that the run left no
        // record, while "" means that it left one without indices.
        const auto* result = outputs.Get<ArrayLengthFromUniform::Result>();
        if (result == nullptr) {
            return "none";
        }
        std::vector<uint32_t> indices(result->size_indices_used.begin(),
                                      result->size_indices_used.end());
        // The set promises no order, so the indices are sorted to give a text that a test can
        // compare.
        std::sort(indices.begin(), indices.end());
        std::string text;
        for (uint32_t index : indices) {
            text += (text.empty() ? "" : ",") + std::to_string(index);
        }
        return text;
    }

    // Filled by ApplyWith and read by UsedIndices; it holds the records of the latest run only.
    DataMap outputs;
};

// Covers both argument forms. The array `data` starts at byte 16, after the vec4 header, and has a
// stride of 4; `plain` starts at 0 with a stride of 16. A size of 116 bytes would therefore give
// (116 - 16) / 4 = 25 elements of `data`.
constexpr const char* kStructBuffer = R"(
struct S {
  header : vec4<f32>,
  data : array<f32>,
}

@group(1) @binding(2) var<storage, read> s : S;

@group(0) @binding(0) var<storage, read> plain : array<vec4<f32>>;

fn f() -> u32 {
  return (arrayLength(&(s.data)) + arrayLength(&(plain)));
}
)";

// The second program has no arrayLength at all and still gives the error, so the record is
// required before the program is looked at.
TEST_F(ArrayLengthFromUniformTest, MissingConfigIsAnError) {
    EXPECT_EQ(Apply<ArrayLengthFromUniform>(kStructBuffer), R"(<invalid>
error: missing transform data for kest::ast::transform::ArrayLengthFromUniform)");
    EXPECT_EQ(Apply<ArrayLengthFromUniform>("fn f() {\n}\n"), R"(<invalid>
error: missing transform data for kest::ast::transform::ArrayLengthFromUniform)");
}

// The buffer is listed in the map, but without a call there is nothing to compute: the run is
// skipped and leaves no record.
TEST_F(ArrayLengthFromUniformTest, NoArrayLengthSkipsWithoutResult) {
    EXPECT_EQ(ApplyWith(R"(
@group(0) @binding(0) var<storage, read> plain : array<f32>;

fn f() -> f32 {
  return plain[0];
}
)",
                        {{BindingPoint{0, 0}, 0}}),
              kSkipped);
    EXPECT_EQ(UsedIndices(), "none");
}

// Size index 5 is read as [1u][1u], since 5 / 4 = 1 and 5 % 4 = 1, and the highest index sets the
// array's length to 5 / 4 + 1 = 2. A subtraction appears only for `s.data`, whose offset is not
// zero.
TEST_F(ArrayLengthFromUniformTest, StructureAndArrayBuffers) {
    auto* expect = R"(struct kest_symbol {
  buffer_size : array<vec4<u32>, 2u>,
}

@group(0) @binding(30) var<uniform> kest_symbol_1 : kest_symbol;

struct S {
  header : vec4<f32>,
  data : array<f32>,
}

@group(1) @binding(2) var<storage, read> s : S;

@group(0) @binding(0) var<storage, read> plain : array<vec4<f32>>;

fn f() -> u32 {
  return (((kest_symbol_1.buffer_size[1u][1u] - 16u) / 4u) + (kest_symbol_1.buffer_size[0u][0u] / 16u));
}
)";
    EXPECT_EQ(ApplyWith(kStructBuffer, {{BindingPoint{1, 2}, 5}, {BindingPoint{0, 0}, 0}}), expect);
    EXPECT_EQ(UsedIndices(), "0,5");
}

// The array is just long enough for the highest index: index 3 still fits one vec4, index 4 needs
// a second, and index 9 is component 1 of the third.
TEST_F(ArrayLengthFromUniformTest, SizeIndicesDecideTheArraySize) {
    struct Case {
        uint32_t index;
        const char* count;
        const char* element;
    };
    for (const Case& c : {Case{0, "1u", "[0u][0u]"}, Case{3, "1u", "[0u][3u]"},
                          Case{4, "2u", "[1u][0u]"}, Case{9, "3u", "[2u][1u]"}}) {
        // Names the index in a failure message, as the four cases share the same checks.
        SCOPED_TRACE(c.index);
        const std::string out = ApplyWith(kStructBuffer, {{BindingPoint{0, 0}, c.index}});
        EXPECT_NE(out.find(std::string("array<vec4<u32>, ") + c.count + ">"), std::string::npos)
            << out;
        EXPECT_NE(out.find(std::string("buffer_size") + c.element + " / 16u"), std::string::npos)
            << out;
        // The buffer that is not listed keeps its call.
        EXPECT_NE(out.find("arrayLength(&(s.data))"), std::string::npos) << out;
        EXPECT_EQ(UsedIndices(), std::to_string(c.index));
    }
}

// An empty map differs from a missing one: the program is still rebuilt, with no uniform declared,
// and a record with an empty set comes out.
TEST_F(ArrayLengthFromUniformTest, EmptyMapRunsAndReplacesNothing) {
    auto* expect = R"(struct S {
  header : vec4<f32>,
  data : array<f32>,
}

@group(1) @binding(2) var<storage, read> s : S;

@group(0) @binding(0) var<storage, read> plain : array<vec4<f32>>;

fn f() -> u32 {
  return (arrayLength(&(s.data)) + arrayLength(&(plain)));
}
)";
    EXPECT_EQ(ApplyWith(kStructBuffer, {}), expect);
    EXPECT_EQ(UsedIndices(), "");
}

// The source already uses the name kest_symbol, so the new structure and variable take the next
// free names. The calls in the unused function and in the phony assignment are replaced too, and
// the three reads go through one uniform.
TEST_F(ArrayLengthFromUniformTest, EveryCallOfEveryFunctionShareOneUniform) {
    auto* src = R"(
var<private> kest_symbol : i32;

@group(0) @binding(0) var<storage, read_write> plain : array<u32>;

fn unused() -> u32 {
  return arrayLength(&(plain));
}

@compute @workgroup_size(1)
fn main() {
  _ = arrayLength(&(plain));
  plain[0] = arrayLength(&(plain));
}
)";
    auto* expect = R"(struct kest_symbol_1 {
  buffer_size : array<vec4<u32>, 1u>,
}

@group(0) @binding(30) var<uniform> kest_symbol_2 : kest_symbol_1;

var<private> kest_symbol : i32;

@group(0) @binding(0) var<storage, read_write> plain : array<u32>;

fn unused() -> u32 {
  return (kest_symbol_2.buffer_size[0u][2u] / 4u);
}

@compute @workgroup_size(1)
fn main() {
  _ = (kest_symbol_2.buffer_size[0u][2u] / 4u);
  plain[0] = (kest_symbol_2.buffer_size[0u][2u] / 4u);
}
)";
    EXPECT_EQ(ApplyWith(src, {{BindingPoint{0, 0}, 2}}), expect);
    EXPECT_EQ(UsedIndices(), "2");
}

TEST_F(ArrayLengthFromUniformTest, ArgumentThroughAPointerIsAnInternalError) {
    // SimplifyPointers runs first in the writers; here the pass stops at the call it cannot read,
    // keeping what it rewrote before it.
    auto* src = R"(
@group(0) @binding(0) var<storage, read> plain : array<u32>;

fn f() -> u32 {
  let p = &(plain);
  return (arrayLength(&(plain)) + arrayLength(p));
}
)";
    auto* expect = R"(struct kest_symbol {
  buffer_size : array<vec4<u32>, 1u>,
}

@group(0) @binding(30) var<uniform> kest_symbol_1 : kest_symbol;

@group(0) @binding(0) var<storage, read> plain : array<u32>;

fn f() -> u32 {
  let p = &(plain);
  return ((kest_symbol_1.buffer_size[0u][0u] / 4u) + arrayLength(p));
}
)";
    // The first call is already replaced when the pass meets `p`, so the expected text mixes one
    // computed length with one remaining arrayLength.
    EXPECT_EQ(ApplyWith(src, {{BindingPoint{0, 0}, 0}}), expect);
    ASSERT_EQ(ice.Messages().size(), 2u);
    EXPECT_EQ(ice.Messages()[0],
              "expected form of arrayLength argument to be &array_var or "
              "&struct_var.array_member");
    // Clears the messages that this test provoked and has checked.
    ice.Reset();
}

}  // namespace
}  // namespace kest::ast::transform
