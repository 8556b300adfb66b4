// The scaling sweep: every shape of kest/lang/wgsl/scaling_shapes_for_testing.h and
// kest/lang/spirv/reader/scaling_shapes_for_testing.h, in which two counts grow together with one
// scale n, run at n, 2n and 4n (4n about 1 MB of source) through each writer and through the C
// functions on each backend, each run in a child process of its own under an address-space limit
// and a timeout. It prints one row per shape and road: the verdict, the time and peak memory at
// the largest size, and how much each grew over the last doubling. Compiling a module should cost
// at most a fixed factor of its size: within 3 s and 512 MB at about 1 MB, and at most 2.3 times
// as much for twice the source.
//
// Roads:
//   read                the WGSL reader (or the SPIR-V reader) alone: parsing and resolving;
//   spirv, spirv-ir     the SPIR-V writer on its syntax-tree road and on its IR road;
//   hlsl, wgsl, wgsl-ir the HLSL writer, the WGSL writer, and the WGSL writer through the IR;
//   null, d3d12, d3d11  a shader module and a compute pipeline of `main` through the C functions on
//                       the null device and on the Direct3D stand-in's devices;
//   vulkan, vulkan-ir   the same on lavapipe with the validation layer, on each writer road, run
//                       at one size of about 100 KB, for the verdict;
//   glslang             the stand-in's HLSL check alone, on the HLSL that the d3d12 road's
//                       writer makes (outside code: glslang's HLSL front end);
//   spirv-val           SPIRV-Tools' validator alone, on a SPIR-V shape or on what the spirv road
//                       writes (outside code).
// The writers' roads are given the whole module, with its overrides at their defaults, as
// `stage_repeater` gives it; the C functions' roads give the writers one entry point's module.
// On the Direct3D roads, the time of the stand-in's HLSL check is taken from trace events and
// shown apart ("outside"), and subtracted from the project's own time.
//
// Usage:
//   kest_scaling_sweep [--shapes=REGEX] [--roads=ROAD,...] [--bytes=B] [--vulkan-bytes=B]
//                      [--scales=N,...] [--timeout=SECONDS] [--memory-mb=MB] [--dir=DIR] [--keep]
//                      [--callgrind]
//   kest_scaling_sweep --write --dir=DIR [--shapes=REGEX] [--bytes=B] [--scales=N,...]
// --bytes is the source size of the largest run (1,000,000 by default; --callgrind counts the
// instructions of the work alone under valgrind, at 4n of 64 KB unless --bytes is given).
// --scales gives the n of each run instead (Vulkan's roads keep their one size). --write only
// writes the selected shapes' modules into DIR, printing the shape, n, bytes and path of each on
// a line, tab-separated, for outside measurements (bench/uniformity_cost.py).
// --dir names the folder of the generated modules (a temporary one by default, removed at the
// end); each module is removed once its case has run, and with the outputs that the outside
// roads read, unless --keep is given, so that a case can be run again:
// `kest_scaling_sweep --child ROAD FILE`.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kest/lang/core/ir/module.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/scaling_shapes_for_testing.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/scaling_shapes_for_testing.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/compiler_stack.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/instance.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/hlsl_check.h"
#include "vorn/platform/d3d_standin/runtime.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

