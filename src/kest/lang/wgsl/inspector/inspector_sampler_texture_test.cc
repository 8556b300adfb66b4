// Tests of the inspector's sampler/texture pairs, traced through function parameters to the
// module-scope variables they originate from.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/inspector/inspector_test_helper.h"

namespace kest::wgsl::inspector {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// {sampler group, sampler binding, texture group, texture binding}.
using Pair = std::vector<uint32_t>;

// Turns each pair into four plain numbers, sampler first, which ElementsAre can compare and gtest
// can print. Order and duplicates are kept, so a test sees a pair that is reported twice.
std::vector<Pair> Pairs(VectorRef<SamplerTexturePair> pairs) {
    std::vector<Pair> out;
    for (const SamplerTexturePair& p : pairs) {
        out.push_back({p.sampler_binding_point.group, p.sampler_binding_point.binding,
                       p.texture_binding_point.group, p.texture_binding_point.binding});
    }
    return out;
}

// Lets the tests treat a query that returns a std::vector like one that returns a VectorRef. The
// inner call builds its own numbers and returns them by value, so nothing refers to `copy` after
// it is destroyed.
std::vector<Pair> Pairs(const std::vector<SamplerTexturePair>& pairs) {
    Vector<SamplerTexturePair, 4> copy;
    for (const SamplerTexturePair& p : pairs) {
        copy.Push(p);
    }
    return Pairs(VectorRef<SamplerTexturePair>(copy));
}

// The same texture and sampler are sampled twice, yet one pair is expected. WGSL names the texture
// first while a pair lists the sampler first, so s at binding 2 and t at binding 1 read as {0, 2,
// 0, 1}.
TEST_F(InspectorTest, DirectSamplingGivesOnePair) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(1) var t : texture_2d<f32>;
@group(0) @binding(2) var s : sampler;
@fragment
fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  return textureSample(t, s, uv) + textureSample(t, s, uv * 2.0);
}
)");
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")), ElementsAre(Pair{0, 2, 0, 1}));
    EXPECT_FALSE(inspector->HasError());
}

// Tracing starts at the texture call inside f and goes up to the callers of f. Texture and sampler
// are taken together from one call site: t1 goes with s1 and t2 with s2, and mixed pairs such as
// t1 with s2 must not appear.
TEST_F(InspectorTest, HelperParametersGiveEveryEntryPointEveryPair) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t1 : texture_2d<f32>;
@group(0) @binding(1) var s1 : sampler;
@group(1) @binding(0) var t2 : texture_2d<f32>;
@group(1) @binding(1) var s2 : sampler;
fn f(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {
  return textureSample(tex, smp, vec2<f32>());
}
@fragment fn a() -> @location(0) vec4<f32> { return f(t1, s1); }
@fragment fn b() -> @location(0) vec4<f32> { return f(t2, s2); }
)");
    // The helper's call sites are followed whichever entry point they belong to, in the order
    // of the call sites.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("a")),
                ElementsAre(Pair{0, 1, 0, 0}, Pair{1, 1, 1, 0}));
    // Although b passes only t2 and s2, the pair from the call in a still comes first, since that
    // call site stands earlier in the module.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("b")),
                ElementsAre(Pair{0, 1, 0, 0}, Pair{1, 1, 1, 0}));
}

// Here only the sampler is a parameter. The texture is already a module-scope variable and stays
// the same while the sampler is followed to the callers. Three calls of f give two pairs, because
// f(s1) occurs twice.
TEST_F(InspectorTest, GlobalTextureWithSamplerParameters) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s1 : sampler;
@group(0) @binding(2) var s2 : sampler;
fn f(smp : sampler) -> vec4<f32> {
  return textureSample(t, smp, vec2<f32>());
}
@fragment fn main() -> @location(0) vec4<f32> { return f(s1) + f(s2) + f(s1); }
)");
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")),
                ElementsAre(Pair{0, 1, 0, 0}, Pair{0, 2, 0, 0}));
}

// The two parameters can reach their origins at different depths. For inner(tex, smp) both are
// followed through middle up to main, giving {0, 1, 0, 0}. For inner(other, smp) the texture is
// settled in middle, while the sampler must still be followed one call further, giving {0, 1, 2,
// 3}.
TEST_F(InspectorTest, ParametersFollowedThroughSeveralCallers) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(2) @binding(3) var other : texture_2d<f32>;
fn inner(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {
  return textureSampleLevel(tex, smp, vec2<f32>(), 0.0);
}
fn middle(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {
  return inner(tex, smp) + inner(other, smp);
}
@compute @workgroup_size(1) fn main() { _ = middle(t, s); }
)");
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")),
                ElementsAre(Pair{0, 1, 0, 0}, Pair{0, 1, 2, 3}));
}

// Two different reasons for having no pair: the parameters of `uncalled` have no call site to lead
// to a variable, and `unreached` samples real variables but main does not call it, directly or
// through another function.
TEST_F(InspectorTest, UnreachedAndUncalledHelpersContributeNothing) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
fn uncalled(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {
  return textureSample(tex, smp, vec2<f32>());
}
fn unreached() -> vec4<f32> {
  return textureSample(t, s, vec2<f32>());
}
fn calls_unreached() -> vec4<f32> { return unreached(); }
@fragment fn main() -> @location(0) vec4<f32> { return textureLoad(t, vec2<i32>(), 0); }
)");
    // textureLoad takes no sampler: it makes no pair.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")), IsEmpty());
}

