// The small form of the scaling sweep (bench/kest_scaling_sweep.cc): every shape of two counts
// that grow together, at a small scale n, 2n and 4n, through each writer and through the C
// functions on the null device. Each is decided (written, or refused with one error, the device
// living on), and what each writer makes and what the device logs grow with the source, not with
// the product of its counts. The sweep times the same shapes at about 1 MB.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_refusals_for_testing.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/scaling_shapes_for_testing.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/scaling_shapes_for_testing.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/compiler_stack.h"
#include "kest/utils/memory/sanitizers.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/shader_module.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native {
namespace {

using kest::core::test::WithoutLimit;
using kest::wgsl::test::ScalingShape;

// The source of the smallest run, in bytes; the others are at twice and four times the scale. The
// instrumented builds run several times slower.
#if KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER
constexpr size_t kSmallSource = 1000;
#else
constexpr size_t kSmallSource = 3000;
#endif

using Shape = kest::spirv::reader::test::AnyScalingShape;

/// The module of `shape` at `n`: WGSL text, or the words of its assembled SPIR-V.
struct Module {
    std::string wgsl;
    std::vector<uint32_t> words;

    size_t Bytes() const { return words.empty() ? wgsl.size() : words.size() * 4; }
};

Module Make(const Shape& shape, uint32_t n) {
    Module module;
    const std::string text = shape.shape->text(n);
    if (!shape.spirv) {
        module.wgsl = text;
    } else {
        EXPECT_TRUE(
            spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                .Assemble(text, &module.words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
    }
    return module;
}

/// The smallest n, a power of two or where a held count is held, whose source is at least
/// kSmallSource bytes, within the language's limits; for a shape whose n is a literal, a
/// sixty-fourth of its largest.
uint32_t SmallScale(const Shape& shape) {
    if (shape.shape->literal_n != 0) {
        return std::max(1u, shape.shape->literal_n / 64);
    }
    const uint32_t largest = shape.shape->largest_n != 0 ? shape.shape->largest_n : 1u << 30;
    uint32_t n = std::max(2u, shape.shape->held_from);
    while (n < largest / 4 && Make(shape, n).Bytes() < kSmallSource) {
        n *= 2;
    }
    return n;
}

constexpr const char* kRoads[] = {"SPIR-V", "SPIR-V IR", "HLSL", "WGSL", "WGSL IR"};

/// A writer road on which a shape's output may grow with the product of its counts at the sizes
/// of this test, up to a budget's floor whatever the module's size: direct variable access copies
/// a helper once for each distinct call, and the SPIR-V and HLSL writers declare the inputs and
/// outputs of each entry point for it alone. The check of that road is left out.
struct Pending {
    const char* shape;
    const char* road;
};
constexpr Pending kPending[] = {
    {"helper size x pointer calls", "SPIR-V IR"},
    {"entry points x interface members", "SPIR-V"},
    {"entry points x interface members", "SPIR-V IR"},
    {"entry points x interface members", "HLSL"},
};

bool IsPending(const Shape& shape, size_t road) {
    return std::any_of(std::begin(kPending), std::end(kPending), [&](const Pending& pending) {
        return std::string(pending.shape) == shape.shape->name &&
               std::string(pending.road) == kRoads[road];
    });
}

/// The bytes that each writer road makes of `module`, read and with its overrides at their
/// defaults, 0 where it refuses it; empty when the reader refuses it.
std::vector<size_t> WrittenBytes(const Module& module) {
    std::vector<size_t> bytes;
    kest::RunOnCompilerStack([&] {
        kest::Source::File file("shape.wgsl", module.wgsl);
        kest::Program program = module.words.empty() ? kest::wgsl::reader::Parse(&file)
                                                     : kest::spirv::reader::Read(module.words);
        if (!program.IsValid()) {
            return;
        }
        kest::ast::transform::DataMap inputs;
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
        kest::ast::transform::DataMap outputs;
        if (auto substituted =
                kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs)) {
            program = std::move(*substituted);
        }
        for (const bool ir : {false, true}) {
            kest::spirv::writer::Options options;
            options.use_kest_ir = ir;
            auto spirv = kest::spirv::writer::Generate(program, options);
            bytes.push_back(spirv == kest::Success ? spirv->spirv.size() * 4 : 0);
        }
        auto hlsl = kest::hlsl::writer::Generate(program, {});
        bytes.push_back(hlsl == kest::Success ? hlsl->hlsl.size() : 0);
        auto wgsl = kest::wgsl::writer::Generate(program);
        bytes.push_back(wgsl == kest::Success ? wgsl->wgsl.size() : 0);
        auto ir = kest::wgsl::reader::ProgramToIR(program);
        auto from_ir = ir == kest::Success
                           ? kest::wgsl::writer::GenerateFromIR(*ir)
                           : kest::Result<kest::wgsl::writer::Output>(kest::Failure{ir.Failure()});
        bytes.push_back(from_ir == kest::Success ? from_ir->wgsl.size() : 0);
    });
    return bytes;
}

/// What a shader module and a compute pipeline of `main` made of `module` on the null device
/// reported: whether each was made, the errors of each, and the bytes the device logged.
struct Creation {
    bool module_made = false;
    bool pipeline_made = false;
    std::vector<std::string> module_errors;
    std::vector<std::string> pipeline_errors;
    size_t logged_bytes = 0;
};

Creation Create(testing_utils::NullDevice& null, const Module& module) {
    Creation creation;
    WGPUShaderModule shader =
        module.words.empty() ? testing_utils::CreateShaderModule(null.device, module.wgsl.c_str())
                             : testing_utils::CreateSpirvShaderModule(null.device, module.words);
    creation.module_errors = null.TakeErrors();
    creation.module_made = !reinterpret_cast<ShaderModuleBase*>(shader)->IsError();
    if (creation.module_made) {
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = shader;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
        creation.pipeline_errors = null.TakeErrors();
        creation.pipeline_made = !IsErrorObject(pipeline);
        wgpuComputePipelineRelease(pipeline);
    }
    for (const auto& [type, message] : null.recorder.logged) {
        creation.logged_bytes += message.size();
    }
    null.recorder.logged.clear();
    wgpuShaderModuleRelease(shader);
    return creation;
}

/// Whether `sizes`, made of a shape's sources of `source` bytes at n, 2n and 4n, grow with them:
/// what the second doubling adds is at most half as much again, in proportion, as what it adds to
/// the source (a product of two counts that each grow with the source adds twice as much), so
/// that what does not grow (declarations of a fixed size) leaves the check alone. Where the first
/// doubling adds nothing (a constant named once it is large, a module refused once it is deep),
/// the last size is held to twice what the source's growth makes of the larger before it. One
/// more copy of the source is let through, for a text that appears only at the larger sizes.
bool GrowsWithTheSource(const size_t (&source)[3], const size_t (&sizes)[3]) {
    const auto added = [](const size_t(&of)[3], size_t step) {
        return static_cast<double>(of[step + 1]) - static_cast<double>(of[step]);
    };
    const double slack = 4096 + static_cast<double>(source[2]);
    const double source_growth = added(source, 1) / std::max(added(source, 0), 1.0);
    if (added(sizes, 0) <= 0) {
        const double scale = static_cast<double>(source[2]) / static_cast<double>(source[0]);
        return static_cast<double>(sizes[2]) <=
               2 * scale * static_cast<double>(std::max(sizes[0], sizes[1])) + slack;
    }
    return added(sizes, 1) <= (1.5 * source_growth + 0.5) * added(sizes, 0) + slack;
}

// Every shape at n, 2n and 4n: the writers' outputs and the device's log grow with the source, and
// the null device decides each module, making its pipeline or refusing it with one error, and
// lives on.
TEST(ScalingShapes, DecidedAndGrowingWithTheSource) {
    testing_utils::NullDevice null;
    ASSERT_NE(null.device, nullptr);
    for (const Shape& shape : kest::spirv::reader::test::AllScalingShapes()) {
        const uint32_t n = SmallScale(shape);
        SCOPED_TRACE(std::string(shape.shape->name) + " at n = " + std::to_string(n));
        size_t source[3] = {};
        std::vector<size_t> written[3];
        Creation created[3];
        for (uint32_t step = 0; step < 3; ++step) {
            const Module module = Make(shape, n << step);
            source[step] = module.Bytes();
            ASSERT_GT(source[step], 0u);
            written[step] = WrittenBytes(module);
            created[step] = Create(null, module);
            const Creation& creation = created[step];
            EXPECT_EQ(creation.module_errors.size(), creation.module_made ? 0u : 1u);
            if (creation.module_made) {
                EXPECT_EQ(creation.pipeline_errors.size(), creation.pipeline_made ? 0u : 1u);
            }
            ASSERT_TRUE(null.recorder.lost.empty()) << null.recorder.lost[0].message;
        }
        for (size_t road = 0; road < std::size(kRoads); ++road) {
            if (written[0].size() <= road || written[1].size() <= road ||
                written[2].size() <= road || IsPending(shape, road)) {
                continue;
            }
            const size_t sizes[3] = {written[0][road], written[1][road], written[2][road]};
            if (sizes[0] != 0 && sizes[1] != 0 && sizes[2] != 0) {
                EXPECT_TRUE(GrowsWithTheSource(source, sizes))
                    << kRoads[road] << ": " << sizes[0] << ", " << sizes[1] << ", " << sizes[2]
                    << " bytes";
            }
        }
        const size_t logged[3] = {created[0].logged_bytes, created[1].logged_bytes,
                                  created[2].logged_bytes};
        EXPECT_TRUE(GrowsWithTheSource(source, logged))
            << logged[0] << ", " << logged[1] << ", " << logged[2] << " bytes logged";
    }
}

/// The shape of the sweep named `name`.
const ScalingShape& ShapeNamed(const std::string& name) {
    for (const ScalingShape& shape : kest::wgsl::test::kWgslScalingShapes) {
        if (name == shape.name) {
            return shape;
        }
    }
    ADD_FAILURE() << name;
    return kest::wgsl::test::kWgslScalingShapes[0];
}

/// The refusals of the syntax-tree SPIR-V road and of the HLSL writer of `wgsl`, "" where one
/// writes it.
std::pair<std::string, std::string> SyntaxTreeRefusals(const std::string& wgsl) {
    std::pair<std::string, std::string> refusals;
    kest::RunOnCompilerStack([&] {
        kest::Source::File file("shape.wgsl", wgsl);
        kest::Program program = kest::wgsl::reader::Parse(&file);
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        auto spirv = kest::spirv::writer::Generate(program, {});
        refusals.first = spirv == kest::Success ? "" : spirv.Failure().reason.Str();
        auto hlsl = kest::hlsl::writer::Generate(program, {});
        refusals.second = hlsl == kest::Success ? "" : hlsl.Failure().reason.Str();
    });
    return refusals;
}

// n `const`s or `let`s that copy a table of n u32, each indexed at run time: n copies of n
// elements, which the HLSL writer counts as the syntax-tree SPIR-V road does, with its verdict in
// its words. At n = 6,234 (265 KB) the HLSL was 38.9 million elements that glslang took more than
// 250 s over. On the Direct3D devices, 128 copies make a pipeline that the stand-in's glslang
// takes, and 1,024 are an error of the pipeline alone, refused before glslang sees them; the
// device lives on.
TEST(ScalingShapes, ConstantCopiesOnTheDirect3DRoads) {
    const std::string module = "error: the module's copies of constants hold more than ";
    for (const char* name : {"const_copies", "const_let_copies"}) {
        const ScalingShape& shape = ShapeNamed(name);
        for (const uint32_t n : {128u, 1024u, 6234u}) {
            SCOPED_TRACE(std::string(name) + " at n = " + std::to_string(n));
            const auto [spirv, hlsl] = SyntaxTreeRefusals(shape.text(n));
            EXPECT_EQ(WithoutLimit(hlsl), WithoutLimit(spirv));
            if (n == 128) {
                EXPECT_EQ(hlsl, "");
            } else {
                EXPECT_EQ(WithoutLimit(hlsl),
                          module +
                              " elements, counted over the whole module, whose budget is 16 per "
                              "syntax-tree node and never below 65536; it passes the budget at a "
                              "copy of a constant of type 'array<u32, " +
                              std::to_string(n) + ">', which holds " + std::to_string(n + 1));
            }
        }
    }
    platform::d3d_standin::CheckedRuntime runtime;
    for (const WGPUBackendType backend : {WGPUBackendType_D3D12, WGPUBackendType_D3D11}) {
        testing_utils::BackendDevice d3d(backend, 0);
        ASSERT_NE(d3d.device, nullptr);
        for (const char* name : {"const_copies", "const_let_copies"}) {
            for (const uint32_t n : {128u, 1024u}) {
                SCOPED_TRACE(std::string(name) + " at n = " + std::to_string(n) + ", backend " +
                             std::to_string(backend));
                const testing_utils::Outcome outcome = testing_utils::CreateModuleAndPipeline(
                    d3d.device, ShapeNamed(name).text(n), {}, /* asynchronous */ false);
                std::vector<std::string> errors = outcome.errors;
                for (const testing_utils::RecordedError& error : d3d.recorder.uncaptured) {
                    errors.push_back(error.message);
                }
                d3d.recorder.uncaptured.clear();
                if (n == 128) {
                    EXPECT_TRUE(outcome.pipeline_made);
                    EXPECT_EQ(errors, std::vector<std::string>{});
                } else {
                    ASSERT_EQ(errors.size(), 1u);
                    EXPECT_NE(errors[0].find("the module's copies of constants hold more than "),
                              std::string::npos)
                        << errors[0];
                    EXPECT_NE(errors[0].find("; it passes the budget at a copy of a constant of "
                                             "type 'array<u32, 1024>', which holds 1025"),
                              std::string::npos)
                        << errors[0];
                }
                ASSERT_TRUE(d3d.recorder.lost.empty()) << d3d.recorder.lost[0].message;
            }
        }
    }
}

}  // namespace
}  // namespace vorn::native