namespace {

using kest::wgsl::test::ScalingShape;

// --- The shapes and the roads --------------------------------------------------------------------

using Shape = kest::spirv::reader::test::AnyScalingShape;
using kest::spirv::reader::test::AllScalingShapes;

constexpr const char* kAllRoads[] = {"read",      "spirv",  "spirv-ir", "hlsl",  "wgsl",
                                     "wgsl-ir",   "null",   "d3d12",    "d3d11", "glslang",
                                     "spirv-val", "vulkan", "vulkan-ir"};

bool IsVulkanRoad(const std::string& road) {
    return road == "vulkan" || road == "vulkan-ir";
}

/// The roads whose work is outside code, measured alone on what a road before them wrote.
bool IsOutsideRoad(const std::string& road) {
    return road == "glslang" || road == "spirv-val";
}

// --- The child: one road on one module -----------------------------------------------------------

/// What the child reports on its standard output, one `key=value` a line.
struct ChildReport {
    std::string verdict = "crashed";
    std::string message;
    uint64_t out_bytes = 0;
    double work_ms = 0;
    double outside_ms = 0;
};

void PrintReport(const ChildReport& report) {
    std::string message = report.message.substr(0, report.message.find('\n'));
    if (message.size() > 160) {
        message = message.substr(0, 157) + "...";
    }
    std::printf("verdict=%s\nout_bytes=%llu\nwork_ms=%.3f\noutside_ms=%.3f\nmessage=%s\n",
                report.verdict.c_str(), static_cast<unsigned long long>(report.out_bytes),
                report.work_ms, report.outside_ms, message.c_str());
    std::fflush(stdout);
}

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint32_t> Words(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// A module read into a program, with the source file that its diagnostics point into.
struct ReadModule {
    std::unique_ptr<kest::Source::File> file;
    kest::Program program;
};

/// The module at `path`, whose bytes are `bytes`: WGSL read, or SPIR-V words read.
ReadModule ReadProgram(const std::string& path, const std::string& bytes) {
    ReadModule read;
    if (EndsWith(path, ".spv")) {
        read.program = kest::spirv::reader::Read(Words(bytes), {});
    } else {
        read.file = std::make_unique<kest::Source::File>(path, bytes);
        read.program = kest::wgsl::reader::Parse(read.file.get());
    }
    return read;
}

/// The work that a child times, and that callgrind counts when it runs the child: callgrind
/// collects per thread, so the work runs on the thread that calls this.
template <typename Work>
double Timed(Work&& work) {
    CALLGRIND_TOGGLE_COLLECT;
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

/// One writer road on the module of `path`: read, overrides substituted at their defaults, and
/// written whole. The output is kept beside the module, for the outside roads.
ChildReport RunWriter(const std::string& road, const std::string& path) {
    ChildReport report;
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        report.verdict = "unreadable";
        return report;
    }
    kest::RunOnCompilerStack([&] {
        report.work_ms = Timed([&] {
            ReadModule read = ReadProgram(path, bytes);
            kest::Program& program = read.program;
            if (!program.IsValid()) {
                report.verdict = "refused";
                report.message = program.Diagnostics().Str();
                return;
            }
            if (road == "read") {
                report.verdict = "written";
                return;
            }
            kest::ast::transform::DataMap inputs;
            inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
            kest::ast::transform::DataMap outputs;
            if (std::optional<kest::Program> substituted =
                    kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs)) {
                program = std::move(*substituted);
            }
            std::string out;
            std::string failure;
            if (road == "spirv" || road == "spirv-ir") {
                kest::spirv::writer::Options options;
                options.use_kest_ir = road == "spirv-ir";
                auto result = kest::spirv::writer::Generate(program, options);
                if (result == kest::Success) {
                    out.assign(reinterpret_cast<const char*>(result->spirv.data()),
                               result->spirv.size() * 4);
                } else {
                    failure = result.Failure().reason.Str();
                }
            } else if (road == "hlsl") {
                auto result = kest::hlsl::writer::Generate(program, kest::hlsl::writer::Options{});
                if (result == kest::Success) {
                    out = std::move(result->hlsl);
                } else {
                    failure = result.Failure().reason.Str();
                }
            } else if (road == "wgsl") {
                auto result = kest::wgsl::writer::Generate(program);
                if (result == kest::Success) {
                    out = std::move(result->wgsl);
                } else {
                    failure = result.Failure().reason.Str();
                }
            } else {
                auto ir = kest::wgsl::reader::ProgramToIR(program);
                if (ir != kest::Success) {
                    failure = ir.Failure().reason.Str();
                } else {
                    auto result = kest::wgsl::writer::GenerateFromIR(*ir);
                    if (result == kest::Success) {
                        out = std::move(result->wgsl);
                    } else {
                        failure = result.Failure().reason.Str();
                    }
                }
            }
            if (failure.empty()) {
                report.verdict = "written";
                report.out_bytes = out.size();
                // The validator's road reads what the syntax-tree SPIR-V road wrote.
                if (road == "spirv") {
                    WriteFile(path + "." + road, out.data(), out.size());
                }
            } else {
                report.verdict = "refused";
                report.message = failure;
            }
        });
    });
    return report;
}

/// The HLSL of the d3d12 road: the module of `main` alone, written as the Direct3D backends write
/// it, kept beside the module for the glslang road. Not a measured road.
ChildReport WriteEntryPointHlsl(const std::string& path) {
    ChildReport report;
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        report.verdict = "unreadable";
        return report;
    }
    kest::RunOnCompilerStack([&] {
        ReadModule read = ReadProgram(path, bytes);
        const kest::Program& program = read.program;
        if (!program.IsValid()) {
            report.verdict = "refused";
            return;
        }
        kest::ast::transform::Manager manager;
        kest::ast::transform::DataMap inputs;
        manager.Add<kest::ast::transform::SingleEntryPoint>();
        inputs.Add<kest::ast::transform::SingleEntryPoint::Config>("main");
        manager.Add<kest::ast::transform::SubstituteOverride>();
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
        kest::ast::transform::DataMap outputs;
        kest::Program single = manager.Run(program, inputs, outputs);
        if (!single.IsValid()) {
            report.verdict = "refused";
            return;
        }
        auto result = kest::hlsl::writer::Generate(single, kest::hlsl::writer::Options{});
        if (result != kest::Success) {
            report.verdict = "refused";
            report.message = result.Failure().reason.Str();
            return;
        }
        report.verdict = "written";
        report.out_bytes = result->hlsl.size();
        WriteFile(path + ".entry.hlsl", result->hlsl.data(), result->hlsl.size());
    });
    return report;
}

