// The Vulkan shader module: the parsed module, compiled to SPIR-V when a pipeline needs it.

#include "vorn/native/vulkan/shader_module_vk.h"

#include "vorn/native/vulkan/device_vk.h"

namespace vorn::native::vulkan {

ResultOrError<Ref<ShaderModule>> ShaderModule::Create(Device* device,
                                                      const WGPUShaderModuleDescriptor* descriptor,
                                                      ShaderParseOutput* parse_result,
                                                      CompilationMessages* compilation_messages) {
    Ref<ShaderModule> module = AcquireRef(new ShaderModule(device, descriptor));
    VORN_TRY(module->InitializeBase(parse_result, compilation_messages));
    return module;
}

ShaderModule::ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor)
    : ShaderModuleBase(device, descriptor, Tracking::Tracked) {}

ShaderModule::~ShaderModule() = default;

}  // namespace vorn::native::vulkan
