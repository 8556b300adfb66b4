// The Vulkan shader module: SPIR-V and a VkShaderModule per entry point, layout and constants.

#ifndef SRC_VORN_NATIVE_VULKAN_SHADER_MODULE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_SHADER_MODULE_VK_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/native/entry_point_metadata.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native {
class PipelineLayoutBase;
struct ProgrammableStage;
}  // namespace vorn::native

namespace vorn::native::vulkan {

class Device;

/// The compiled form of one combination, valid as long as its shader module.
struct HandleAndSpirv {
    VkShaderModule module = VK_NULL_HANDLE;
    const uint32_t* spirv = nullptr;
    size_t wordCount = 0;
    const std::string* remappedEntryPoint = nullptr;
};

/// The words of a compilation and the name its entry point has in them.
struct SpirvCompilationResult {
    std::vector<uint32_t> spirv;
    std::string remappedEntryPoint;
};

/// Decodes a compilation stored in the blob cache: the word count and the words, then the
/// name's length and bytes.
ResultOrError<SpirvCompilationResult> SpirvCompilationResultFromBlob(Blob blob);
Blob SpirvCompilationResultToBlob(const SpirvCompilationResult& result);

/// A pipeline asks its stages' modules for SPIR-V at creation, possibly on worker threads. Each
/// combination of layout object, entry point, constants and depth clamping is compiled (or taken
/// from the blob cache) and made into a Vulkan module once per shader module.
class ShaderModule final : public ShaderModuleBase {
  public:
    static ResultOrError<Ref<ShaderModule>> Create(Device* device,
                                                   const WGPUShaderModuleDescriptor* descriptor,
                                                   ShaderParseOutput* parse_result,
                                                   CompilationMessages* compilation_messages);

    ResultOrError<HandleAndSpirv> GetHandleAndSpirv(SingleShaderStage stage,
                                                    const ProgrammableStage& programmable_stage,
                                                    const PipelineLayoutBase* layout,
                                                    bool clamp_frag_depth);

  protected:
    ~ShaderModule() override;

  private:
    class TransformedModuleCache;

    ShaderModule(Device* device,
                 const WGPUShaderModuleDescriptor* descriptor,
                 std::unique_ptr<TransformedModuleCache> transformed_modules);

    void DestroyImpl() override;
    ResultOrError<SpirvCompilationResult> Compile(SingleShaderStage stage,
                                                  const ProgrammableStage& programmable_stage,
                                                  const PipelineLayoutBase* layout,
                                                  bool clamp_frag_depth,
                                                  bool* from_cache,
                                                  CacheKey* cache_key);

    std::unique_ptr<TransformedModuleCache> transformed_modules_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_SHADER_MODULE_VK_H_