/// An outside road: glslang's check of the HLSL of WriteEntryPointHlsl, or the validator on a
/// SPIR-V module or on what the spirv road wrote.
ChildReport RunOutside(const std::string& road, const std::string& path) {
    ChildReport report;
    std::string input;
    const std::string input_path = road == "glslang"        ? path + ".entry.hlsl"
                                   : EndsWith(path, ".spv") ? path
                                                            : path + ".spirv";
    if (!ReadFile(input_path, &input)) {
        report.verdict = "no input";
        return report;
    }
    kest::RunOnCompilerStack([&] {
        report.work_ms = Timed([&] {
            if (road == "glslang") {
                vorn::platform::d3d_standin::HlslCheckResult result =
                    vorn::platform::d3d_standin::CheckHlsl(
                        input, "main", "cs_5_1", false,
                        vorn::platform::d3d_standin::BytecodeKind::Dxbc);
                report.verdict = result.success ? "written" : "refused";
                report.message = result.messages;
                report.out_bytes = result.bytecode.size();
                return;
            }
            spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
            std::string messages;
            tools.SetMessageConsumer(
                [&messages](spv_message_level_t, const char*, const spv_position_t&,
                            const char* message) { messages += std::string(message) + "\n"; });
            const bool valid = tools.Validate(Words(input));
            report.verdict = valid ? "written" : "refused";
            report.message = messages;
        });
    });
    return report;
}

/// Sums the time spent inside trace events of some names, on every thread: the Direct3D
/// backends' calls of the stand-in's compilers, whose HLSL check is outside code.
class OutsideTimePlatform : public vorn::platform::Platform {
  public:
    const unsigned char* CategoryEnabledFlag(vorn::platform::TraceCategory) override {
        return &on_;
    }
    // Events stamped 0 are dropped; this platform times them itself.
    double MonotonicTime() override { return 1.0; }
    uint64_t AddEvent(char phase,
                      const unsigned char*,
                      const char* name,
                      uint64_t,
                      double,
                      int32_t,
                      const char**,
                      const unsigned char*,
                      const uint64_t*,
                      unsigned char) override {
        thread_local std::vector<std::pair<bool, std::chrono::steady_clock::time_point>> open;
        const auto now = std::chrono::steady_clock::now();
        if (phase == vorn::platform::tracing::kPhaseBegin) {
            const std::string_view event(name);
            open.push_back({event == "CompileShaderFXC" || event == "CompileShaderDXC", now});
        } else if (phase == vorn::platform::tracing::kPhaseEnd && !open.empty()) {
            if (open.back().first) {
                std::lock_guard<std::mutex> lock(mutex_);
                outside_ms_ +=
                    std::chrono::duration<double, std::milli>(now - open.back().second).count();
            }
            open.pop_back();
        }
        return 0;
    }

