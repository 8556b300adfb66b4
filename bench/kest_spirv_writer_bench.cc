// Benchmarks of the SPIR-V writer: WGSL text to SPIR-V words, against glslang compiling the same
// shaders written in GLSL to SPIR-V, in the same run.
//
// Two shaders, each in WGSL for Kest and in GLSL for glslang:
//   Flock  the compute pass of a flocking simulation, about 60 lines;
//   Dense  dense_module.h's generated compute module, about 45,000 lines.
// Figures (each reports lines/s):
//   BM_KestFlock, BM_KestDense        Kest's whole road: reading and resolving the WGSL, the
//                                     pipeline's override values, the sanitising transforms and
//                                     the builder, to the words of the module
//   BM_GlslangFlock, BM_GlslangDense  glslang's: parsing and linking the GLSL and its SPIR-V
//                                     generation: the baselines
//   BM_KestDenseSanitizeAndBuild      Kest's writer alone on the resolved dense module: its
//                                     share of BM_KestDense
//   BM_KestIrFlock, BM_KestIrDense    the same road with the writer's IR road (use_kest_ir):
//                                     conversion to IR, lowering, the raise passes and the
//                                     printer in place of the sanitising transforms and builder
//   BM_KestIrDensePrint               the IR road's printer alone on the raised dense module: its
//                                     share of BM_KestIrDense
//   BM_KestIrDenseRaise               the IR road's raise passes alone on the lowered dense module
//                                     (conversion, lowering and teardown untimed): their share
//   BM_KestZeroValues                 both roads over zero values that drivers build element by
//                                     element, at N and 2N: what the writers count, and refuse
//                                     past the module's budget, beside BM_HlslZeroValues
//   BM_KestConstantCopies             both roads over constants that drivers copy element by
//                                     element at each use, at N and 2N, as BM_KestZeroValues
// The ratios asked for are BM_KestX / BM_GlslangX and BM_KestIrX / BM_KestX. Kest's road does more
// than glslang's: it clamps every index and polyfills the builtins whose native forms misbehave.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dense_module.h"
#include "glslang_compile.h"

#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/raise/raise.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/utils/diagnostic/source.h"

namespace {

constexpr std::string_view kFlockWgsl = R"(
struct Particle {
  pos : vec2<f32>,
  vel : vec2<f32>,
}
struct SimParams {
  deltaT : f32,
  rule1Distance : f32,
  rule2Distance : f32,
  rule3Distance : f32,
  rule1Scale : f32,
  rule2Scale : f32,
  rule3Scale : f32,
}
struct Particles {
  particles : array<Particle>,
}
@binding(0) @group(0) var<uniform> params : SimParams;
@binding(1) @group(0) var<storage, read> particlesA : Particles;
@binding(2) @group(0) var<storage, read_write> particlesB : Particles;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) invocation_id : vec3<u32>) {
  let index = invocation_id.x;
  if (index >= arrayLength(&particlesA.particles)) {
    return;
  }
  var vPos = particlesA.particles[index].pos;
  var vVel = particlesA.particles[index].vel;
  var cMass = vec2<f32>(0.0);
  var cVel = vec2<f32>(0.0);
  var colVel = vec2<f32>(0.0);
  var cMassCount = 0u;
  var cVelCount = 0u;
  for (var i = 0u; i < arrayLength(&particlesA.particles); i++) {
    if (i == index) {
      continue;
    }
    let pos = particlesA.particles[i].pos;
    let vel = particlesA.particles[i].vel;
    if (distance(pos, vPos) < params.rule1Distance) {
      cMass += pos;
      cMassCount++;
    }
    if (distance(pos, vPos) < params.rule2Distance) {
      colVel -= pos - vPos;
    }
    if (distance(pos, vPos) < params.rule3Distance) {
      cVel += vel;
      cVelCount++;
    }
  }
  if (cMassCount > 0u) {
    cMass = cMass / vec2<f32>(f32(cMassCount)) - vPos;
  }
  if (cVelCount > 0u) {
    cVel /= f32(cVelCount);
  }
  vVel += cMass * params.rule1Scale + colVel * params.rule2Scale + cVel * params.rule3Scale;
  vVel = normalize(vVel) * clamp(length(vVel), 0.0, 0.1);
  vPos = vPos + vVel * params.deltaT;
  if (vPos.x < -1.0) { vPos.x = 1.0; }
  if (vPos.x > 1.0) { vPos.x = -1.0; }
  if (vPos.y < -1.0) { vPos.y = 1.0; }
  if (vPos.y > 1.0) { vPos.y = -1.0; }
  particlesB.particles[index].pos = vPos;
  particlesB.particles[index].vel = vVel;
}
)";

