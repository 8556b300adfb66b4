// The uniformity analysis against the graph that carries every variable through every loop and
// switch, on random programs and on the reproducers that random programs found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/resolver/uniformity_differential_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_program_generator_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_shrinker_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

// The fixed set that every build runs: seeds [kFirstSeed, kFirstSeed + kSeedsPerProfile) of each
// profile. The on-demand tool (tools/uniformity_differential) runs any others.
constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kSeedsPerProfile = 1500;

constexpr UniformityProgramProfile kProfiles[] = {UniformityProgramProfile::kGeneral,
                                                  UniformityProgramProfile::kLoopHeavy,
                                                  UniformityProgramProfile::kViolation};

using Analysis = UniformityAnalysisForTesting;

Analysis Analyze(std::string_view wgsl,
                 UniformityGraphForTesting graph,
                 bool name_variables = true) {
    return AnalyzeWithErrorsForTesting(wgsl, graph, name_variables);
}

std::string Outcome(const Analysis& analysis) {
    return UniformityOutcomeText(analysis);
}

// --- The fixed set -------------------------------------------------------------------------------

class UniformityDifferentialTest : public testing::TestWithParam<UniformityProgramProfile> {};

TEST_P(UniformityDifferentialTest, AnalysisGivesTheOraclesVerdictAndDiagnostics) {
    size_t resolved = 0;
    size_t rejected = 0;
    size_t reported = 0;
    size_t differences = 0;
    size_t tag_differences = 0;
    size_t tagged = 0;
    size_t internal_errors = 0;
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeedsPerProfile; seed++) {
        const std::string wgsl = GenerateUniformityProgram(seed, GetParam());
        const Analysis ours = Analyze(wgsl, UniformityGraphForTesting::kLinear);
        const Analysis oracle = Analyze(wgsl, UniformityGraphForTesting::kCarryEverything);
        resolved += ours.run.resolved ? 1 : 0;
        rejected += ours.run.resolved && !ours.run.valid ? 1 : 0;
        reported += ours.run.resolved && (!ours.run.valid || ours.run.diagnostics.find(
                                                                 " warning: ") != std::string::npos)
                        ? 1
                        : 0;
        internal_errors += ours.internal_errors + oracle.internal_errors;
        EXPECT_EQ(ours.internal_errors, 0u) << "seed " << seed << "\n" << wgsl;
        // Every function's tags, which the callers read, are the same on both graphs.
        tagged += ours.run.tags.empty() ? 0 : 1;
        if (ours.run.tags != oracle.run.tags && ++tag_differences <= 3) {
            ADD_FAILURE() << "seed " << seed << ": the tags differ\n--- analysis\n"
                          << ours.run.tags << "--- oracle\n"
                          << oracle.run.tags << wgsl;
        }
        if (Outcome(ours) != Outcome(oracle)) {
            // The first few are shrunk and shown in full; the rest are only counted.
            if (++differences <= 3) {
                ADD_FAILURE() << "seed " << seed
                              << ": the analysis and the oracle differ; shrunk:\n"
                              << ShrunkDifference(wgsl);
            }
        }
    }
    EXPECT_EQ(differences, 0u);
    EXPECT_EQ(tag_differences, 0u);
    EXPECT_EQ(internal_errors, 0u);
    // Nearly every program that resolves has a function with tags to compare.
    EXPECT_GE(tagged, kSeedsPerProfile * 9 / 10);
    // A program that does not resolve tests nothing; nearly all must.
    EXPECT_GE(resolved, kSeedsPerProfile * 97 / 100);
    // Both verdicts are common, so that the reports are compared as well as the verdicts.
    EXPECT_GE(rejected, kSeedsPerProfile / 5);
    EXPECT_LE(rejected, kSeedsPerProfile * 9 / 10);
    if (GetParam() == UniformityProgramProfile::kViolation) {
        // Most of its programs have a report, which is made from the graphs that carry
        // everything.
        EXPECT_GE(reported, kSeedsPerProfile * 3 / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles,
                         UniformityDifferentialTest,
                         testing::ValuesIn(kProfiles),
                         [](const testing::TestParamInfo<UniformityProgramProfile>& info) {
                             switch (info.param) {
                                 case UniformityProgramProfile::kLoopHeavy:
                                     return "LoopHeavy";
                                 case UniformityProgramProfile::kViolation:
                                     return "Violation";
                                 case UniformityProgramProfile::kGeneral:
                                     break;
                             }
                             return "General";
                         });

// Without names for the value nodes that stand for no syntax node, a report that names one as a
// source raises an internal compiler error. The fixed set must reach such reports, or it could not
// tell whether the names are there.
TEST(UniformityDifferentialTest, ReachesReportsThatNameValueNodesWithoutSyntax) {
    size_t raised = 0;
    for (UniformityProgramProfile profile : kProfiles) {
        for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeedsPerProfile; seed++) {
            const std::string wgsl = GenerateUniformityProgram(seed, profile);
            const Analysis unnamed = Analyze(wgsl, UniformityGraphForTesting::kCarryEverything,
                                             /* name_variables */ false);
            if (unnamed.internal_errors > 0) {
                raised++;
                EXPECT_THAT(unnamed.run.diagnostics,
                            testing::HasSubstr("unhandled source of non-uniformity"));
            }
        }
    }
    EXPECT_GT(raised, 0u);
}