    double OutsideMs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outside_ms_;
    }

  private:
    unsigned char on_ = 1;
    std::mutex mutex_;
    double outside_ms_ = 0;
};

struct Errors {
    std::vector<std::string> uncaptured;
    bool lost = false;
};

/// A shader module of the module at `path` and a compute pipeline of `main` through the C
/// functions on `road`'s device.
ChildReport RunBackend(const std::string& road, const std::string& path) {
    ChildReport report;
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        report.verdict = "unreadable";
        return report;
    }
    SetCProcedureTable(&vorn::native::GetNativeProcTable());
    std::optional<vorn::platform::d3d_standin::ScopedRuntime> runtime;
    WGPUBackendType backend = WGPUBackendType_Null;
    if (road == "d3d12" || road == "d3d11") {
        runtime.emplace();
        backend = road == "d3d12" ? WGPUBackendType_D3D12 : WGPUBackendType_D3D11;
    } else if (IsVulkanRoad(road)) {
        backend = WGPUBackendType_Vulkan;
    }
    OutsideTimePlatform platform;
    // Experimental extensions, which some shapes enable, need the unsafe APIs.
    const char* const unsafe_apis[] = {"allow_unsafe_apis"};
    WGPUVornTogglesDescriptor instance_toggles = {};
    instance_toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    instance_toggles.enabledToggleCount = 1;
    instance_toggles.enabledToggles = unsafe_apis;
    WGPUInstanceDescriptor instance_descriptor = {};
    instance_descriptor.nextInChain = &instance_toggles.chain;
    vorn::native::Instance instance(&instance_descriptor);
    reinterpret_cast<vorn::native::InstanceBase*>(instance.GetHandle())
        ->SetPlatformForTesting(&platform);
    if (IsVulkanRoad(road)) {
        instance.EnableFullBackendValidation(true);
    }
    WGPURequestAdapterOptions options = {};
    options.backendType = backend;
    std::vector<vorn::native::Adapter> adapters = instance.EnumerateAdapters(&options);
    if (adapters.empty()) {
        report.verdict = "no adapter";
        return report;
    }
    Errors errors;
    const std::vector<const char*> ir_toggle = {"use_kest_ir"};
    WGPUVornTogglesDescriptor toggles = {};
    toggles.chain.sType = WGPUSType_VornTogglesDescriptor;
    if (road == "vulkan-ir") {
        toggles.enabledToggleCount = ir_toggle.size();
        toggles.enabledToggles = ir_toggle.data();
    } else {
        toggles.disabledToggleCount = ir_toggle.size();
        toggles.disabledToggles = ir_toggle.data();
    }
    WGPUDeviceDescriptor descriptor = {};
    descriptor.nextInChain = &toggles.chain;
    descriptor.deviceLostCallback = [](WGPUDeviceLostReason reason, const char*, void* userdata) {
        if (reason != WGPUDeviceLostReason_Destroyed) {
            static_cast<Errors*>(userdata)->lost = true;
        }
    };
    descriptor.deviceLostUserdata = &errors;
    WGPUDevice device = adapters[0].CreateDevice(&descriptor);
    if (device == nullptr) {
        report.verdict = "no device";
        return report;
    }
    wgpuDeviceSetUncapturedErrorCallback(
        device,
        [](WGPUErrorType, const char* message, void* userdata) {
            static_cast<Errors*>(userdata)->uncaptured.push_back(message);
        },
        &errors);

    const std::vector<uint32_t> words = Words(bytes);
    bool module_error = false;
    bool pipeline_error = false;
    report.work_ms = Timed([&] {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = bytes.c_str();
        WGPUShaderModuleSPIRVDescriptor spirv = {};
        spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
        spirv.codeSize = static_cast<uint32_t>(words.size());
        spirv.code = words.data();
        WGPUShaderModuleDescriptor module_descriptor = {};
        module_descriptor.nextInChain = EndsWith(path, ".spv") ? &spirv.chain : &wgsl.chain;
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &module_descriptor);
        wgpuDeviceTick(device);
        module_error = !errors.uncaptured.empty();
        WGPUComputePipelineDescriptor pipeline_descriptor = {};
        pipeline_descriptor.compute.module = module;
        pipeline_descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline =
            wgpuDeviceCreateComputePipeline(device, &pipeline_descriptor);
        wgpuDeviceTick(device);
        pipeline_error = vorn::native::IsErrorObject(pipeline);
        wgpuComputePipelineRelease(pipeline);
        wgpuShaderModuleRelease(module);
    });
    report.outside_ms = platform.OutsideMs();
    if (errors.lost) {
        report.verdict = "device lost";
    } else if (module_error) {
        report.verdict = "refused";
    } else if (pipeline_error) {
        report.verdict = "pipeline refused";
    } else {
        report.verdict = errors.uncaptured.empty() ? "written" : "errors";
    }
    if (!errors.uncaptured.empty()) {
        report.message = errors.uncaptured[0];
    } else if (pipeline_error) {
        report.message = "an error pipeline without an error";
    }
    wgpuDeviceRelease(device);
    return report;
}

