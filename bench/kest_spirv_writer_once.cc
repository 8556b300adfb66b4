// Runs the SPIR-V writer once on the dense module, for a profiler that counts instructions
// (callgrind's --toggle-collect on kest::spirv::writer::Generate): one call, nothing timed.
//
//   kest_spirv_writer_once [ir|ast|hlsl]
//
// "ir" (the default) takes the writer's IR road, "ast" its syntax-tree road; "hlsl" runs the HLSL
// writer on the same program. Prints the size of what was written, or the failure.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "dense_module.h"

#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

int main(int argc, char** argv) {
    const std::string_view road = argc > 1 ? argv[1] : "ir";
    if (road != "ir" && road != "ast" && road != "hlsl") {
        std::fprintf(stderr, "usage: %s [ir|ast|hlsl]\n", argv[0]);
        return 2;
    }
    const std::string wgsl = kest::bench::GenerateDenseModule();
    kest::Source::File file("shader.wgsl", wgsl);
    const kest::Program parsed = kest::wgsl::reader::Parse(&file);
    // The pipeline's override values, as the benchmarks give them: every override takes its
    // default, and a module without overrides is passed on as it is.
    kest::ast::transform::DataMap inputs;
    inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
    kest::ast::transform::DataMap outputs;
    const std::optional<kest::Program> substituted =
        kest::ast::transform::SubstituteOverride().Apply(parsed, inputs, outputs);
    const kest::Program& program = substituted ? *substituted : parsed;
    if (!program.IsValid()) {
        std::fprintf(stderr, "%s\n", program.Diagnostics().Str().c_str());
        return 1;
    }
    if (road == "hlsl") {
        auto result = kest::hlsl::writer::Generate(program, kest::hlsl::writer::Options{});
        if (result != kest::Success) {
            std::fprintf(stderr, "%s\n", result.Failure().reason.Str().c_str());
            return 1;
        }
        std::printf("%zu bytes of HLSL\n", result->hlsl.size());
        return 0;
    }
    kest::spirv::writer::Options options;
    options.use_kest_ir = road == "ir";
    auto result = kest::spirv::writer::Generate(program, options);
    if (result != kest::Success) {
        std::fprintf(stderr, "%s\n", result.Failure().reason.Str().c_str());
        return 1;
    }
    std::printf("%zu words of SPIR-V\n", result->spirv.size());
    return 0;
}
