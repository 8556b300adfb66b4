// Shader modules: their source, cache identity and compilation messages.

#ifndef SRC_VORN_NATIVE_SHADER_MODULE_H_
#define SRC_VORN_NATIVE_SHADER_MODULE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Shader modules: their source, shared by content through the device's cache, and their compilation
// messages. Parsing and reflection come with the shader compiler's glue.

namespace vorn::native {

/// The messages of a module's compilation, as `wgpuShaderModuleGetCompilationInfo` reports
/// them.
struct CompilationMessages {
    void AddMessage(std::string message,
                    WGPUCompilationMessageType type,
                    uint64_t line_number = 0,
                    uint64_t line_position = 0,
                    uint64_t offset = 0,
                    uint64_t length = 0);
    /// A view of the messages, valid while they are not changed.
    const WGPUCompilationInfo* GetCompilationInfo();

    std::vector<std::string> texts;
    std::vector<WGPUCompilationMessage> messages;
    WGPUCompilationInfo info = {};
};

/// What parsing hands from the device to the backend's module.
struct ShaderModuleParseResult {
    bool HasParsedShader() const { return parsed; }

    bool parsed = false;
};

/// Checks the descriptor's chain: exactly one source, WGSL alone or SPIR-V with its options, and
/// no SPIR-V when the device disallows it.
MaybeError ValidateAndParseShaderModule(DeviceBase* device,
                                        const WGPUShaderModuleDescriptor* descriptor,
                                        ShaderModuleParseResult* parse_result,
                                        CompilationMessages* messages);

class ShaderModuleBase : public ApiObjectBase,
                         public CachedObject,
                         public ContentLessObjectCacheable<ShaderModuleBase> {
  public:
    enum class Type : uint32_t { Undefined = 0, Spirv = 1, Wgsl = 2 };
    enum class Tracking { Tracked, Untracked };

    ShaderModuleBase(DeviceBase* device,
                     const WGPUShaderModuleDescriptor* descriptor,
                     Tracking tracking);
    static Ref<ShaderModuleBase> MakeError(DeviceBase* device, const char* label);

    /// Takes what parsing produced.
    MaybeError InitializeBase(ShaderModuleParseResult* parse_result, CompilationMessages* messages);
    /// Takes the messages of the creation that returned this module, unless it has some already.
    void TakeCompilationMessages(std::unique_ptr<CompilationMessages> messages);
    CompilationMessages* GetCompilationMessages() const { return compilation_messages_.get(); }

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const ShaderModuleBase* a, const ShaderModuleBase* b);

    Type GetSourceType() const { return type_; }
    const std::string& GetWGSL() const { return wgsl_; }

    void APIGetCompilationInfo(WGPUCompilationInfoCallback callback, void* userdata);

  protected:
    ShaderModuleBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~ShaderModuleBase() override;

    void DestroyImpl() override;

  private:
    Type type_ = Type::Undefined;
    std::vector<uint32_t> spirv_;
    std::string wgsl_;
    std::unique_ptr<CompilationMessages> compilation_messages_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SHADER_MODULE_H_