TEST_F(InspectorTest, PlaceholderStandsForTheMissingSampler) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(3) @binding(4) var u : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@fragment fn main() -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<i32>(), 0) + textureSample(u, s, vec2<f32>());
}
)");
    // No variable in the module has group 7 and binding 8, so this point cannot be mistaken for a
    // real sampler.
    const BindingPoint placeholder{7, 8};
    // The textureLoad call comes first in the expression, so its placeholder pair leads. Running
    // this query before the one without a placeholder also checks that {7, 8} does not leak into
    // the later result.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main", placeholder)),
                ElementsAre(Pair{7, 8, 0, 0}, Pair{0, 1, 3, 4}));
    // The cached query knows only real pairs.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")), ElementsAre(Pair{0, 1, 3, 4}));
}

// A failed lookup must not spoil later ones: main still gives its pair. `plain` is asked last,
// after main has produced a pair, and must stay empty.
TEST_F(InspectorTest, UnknownNameFirstThenAValidOne) {
    Inspector* inspector = Inspect(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@fragment fn main() -> @location(0) vec4<f32> { return textureSample(t, s, vec2<f32>()); }
@fragment fn plain() -> @location(0) vec4<f32> { return vec4<f32>(); }
)");
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("nope")), IsEmpty());
    EXPECT_TRUE(inspector->HasError());
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")), ElementsAre(Pair{0, 1, 0, 0}));
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("plain")), IsEmpty());
}

TEST_F(InspectorTest, EachChainOfCallersIsWalkedOnce) {
    // Every function calls the next twice with the same arguments: 2^48 paths lead from the
    // sampling call to the entry point, and each pair of origins is walked once.
    std::string wgsl = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
fn step0(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {
  return textureSample(tex, smp, vec2<f32>());
}
)";
    // Walking every path would take 2^48, about 2.8 * 10^14, steps. If the tracing stopped merging
    // equal pairs of origins, this test would run practically without end rather than report a
    // mismatch.
    constexpr int kChain = 48;
    // Starts at 1 because step0, which makes the sampling call, is already in the text. For i = 1
    // this appends a step1 that returns step0(tex, smp) + step0(tex, smp), so each level doubles
    // the number of paths.
    for (int i = 1; i <= kChain; i++) {
        const std::string previous = "step" + std::to_string(i - 1);
        wgsl += "fn step" + std::to_string(i) +
                "(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {\n  return " + previous +
                "(tex, smp) + " + previous + "(tex, smp);\n}\n";
    }
    // Only here do the parameters meet real variables, at the far end of the chain from the
    // sampling call.
    wgsl += "@fragment fn main() -> @location(0) vec4<f32> { return step" + std::to_string(kChain) +
            "(t, s); }\n";
    Inspector* inspector = Inspect(wgsl);
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("main")), ElementsAre(Pair{0, 1, 0, 0}));
}

// An entry point's pairs come in the order of the texture calls in the module that it reaches,
// whether many entry points share the function that makes them or few do.
TEST_F(InspectorTest, PairsFollowTheTextureCallsInModuleOrder) {
    // In module order the texture calls are: u with r in early, t with s in late, u with r again
    // in late, then t with s in direct. The functions call each other in another order on purpose,
    // so that call order and module order give different results.
    std::string wgsl = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(1) @binding(0) var u : texture_2d<f32>;
@group(1) @binding(1) var r : sampler;
fn early() -> vec4<f32> { return textureSampleLevel(u, r, vec2<f32>(), 0.0); }
fn late() -> vec4<f32> {
  return textureSampleLevel(t, s, vec2<f32>(), 0.0) + textureSampleLevel(u, r, vec2<f32>(), 1.0);
}
fn shared_helper() -> vec4<f32> { return late() + early(); }
@compute @workgroup_size(1) fn lone() { _ = late(); }
@compute @workgroup_size(1) fn direct() {
  _ = textureSampleLevel(t, s, vec2<f32>(), 0.0);
  _ = early();
}
)";
    // Twelve entry points reach the texture calls through shared_helper, while lone and direct
    // reach them on their own, so both widely shared and rarely shared calls are covered.
    constexpr int kSharing = 12;
    for (int i = 0; i < kSharing; i++) {
        wgsl += "@compute @workgroup_size(1) fn e" + std::to_string(i) +
                "() { _ = shared_helper(); }\n";
    }
    Inspector* inspector = Inspect(wgsl);
    // shared_helper calls late before early, but early stands first in the module, so its pair {1,
    // 1, 1, 0} leads. The same pair occurs again in late and is not repeated.
    for (int i = 0; i < kSharing; i++) {
        EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("e" + std::to_string(i))),
                    ElementsAre(Pair{1, 1, 1, 0}, Pair{0, 1, 0, 0}))
            << i;
    }
    // Reaches late but not early, so t with s comes first here: the same two pairs in the opposite
    // order.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("lone")),
                ElementsAre(Pair{0, 1, 0, 0}, Pair{1, 1, 1, 0}));
    // The body samples t with s before it calls early, yet early's pair leads because its texture
    // call stands earlier in the module.
    EXPECT_THAT(Pairs(inspector->GetSamplerTextureUses("direct")),
                ElementsAre(Pair{1, 1, 1, 0}, Pair{0, 1, 0, 0}));
    EXPECT_FALSE(inspector->HasError());
}

}  // namespace
}  // namespace kest::wgsl::inspector