// Past the budget of the graphs that carry everything, every report is made from the default
// graphs: the verdict, the main diagnostic and the tags stay the oracle's, and nothing raises an
// internal compiler error.
TEST(UniformityDifferentialTest, PastTheReportBudgetTheVerdictsAndTheErrorsStay) {
    UniformityGraphOptions options;
    options.report_budget = 1;
    size_t fell_back = 0;
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeedsPerProfile / 3; seed++) {
        const std::string wgsl =
            GenerateUniformityProgram(seed, UniformityProgramProfile::kViolation);
        ICECaptureForTesting ice;
        const UniformityRunForTesting short_of_room =
            AnalyzeUniformityWithOptionsForTesting(wgsl, options);
        EXPECT_TRUE(ice.Reports().empty()) << "seed " << seed;
        const Analysis oracle = Analyze(wgsl, UniformityGraphForTesting::kCarryEverything);
        fell_back += short_of_room.report_cost.fell_back ? 1 : 0;
        EXPECT_EQ(short_of_room.valid, oracle.run.valid) << "seed " << seed;
        EXPECT_EQ(short_of_room.tags, oracle.run.tags) << "seed " << seed;
        const auto first_line = [](const std::string& text) {
            return text.substr(0, text.find('\n'));
        };
        EXPECT_EQ(first_line(short_of_room.diagnostics), first_line(oracle.run.diagnostics))
            << "seed " << seed;
    }
    EXPECT_GE(fell_back, kSeedsPerProfile / 3 * 3 / 4);
}

// --- Reproducers ---------------------------------------------------------------------------------

/// A program on which the analysis and the oracle once differed, shrunk from a generated one.
struct Reproducer {
    const char* name;
    /// The generated program it was shrunk from, as the generator made it when the case was
    /// added.
    UniformityProgramProfile profile;
    uint64_t seed;
    const char* wgsl;
};

void PrintTo(const Reproducer& reproducer, std::ostream* os) {
    *os << reproducer.name;
}

class UniformityDifferentialReproducerTest : public testing::TestWithParam<Reproducer> {};

TEST_P(UniformityDifferentialReproducerTest, AnalysisGivesTheOraclesVerdictAndDiagnostics) {
    const Analysis ours = Analyze(GetParam().wgsl, UniformityGraphForTesting::kLinear);
    const Analysis oracle = Analyze(GetParam().wgsl, UniformityGraphForTesting::kCarryEverything);
    ASSERT_TRUE(ours.run.resolved) << ours.run.diagnostics;
    EXPECT_EQ(Outcome(ours), Outcome(oracle));
    EXPECT_EQ(ours.run.tags, oracle.run.tags);
    EXPECT_EQ(ours.internal_errors, 0u);
    EXPECT_EQ(oracle.internal_errors, 0u);
}

