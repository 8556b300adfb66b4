// Every WGSL text of the project's tests and benchmark shaders that resolves and has an entry
// point, written as HLSL and compiled by glslang's HLSL front end, whose SPIR-V must validate;
// and the writer's planned chain, which must print what the plain chain prints.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_printer/sanitize.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/renamer.h"
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::hlsl::writer {
namespace {

using spirv::writer::test::ProjectShaders;
using spirv::writer::test::Shader;
using spirv::writer::test::SourceRoot;

/// What the writer refuses by design: the message and why HLSL has no form for it.
struct Refusal {
    const char* message;
    const char* reason;
};
const Refusal kRefused[] = {
    {"HLSL backend does not support extension", "an extension the HLSL writer does not take"},
    {"unhandled address space push_constant", "push constants have no HLSL form here"},
};

/// What glslang's HLSL front end cannot take of correct HLSL: the text in its log that names
/// it, and the construct.
struct Limit {
    const char* message;
    const char* construct;
};
const Limit kGlslangLimits[] = {
    {"array constructor needs one argument per array element",
     "the zero value of an array, (T[N])0"},
    {"Expected operand to be vector bool: Any",
     "any() of a scalar bool (glslang makes an OpAny of a scalar)"},
    {"expected Value to be of type Result Type",
     "Interlocked methods of byte-address buffers on int values (glslang mixes int and uint)"},
    {"expected Pointer to point to a value of type Result Type",
     "Interlocked methods of byte-address buffers on int values (glslang mixes int and uint)"},
    {"'Load' : no such field in structure",
     "the templated Load<T> and Store<T> of byte-address buffers (shader model 6.2)"},
    {"'Store' : no such field in structure",
     "the templated Load<T> and Store<T> of byte-address buffers (shader model 6.2)"},
    {"Image Operand Bias can only be used with ImplicitLod opcodes",
     "GatherCmp in fragment shaders (glslang adds a Bias operand)"},
    {"dot4add_",
     "the packed dot products dot4add_i8packed and dot4add_u8packed (shader model 6.4)"},
};

/// glslang's HLSL front end here takes no float16_t at all (as a type, a constructor or a
/// template argument): its parser stops at the name with "HLSL parsing failed". Only such a
/// failure on a line that holds the name is that limit.
constexpr const char* kF16Limit =
    "16-bit floats, float16_t (no 16-bit float type in glslang's HLSL)";

/// Whether glslang's `log` is its parser stopping at a float16_t of `hlsl`: the line
/// "(L): error at column C, HLSL parsing failed." for a line L of the text (from 1) that holds
/// the name. (The column is where the parser gave up, a token or two after the name.)
bool ParserStoppedAtFloat16(const std::string& log, const std::string& hlsl) {
    constexpr std::string_view kFailed = ", HLSL parsing failed.";
    const size_t end = log.find(kFailed);
    if (end == std::string::npos) {
        return false;
    }
    const size_t open = log.rfind('(', end);
    unsigned line = 0;
    unsigned column = 0;
    if (open == std::string::npos ||
        std::sscanf(log.c_str() + open, "(%u): error at column %u", &line, &column) != 2 ||
        line == 0) {
        return false;
    }
    size_t at = 0;
    for (unsigned i = 1; i < line && at != std::string::npos; ++i) {
        at = hlsl.find('\n', at);
        at = at == std::string::npos ? at : at + 1;
    }
    if (at == std::string::npos) {
        return false;
    }
    const size_t line_end = std::min(hlsl.find('\n', at), hlsl.size());
    return std::string_view(hlsl).substr(at, line_end - at).find("float16_t") !=
           std::string_view::npos;
}

/// The construct of the glslang limit that `log`, glslang's log for `hlsl`, shows, or null when
/// the failure is not one.
const char* GlslangLimitOf(const std::string& log, const std::string& hlsl) {
    for (const Limit& limit : kGlslangLimits) {
        if (log.find(limit.message) != std::string::npos) {
            return limit.construct;
        }
    }
    return ParserStoppedAtFloat16(log, hlsl) ? kF16Limit : nullptr;
}

/// The resources of `program` with a binding point.
std::vector<const sem::GlobalVariable*> Resources(const Program& program) {
    std::vector<const sem::GlobalVariable*> resources;
    for (const ast::Variable* variable : program.AST()->global_variables) {
        auto* global = program.Sem().Get<sem::GlobalVariable>(variable);
        if (global != nullptr && global->BindingPoint().has_value()) {
            resources.push_back(global);
        }
    }
    return resources;
}

bool IsStorageBuffer(const sem::GlobalVariable* global) {
    return global->AddressSpace() == core::AddressSpace::kStorage;
}

struct OptionSet {
    const char* name;
    void (*configure)(const Program&, Options&);
};
const OptionSet kOptionSets[] = {
    {"Defaults", [](const Program&, Options&) {}},
    {"NoRobustnessNoWorkgroupInitReflectPolyfill",
     [](const Program&, Options& options) {
         options.disable_robustness = true;
         options.disable_workgroup_init = true;
         options.polyfill_reflect_vec2_f32 = true;
     }},
};

/// Each further option that the Direct3D compile path sets, as it sets it: the registers of
/// the pipeline layout for the shader's bindings (and read-only storage bound as writable),
/// buffers left out of robustness, the interstage locations that the fragment stage reads, the
/// root constant of num_workgroups, and the size of each storage buffer in a uniform.
const OptionSet kDirect3DOptionSets[] = {
    {"RemappedBindingsAndAccess",
     [](const Program& program, Options& options) {
         for (const sem::GlobalVariable* global : Resources(program)) {
             const BindingPoint point = *global->BindingPoint();
             if (point.binding % 2 == 0) {
                 options.remapped_binding_points[point] = {point.group, 100 + point.binding};
             }
             if (IsStorageBuffer(global) && global->Access() == core::Access::kRead) {
                 options.remapped_access[point] = core::Access::kReadWrite;
             }
         }
     }},
    {"RobustnessIgnoresStorageBuffers",
     [](const Program& program, Options& options) {
         for (const sem::GlobalVariable* global : Resources(program)) {
             if (IsStorageBuffer(global)) {
                 options.robustness_ignored_bindings.push_back(*global->BindingPoint());
             }
         }
     }},
    {"InterstageTruncation",
     [](const Program&, Options& options) {
         options.truncate_interstage_variables = true;
         options.interstage_locations.set(0);
         options.interstage_locations.set(2);
     }},
    {"RootConstantBinding",
     [](const Program&, Options& options) {
         options.root_constant_binding_point = {3, 7};
     }},
    {"ArrayLengthSizeIndices",
     [](const Program& program, Options& options) {
         options.array_length_from_uniform.ubo_binding = {4, 0};
         uint32_t index = 0;
         for (const sem::GlobalVariable* global : Resources(program)) {
             if (IsStorageBuffer(global)) {
                 options.array_length_from_uniform
                     .bindpoint_to_size_index[*global->BindingPoint()] = index++;
             }
         }
     }},
    {"EverythingAtOnce",
     [](const Program& program, Options& options) {
         options.disable_workgroup_init = true;
         options.polyfill_reflect_vec2_f32 = true;
         for (const sem::GlobalVariable* global : Resources(program)) {
             const BindingPoint point = *global->BindingPoint();
             options.remapped_binding_points[point] = {point.group + 1, point.binding};
             if (IsStorageBuffer(global)) {
                 options.robustness_ignored_bindings.push_back(point);
                 options.array_length_from_uniform
                     .bindpoint_to_size_index[{point.group + 1, point.binding}] = point.binding;
             }
         }
         options.array_length_from_uniform.ubo_binding = {0, 200};
         options.truncate_interstage_variables = true;
         options.interstage_locations.set(1);
         options.root_constant_binding_point = {0, 201};
     }},
};

/// `set`'s options, binding the two extra resources of every external texture of `program`, as
/// the Direct3D compile path does.
Options OptionsFor(const Program& program, const OptionSet& set) {
    Options options;
    set.configure(program, options);
    for (const ast::Variable* variable : program.AST()->global_variables) {
        auto* global = program.Sem().Get<sem::GlobalVariable>(variable);
        if (global == nullptr || !global->Type()->UnwrapRef()->Is<core::type::ExternalTexture>() ||
            !global->BindingPoint().has_value()) {
            continue;
        }
        const BindingPoint point = *global->BindingPoint();
        options.external_texture_options.bindings_map[point] = {
            /* plane_1 */ {point.group, 1001 + 2 * point.binding},
            /* params */ {point.group, 1000 + 2 * point.binding},
        };
    }
    return options;
}

/// Every option set: the two of the glslang sweep and the Direct3D path's.
std::vector<OptionSet> AllOptionSets() {
    std::vector<OptionSet> sets(std::begin(kOptionSets), std::end(kOptionSets));
    sets.insert(sets.end(), std::begin(kDirect3DOptionSets), std::end(kDirect3DOptionSets));
    return sets;
}

/// `program` as the Direct3D compile path hands it to the writer for `entry_point`: that entry
/// point alone, HLSL keywords renamed, overrides at their defaults.
Program PrepareEntryPoint(const Program& program, const ast::Function* entry_point) {
    ast::transform::Manager manager;
    manager.Add<ast::transform::SingleEntryPoint>();
    manager.Add<ast::transform::SubstituteOverride>();
    manager.Add<ast::transform::Renamer>();
    ast::transform::DataMap inputs;
    inputs.Add<ast::transform::SingleEntryPoint::Config>(
        std::string(entry_point->name->symbol.NameView()));
    inputs.Add<ast::transform::SubstituteOverride::Config>();
    inputs.Add<ast::transform::Renamer::Config>(ast::transform::Renamer::WordList::kHlsl);
    ast::transform::DataMap outputs;
    return manager.Run(program, inputs, outputs);
}

/// Calls `visit` with each entry point of `shader` prepared as by PrepareEntryPoint, for a text
/// that resolves; internal compiler errors are captured.
template <typename VISIT>
void ForEachPreparedEntryPoint(const Shader& shader, VISIT&& visit) {
    ICECaptureForTesting ice;
    test::ParsedProgram parsed = test::Parse(shader.text);
    if (!parsed.program.IsValid() || parsed.program.AST() == nullptr) {
        return;
    }
    for (const ast::Function* function : parsed.program.AST()->functions) {
        if (!function->IsEntryPoint()) {
            continue;
        }
        Program prepared = PrepareEntryPoint(parsed.program, function);
        if (prepared.IsValid()) {
            visit(prepared);
        }
    }
}

class HlslTestShadersTest : public testing::TestWithParam<OptionSet> {
  protected:
    /// Writes one prepared program and compiles its entry points, counting what happens.
    void Check(const Shader& shader, const Program& prepared);

    size_t written = 0;
    size_t compiled = 0;
    std::map<std::string, size_t> refused;
    std::map<std::string, size_t> limited;
};

TEST_P(HlslTestShadersTest, EveryShaderWithAnEntryPointCompilesWithGlslang) {
    const std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    ASSERT_GT(shaders.size(), 100u);

    for (const Shader& shader : shaders) {
        ForEachPreparedEntryPoint(shader,
                                  [&](const Program& prepared) { Check(shader, prepared); });
    }
    std::cout << "entry points written: " << written
              << ", compiled by glslang and valid: " << compiled << "\n";
    for (const auto& [reason, count] : refused) {
        std::cout << "refused (" << reason << "): " << count << "\n";
    }
    for (const auto& [construct, count] : limited) {
        std::cout << "not taken by glslang (" << construct << "): " << count << "\n";
    }
    EXPECT_GT(written, 300u);
}

void HlslTestShadersTest::Check(const Shader& shader, const Program& prepared) {
    {
        {
            Result<Output> result = Generate(prepared, OptionsFor(prepared, GetParam()));
            if (!(result == Success)) {
                const std::string reason = result.Failure().reason.Str();
                const Refusal* known = nullptr;
                for (const Refusal& refusal : kRefused) {
                    if (known == nullptr && reason.find(refusal.message) != std::string::npos) {
                        known = &refusal;
                    }
                }
                if (known != nullptr) {
                    refused[known->reason]++;
                } else {
                    ADD_FAILURE() << shader.where << ": " << reason << "\n" << shader.text;
                }
                return;
            }
            written++;
            bool all = true;
            for (const auto& [name, stage] : result->entry_points) {
                test::GlslangResult compiled_entry =
                    test::CompileWithGlslang(result->hlsl, stage, name);
                if (compiled_entry.ok) {
                    continue;
                }
                all = false;
                if (const char* limit = GlslangLimitOf(compiled_entry.log, result->hlsl)) {
                    limited[limit]++;
                } else {
                    ADD_FAILURE() << shader.where << " entry point " << name << ": "
                                  << compiled_entry.log << "\n"
                                  << shader.text << "\n"
                                  << result->hlsl;
                }
                break;
            }
            compiled += all ? 1 : 0;
        }
    }
}

// Each limit is known by the failure glslang gives for it, not by what else the text holds: a
// text with float16_t or a wave intrinsic that glslang refuses for another reason is a fault.
TEST(GlslangLimitTest, OnlyTheLimitsOwnFailureIsExempt) {
    const std::string f16_text =
        "RWByteAddressBuffer b : register(u0);\n"
        "[numthreads(1, 1, 1)]\n"
        "void main() {\n"
        "  float16_t h = float16_t(0.0h);\n"
        "  b.Store(0u, kest_missing(1u));\n"
        "}\n";
    struct Case {
        const char* what;
        std::string log;
        const std::string& text;
        const char* limit;
    };
    const Case cases[] = {
        {"the parser stops at float16_t",
         "ERROR: 0:4: 'float16_t' : unknown variable \n(4): error at column 13, HLSL parsing "
         "failed.\nERROR: 2 compilation errors.  No code generated.\n",
         f16_text, kF16Limit},
        {"another error in a text with float16_t",
         "ERROR: 0:5: 'kest_missing' : no matching overloaded function found \nERROR: 1 "
         "compilation errors.  No code generated.\n",
         f16_text, nullptr},
        {"the parser stops on a line without float16_t",
         "ERROR: 0:5: ';' : Expected \n(5): error at column 20, HLSL parsing failed.\n", f16_text,
         nullptr},
        {"a wave intrinsic glslang refuses",
         "ERROR: 0:5: 'WaveActiveSum' : no matching overloaded function found \n", f16_text,
         nullptr},
        {"the zero value of an array",
         "ERROR: 0:3: 'constructor' : array constructor needs one argument per array element \n",
         f16_text, "the zero value of an array, (T[N])0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* limit = GlslangLimitOf(c.log, c.text);
        EXPECT_EQ(limit == nullptr ? std::string("none") : std::string(limit),
                  c.limit == nullptr ? std::string("none") : std::string(c.limit));
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets,
                         HlslTestShadersTest,
                         testing::ValuesIn(kOptionSets),
                         [](const testing::TestParamInfo<OptionSet>& info) {
                             return std::string(info.param.name);
                         });

/// The HLSL text of `sanitized`, or the printer's diagnostics where it fails.
std::string PrintedText(SanitizedResult& sanitized) {
    if (!sanitized.program.IsValid()) {
        return "invalid: " + sanitized.program.Diagnostics().Str();
    }
    ASTPrinter printer(sanitized.program, std::move(sanitized.printed_memory_access));
    return printer.Generate() ? printer.Result() : "failed: " + printer.Diagnostics().Str();
}

class PlannedChainTest : public testing::TestWithParam<OptionSet> {
  protected:
    /// Compares the planned chain's text for `program` with the plain chain's: the same text,
    /// or a failure of both. Returns whether the printer wrote the buffer accesses itself.
    bool Compare(const Shader& shader, const Program& program) {
        const Options options = OptionsFor(program, GetParam());
        Result<Output> planned = Generate(program, options);
        const bool printer_writes_accesses =
            SanitizeWithPlan(program, options).printed_memory_access != nullptr;

        SanitizedResult plain = Sanitize(program, options);
        if (!plain.program.IsValid()) {
            EXPECT_FALSE(planned == Success) << shader.where << "\n" << shader.text;
            return printer_writes_accesses;
        }
        ASTPrinter printer(plain.program);
        const bool printed = printer.Generate();
        if (!(planned == Success)) {
            EXPECT_FALSE(printed) << shader.where << ": " << planned.Failure().reason.Str() << "\n"
                                  << shader.text;
            return printer_writes_accesses;
        }
        EXPECT_TRUE(printed) << shader.where << "\n" << shader.text;
        EXPECT_EQ(planned->hlsl, printer.Result()) << shader.where << "\n" << shader.text;
        EXPECT_EQ(planned->used_array_length_indices, plain.used_array_length_indices)
            << shader.where;
        compared++;
        return printer_writes_accesses;
    }

    size_t compared = 0;
};

// Whatever steps the writer lets share a copy, it prints the text that the printer gives for the
// plain chain's program, and fails where that fails.
TEST_P(PlannedChainTest, EveryShaderGivesTheTextOfThePlainChain) {
    std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    ASSERT_GT(shaders.size(), 100u);
    const std::string kDense = "the benchmarks' dense module";
    shaders.push_back({kDense, kest::bench::GenerateDenseModule(4500)});

    size_t written_by_printer = 0;
    for (const Shader& shader : shaders) {
        ForEachPreparedEntryPoint(shader, [&](const Program& prepared) {
            const bool printer_writes_accesses = Compare(shader, prepared);
            EXPECT_TRUE(printer_writes_accesses || shader.where != kDense)
                << "the printer no longer writes the dense module's accesses";
            written_by_printer += printer_writes_accesses ? 1 : 0;
        });
    }
    EXPECT_GT(compared, 400u);
    // The printer writes the buffer accesses of most shaders itself, which spares them the
    // copy of DecomposeMemoryAccess.
    EXPECT_GT(written_by_printer, compared / 2);
}

// Programs that the project's shaders do not hold, where the planned chain once printed another
// text than the plain one.
TEST_P(PlannedChainTest, CornerCasesGiveTheTextOfThePlainChain) {
    const Shader shaders[] = {
        {"a default-only switch on a storage buffer load", R"(
@group(0) @binding(0) var<storage, read_write> b : array<i32>;
@compute @workgroup_size(1) fn main() {
  switch (b[0]) {
    default: { b[1] = 2; }
  }
}
)"},
        {"a default-only switch on an expression of a uniform load", R"(
struct U { v : vec4<i32> }
@group(0) @binding(1) var<uniform> u : U;
@group(0) @binding(0) var<storage, read_write> b : array<i32>;
@compute @workgroup_size(1) fn main() {
  switch (u.v.y + 1) {
    default: { b[1] = 2; }
  }
}
)"},
        {"a default-only switch on a value without a load", R"(
@group(0) @binding(0) var<storage, read_write> b : array<i32>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  switch (i32(i)) {
    default: { b[1] = 2; }
  }
}
)"},
        {"a compound assignment whose value the polyfill makes a call of its helper", R"(
@group(0) @binding(0) var<storage, read_write> b : vec4<i32>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  var v = vec4<i32>(1, 2, 3, 4);
  v.x += clamp(i32(i), 0, 3);
  b = v;
}
)"},
        {"compound assignments whose values the polyfill makes calls of its operators' helpers",
         R"(
const lut = array<vec4u, 2>(vec4u(1u), vec4u(2u));
@group(0) @binding(0) var<storage, read_write> b : array<vec4u, 4>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  var sum = vec4u();
  sum.x += i / 3u;
  sum.y -= i % 3u;
  sum += lut[i % 2u];
  var f = 1.0;
  f *= f32(i) % 3.0;
  var s = 1u;
  s += i << 3u;
  b[0] = sum + vec4u(u32(f), s, 0u, 0u);
}
)"},
    };
    for (const Shader& shader : shaders) {
        SCOPED_TRACE(shader.where);
        test::ParsedProgram parsed = test::Parse(shader.text);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Compare(shader, parsed.program);
    }
    EXPECT_EQ(compared, std::size(shaders));
}

// Assignments that LocalizeStructArrayAssignment rewrites into a pointer `let`, where the
// program only has them after an earlier step: ExpandCompoundAssignment writes a compound
// assignment out into one, the first SimplifyPointers folds a pointer `let` into one. The
// planned chain prints the plain chain's text, which glslang compiles, and every step keeps
// what it declares.
TEST_P(PlannedChainTest, StructArrayAssignmentsMadeByEarlierStepsArePrinted) {
    const Shader shaders[] = {
        {"a compound assignment to an array member of a private structure", R"(
struct S { arr : array<i32, 4> }
var<private> s : S;
@group(0) @binding(0) var<storage, read_write> result : i32;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  s.arr[i] += 1;
  result = s.arr[0];
}
)"},
        {"an increment of an array member of a function variable", R"(
struct S { arr : array<i32, 4> }
@group(0) @binding(0) var<storage, read_write> result : i32;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  var s : S;
  s.arr[i]++;
  result = s.arr[1];
}
)"},
        {"an assignment through a pointer `let` to an array member", R"(
struct S { arr : array<i32, 4> }
@group(0) @binding(0) var<storage, read_write> result : i32;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  var s : S;
  let p = &s.arr;
  (*p)[i] = 1;
  result = s.arr[2];
}
)"},
        {"a compound assignment through a pointer `let` to an array member", R"(
struct S { arr : array<i32, 4> }
@group(0) @binding(0) var<storage, read_write> result : i32;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  var s : S;
  let p = &s.arr;
  (*p)[i] += 3;
  result = s.arr[3];
}
)"},
    };
    for (const Shader& shader : shaders) {
        SCOPED_TRACE(shader.where);
        test::ParsedProgram parsed = test::Parse(shader.text);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        const Options options = OptionsFor(parsed.program, GetParam());
        Result<Output> planned = Generate(parsed.program, options);
        ASSERT_TRUE(planned == Success) << planned.Failure().reason.Str();
        EXPECT_EQ(test::CheckAllEntryPoints(*planned), "");
        Compare(shader, parsed.program);

        ICECaptureForTesting ice;
        SanitizedResult with_check =
            SanitizeWithPlan(parsed.program, options, AnalysisCheck::kAfterEveryStep);
        EXPECT_EQ(ice.Messages(), std::vector<std::string>{});
        EXPECT_EQ(PrintedText(with_check), planned->hlsl);
    }
    EXPECT_EQ(compared, std::size(shaders));
}

