// The IR road's differential: every program that the resolver accepts is written on the IR road
// as valid SPIR-V, or refused for one of the reasons the road refuses by design. The inputs are
// the uniformity tests' random programs, of every profile, and every WGSL text of the project;
// each fault found is shrunk and kept as a case below. The programs take the writer's option sets
// in turn.
//
// The fixed set runs in every build. KEST_IR_DIFFERENTIAL_COUNT=N runs N seeds of each profile
// instead, from KEST_IR_DIFFERENTIAL_FIRST (1 by default), and prints the figures, as in
//   KEST_IR_DIFFERENTIAL_COUNT=100000 kest_spirv_writer_test --gtest_filter='*Generated*'

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ir_road_differential_for_testing.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_program_generator_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_shrinker_for_testing.h"

namespace kest::spirv::writer {
namespace {

using test::FaultSignature;
using test::IrRoadOptionSet;
using test::IrRoadOutcome;
using test::IrRoadVerdict;
using test::WriteOnTheIrRoad;
using wgsl::resolver::GenerateUniformityProgram;
using wgsl::resolver::ProfileName;
using wgsl::resolver::ShrinkWgsl;
using wgsl::resolver::UniformityProgramProfile;

// The fixed set: seeds [kFirstSeed, kFirstSeed + kSeedsPerProfile) of each profile.
constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kSeedsPerProfile = 1500;
// Faults shrunk in one run; the others are counted and listed by seed.
constexpr size_t kFaultsShrunk = 3;

/// Whether `profile` is one of the generator's profiles. The switch names every profile, so that
/// a profile added to the generator fails the build here until the differential runs it too.
bool IsAProfile(UniformityProgramProfile profile) {
    switch (profile) {
        case UniformityProgramProfile::kGeneral:
        case UniformityProgramProfile::kLoopHeavy:
        case UniformityProgramProfile::kViolation:
            return true;
    }
    return false;
}

/// Every profile of the generator.
std::vector<UniformityProgramProfile> EveryProfile() {
    std::vector<UniformityProgramProfile> profiles;
    for (unsigned value = 0; value < 256; value++) {
        const auto profile = static_cast<UniformityProgramProfile>(value);
        if (IsAProfile(profile)) {
            profiles.push_back(profile);
        }
    }
    return profiles;
}

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

/// The option set of the `index`-th program of a run: each in turn.
const IrRoadOptionSet& OptionSetFor(uint64_t index) {
    return test::kIrRoadOptionSets[index % std::size(test::kIrRoadOptionSets)];
}

/// `wgsl` shrunk while the resolver accepts it and the IR road fails it, with the options of
/// `set`, with the same fault.
std::string Shrunk(const std::string& wgsl,
                   const IrRoadOutcome& fault,
                   const IrRoadOptionSet& set) {
    const std::string signature = FaultSignature(fault);
    return ShrinkWgsl(wgsl,
                      [&](std::string_view text) {
                          return FaultSignature(WriteOnTheIrRoad(text, set)) == signature;
                      })
        .text;
}

/// The figures of a run.
struct Tally {
    size_t programs = 0;
    size_t accepted = 0;
    size_t written = 0;
    std::map<std::string, size_t> refused;
    size_t faults = 0;
    size_t shrunk = 0;

    void Count(const std::string& where,
               const std::string& wgsl,
               const IrRoadOptionSet& set,
               const IrRoadOutcome& outcome) {
        programs++;
        switch (outcome.verdict) {
            case IrRoadVerdict::kNotAccepted:
                return;
            case IrRoadVerdict::kWritten:
                written++;
                break;
            case IrRoadVerdict::kRefusedByDesign:
                refused[outcome.refusal->reason]++;
                break;
            case IrRoadVerdict::kFault:
                faults++;
                if (shrunk < kFaultsShrunk) {
                    shrunk++;
                    ADD_FAILURE() << where << " with " << set.name << ": " << outcome.message
                                  << "\nshrunk:\n"
                                  << Shrunk(wgsl, outcome, set);
                } else {
                    ADD_FAILURE() << where << " with " << set.name << ": " << outcome.message;
                }
                break;
        }
        accepted++;
    }