const Reproducer kReproducers[] = {
    // A `for` whose body calls a helper that stores through its pointer in one case of a switch,
    // then an inner `for` that changes the variable on some paths: the note went to the inner
    // `break` instead of the outer `for`.
    {"PointerStoredInASwitchCaseOfACallee", UniformityProgramProfile::kLoopHeavy, 1076,
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn uni() -> i32 { return ub.x; }
fn keep(p : ptr<function, i32>) -> i32 { return 0; }
fn condset(p : ptr<function, i32>, c : i32) { if (c > 0) { *p = 1; } }
fn h0(q1 : ptr<function, i32>) {
  for (var it2 = 0; ; it2 += 1) {
      if (it2 == (it2 & it2)) { break; }
      switch (uni() & 0) {
        case -1, default: {
          if (((keep(&it2) - ub.z) != pv) && (ub.w != 0)) { continue; }
        }
        case 0, 1: {
          *q1 = ub.z;
        }
      }
  }
}
fn h6(c7 : i32) {
  for (var it8 = 0; it8 < ub.y; it8++) {
      h0(&it8);
    for (var it10 = 0; ; it10 += 1) {
      if (it10 >= ub.y) { break; }
      while ((uni() | -2) != (uni() ^ uni())) {
      }
      condset(&it8, it10);
      if ((4 > (c7 - 7)) || (sb[1] >= it8)) { break; }
      workgroupBarrier();
    }
  }
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
}
)"},
    // Nested `for`, `while` and `switch` where a case changes the loop variable: the note went
    // to the outer `for` and named `pv` instead of the `while` and `nonuni`.
    {"LoopVariableChangedInASwitchCase", UniformityProgramProfile::kLoopHeavy, 1211,
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn uni() -> i32 { return ub.x; }
fn nonuni() -> i32 { return sb[0]; }
fn keep(p : ptr<function, i32>) -> i32 { return 0; }
fn barrier_if(c : i32) { if (c > 0) { workgroupBarrier(); } }
fn h0(c1 : i32) {
  loop {
    if true { break; }
    for (var it2 = 0; it2 < (pv + uni()); it2++) {
      @diagnostic(error, derivative_uniformity) while (((uni() | pv) == it2) && (uni() > c1)) {
        @diagnostic(info, derivative_uniformity) for (var it3 = c1; it3 < uni(); it3 += 1) {
        }
        _ = keep(&it2);
        switch (-1 + it2) {
          case 2, 3: {
              barrier_if(it2);
              it2 = (uni() | (nonuni() & uni()));
          }
          case 7, default: {
          }
        }
      }
    }
  }
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
}
)"},
    // A `while` conditioned on a pointer parameter's contents that it does not change: the source
    // note named the parameter at its use instead of the read at its declaration.
    {"PointerParameterReadInAWhileCondition", UniformityProgramProfile::kGeneral, 55588,
     R"(@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn barrier_ptr(q : ptr<function, i32>) { if (*q == 0) { storageBarrier(); } }
fn h7(q8 : ptr<function, i32>, c9 : i32) -> i32 {
  var v10 = ub.w;
  while (*q8 != ub.x) {
      barrier_ptr(&v10);
  }
  return (pv + v10);
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v25 = pv;
  v25 = h7(&v25, v25);
}
)"},
    // A `for` inside a switch case, bounded by a pointer `let` to the outer loop's variable: the
    // control-flow note went to the inner `for` instead of the outer one.
    {"PointerLetInASwitchCaseOfAFor", UniformityProgramProfile::kLoopHeavy, 44464,
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
fn uni() -> i32 { return ub.x; }
fn nonuni() -> i32 { return sb[0]; }
fn h6(c7 : i32) -> i32 {
  for (var it9 = (nonuni() | c7); it9 < uni(); it9 += 1) {
    switch uni() {
      case 4, 5: {
        let p10 = &it9;
          for (var it11 = ub.x; it11 < *p10; it11 += 1) {
            storageBarrier();
          }
      }
      default: {
      }
    }
  }
  return (9 | uni());
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
}
)"},
    // A helper that increments through a pointer inside a `while`, then an `if` on the contents:
    // another control point and another source.
    {"IncrementThroughAPointerInAWhile", UniformityProgramProfile::kGeneral, 46820,
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
var<workgroup> wg : i32;
fn uni() -> i32 { return ub.x; }
fn nonuni() -> i32 { return sb[0]; }
fn readp(p : ptr<function, i32>) -> i32 { return *p; }
fn incp(q : ptr<function, i32>) { (*q)++; }
fn h15(q16 : ptr<function, i32>, c17 : i32, c18 : i32) -> i32 {
  var v21 = pv;
    while ((v21 > (nonuni() ^ ub.z)) && (pv == v21)) {
      incp(q16);
    }
    if (*q16 != ub.x) {
      if (uni() < readp(&v21)) {
        v21 = workgroupUniformLoad(&wg);
      }
    }
  return ub.z;
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
}
)"},
    // A `loop` with `break if` on a built-in value around an `if`/`else` that reads a variable
    // it declares: the note went to the `if` instead of the `break if`.
    {"LoopWithBreakIfAndAnElse", UniformityProgramProfile::kGeneral, 97166,
     R"(@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
var<workgroup> wg : i32;
fn uni() -> i32 { return ub.x; }
fn readp(p : ptr<function, i32>) -> i32 { return *p; }
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  loop {
    var v16 : i32;
    for (var it17 = 0; ; it17 += 1) {
      if (uni() >= (ub.w - ub.w)) { break; }
    }
    if ((pv <= (-3 + ub.z)) || (ub.y == uni())) {
    } else {
      if ((readp(&v16) - wg) >= v16) {
        v16 = workgroupUniformLoad(&wg);
      }
    }
    continuing {
      break if ((wg < pv) || (2 == i32(lid)));
    }
  }
}
)"},
    // A `for` bounded by a variable that a helper stores to on some paths, around an `else if`
    // with a `loop`: the note went to the inner `loop` instead of the `for`.
    {"ConditionalStoreInAForWithElseIf", UniformityProgramProfile::kGeneral, 15956,
     R"(enable brisalin_experimental_full_ptr_parameters;
@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
var<workgroup> wg : i32;
fn uni() -> i32 { return ub.x; }
fn nonuni() -> i32 { return sb[0]; }
fn condset(p : ptr<function, i32>, c : i32) { if (c > 0) { *p = 1; } }
fn h0(q1 : ptr<function, i32>, c2 : i32, q3 : ptr<function, i32>) {
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  let l19 = (pv | uni());
  var v20 = (pv + (l19 & 9));
    var a21 : array<i32, 4>;
    for (var it22 = 0; it22 < v20; it22++) {
      condset(&v20, (l19 + ub.w));
      if ((uni() - nonuni()) <= it22) {
        while (ub.w <= ub.y) {
        }
      } else if (it22 != workgroupUniformLoad(&wg)) {
        @diagnostic(warning, derivative_uniformity) loop {
          if ((l19 | i32(lid)) != (i32(lid) & a21[3])) { break; }
          h0(&v20, ub.x, &a21[3]);
        }
      }
    }
}
)"},
    // A `while` after a call that reads the loop variable through a pointer, in a `for`: the
    // note went to the `while` instead of the `for`.
    {"WhileAfterAPointerCallInAFor", UniformityProgramProfile::kLoopHeavy, 953,
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
@group(0) @binding(2) var tex : texture_2d<f32>;
@group(0) @binding(3) var smp : sampler;
fn nonuni() -> i32 { return sb[0]; }
fn sample_ptr(q : ptr<function, i32>) -> vec4<f32> { if (*q > 0) { return textureSample(tex, smp, vec2<f32>(0.5)); } return vec4<f32>(0.0); }
@fragment
fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  for (var it7 = (ub.x + i32(pos.x)); it7 < 5; it7 += 1) {
    loop {
      if (nonuni() <= ub.x) { break; }
    }
    _ = sample_ptr(&it7);
      while (i32(pos.x) < it7) {
            _ = fwidth(f32(5));
      }
  }
  return vec4<f32>(0.0);
}
)"},
};

