// D3DCompilationRequest: everything that decides one Direct3D shader compile, and its cache key.

#ifndef SRC_VORN_NATIVE_D3D_D3D_COMPILATION_REQUEST_H_
#define SRC_VORN_NATIVE_D3D_D3D_COMPILATION_REQUEST_H_

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "vorn/native/cache_key.h"
#include "vorn/native/d3d/compiled_shader_d3d.h"
#include "vorn/native/error.h"
#include "vorn/native/limits.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace kest {
class Program;
}  // namespace kest

namespace vorn::platform {
class Platform;
}  // namespace vorn::platform

namespace vorn::native {
class DeviceBase;
}  // namespace vorn::native

namespace vorn::native::d3d {

/// Binding points in the order the cache key writes them: by group, then binding.
struct BindingPointLess {
    bool operator()(const kest::BindingPoint& a, const kest::BindingPoint& b) const {
        return a.group != b.group ? a.group < b.group : a.binding < b.binding;
    }
};

/// The two resources an external texture expands to.
struct ExternalTextureBindingPoints {
    kest::BindingPoint plane1;
    kest::BindingPoint params;
};

/// The uniform buffer that holds storage buffers' lengths, and each buffer's index among them.
struct ArrayLengthFromUniformOptions {
    kest::BindingPoint ubo_binding;
    std::map<kest::BindingPoint, uint32_t, BindingPointLess> bindpoint_to_size_index;
};

enum class D3DCompiler : uint32_t { Fxc = 0, Dxc = 1 };

/// Every input of one compile. Backends start from a value-initialised request. The views point
/// into data that outlives the compile (the pipeline stage's entry point, the device's profiles).
struct D3DCompilationRequest {
    /// What the translation to HLSL reads.
    struct Hlsl {
        const kest::Program* program = nullptr;
        std::string_view entryPointName;
        /// 0 vertex, 1 fragment, 2 compute.
        uint32_t stage = 0;
        uint32_t shaderModel = 0;
        uint32_t firstIndexOffsetShaderRegister = 0;
        uint32_t firstIndexOffsetRegisterSpace = 0;
        bool usesNumWorkgroups = false;
        uint32_t numWorkgroupsShaderRegister = 0;
        uint32_t numWorkgroupsRegisterSpace = 0;
        std::map<kest::BindingPoint, ExternalTextureBindingPoints, BindingPointLess>
            externalTextureBindings;
        ArrayLengthFromUniformOptions arrayLengthFromUniform;
        std::map<kest::BindingPoint, kest::BindingPoint, BindingPointLess> remappedBindingPoints;
        /// 2 is read-write.
        std::map<kest::BindingPoint, uint8_t, BindingPointLess> remappedAccessControls;
        std::optional<kest::ast::transform::SubstituteOverride::Config> substituteOverrideConfig;
        std::bitset<16> usedInterstageLocations;
        /// For the workgroup-size check of a compute stage.
        LimitsForCompilationRequest limits = {};
        bool disableSymbolRenaming = false;
        bool isRobustnessEnabled = false;
        bool disableWorkgroupInit = false;
        bool polyfillReflectVec2F32 = false;
        bool dumpShaders = false;
        std::vector<kest::BindingPoint> bindingPointsIgnoredInRobustness;
    };

    /// What the compile of the HLSL text reads.
    struct Bytecode {
        bool hasShaderF16Feature = false;
        /// D3DCOMPILE bits.
        uint32_t compileFlags = 0;
        D3DCompiler compiler = D3DCompiler::Fxc;
        /// 47 for FXC; DXC's compiler version as the backend recorded it.
        uint64_t compilerVersion = 0;
        std::wstring_view dxcShaderProfile;
        std::string_view fxcShaderProfile;
        // Not part of the key.
        pD3DCompile d3dCompile = nullptr;
        IDxcLibrary* dxcLibrary = nullptr;
        IDxcCompiler3* dxcCompiler = nullptr;
    };

    Hlsl hlsl;
    Bytecode bytecode;
    /// For trace events only; not part of the key.
    platform::Platform* tracePlatform = nullptr;

    /// The device's key, the tag "D3DCompilationRequest" and its terminator, then every keyed
    /// field in a fixed layout; maps in key order.
    CacheKey CreateCacheKey(const DeviceBase* device) const;
};

/// A compiled shader with the key it was looked up under, and whether it came from the cache.
struct CompiledShaderCacheResult {
    CompiledShader shader;
    CacheKey key;
    bool isCached = false;
};

/// Looks the request's key up in the device's blob cache and decodes the stored value; a value
/// that cannot be read is logged and compiled again. On a miss, `compile` runs on a copy of the
/// request, on the shader compiler's stack (`RunShaderCompiler`), as the key's making does. The
/// time of each path is recorded under `histogram_name` followed by ".CacheHit" or
/// ".CacheMiss" unless the name is empty. Storing a fresh result is the caller's choice.
ResultOrError<CompiledShaderCacheResult> LoadCachedOrRun(
    DeviceBase* device,
    const D3DCompilationRequest& request,
    const std::function<ResultOrError<CompiledShader>(Blob)>& from_blob,
    const std::function<ResultOrError<CompiledShader>(D3DCompilationRequest)>& compile,
    std::string_view histogram_name);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_D3D_COMPILATION_REQUEST_H_
