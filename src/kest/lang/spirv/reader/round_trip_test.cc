// Kest's own output read back: every WGSL shader of the project that the SPIR-V writer turns
// into a module reads back into a program that resolves, and that program is written again as
// a module that passes spirv-val.

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::reader {
namespace {

/// What the reader refuses by design in modules the writer makes, and why.
struct Refusal {
    // Looked for as a substring of the whole diagnostics text, so a short piece covers a family of
    // errors: "OpGroupNonUniform" matches the name of any instruction that begins with it.
    const char* message;
    const char* reason;
};
// One match is enough to count a module as refused, so a message here should be narrow enough not
// to excuse an unrelated error.
const Refusal kRefused[] = {
    {"unhandled float width: 16", "the reader reads 32-bit floats only"},
    {"unknown SPIR-V storage class: 9", "push constants have no WGSL address space here"},
    {"unhandled GLSL.std.450 instruction 36",
     "ModfStruct, which the writer makes of modf, is not read: its result structure has no WGSL "
     "type to name"},
    {"unknown SPIR-V builtin: 41", "subgroup builtins are not read"},
    {"unknown SPIR-V builtin: 36", "subgroup builtins are not read"},
    {"pointer parameters in this address space are not supported",
     "WGSL passes only function, private and workgroup pointers"},
    {"OpSDot", "packed dot products are not read"},
    {"OpUDot", "packed dot products are not read"},
    {"OpGroupNonUniform", "subgroup operations are not read"},
    {"@location(0) appears multiple times",
     "the Index decoration of dual-source blending is not read"},
};

/// The modules whose read-back the uniformity analysis refuses by design, found by their file
/// and a line of their text. No other module may fail it: that would be a fault of the reader.
struct NonUniformModule {
    // Matched as part of the shader's `where`; `line` must also occur in its text, because one
    // source file can hold many shaders.
    const char* file;
    const char* line;
    const char* reason;
};
// The test compares the size of this table with the number of modules refused through it, so an
// entry that matches no module, or two of them, fails the test.
const NonUniformModule kNonUniform[] = {
    {"src/kest/lang/wgsl/resolver/uniformity_test.cc", "fn barrier_if(v : u32) -> u32 {",
     "workgroupUniformLoad's result is uniform by WGSL's rule alone; the SPIR-V the writer makes "
     "of it, a barrier, a load and a barrier, reads as non-uniform"},
    {"src/vorn/native/shader_module_test.cc", "@diagnostic(warning, derivative_uniformity)",
     "a textureSample in non-uniform control flow, which only the WGSL's diagnostic directive "
     "allows; SPIR-V has no such directive"},
};
// Kept out of kRefused on purpose: there it would excuse this error in every module, not just in
// those listed in kNonUniform.
constexpr const char* kUniformityError = "must only be called from uniform control flow";

// The first entry whose file and line both match, or null when the shader is not listed. The
// pointer is into the constant table, so it stays valid.
const NonUniformModule* FindNonUniform(const spirv::writer::test::Shader& shader) {
    for (const NonUniformModule& module : kNonUniform) {
        if (shader.where.find(module.file) != std::string::npos &&
            shader.text.find(module.line) != std::string::npos) {
            return &module;
        }
    }
    return nullptr;
}

TEST(SpirvReaderRoundTripTest, WriterOutputReadsBack) {
    size_t written = 0;
    size_t read_back = 0;
    size_t refused = 0;
    size_t non_uniform_refused = 0;
    for (const auto& shader :
         spirv::writer::test::ProjectShaders(spirv::writer::test::SourceRoot())) {
        ICECaptureForTesting ice;
        auto parsed = spirv::writer::test::Parse(shader.text, shader.where);
        // Shaders that stop here or at one of the next checks are passed over before `written`
        // goes up, so they don't enter the totals.
        if (!parsed.program.IsValid() || parsed.program.AST() == nullptr) {
            continue;
        }
        bool has_entry_point = false;
        for (const ast::Function* function : parsed.program.AST()->functions) {
            has_entry_point = has_entry_point || function->IsEntryPoint();
        }
        if (!has_entry_point) {
            continue;
        }
        ast::transform::DataMap inputs;
        // The config is added empty: no override gets a value from the test.
        inputs.Add<ast::transform::SubstituteOverride::Config>();
        auto substituted = ast::transform::SubstituteOverride().Run(parsed.program, inputs);
        if (!substituted.program.IsValid()) {
            continue;
        }
        auto first = spirv::writer::Generate(substituted.program, spirv::writer::Options{});
        if (first != Success) {
            continue;
        }
        written++;
        // The count has already gone up, so the 8th, 16th, 24th module and so on are offered as
        // seeds, named writer_8, writer_16, writer_24.
        if (written % 8 == 0) {
            test::SaveSeed("writer_" + std::to_string(written), first->spirv);
        }
        Options options;
        options.allow_brisalin_extensions = true;
        Program program = Read(first->spirv, options);
        if (!program.IsValid()) {
            const std::string reason = program.Diagnostics().Str();
            bool known = false;
            for (const Refusal& refusal : kRefused) {
                known = known || reason.find(refusal.message) != std::string::npos;
            }
            // Both conditions are needed: a listed module that fails with some other error is
            // still reported, unless kRefused knows that error.
            if (const NonUniformModule* module = FindNonUniform(shader);
                module != nullptr && reason.find(kUniformityError) != std::string::npos) {
                known = true;
                non_uniform_refused++;
            }
            if (known) {
                refused++;
                continue;
            }
            // ToWgsl gives the diagnostics here, since the program is invalid. The failure doesn't
            // end the loop, so one run reports every such module.
            ADD_FAILURE() << shader.where << "\n"
                          << test::ToWgsl(program) << "\n"
                          << spirv::writer::test::Disassemble(first->spirv);
            continue;
        }
        read_back++;
        auto second = spirv::writer::Generate(program, spirv::writer::Options{});
        // Fatal, unlike the other checks in the loop, because `second->spirv` is read next and
        // exists only on success.
        ASSERT_EQ(second, Success) << shader.where << "\n"
                                   << second.Failure().reason.Str() << "\n"
                                   << test::ToWgsl(program);
        EXPECT_EQ(spirv::writer::test::Validate(second->spirv), "") << shader.where << "\n"
                                                                    << test::ToWgsl(program);
    }
    // Without this floor the test would pass when no shaders are found, as the sum below would
    // then be 0 + 0 == 0.
    EXPECT_GT(written, 50u);
    // A module reported as a failure above is in neither count: with 60 written, 55 read back and
    // 4 refused, 59 differs from 60.
    EXPECT_EQ(read_back + refused, written);
    // Every module listed as non-uniform is still written and still refused for it.
    EXPECT_EQ(non_uniform_refused, std::size(kNonUniform));
    std::printf("%zu modules written, %zu read back, %zu refused by design\n", written, read_back,
                refused);
}

}  // namespace
}  // namespace kest::spirv::reader