INSTANTIATE_TEST_SUITE_P(Shrunk,
                         UniformityDifferentialReproducerTest,
                         testing::ValuesIn(kReproducers),
                         [](const testing::TestParamInfo<Reproducer>& info) {
                             return std::string(info.param.name);
                         });

// --- The generator -------------------------------------------------------------------------------

TEST(UniformityProgramGeneratorTest, TheSeedAloneMakesTheText) {
    for (UniformityProgramProfile profile : kProfiles) {
        std::set<std::string> texts;
        for (uint64_t seed = 0; seed < 50; seed++) {
            const std::string text = GenerateUniformityProgram(seed, profile);
            EXPECT_EQ(text, GenerateUniformityProgram(seed, profile));
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), 50u);
    }
    EXPECT_NE(GenerateUniformityProgram(7, UniformityProgramProfile::kGeneral),
              GenerateUniformityProgram(7, UniformityProgramProfile::kLoopHeavy));
}

/// A run of consecutive seeds of one profile and the hash of their texts, one after another.
struct PinnedPrograms {
    UniformityProgramProfile profile;
    uint64_t first_seed;
    uint64_t count;
    uint64_t hash;
};

// The texts of these seeds as the generator makes them. A build that draws the parts of a line
// in another order (the operands of `+` and the arguments of a call are evaluated in an order
// that differs between compilers) makes other texts and fails here, before any reproducer named
// by its seed goes astray. A deliberate change to the generator changes the hashes.
constexpr PinnedPrograms kPinnedPrograms[] = {
    {UniformityProgramProfile::kGeneral, kFirstSeed, 200, 0xfec9efe390bdf61full},
    {UniformityProgramProfile::kLoopHeavy, kFirstSeed, 200, 0xaf320ef2ee6f8675ull},
    {UniformityProgramProfile::kGeneral, uint64_t{1} << 40, 20, 0xd3ad0d906c908f0full},
    {UniformityProgramProfile::kLoopHeavy, uint64_t{1} << 40, 20, 0xafcf36ab61ac59bdull},
    {UniformityProgramProfile::kViolation, kFirstSeed, 200, 0x2c5ffd359ec92e06ull},
};