constexpr std::string_view kFlockGlsl = R"(#version 450
layout(local_size_x = 64) in;
struct Particle {
  vec2 pos;
  vec2 vel;
};
layout(std140, set = 0, binding = 0) uniform SimParams {
  float deltaT;
  float rule1Distance;
  float rule2Distance;
  float rule3Distance;
  float rule1Scale;
  float rule2Scale;
  float rule3Scale;
} params;
layout(std430, set = 0, binding = 1) readonly buffer ParticlesA {
  Particle particles[];
} particlesA;
layout(std430, set = 0, binding = 2) buffer ParticlesB {
  Particle particles[];
} particlesB;

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index >= uint(particlesA.particles.length())) {
    return;
  }
  vec2 vPos = particlesA.particles[index].pos;
  vec2 vVel = particlesA.particles[index].vel;
  vec2 cMass = vec2(0.0);
  vec2 cVel = vec2(0.0);
  vec2 colVel = vec2(0.0);
  uint cMassCount = 0u;
  uint cVelCount = 0u;
  for (uint i = 0u; i < uint(particlesA.particles.length()); i++) {
    if (i == index) {
      continue;
    }
    vec2 pos = particlesA.particles[i].pos;
    vec2 vel = particlesA.particles[i].vel;
    if (distance(pos, vPos) < params.rule1Distance) {
      cMass += pos;
      cMassCount++;
    }
    if (distance(pos, vPos) < params.rule2Distance) {
      colVel -= pos - vPos;
    }
    if (distance(pos, vPos) < params.rule3Distance) {
      cVel += vel;
      cVelCount++;
    }
  }
  if (cMassCount > 0u) {
    cMass = cMass / vec2(float(cMassCount)) - vPos;
  }
  if (cVelCount > 0u) {
    cVel /= float(cVelCount);
  }
  vVel += cMass * params.rule1Scale + colVel * params.rule2Scale + cVel * params.rule3Scale;
  vVel = normalize(vVel) * clamp(length(vVel), 0.0, 0.1);
  vPos = vPos + vVel * params.deltaT;
  if (vPos.x < -1.0) { vPos.x = 1.0; }
  if (vPos.x > 1.0) { vPos.x = -1.0; }
  if (vPos.y < -1.0) { vPos.y = 1.0; }
  if (vPos.y > 1.0) { vPos.y = -1.0; }
  particlesB.particles[index].pos = vPos;
  particlesB.particles[index].vel = vVel;
}
)";

size_t LineCount(std::string_view text) {
    size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    return lines;
}

/// The same module in GLSL: the same functions in the same order.
std::string DenseGlsl(std::string_view wgsl) {
    size_t function_count = 0;
    for (size_t at = wgsl.find("fn update_"); at != std::string_view::npos;
         at = wgsl.find("fn update_", at + 1)) {
        function_count++;
    }
    return kest::bench::GenerateDenseGlsl(function_count - 1);  // Less update_base.
}

