// Shader modules: their source, its parsing through the shader compiler, their entry points and
// their compilation messages.

#ifndef SRC_VORN_NATIVE_SHADER_MODULE_H_
#define SRC_VORN_NATIVE_SHADER_MODULE_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kest/utils/diagnostic/source.h"
#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/compilation_messages.h"
#include "vorn/native/entry_point_metadata.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace kest {
class Program;
}  // namespace kest

namespace vorn::native {

/// What parsing hands from the device to the backend's module: the program, and for WGSL the
/// file its diagnostics and sources point into, which outlives it.
struct ShaderParseOutput {
    ShaderParseOutput();
    ~ShaderParseOutput();
    ShaderParseOutput(ShaderParseOutput&& other);
    ShaderParseOutput& operator=(ShaderParseOutput&& other);

    bool HasParsedShader() const { return program != nullptr; }

    std::unique_ptr<kest::Program> program;
    std::unique_ptr<kest::Source::File> file;
};

/// Checks the descriptor's chain (WGSL alone, or SPIR-V with its options) and parses the source;
/// the compiler's diagnostics go to `messages` when it is not null.
MaybeError ValidateAndParseShaderModule(DeviceBase* device,
                                        const WGPUShaderModuleDescriptor* descriptor,
                                        ShaderParseOutput* parse_output,
                                        CompilationMessages* messages);

class ShaderModuleBase : public ApiObjectBase,
                         public CachedObject,
                         public ContentLessObjectCacheable<ShaderModuleBase> {
  public:
    enum class Type : uint32_t { Undefined = 0, Spirv = 1, Wgsl = 2 };
    enum class Tracking { Tracked, Untracked };

    /// An untracked module serves only as a cache lookup; backends make theirs tracked.
    ShaderModuleBase(DeviceBase* device,
                     const WGPUShaderModuleDescriptor* descriptor,
                     Tracking tracking);
    static Ref<ShaderModuleBase> MakeError(DeviceBase* device, const char* label);

    /// Takes the program out of the parse output and reflects its entry points.
    MaybeError InitializeBase(ShaderParseOutput* parse_output, CompilationMessages* messages);
    /// Takes the messages of the creation that returned this module, unless it has some already,
    /// and logs their summaries once as a warning.
    void TakeCompilationMessages(std::unique_ptr<CompilationMessages> messages);
    CompilationMessages* GetCompilationMessages() const { return compilation_messages_.get(); }

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const ShaderModuleBase* a, const ShaderModuleBase* b);

    Type GetSourceType() const { return type_; }
    const std::string& GetWGSL() const { return wgsl_; }
    bool HasEntryPoint(const std::string& name) const;
    /// The module has the entry point (`HasEntryPoint`). The record is made on first use.
    const EntryPointMetadata& GetEntryPoint(const std::string& name) const;
    const EntryPointMetadataTable& GetEntryPoints() const { return entry_points_; }
    const std::set<std::string>& GetEnabledWGSLExtensions() const { return enabled_extensions_; }
    /// Null for an error module.
    const kest::Program* GetProgram() const { return program_.get(); }

    void APIGetCompilationInfo(WGPUCompilationInfoCallback callback, void* userdata);

  protected:
    ShaderModuleBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~ShaderModuleBase() override;

    void DestroyImpl() override;

  private:
    Type type_ = Type::Undefined;
    std::vector<uint32_t> spirv_;
    std::string wgsl_;
    EntryPointMetadataTable entry_points_;
    std::set<std::string> enabled_extensions_;
    std::unique_ptr<kest::Program> program_;
    std::unique_ptr<kest::Source::File> file_;
    std::unique_ptr<CompilationMessages> compilation_messages_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SHADER_MODULE_H_