TEST(UniformityProgramGeneratorTest, TheSeedsMakeThePinnedTexts) {
    for (const PinnedPrograms& pinned : kPinnedPrograms) {
        std::string texts;
        for (uint64_t seed = pinned.first_seed; seed < pinned.first_seed + pinned.count; seed++) {
            texts += GenerateUniformityProgram(seed, pinned.profile);
        }
        const uint64_t hash = Fnv1a64ForTesting(texts);
        EXPECT_EQ(hash, pinned.hash)
            << ProfileName(pinned.profile) << " seeds from " << pinned.first_seed << " hash to "
            << std::hex << std::showbase << hash << "; the first text:\n"
            << GenerateUniformityProgram(pinned.first_seed, pinned.profile);
    }
}

/// How many lines of the functions' bodies contain `word`, over the fixed set of `profile`.
/// The lines of one-line helpers, which every program has, are not counted.
std::map<std::string, size_t> CountInBodies(UniformityProgramProfile profile,
                                            const std::vector<std::string>& words) {
    std::map<std::string, size_t> counts;
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeedsPerProfile; seed++) {
        const std::string text = GenerateUniformityProgram(seed, profile);
        size_t deepest = 0;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            if (line.starts_with("fn ") && line.ends_with("}")) {
                continue;
            }
            deepest = std::max(deepest, line.find_first_not_of(' ') / 2);
            for (const std::string& word : words) {
                counts[word] += line.find(word) != std::string_view::npos ? 1 : 0;
            }
        }
        // Statements inside five nested constructs inside a function.
        counts["nested five deep"] += deepest >= 6 ? 1 : 0;
    }
    return counts;
}

TEST(UniformityProgramGeneratorTest, EveryProfileMixesEveryConstruct) {
    const std::vector<std::string> words = {
        // Declarations and stores.
        "var v", " : i32;", "let l", "var a", "var w", " = &", "[", ".y = ", "(*", " += ", "++;",
        // Control flow.
        "loop {", "continuing {", "break if ", "for (var", "; ; ", "while ", "switch ", "case ",
        ", default:", "default:", "} else if ", "} else {", "break;", "continue;", "return",
        // Sources and calls.
        "ub.", "sb[", "pv", "readp(", "condset(", "setp(", "incp(", "addp(", "setx(", "seti(",
        "keep(",
        // Diagnostic filters on functions and statements.
        "@diagnostic(off", "@diagnostic(info", "@diagnostic(warning", "@diagnostic(error",
        "derivative_uniformity) loop", "derivative_uniformity) if", "derivative_uniformity) for",
        "derivative_uniformity) while", "derivative_uniformity) switch"};
    const std::vector<std::string> compute = {"i32(lid)",
                                              "wg",
                                              "workgroupBarrier();",
                                              "storageBarrier();",
                                              "workgroupUniformLoad(&wg)",
                                              "barrier_if(",
                                              "barrier_ptr("};
    const std::vector<std::string> fragment = {"i32(pos.x)", "discard;",   "textureSample(",
                                               "dpdx(",      "dpdy(",      "fwidth(",
                                               "deriv_if(",  "sample_ptr("};
    for (UniformityProgramProfile profile : kProfiles) {
        SCOPED_TRACE(ProfileName(profile));
        std::vector<std::string> all = words;
        all.insert(all.end(), compute.begin(), compute.end());
        all.insert(all.end(), fragment.begin(), fragment.end());
        std::map<std::string, size_t> counts = CountInBodies(profile, all);
        all.push_back("nested five deep");
        for (const std::string& word : all) {
            EXPECT_GE(counts[word], 10u) << "'" << word << "'";
        }
    }
}