int RunChild(const std::string& road, const std::string& path) {
    ChildReport report;
    if (road == "entry-hlsl") {
        report = WriteEntryPointHlsl(path);
    } else if (IsOutsideRoad(road)) {
        report = RunOutside(road, path);
    } else if (road == "null" || road == "d3d12" || road == "d3d11" || IsVulkanRoad(road)) {
        report = RunBackend(road, path);
    } else {
        report = RunWriter(road, path);
    }
    PrintReport(report);
    return 0;
}

// --- The parent: the sweep -----------------------------------------------------------------------

struct Options {
    std::regex shapes{".*"};
    std::vector<std::string> roads;
    uint64_t bytes = 1'000'000;
    bool bytes_given = false;
    uint64_t vulkan_bytes = 100'000;
    double timeout_s = 60;
    uint64_t memory_mb = 4096;
    std::string dir;
    bool keep = false;
    bool callgrind = false;
    bool write = false;
    std::vector<uint32_t> scales;
};

/// What a child run cost and said.
struct Run {
    uint32_t n = 0;
    uint64_t source_bytes = 0;
    ChildReport report;
    double wall_ms = 0;
    double peak_mb = 0;
    uint64_t instructions = 0;
    bool timed_out = false;
};

std::string Slug(const std::string& name) {
    std::string slug;
    for (char c : name) {
        slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    return slug;
}

/// The module of `shape` at `n` as the file the children read: WGSL text, or the words of
/// assembled SPIR-V. Empty when the assembly fails.
std::string WriteModule(const Options& options,
                        const Shape& shape,
                        uint32_t n,
                        uint64_t* source_bytes) {
    const std::string text = shape.shape->text(n);
    const std::string path = options.dir + "/" + Slug(shape.shape->name) + "-" + std::to_string(n) +
                             (shape.spirv ? ".spv" : ".wgsl");
    if (!shape.spirv) {
        WriteFile(path, text.data(), text.size());
        *source_bytes = text.size();
        return path;
    }
    std::vector<uint32_t> words;
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer([&messages](spv_message_level_t, const char*, const spv_position_t& at,
                                         const char* message) {
        messages += std::to_string(at.index) + ": " + message + "\n";
    });
    if (!tools.Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) {
        std::cerr << shape.shape->name << " at " << n << " does not assemble: " << messages;
        return "";
    }
    WriteFile(path, words.data(), words.size() * 4);
    *source_bytes = words.size() * 4;
    return path;
}

/// The size of `shape`'s source at `n`.
uint64_t SourceBytes(const Shape& shape, uint32_t n) {
    const std::string text = shape.shape->text(n);
    // An instruction of assembly takes about as many bytes as the words it makes, or fewer.
    return shape.spirv ? text.size() * 3 / 4 : text.size();
}

/// The n at which `shape`'s source is about `bytes` long, within the language's limits.
uint32_t ScaleFor(const Shape& shape, uint64_t bytes) {
    uint32_t low = 2;
    uint32_t high = 4;
    const uint32_t largest = shape.shape->largest_n != 0 ? shape.shape->largest_n : 1u << 30;
    while (high < largest && SourceBytes(shape, high) < bytes) {
        low = high;
        high *= 2;
    }
    high = std::min(high, largest);
    while (high - low > std::max(1u, low / 64)) {
        const uint32_t middle = low + (high - low) / 2;
        (SourceBytes(shape, middle) < bytes ? low : high) = middle;
    }
    return high;
}

/// The scales at which `shape` runs on the roads other than Vulkan's: n, 2n and 4n, 4n of about
/// --bytes, or those that --scales gives.
std::vector<uint32_t> Scales(const Options& options, const Shape& shape) {
    if (!options.scales.empty()) {
        return options.scales;
    }
    if (shape.shape->literal_n != 0) {
        const uint32_t n = shape.shape->literal_n;
        return {n / 4, n / 2, n};
    }
    const uint32_t n = ScaleFor(shape, options.bytes / 4);
    const uint32_t largest = shape.shape->largest_n != 0 ? shape.shape->largest_n : 1u << 30;
    return {std::min(n, largest), std::min(2 * n, largest), std::min(4 * n, largest)};
}

/// Writes the modules of the shapes that --shapes selects, at their scales, into --dir without
/// running them, for outside tools: one line each of the shape's name, n, the source's bytes and
/// the file's path, separated by tabs.
int WriteModules(const Options& options) {
    for (const Shape& shape : AllScalingShapes()) {
        if (!std::regex_search(shape.shape->name, options.shapes)) {
            continue;
        }
        for (uint32_t n : Scales(options, shape)) {
            uint64_t source_bytes = 0;
            const std::string path = WriteModule(options, shape, n, &source_bytes);
            if (path.empty()) {
                return 1;
            }
            std::printf("%s\t%u\t%llu\t%s\n", shape.shape->name, n,
                        static_cast<unsigned long long>(source_bytes), path.c_str());
        }
    }
    return 0;
}

/// Runs this program as a child on `road` and `path` under the limits, or under callgrind.
Run RunCase(const Options& options,
            const std::string& self,
            const std::string& road,
            const std::string& path) {
    Run run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return run;
    }
    const std::string callgrind_out = path + "." + road + ".callgrind";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<std::string> arguments;
        if (options.callgrind) {
            arguments = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                         "--callgrind-out-file=" + callgrind_out, "--log-file=/dev/null"};
        } else {
            const rlim_t limit = static_cast<rlim_t>(options.memory_mb) << 20;
            const rlimit address_space = {limit, limit};
            setrlimit(RLIMIT_AS, &address_space);
        }
        arguments.insert(arguments.end(), {self, "--child", road, path});
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string output;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) {
            output.append(buffer, static_cast<size_t>(got));
        }
    });
    const double timeout_s = options.callgrind ? options.timeout_s * 50 : options.timeout_s;
    int status = 0;
    rusage usage = {};
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            break;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeout_s && !run.timed_out) {
            run.timed_out = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    close(pipe_fds[0]);
    run.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "verdict") {
            run.report.verdict = value;
        } else if (key == "message") {
            run.report.message = value;
        } else if (key == "out_bytes") {
            run.report.out_bytes = std::stoull(value);
        } else if (key == "work_ms") {
            run.report.work_ms = std::stod(value);
        } else if (key == "outside_ms") {
            run.report.outside_ms = std::stod(value);
        }
    }
    if (run.timed_out) {
        run.report.verdict = "timed out";
    } else if (WIFSIGNALED(status)) {
        run.report.verdict = std::string("killed by ") + strsignal(WTERMSIG(status));
    } else if (run.report.verdict == "crashed" && WIFEXITED(status)) {
        run.report.verdict = "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (options.callgrind) {
        std::ifstream in(callgrind_out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
                run.instructions = std::stoull(line.substr(line.find(':') + 1));
            }
        }
        std::filesystem::remove(callgrind_out);
    }
    return run;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

