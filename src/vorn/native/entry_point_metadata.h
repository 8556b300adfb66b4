// EntryPointMetadata: what pipelines need of one entry point, reflected once from the compiler.

#ifndef SRC_VORN_NATIVE_ENTRY_POINT_METADATA_H_
#define SRC_VORN_NATIVE_ENTRY_POINT_METADATA_H_

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/error.h"
#include "vorn/native/format.h"
#include "webgpu/webgpu.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::ast {
class Function;
}  // namespace kest::ast

namespace kest::wgsl::inspector {
class Inspector;
struct EntryPoint;
}  // namespace kest::wgsl::inspector

namespace vorn::native {

class CompilationMessages;
class DeviceBase;

/// The stage of an entry point, and the index of its slot in a pipeline.
enum class SingleShaderStage : uint32_t {
    Vertex = 0,
    Fragment = 1,
    Compute = 2,
};
inline constexpr uint32_t kNumStages = 3;

/// The stage's bit of `WGPUShaderStage`.
constexpr WGPUShaderStageFlags StageBit(SingleShaderStage stage) {
    return WGPUShaderStageFlags{1} << static_cast<uint32_t>(stage);
}

enum class VertexFormatBaseType : uint32_t {
    Float = 0,
    Uint = 1,
    Sint = 2,
};

enum class InterStageComponentType : uint32_t {
    I32 = 0,
    U32 = 1,
    F32 = 2,
    F16 = 3,
};

enum class InterpolationType : uint32_t {
    Perspective = 0,
    Linear = 1,
    Flat = 2,
};

enum class InterpolationSampling : uint32_t {
    None = 0,
    Center = 1,
    Centroid = 2,
    Sample = 3,
};

enum class PixelLocalMemberType : uint32_t {
    I32 = 0,
    U32 = 1,
    F32 = 2,
};

/// One binding an entry point declares; only the record of its kind is meaningful.
struct ShaderBindingReflection {
    BindingInfoType kind = BindingInfoType::Buffer;
    struct {
        WGPUBufferBindingType type = WGPUBufferBindingType_Undefined;
        bool hasDynamicOffset = false;
        uint64_t minBindingSize = 0;
    } buffer;
    struct {
        bool isComparison = false;
    } sampler;
    struct {
        SampleTypeBit compatibleSampleTypes = SampleTypeBit::None;
        WGPUTextureViewDimension viewDimension = WGPUTextureViewDimension_Undefined;
        bool multisampled = false;
    } texture;
    struct {
        WGPUStorageTextureAccess access = WGPUStorageTextureAccess_Undefined;
        WGPUTextureFormat format = WGPUTextureFormat_Undefined;
        WGPUTextureViewDimension viewDimension = WGPUTextureViewDimension_Undefined;
    } storageTexture;
};

/// A sampler and a texture that one sampling call of the entry point uses together.
struct SamplerTextureUse {
    uint32_t samplerGroup = 0;
    BindingNumber samplerBinding = 0;
    uint32_t textureGroup = 0;
    BindingNumber textureBinding = 0;
};

struct EntryPointMetadata {
    struct FragmentOutput {
        TextureComponentType baseType = TextureComponentType::Float;
        uint8_t componentCount = 0;
    };
    struct InterStageVariable {
        InterStageComponentType baseType = InterStageComponentType::I32;
        uint32_t componentCount = 0;
        InterpolationType interpolationType = InterpolationType::Perspective;
        InterpolationSampling interpolationSampling = InterpolationSampling::None;
    };
    struct Override {
        enum class Type : uint32_t { Boolean = 0, Float32 = 1, Uint32 = 2, Int32 = 3, Float16 = 4 };
        uint16_t id = 0;
        Type type = Type::Boolean;
        bool isInitialized = false;
    };
    /// By binding number, in ascending order.
    using BindingGroupInfoMap = std::map<BindingNumber, ShaderBindingReflection>;

