// The inspector's reports as text.
#include "tools/stage_repeater/inspector_printer.h"

#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <vector>

#include "kest/lang/wgsl/inspector/inspector.h"

namespace kest::cmd {
namespace {

namespace inspector = wgsl::inspector;

// The text of `value` in `names`, by its number; the last text for any value past the others.
template <typename T>
std::string NameOf(T value, std::initializer_list<const char*> names) {
    // The enumeration's numbers serve as indices, so each list below must follow the order of its
    // enumerators from 0, with the fallback last. With four names `known` is 3: value 1 gives the
    // second name, and 3 or 7 the fourth. The list must not be empty, or the subtraction would
    // wrap around.
    const size_t index = static_cast<size_t>(value);
    const size_t known = names.size() - 1;
    return names.begin()[index < known ? index : known];
}

// Ends the process when the inspector has reported a failure.
void StopOnInspectorFailure(inspector::Inspector& inspector, const char* what) {
    // The error state lives in the inspector and not in the returned vector, so callers come here
    // right after each query, before they use its result.
    if (inspector.HasError()) {
        std::cerr << "Failed to get " << what << " from Inspector: " << inspector.Error()
                  << std::endl;
        // std::exit flushes std::cout on the way out, so text printed before the failure still
        // appears.
        std::exit(1);
    }
}

void PrintStageVariables(const char* heading,
                         const std::vector<inspector::StageVariable>& variables) {
    // No variables, no heading: the section is left out entirely.
    if (variables.empty()) {
        return;
    }
    std::cout << heading << "\n";
    for (const inspector::StageVariable& variable : variables) {
        std::cout << "\t";
        // A variable without a location is printed by its name alone.
        if (variable.has_location) {
            std::cout << "@location(" << variable.location << ") ";
        }
        std::cout << variable.name << "\n";
    }
}

void PrintRule() {
    std::cout << std::string(80, '-') << "\n";
}

}  // namespace

void PrintEntryPointSummary(inspector::Inspector& inspector) {
    // Fetched once and checked before the loop, so a failure here prints no entry point at all.
    std::vector<inspector::EntryPoint> entry_points = inspector.GetEntryPoints();
    StopOnInspectorFailure(inspector, "entry points");
    for (const inspector::EntryPoint& entry_point : entry_points) {
        std::cout << "Entry Point = " << entry_point.name << " ("
                  << EntryPointStageName(entry_point.stage) << ")\n";
        // Set only for some entry points; the line is left out for the others.
        if (entry_point.workgroup_size) {
            std::cout << "  Workgroup Size (" << entry_point.workgroup_size->x << ", "
                      << entry_point.workgroup_size->y << ", " << entry_point.workgroup_size->z
                      << ")\n";
        }
        PrintStageVariables("  Input Variables:", entry_point.input_variables);
        PrintStageVariables("  Output Variables:", entry_point.output_variables);
        if (!entry_point.overrides.empty()) {
            std::cout << "  Overrides:\n";
            for (const inspector::Override& override_info : entry_point.overrides) {
                std::cout << "\tname: " << override_info.name << "\n";
                std::cout << "\tid: " << override_info.id << "\n";
            }
        }
        // Fetched here just to decide whether the heading is needed; PrintEntryPointBindings
        // queries the inspector again for the list it prints.
        std::vector<inspector::ResourceBinding> bindings =
            inspector.GetResourceBindings(entry_point.name);
        StopOnInspectorFailure(inspector, "bindings");
        if (!bindings.empty()) {
            std::cout << "  Bindings:\n";
            PrintEntryPointBindings(inspector, entry_point);
            // Each binding already ends with an empty line, so an entry point with bindings is
            // followed by three of them: the last binding's, this one and the one below.
            std::cout << "\n";
        }
        std::cout << "\n";
    }
}

void PrintEntryPointBindings(inspector::Inspector& inspector,
                             const inspector::EntryPoint& entry_point) {
    // The query goes by the entry point's name; nothing else in `entry_point` is used.
    std::vector<inspector::ResourceBinding> bindings =
        inspector.GetResourceBindings(entry_point.name);
    StopOnInspectorFailure(inspector, "bindings");
    for (const inspector::ResourceBinding& binding : bindings) {
        // Group first, then binding: group 1, binding 2 prints as [1][2].
        std::cout << "\t[" << binding.bind_group << "][" << binding.binding << "]:\n";
        std::cout << "\t\t resource_type = " << ResourceTypeName(binding.resource_type) << "\n";
        std::cout << "\t\t dim = " << TextureDimensionName(binding.dim) << "\n";
        std::cout << "\t\t sampled_kind = " << SampledKindName(binding.sampled_kind) << "\n";
        std::cout << "\t\t image_format = " << TexelFormatName(binding.image_format) << "\n";
        std::cout << "\n";
    }
}

void PrintAllEntryPointBindings(inspector::Inspector& inspector) {
    std::vector<inspector::EntryPoint> entry_points = inspector.GetEntryPoints();
    StopOnInspectorFailure(inspector, "entry points");
    // Printed after the check, so a failure to get the entry points leaves no rule behind. A
    // failure for one entry point's bindings comes later and ends the output without the closing
    // rule.
    PrintRule();
    for (const inspector::EntryPoint& entry_point : entry_points) {
        std::cout << "Entry Point = " << entry_point.name << "\n";
        PrintEntryPointBindings(inspector, entry_point);
    }
    PrintRule();
}

std::string EntryPointStageName(inspector::PipelineStage stage) {
    // A name for a new enumerator belongs at its own number, ahead of the fallback; added after
    // "Unknown", it would itself become the fallback.
    return NameOf(stage, {"vertex", "fragment", "compute", "Unknown"});
}

std::string TextureDimensionName(inspector::ResourceBinding::TextureDimension dim) {
    // "None" is an ordinary name for value 6; only 7 and above give "Unknown".
    return NameOf(dim, {"1d", "2d", "2dArray", "3d", "Cube", "CubeArray", "None", "Unknown"});
}

std::string SampledKindName(inspector::ResourceBinding::SampledKind kind) {
    return NameOf(kind, {"Float", "UInt", "SInt", "Unknown"});
}

std::string TexelFormatName(inspector::ResourceBinding::TexelFormat format) {
    // Value 16 gives "Rgba32Float", 17 gives "None", and 18 or more the fallback.
    return NameOf(format, {"Bgra8Unorm", "Rgba8Unorm", "Rgba8Snorm", "Rgba8Uint", "Rgba8Sint",
                           "Rgba16Uint", "Rgba16Sint", "Rgba16Float", "R32Uint", "R32Sint",
                           "R32Float", "Rg32Uint", "Rg32Sint", "Rg32Float", "Rgba32Uint",
                           "Rgba32Sint", "Rgba32Float", "None", "Unknown"});
}

std::string ResourceTypeName(inspector::ResourceBinding::ResourceType type) {
    // Values 0 to 12 have names of their own, "ExternalTexture" being the last; 13 and above are
    // "Unknown".
    return NameOf(type,
                  {"UniformBuffer", "StorageBuffer", "ReadOnlyStorageBuffer", "Sampler",
                   "ComparisonSampler", "SampledTexture", "MultisampledTexture",
                   "WriteOnlyStorageTexture", "ReadOnlyStorageTexture", "ReadWriteStorageTexture",
                   "DepthTexture", "DepthMultisampledTexture", "ExternalTexture", "Unknown"});
}

std::string ComponentTypeName(inspector::ComponentType type) {
    // Not interchangeable with the list in OverrideTypeName, which starts with "bool": value 1 is
    // "u32" here and "f32" there.
    return NameOf(type, {"f32", "u32", "i32", "f16", "unknown"});
}

std::string CompositionTypeName(inspector::CompositionType type) {
    // Scalar takes 0, so a vector's number is one less than its width: 2 gives "vec3".
    return NameOf(type, {"scalar", "vec2", "vec3", "vec4", "unknown"});
}

std::string InterpolationTypeName(inspector::InterpolationType type) {
    return NameOf(type, {"perspective", "linear", "flat", "unknown"});
}

std::string InterpolationSamplingName(inspector::InterpolationSampling sampling) {
    // "none" is the name of value 0 and not the fallback, which starts at 4.
    return NameOf(sampling, {"none", "center", "centroid", "sample", "unknown"});
}

std::string OverrideTypeName(inspector::OverrideType type) {
    // With "bool" at 0, the numeric types stand one place later than in ComponentTypeName, and the
    // fallback starts at 5.
    return NameOf(type, {"bool", "f32", "u32", "i32", "f16", "unknown"});
}

}  // namespace kest::cmd
