// Printing what the inspector reports about a program's entry points and resource bindings,
// and the names of the inspector's enumerations.
#ifndef TOOLS_STAGE_REPEATER_INSPECTOR_PRINTER_H_
#define TOOLS_STAGE_REPEATER_INSPECTOR_PRINTER_H_

#include <string>

#include "kest/lang/wgsl/inspector/entry_point.h"
#include "kest/lang/wgsl/inspector/resource_binding.h"

namespace kest::wgsl::inspector {
class Inspector;
}  // namespace kest::wgsl::inspector

namespace kest::cmd {

// On the standard output: every entry point with its stage, workgroup size, stage variables,
// overrides and bindings, an empty line after each. An inspector failure is printed on the
// standard error and ends the process with status 1.
void PrintEntryPointSummary(wgsl::inspector::Inspector& inspector);
// The resource bindings of one entry point, each with its kind, dimension, sampled kind and
// texel format and an empty line after it.
void PrintEntryPointBindings(wgsl::inspector::Inspector& inspector,
                             const wgsl::inspector::EntryPoint& entry_point);
// Every entry point's name and bindings between two rules of 80 dashes.
void PrintAllEntryPointBindings(wgsl::inspector::Inspector& inspector);

std::string EntryPointStageName(wgsl::inspector::PipelineStage stage);
std::string TextureDimensionName(wgsl::inspector::ResourceBinding::TextureDimension dim);
std::string SampledKindName(wgsl::inspector::ResourceBinding::SampledKind kind);
std::string TexelFormatName(wgsl::inspector::ResourceBinding::TexelFormat format);
std::string ResourceTypeName(wgsl::inspector::ResourceBinding::ResourceType type);
std::string ComponentTypeName(wgsl::inspector::ComponentType type);
std::string CompositionTypeName(wgsl::inspector::CompositionType type);
std::string InterpolationTypeName(wgsl::inspector::InterpolationType type);
std::string InterpolationSamplingName(wgsl::inspector::InterpolationSampling sampling);
std::string OverrideTypeName(wgsl::inspector::OverrideType type);

}  // namespace kest::cmd

#endif  // TOOLS_STAGE_REPEATER_INSPECTOR_PRINTER_H_