    /// One message per limit the entry point goes beyond, reported when a pipeline uses it.
    std::vector<std::string> infringedLimitErrors;
    std::array<BindingGroupInfoMap, kMaxBindGroups> bindings;
    std::vector<SamplerTextureUse> samplerTexturePairs;
    std::array<VertexFormatBaseType, kMaxVertexAttributes> vertexInputBaseTypes = {};
    std::bitset<kMaxVertexAttributes> usedVertexInputs;
    std::array<FragmentOutput, kMaxColorAttachments> fragmentOutputVariables = {};
    std::bitset<kMaxColorAttachments> fragmentOutputsWritten;
    std::bitset<kMaxInterStageShaderVariables> usedInterStageVariables;
    std::array<InterStageVariable, kMaxInterStageShaderVariables> interStageVariables = {};
    uint32_t totalInterStageShaderComponents = 0;
    SingleShaderStage stage = SingleShaderStage::Vertex;
    /// Keyed by the decimal id of an override declared with one, by its name otherwise.
    std::unordered_map<std::string, Override> overrides;
    std::set<std::string> uninitializedOverrides;
    std::set<std::string> initializedOverrides;
    bool usesPixelLocal = false;
    uint64_t pixelLocalBlockSize = 0;
    std::vector<PixelLocalMemberType> pixelLocalMembers;
    bool usesFragDepth = false;
    bool usesInstanceIndex = false;
    bool usesNumWorkgroups = false;
    bool usesSampleMaskOutput = false;
    bool usesVertexIndex = false;
};

struct EntryPointNameHash {
    size_t operator()(const std::string& name) const;
};

class EntryPointMetadataTable;

/// Reflects a valid program once: its enabled extensions into `extensions` (empty on entry),
/// checked against the device's allow list, and every entry point into `entry_points` (empty on
/// entry), each checked for what would fail its record.
MaybeError ReflectShaderUsingKest(const DeviceBase* device,
                                  const kest::Program& program,
                                  CompilationMessages* messages,
                                  EntryPointMetadataTable* entry_points,
                                  std::set<std::string>* extensions);

/// A module's entry points by name. Each record is made when it is first asked for, by the
/// inspector that reflected the module, and then kept: a module's entry points can share one
/// function over many resources, or stand at each level of a chain of functions that each bind
/// one more, and the records of all of them would hold the product of their number and what they
/// share, where a pipeline asks for one. ReflectShaderUsingKest looks at every entry point for
/// what could fail its record, and makes those that could at once; a record made later is the
/// one it would have made. Safe to ask from several threads at once.
class EntryPointMetadataTable {
  public:
    EntryPointMetadataTable();
    ~EntryPointMetadataTable();
    EntryPointMetadataTable(const EntryPointMetadataTable&) = delete;
    EntryPointMetadataTable& operator=(const EntryPointMetadataTable&) = delete;

    size_t size() const { return entries_.size(); }
    bool Has(const std::string& name) const { return entries_.count(name) != 0; }
    /// The record of an entry point that the table has, made on first use with the limits and
    /// features of `device`, the module's.
    const EntryPointMetadata& Get(const DeviceBase* device, const std::string& name) const;
    /// The entry points' names, in no particular order.
    std::vector<std::string> Names() const;
    /// Drops the records and the inspector, which reads the module's program.
    void Clear();

  private:
    friend MaybeError ReflectShaderUsingKest(const DeviceBase* device,
                                             const kest::Program& program,
                                             CompilationMessages* messages,
                                             EntryPointMetadataTable* entry_points,
                                             std::set<std::string>* extensions);

    struct Entry {
        const kest::ast::Function* function = nullptr;
        /// `owned` once it is made.
        mutable std::atomic<const EntryPointMetadata*> record{nullptr};
        mutable std::unique_ptr<EntryPointMetadata> owned;
    };

    std::unordered_map<std::string, Entry, EntryPointNameHash> entries_;
    /// Made by ReflectShaderUsingKest; used under `mutex_` afterwards.
    std::unique_ptr<kest::wgsl::inspector::Inspector> inspector_;
    mutable std::mutex mutex_;
};

MaybeError ValidateWGSLProgramExtension(const DeviceBase* device,
                                        const std::set<std::string>& extensions,
                                        CompilationMessages* messages);

ResultOrError<std::unique_ptr<EntryPointMetadata>> ReflectEntryPointUsingKest(
    const DeviceBase* device,
    kest::wgsl::inspector::Inspector& inspector,
    const kest::wgsl::inspector::EntryPoint& entry_point);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ENTRY_POINT_METADATA_H_
