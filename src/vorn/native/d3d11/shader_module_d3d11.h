// ShaderModule: a Direct3D 11 shader module; each pipeline stage compiles to shader model 5.0
// bytecode through FXC, with every binding moved to group 0 at its register.

#ifndef SRC_VORN_NATIVE_D3D11_SHADER_MODULE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_SHADER_MODULE_D3D11_H_

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>

#include "kest/lang/core/binding_point.h"
#include "vorn/native/d3d/compiled_shader_d3d.h"
#include "vorn/native/d3d/d3d_compilation_request.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {
struct EntryPointMetadata;
struct ProgrammableStage;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

class Device;
class PipelineLayout;

/// Where each binding the entry point uses moves: group 0, at the layout's register; the
/// first-index offsets of group 4 land in constant-buffer register 13.
std::map<kest::BindingPoint, kest::BindingPoint, d3d::BindingPointLess> BuildBindingRemapping(
    const EntryPointMetadata& metadata,
    const PipelineLayout* layout);

class ShaderModule final : public ShaderModuleBase {
  public:
    static ResultOrError<Ref<ShaderModuleBase>> Create(Device* device,
                                                       const WGPUShaderModuleDescriptor* descriptor,
                                                       ShaderParseOutput* parse_result,
                                                       CompilationMessages* compilation_messages);

    /// `stage` is 0 vertex, 1 fragment, 2 compute.
    ResultOrError<d3d::CompiledShader> Compile(
        const ProgrammableStage& programmable_stage,
        uint32_t stage,
        const PipelineLayout* layout,
        uint32_t compile_flags,
        const std::optional<std::bitset<16>>& used_interstage_variables);

  private:
    ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor);
    ~ShaderModule() override;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_SHADER_MODULE_D3D11_H_