/// Kest's whole road from WGSL text to SPIR-V words; empty on failure.
std::vector<uint32_t> KestCompile(std::string_view wgsl,
                                  std::string* error = nullptr,
                                  bool use_kest_ir = false) {
    kest::Source::File file("shader.wgsl", wgsl);
    kest::Program program = kest::wgsl::reader::Parse(&file);
    if (!program.IsValid()) {
        if (error) {
            *error = program.Diagnostics().Str();
        }
        return {};
    }
    // The pipeline's override values: every override takes its default. A module without
    // overrides is passed on as it is.
    kest::ast::transform::DataMap inputs;
    inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
    kest::ast::transform::DataMap outputs;
    std::optional<kest::Program> substituted =
        kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs);
    kest::spirv::writer::Options options;
    options.use_kest_ir = use_kest_ir;
    kest::Result<kest::spirv::writer::Output> result =
        kest::spirv::writer::Generate(substituted ? *substituted : program, options);
    if (!(result == kest::Success)) {
        if (error) {
            *error = result.Failure().reason.Str();
        }
        return {};
    }
    return std::move(result->spirv);
}

void RunKest(benchmark::State& state, std::string_view wgsl, bool use_kest_ir = false) {
    std::string error;
    if (KestCompile(wgsl, &error, use_kest_ir).empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(KestCompile(wgsl, nullptr, use_kest_ir));
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(LineCount(wgsl) * state.iterations()), benchmark::Counter::kIsRate);
}

void RunGlslang(benchmark::State& state, const std::string& glsl) {
    static kest::bench::GlslangProcess process;
    std::string error;
    if (kest::bench::GlslangCompile(glsl, &error).empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kest::bench::GlslangCompile(glsl));
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(LineCount(glsl) * state.iterations()), benchmark::Counter::kIsRate);
}

const std::string& DenseWgslText() {
    static const std::string text = kest::bench::GenerateDenseModule();
    return text;
}

const std::string& DenseGlslText() {
    static const std::string text = DenseGlsl(DenseWgslText());
    return text;
}

void BM_KestFlock(benchmark::State& state) {
    RunKest(state, kFlockWgsl);
}
BENCHMARK(BM_KestFlock)->Unit(benchmark::kMicrosecond);

void BM_KestIrFlock(benchmark::State& state) {
    RunKest(state, kFlockWgsl, /* use_kest_ir */ true);
}
BENCHMARK(BM_KestIrFlock)->Unit(benchmark::kMicrosecond);

void BM_GlslangFlock(benchmark::State& state) {
    RunGlslang(state, std::string(kFlockGlsl));
}
BENCHMARK(BM_GlslangFlock)->Unit(benchmark::kMicrosecond);

void BM_KestDense(benchmark::State& state) {
    RunKest(state, DenseWgslText());
}
BENCHMARK(BM_KestDense)->Unit(benchmark::kMillisecond);

void BM_KestIrDense(benchmark::State& state) {
    RunKest(state, DenseWgslText(), /* use_kest_ir */ true);
}
BENCHMARK(BM_KestIrDense)->Unit(benchmark::kMillisecond);

void BM_GlslangDense(benchmark::State& state) {
    RunGlslang(state, DenseGlslText());
}
BENCHMARK(BM_GlslangDense)->Unit(benchmark::kMillisecond);

/// The dense module read and resolved, with every override at its default: what the writer is
/// given.
struct ResolvedDense {
    static kest::ast::transform::Transform::Output Substitute(const kest::Program& program) {
        kest::ast::transform::DataMap inputs;
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
        return kest::ast::transform::SubstituteOverride().Run(program, inputs);
    }

    kest::Source::File file{"shader.wgsl", DenseWgslText()};
    kest::Program parsed = kest::wgsl::reader::Parse(&file);
    kest::ast::transform::Transform::Output substituted = Substitute(parsed);

    /// The resolved program, or null after skipping `state` with its diagnostics.
    const kest::Program* ProgramOrSkip(benchmark::State& state) const {
        if (!substituted.program.IsValid()) {
            state.SkipWithError(substituted.program.Diagnostics().Str().c_str());
            return nullptr;
        }
        return &substituted.program;
    }
};