/// The ratio of the last doubling, or "-" where it cannot be told.
std::string Growth(double before, double after) {
    if (before <= 0 || after <= 0) {
        return "-";
    }
    return Fixed(after / before, 2) + "x";
}

/// The peak memory of a road with a module that holds nothing, which the growth of memory
/// leaves out.
double BasePeak(const Options& options,
                const std::string& self,
                const std::string& road,
                std::map<std::string, double>* cache) {
    auto found = cache->find(road);
    if (found != cache->end()) {
        return found->second;
    }
    const std::string path = options.dir + "/empty.wgsl";
    const std::string empty = "@compute @workgroup_size(1) fn main() {}\n";
    WriteFile(path, empty.data(), empty.size());
    double peak = 0;
    if (IsOutsideRoad(road)) {
        RunCase(options, self, road == "glslang" ? "entry-hlsl" : "spirv", path);
    }
    if (!options.callgrind) {
        peak = RunCase(options, self, road, path).peak_mb;
    }
    (*cache)[road] = peak;
    return peak;
}

int RunSweep(const Options& options, const std::string& self) {
    std::map<std::string, double> base_peaks;
    std::printf(
        "| shape | road | n | source | verdict | %s at n, 2n, 4n | peak MB at n, 2n, 4n | "
        "growth | growth of memory | outside ms | message |\n",
        options.callgrind ? "instructions (M)" : "ms");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const Shape& shape : AllScalingShapes()) {
        if (!std::regex_search(shape.shape->name, options.shapes)) {
            continue;
        }
        // A size at which the reader alone does not finish is not run on the roads after it,
        // which all read the module first.
        uint32_t unread_n = UINT32_MAX;
        for (const std::string& road : options.roads) {
            const std::vector<uint32_t> scales =
                IsVulkanRoad(road)
                    ? std::vector<uint32_t>{shape.shape->literal_n != 0
                                                ? shape.shape->literal_n / 4
                                                : ScaleFor(shape, options.vulkan_bytes)}
                    : Scales(options, shape);
            std::vector<Run> runs;
            for (uint32_t n : scales) {
                if (n >= unread_n && !IsOutsideRoad(road)) {
                    break;
                }
                uint64_t source_bytes = 0;
                const std::string path = WriteModule(options, shape, n, &source_bytes);
                if (path.empty()) {
                    break;
                }
                if (road == "glslang") {
                    RunCase(options, self, "entry-hlsl", path);
                } else if (road == "spirv-val" && !shape.spirv) {
                    RunCase(options, self, "spirv", path);
                }
                Run run = RunCase(options, self, road, path);
                run.n = n;
                run.source_bytes = source_bytes;
                runs.push_back(run);
                // Outputs of a megabyte of source can take hundreds of megabytes each.
                if (!options.keep) {
                    for (const char* suffix : {"", ".spirv", ".entry.hlsl"}) {
                        std::filesystem::remove(path + suffix);
                    }
                }
                if (run.timed_out || run.report.verdict.rfind("killed", 0) == 0) {
                    if (road == "read") {
                        unread_n = n;
                    }
                    break;
                }
            }
            if (runs.empty()) {
                std::printf(
                    "| %s | %s | %u | | not run: the reader does not finish | | | | | | |\n",
                    shape.shape->name, road.c_str(), unread_n);
                continue;
            }
            const Run& last = runs.back();
            const double base = BasePeak(options, self, road, &base_peaks);
            std::string time_growth = "-";
            std::string memory_growth = "-";
            if (runs.size() >= 2) {
                const Run& before = runs[runs.size() - 2];
                time_growth = options.callgrind
                                  ? Growth(static_cast<double>(before.instructions),
                                           static_cast<double>(last.instructions))
                                  : Growth(before.report.work_ms - before.report.outside_ms,
                                           last.report.work_ms - last.report.outside_ms);
                if (!options.callgrind) {
                    memory_growth = Growth(before.peak_mb - base, last.peak_mb - base);
                }
            }
            std::string costs;
            std::string peaks;
            for (const Run& run : runs) {
                const std::string separator = costs.empty() ? "" : ", ";
                costs += separator + (options.callgrind
                                          ? Fixed(static_cast<double>(run.instructions) / 1e6, 1)
                                          : Fixed(run.report.work_ms - run.report.outside_ms, 1));
                peaks += separator + Fixed(run.peak_mb, 0);
            }
            std::printf(
                "| %s | %s | %u | %llu | %s | %s | %s | %s | %s | %s | %s |\n", shape.shape->name,
                road.c_str(), last.n, static_cast<unsigned long long>(last.source_bytes),
                last.report.verdict.c_str(), costs.c_str(), options.callgrind ? "-" : peaks.c_str(),
                time_growth.c_str(), memory_growth.c_str(),
                last.report.outside_ms > 0 ? Fixed(last.report.outside_ms, 0).c_str() : "",
                last.report.message.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        return RunChild(argv[2], argv[3]);
    }
    Options options;
    std::string roads =
        "read,spirv,spirv-ir,hlsl,wgsl,wgsl-ir,null,d3d12,d3d11,glslang,spirv-val,"
        "vulkan,vulkan-ir";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const std::string key = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        if (key == "--shapes") {
            options.shapes = std::regex(value);
        } else if (key == "--roads") {
            roads = value;
        } else if (key == "--bytes") {
            options.bytes = std::stoull(value);
            options.bytes_given = true;
        } else if (key == "--vulkan-bytes") {
            options.vulkan_bytes = std::stoull(value);
        } else if (key == "--timeout") {
            options.timeout_s = std::stod(value);
        } else if (key == "--memory-mb") {
            options.memory_mb = std::stoull(value);
        } else if (key == "--dir") {
            options.dir = value;
        } else if (key == "--callgrind") {
            options.callgrind = true;
        } else if (key == "--keep") {
            options.keep = true;
        } else if (key == "--write") {
            options.write = true;
        } else if (key == "--scales") {
            std::stringstream list(value);
            for (std::string scale; std::getline(list, scale, ',');) {
                options.scales.push_back(static_cast<uint32_t>(std::stoul(scale)));
            }
        } else if (key == "--list") {
            for (const Shape& shape : AllScalingShapes()) {
                std::printf("%s: %s\n", shape.shape->name, shape.shape->counts);
            }
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s (see the comment at the top of %s)\n",
                         argument.c_str(), __FILE__);
            return 2;
        }
    }
    if (options.callgrind && !options.bytes_given) {
        options.bytes = 64'000;
    }
    std::stringstream road_list(roads);
    for (std::string road; std::getline(road_list, road, ',');) {
        if (std::find(std::begin(kAllRoads), std::end(kAllRoads), road) == std::end(kAllRoads)) {
            std::fprintf(stderr, "unknown road %s\n", road.c_str());
            return 2;
        }
        options.roads.push_back(road);
    }
    if (options.write) {
        if (options.dir.empty()) {
            std::fprintf(stderr, "--write needs --dir\n");
            return 2;
        }
        std::filesystem::create_directories(options.dir);
        return WriteModules(options);
    }
    bool remove_dir = false;
    if (options.dir.empty()) {
        char pattern[] = "/tmp/kest_scaling_sweep_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return 1;
        }
        options.dir = pattern;
        remove_dir = true;
    } else {
        std::filesystem::create_directories(options.dir);
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const int result = RunSweep(options, self);
    if (remove_dir) {
        std::filesystem::remove_all(options.dir);
    }
    return result;
}