// The same for each whole module, as Generate may be given it: every entry point, and the
// declarations in the order written rather than the one a single entry point's preparation
// gives them.
TEST_P(PlannedChainTest, EveryWholeModuleGivesTheTextOfThePlainChain) {
    const std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    for (const Shader& shader : shaders) {
        ICECaptureForTesting ice;
        test::ParsedProgram parsed = test::Parse(shader.text);
        if (!parsed.program.IsValid() || parsed.program.AST() == nullptr) {
            continue;
        }
        ast::transform::DataMap inputs;
        inputs.Add<ast::transform::SubstituteOverride::Config>();
        ast::transform::DataMap outputs;
        std::optional<Program> substituted =
            ast::transform::SubstituteOverride().Apply(parsed.program, inputs, outputs);
        const Program& program = substituted ? *substituted : parsed.program;
        if (program.IsValid()) {
            Compare(shader, program);
        }
    }
    EXPECT_GT(compared, 400u);
}

// Every step of the planned chain keeps the analyses it declares it keeps, checked after each
// step over every shader, entry point by entry point and as a whole module, under every option
// set; and the check changes nothing that the printer writes.
TEST_P(PlannedChainTest, EveryStepKeepsTheAnalysesItDeclares) {
    std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    ASSERT_GT(shaders.size(), 100u);
    shaders.push_back({"the benchmarks' dense module", kest::bench::GenerateDenseModule(4500)});

    size_t checked = 0;
    for (const Shader& shader : shaders) {
        ICECaptureForTesting ice;
        test::ParsedProgram parsed = test::Parse(shader.text);
        if (!parsed.program.IsValid() || parsed.program.AST() == nullptr) {
            continue;
        }
        std::vector<Program> programs;
        for (const ast::Function* function : parsed.program.AST()->functions) {
            if (function->IsEntryPoint()) {
                programs.push_back(PrepareEntryPoint(parsed.program, function));
            }
        }
        ast::transform::DataMap inputs;
        inputs.Add<ast::transform::SubstituteOverride::Config>();
        programs.push_back(
            ast::transform::SubstituteOverride().Run(parsed.program, inputs).program);
        for (const Program& program : programs) {
            if (!program.IsValid()) {
                continue;
            }
            const Options options = OptionsFor(program, GetParam());
            ice.Reset();
            SanitizedResult with_check =
                SanitizeWithPlan(program, options, AnalysisCheck::kAfterEveryStep);
            for (const std::string& message : ice.Messages()) {
                EXPECT_EQ(message.find(" does not keep "), std::string::npos)
                    << shader.where << ": " << message << "\n"
                    << shader.text;
            }
            SanitizedResult without = SanitizeWithPlan(program, options);
            EXPECT_EQ(PrintedText(with_check), PrintedText(without)) << shader.where;
            checked++;
        }
    }
    EXPECT_GT(checked, 800u);
}

INSTANTIATE_TEST_SUITE_P(OptionSets,
                         PlannedChainTest,
                         testing::ValuesIn(AllOptionSets()),
                         [](const testing::TestParamInfo<OptionSet>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kest::hlsl::writer
