// ShaderModule: the Direct3D 12 shader module, which compiles a pipeline's stages to bytecode
// with the registers of the pipeline's root signature.

#ifndef SRC_VORN_NATIVE_D3D12_SHADER_MODULE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_SHADER_MODULE_D3D12_H_

#include <bitset>
#include <cstdint>
#include <optional>

#include "vorn/native/d3d/compiled_shader_d3d.h"
#include "vorn/native/d3d/d3d_compilation_request.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {
struct ProgrammableStage;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class Device;
class PipelineLayout;

/// The compile request of one stage: stage 0 vertex, 1 fragment, 2 compute. The request points
/// into `dxc_profile`, which must outlive it.
d3d::D3DCompilationRequest MakeCompilationRequest(Device* device,
                                                  const ProgrammableStage& stage,
                                                  uint32_t single_stage,
                                                  const PipelineLayout* layout,
                                                  uint32_t compile_flags,
                                                  const std::optional<std::bitset<16>>& interstage,
                                                  std::wstring* dxc_profile);

class ShaderModule final : public ShaderModuleBase {
  public:
    static ResultOrError<Ref<ShaderModule>> Create(Device* device,
                                                   const WGPUShaderModuleDescriptor* descriptor,
                                                   ShaderParseOutput* parse_result,
                                                   CompilationMessages* compilation_messages);

    /// The stage's bytecode, from the blob cache or compiled now; never with its HLSL.
    ResultOrError<d3d::CompiledShader> Compile(const ProgrammableStage& stage,
                                               uint32_t single_stage,
                                               const PipelineLayout* layout,
                                               uint32_t compile_flags,
                                               const std::optional<std::bitset<16>>& interstage);

  protected:
    ~ShaderModule() override;

  private:
    ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor);
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_SHADER_MODULE_D3D12_H_