void BM_KestDenseSanitizeAndBuild(benchmark::State& state) {
    const std::string& wgsl = DenseWgslText();
    const ResolvedDense dense;
    const kest::Program* program = dense.ProgramOrSkip(state);
    if (program == nullptr) {
        return;
    }
    for (auto _ : state) {
        kest::spirv::writer::SanitizedProgram sanitized =
            kest::spirv::writer::SanitizeForBuilder(*program, kest::spirv::writer::Options{});
        kest::spirv::writer::ASTPrinter printer(sanitized.program, false, false, sanitized.steps);
        benchmark::DoNotOptimize(printer.Generate());
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(LineCount(wgsl) * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KestDenseSanitizeAndBuild)->Unit(benchmark::kMillisecond);

void BM_KestIrDenseRaise(benchmark::State& state) {
    const std::string& wgsl = DenseWgslText();
    const ResolvedDense dense;
    const kest::Program* program = dense.ProgramOrSkip(state);
    if (program == nullptr) {
        return;
    }
    // The raise changes the module in place, so each iteration raises a module of its own,
    // converted and lowered with the timer paused; its teardown is paused too.
    std::optional<kest::core::ir::Module> module;
    for (auto _ : state) {
        state.PauseTiming();
        module.reset();
        auto converted = kest::wgsl::reader::ProgramToIR(*program);
        if (!(converted == kest::Success)) {
            state.SkipWithError(converted.Failure().reason.Str().c_str());
            return;
        }
        module.emplace(std::move(*converted));
        if (!(kest::wgsl::reader::Lower(*module) == kest::Success)) {
            state.SkipWithError("lowering the dense module failed");
            return;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            kest::spirv::writer::raise::Raise(*module, kest::spirv::writer::Options{}));
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(LineCount(wgsl) * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KestIrDenseRaise)->Unit(benchmark::kMillisecond);

void BM_KestIrDensePrint(benchmark::State& state) {
    const std::string& wgsl = DenseWgslText();
    const ResolvedDense dense;
    const kest::Program* program = dense.ProgramOrSkip(state);
    if (program == nullptr) {
        return;
    }
    auto converted = kest::wgsl::reader::ProgramToIR(*program);
    if (!(converted == kest::Success)) {
        state.SkipWithError(converted.Failure().reason.Str().c_str());
        return;
    }
    kest::core::ir::Module module = std::move(*converted);
    if (!(kest::wgsl::reader::Lower(module) == kest::Success) ||
        !(kest::spirv::writer::raise::Raise(module, kest::spirv::writer::Options{}) ==
          kest::Success)) {
        state.SkipWithError("lowering or raising the dense module failed");
        return;
    }
    // The printer reads the module and adds at most the canonical types it looks up, so every
    // iteration prints the same module.
    for (auto _ : state) {
        kest::spirv::writer::Printer printer(module, false);
        benchmark::DoNotOptimize(printer.Generate());
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(LineCount(wgsl) * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KestIrDensePrint)->Unit(benchmark::kMillisecond);

/// Compiles the shape that `make` returns for range 0 and the scale of range 1 (1 or 2), on the
/// road of range 2 (1 for the IR's).
template <auto make>
void CompileBenchmarkShape(benchmark::State& state) {
    const auto shape = make(state.range(0), static_cast<uint32_t>(state.range(1)));
    const bool use_kest_ir = state.range(2) != 0;
    state.SetLabel(shape.label);
    bool ok = false;
    for (auto _ : state) {
        ok = !KestCompile(shape.wgsl, nullptr, use_kest_ir).empty();
    }
    state.counters["ok"] = ok ? 1 : 0;
    state.counters["source_bytes"] = static_cast<double>(shape.wgsl.size());
}

/// The shapes of ZeroValuesBenchmark (see CompileBenchmarkShape).
void BM_KestZeroValues(benchmark::State& state) {
    CompileBenchmarkShape<&kest::wgsl::test::ZeroValuesBenchmark>(state);
}
BENCHMARK(BM_KestZeroValues)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

/// The shapes of ConstantCopiesBenchmark (see CompileBenchmarkShape).
void BM_KestConstantCopies(benchmark::State& state) {
    CompileBenchmarkShape<&kest::wgsl::test::ConstantCopiesBenchmark>(state);
}
BENCHMARK(BM_KestConstantCopies)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