    std::string Figures() const {
        std::string text = std::to_string(programs) + " programs, " + std::to_string(accepted) +
                           " accepted by the resolver, " + std::to_string(written) +
                           " written and valid, " + std::to_string(faults) + " faults";
        for (const auto& [reason, count] : refused) {
            text += "; refused by design, " + reason + ": " + std::to_string(count);
        }
        return text;
    }
};

// --- The generated programs ----------------------------------------------------------------------

class IrRoadDifferentialTest : public testing::TestWithParam<UniformityProgramProfile> {};

TEST_P(IrRoadDifferentialTest, GeneratedProgramsAreWrittenAsValidSpirv) {
    const uint64_t first = FromEnvironment("KEST_IR_DIFFERENTIAL_FIRST", kFirstSeed);
    const uint64_t count = FromEnvironment("KEST_IR_DIFFERENTIAL_COUNT", kSeedsPerProfile);
    Tally tally;
    for (uint64_t seed = first; seed < first + count; seed++) {
        const std::string wgsl = GenerateUniformityProgram(seed, GetParam());
        const IrRoadOptionSet& set = OptionSetFor(seed);
        tally.Count(std::string(ProfileName(GetParam())) + " seed " + std::to_string(seed), wgsl,
                    set, WriteOnTheIrRoad(wgsl, set));
    }
    std::cout << ProfileName(GetParam()) << " seeds " << first << " to " << first + count - 1
              << ": " << tally.Figures() << "\n";
    EXPECT_EQ(tally.faults, 0u);
    // The programs are valid apart from uniformity, and about one in six is uniform too (the
    // others the resolver refuses): the road sees hundreds of programs, not a handful.
    EXPECT_GT(tally.written, count / 10) << tally.Figures();
}

INSTANTIATE_TEST_SUITE_P(EveryProfile,
                         IrRoadDifferentialTest,
                         testing::ValuesIn(EveryProfile()),
                         [](const testing::TestParamInfo<UniformityProgramProfile>& info) {
                             std::string name;
                             for (char c : ProfileName(info.param)) {
                                 name += c == '-' ? '_' : c;
                             }
                             return name;
                         });

TEST(IrRoadDifferentialProfilesTest, EveryProfileOfTheGeneratorIsRun) {
    const std::vector<UniformityProgramProfile> profiles = EveryProfile();
    ASSERT_GE(profiles.size(), 2u);
    for (UniformityProgramProfile profile : profiles) {
        // Each profile makes programs of its own.
        EXPECT_FALSE(GenerateUniformityProgram(kFirstSeed, profile).empty())
            << ProfileName(profile);
    }
    EXPECT_NE(GenerateUniformityProgram(kFirstSeed, profiles[0]),
              GenerateUniformityProgram(kFirstSeed, profiles[1]));
}

// --- The faults found ----------------------------------------------------------------------------

/// A program on which the IR road failed: the generator's seed and profile, and the program shrunk
/// while the fault stayed.
struct FaultCase {
    const char* name;
    UniformityProgramProfile profile;
    uint64_t seed;
    const char* shrunk;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.name;
}

const FaultCase kFaultsFound[] = {
    // A discard left in a function that no entry point calls was a kill followed by a block that
    // nothing branched to, which lies outside the loop and so may not branch to its continue
    // target.
    {"DiscardBeforeAContinueInAFor", UniformityProgramProfile::kGeneral, 13155, R"(
@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
var<private> pv : i32;
fn nonuni() -> i32 { return sb[0]; }
fn h18(c19 : i32, c20 : i32) {
  for (var it22 = 0; ; it22 += 1) {
    if (pv < nonuni()) { break; }
    discard;
  }
}
@fragment
fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  return vec4<f32>(0.0);
}
)"},
    {"DiscardInAForInASwitchCase", UniformityProgramProfile::kLoopHeavy, 2510, R"(
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn uni() -> i32 { return ub.x; }
fn h19(c20 : i32, c21 : i32) {
  switch pv {
    case 1, default: {
          for (var it26 = 0; ; it26 += 1) {
            if (uni() < ub.y) { break; }
              discard;
          }
    }
  }
}
@fragment
fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  return vec4<f32>(0.0);
}
)"},
    {"DiscardInALoopWithABreakIf", UniformityProgramProfile::kLoopHeavy, 10895, R"(
@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn nonuni() -> i32 { return sb[0]; }
fn keep(p : ptr<function, i32>) -> i32 { return 0; }
fn h0(q1 : ptr<function, i32>) {
  loop {
          discard;
    continuing {
      break if (ub.x > keep(q1));
    }
  }
}
fn h8(c9 : i32) {
  var x12 = pv;
  switch ub.z {
    case -2: {
      loop {
        continuing {
          switch pv {
            case 2, default: {
                if (nonuni() < 0) {
                } else {
                  h0(&x12);
                }
            }
          }
          break if (ub.y >= -2);
        }
      }
    }
    case -1, 0, default: {
    }
  }
}
@fragment
fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  return vec4<f32>(0.0);
}
)"},
    // Not from the generator: within a continuing block no kill is valid at all.
    {"DiscardInAContinuingBlock", UniformityProgramProfile::kGeneral, 0, R"(
var<private> pv : i32;
fn h() {
  loop {
    pv += 1;
    continuing {
      discard;
      break if pv > 3;
    }
  }
}
@fragment
fn main() -> @location(0) vec4<f32> {
  return vec4<f32>(0.0);
}
)"},
};

class IrRoadFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(IrRoadFaultTest, TheShrunkProgramAndItsSeedAreWrittenAsValidSpirv) {
    for (const IrRoadOptionSet& set : test::kIrRoadOptionSets) {
        SCOPED_TRACE(set.name);
        const IrRoadOutcome shrunk = WriteOnTheIrRoad(GetParam().shrunk, set);
        EXPECT_EQ(shrunk.verdict, IrRoadVerdict::kWritten) << shrunk.message;
        if (GetParam().seed != 0) {
            const IrRoadOutcome whole = WriteOnTheIrRoad(
                GenerateUniformityProgram(GetParam().seed, GetParam().profile), set);
            EXPECT_EQ(whole.verdict, IrRoadVerdict::kWritten) << whole.message;
        }
    }
}

TEST_P(IrRoadFaultTest, TheSyntaxTreeRoadWritesTheShrunkProgramAsValidSpirv) {
    test::ParsedProgram parsed = test::Parse(GetParam().shrunk);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> written = Generate(parsed.program, Options{});
    ASSERT_EQ(written, Success) << written.Failure().reason.Str();
    EXPECT_EQ(test::Validate(written->spirv), "") << test::Disassemble(written->spirv);
}

INSTANTIATE_TEST_SUITE_P(FaultsFound,
                         IrRoadFaultTest,
                         testing::ValuesIn(kFaultsFound),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// --- The project's texts -------------------------------------------------------------------------

TEST(IrRoadDifferentialTest, EveryTextOfTheProjectIsWrittenAsValidSpirv) {
    Tally tally;
    uint64_t index = 0;
    for (const test::Shader& shader : test::ProjectShaders(test::SourceRoot())) {
        const IrRoadOptionSet& set = OptionSetFor(index++);
        tally.Count(shader.where, shader.text, set, WriteOnTheIrRoad(shader.text, set));
    }
    std::cout << "the project's texts: " << tally.Figures() << "\n";
    EXPECT_EQ(tally.faults, 0u);
    EXPECT_GT(tally.written, 900u) << tally.Figures();
}

}  // namespace
}  // namespace kest::spirv::writer
