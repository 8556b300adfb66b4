// For tests and tools: random WGSL programs that exercise the uniformity analysis, one per seed.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_PROGRAM_GENERATOR_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_PROGRAM_GENERATOR_FOR_TESTING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kest::wgsl::resolver {

/// What the generated programs lean towards.
enum class UniformityProgramProfile : uint8_t {
    /// Every kind of statement in even measure.
    kGeneral,
    /// Loops of all three kinds nested in each other and in switches, with pointers and variables
    /// stored to on some of their paths and read after them.
    kLoopHeavy,
    /// Loops as in kLoopHeavy, with more requirements and more calls, and functions mostly
    /// uniform until late: most programs break a requirement, often deep in loops or through a
    /// helper's parameter, and many at a severity the analysis goes on after, so that the reports
    /// are what they test.
    kViolation,
};

/// "general", "loop-heavy" or "violation".
std::string_view ProfileName(UniformityProgramProfile profile);

/// A WGSL program made from `seed` and `profile` alone: the text is the same on every platform,
/// compiler and standard library. A compute or a fragment shader with helper functions, loops,
/// switches, pointers passed to helpers that store through them on some paths, uniform and
/// non-uniform values, barriers and derivatives, and diagnostic filters at every level. Apart from
/// uniformity the program is meant to be valid WGSL; one statement or construct header per line,
/// so that dropping lines shrinks it.
std::string GenerateUniformityProgram(uint64_t seed, UniformityProgramProfile profile);

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_PROGRAM_GENERATOR_FOR_TESTING_H_