TEST(UniformityProgramGeneratorTest, ModuleScopeDiagnosticDirectives) {
    std::set<std::string> directives;
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + 200; seed++) {
        const std::string text =
            GenerateUniformityProgram(seed, UniformityProgramProfile::kGeneral);
        if (text.starts_with("diagnostic(")) {
            directives.insert(text.substr(0, text.find(',')));
        }
    }
    EXPECT_THAT(directives, testing::ElementsAre("diagnostic(error", "diagnostic(info",
                                                 "diagnostic(off", "diagnostic(warning"));
}

// --- The shrinker --------------------------------------------------------------------------------

TEST(UniformityShrinkerTest, KeepsWhatTheReportNeedsAndDropsTheRest) {
    // The first program of the fixed set that fails on a barrier; shrunk while it still does.
    const std::string message = "'workgroupBarrier' must only be called from uniform control flow";
    auto fails_on_barrier = [&](std::string_view wgsl) {
        const Analysis analysis = Analyze(wgsl, UniformityGraphForTesting::kLinear);
        return analysis.run.resolved && !analysis.run.valid &&
               analysis.run.diagnostics.find(message) != std::string::npos;
    };
    std::string wgsl;
    for (uint64_t seed = kFirstSeed; wgsl.empty(); seed++) {
        std::string text = GenerateUniformityProgram(seed, UniformityProgramProfile::kGeneral);
        if (fails_on_barrier(text)) {
            wgsl = std::move(text);
        }
    }
    const ShrinkResult shrunk = ShrinkWgsl(wgsl, fails_on_barrier);
    EXPECT_TRUE(fails_on_barrier(shrunk.text));
    EXPECT_GT(shrunk.attempts, 0u);
    const auto lines = [](std::string_view text) {
        return std::count(text.begin(), text.end(), '\n');
    };
    // A barrier under a non-uniform condition needs a handful of lines.
    EXPECT_LE(lines(shrunk.text), 20) << shrunk.text;
    EXPECT_LT(lines(shrunk.text) * 4, lines(wgsl));
}

TEST(UniformityShrinkerTest, DropsElsePartsAndUnwrapsBodies) {
    const std::string wgsl =
        "fn f() {\n"
        "  if a {\n"
        "    keep;\n"
        "  } else if b {\n"
        "    x;\n"
        "  } else {\n"
        "    y;\n"
        "  }\n"
        "  loop {\n"
        "    z;\n"
        "  }\n"
        "}\n";
    // Holds while "keep;" is there, inside a function, and the braces balance.
    auto holds = [](std::string_view text) {
        return text.find("keep;") != std::string_view::npos && text.starts_with("fn f() {\n") &&
               std::count(text.begin(), text.end(), '{') ==
                   std::count(text.begin(), text.end(), '}');
    };
    EXPECT_EQ(ShrinkWgsl(wgsl, holds).text, "fn f() {\n    keep;\n}\n");
}

TEST(UniformityShrinkerTest, TakesOperandsAndDropsAttributes) {
    const std::string wgsl =
        "fn f() {\n"
        "  @diagnostic(off, derivative_uniformity) if ((a + (keep | b)) == g(c, d)) {\n"
        "    keep;\n"
        "  }\n"
        "}\n";
    // Holds while both "keep"s and the call are there.
    auto holds = [](std::string_view text) {
        size_t keeps = 0;
        for (size_t at = text.find("keep"); at != std::string_view::npos;
             at = text.find("keep", at + 1)) {
            keeps++;
        }
        return keeps == 2 && text.find("g(c, d)") != std::string_view::npos;
    };
    EXPECT_EQ(ShrinkWgsl(wgsl, holds).text, "  if (keep == g(c, d)) {\n    keep;\n  }\n");
}

}  // namespace
}  // namespace kest::wgsl::resolver
