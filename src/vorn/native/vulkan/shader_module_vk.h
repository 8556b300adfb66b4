// The Vulkan shader module: the parsed module, compiled to SPIR-V when a pipeline needs it.

#ifndef SRC_VORN_NATIVE_VULKAN_SHADER_MODULE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_SHADER_MODULE_VK_H_

#include "vorn/native/shader_module.h"

namespace vorn::native::vulkan {

class Device;

class ShaderModule final : public ShaderModuleBase {
  public:
    static ResultOrError<Ref<ShaderModule>> Create(Device* device,
                                                   const WGPUShaderModuleDescriptor* descriptor,
                                                   ShaderParseOutput* parse_result,
                                                   CompilationMessages* compilation_messages);

  protected:
    ~ShaderModule() override;

  private:
    ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor);
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_SHADER_MODULE_VK_H_
