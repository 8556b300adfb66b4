// The texture format table: what each format of the API is and can do on one device.

#ifndef SRC_VORN_NATIVE_FORMAT_H_
#define SRC_VORN_NATIVE_FORMAT_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "absl/strings/str_format.h"
#include "vorn/native/subresource.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class DeviceBase;

/// The number of formats of the API, one entry each: values 1 (R8Unorm) to 103.
inline constexpr size_t kKnownFormatCount = 103;

/// The component type a texture aspect holds.
enum class TextureComponentType : uint32_t {
    Float = 0,
    Sint = 1,
    Uint = 2,
};

/// The sample types a texture binding may declare, as a set of bits.
enum class SampleTypeBit : uint8_t {
    None = 0x0,
    Float = 0x1,
    UnfilterableFloat = 0x2,
    Depth = 0x4,
    Sint = 0x8,
    Uint = 0x10,
};

constexpr SampleTypeBit operator|(SampleTypeBit a, SampleTypeBit b) {
    return static_cast<SampleTypeBit>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr SampleTypeBit operator&(SampleTypeBit a, SampleTypeBit b) {
    return static_cast<SampleTypeBit>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr bool HasAny(SampleTypeBit types, SampleTypeBit bits) {
    return (types & bits) != SampleTypeBit::None;
}

/// The bit of a sample type: none for Undefined, else 1 << (type - 1). The internal sample type
/// (all bits set) reads as UnfilterableFloat.
SampleTypeBit SampleTypeToSampleTypeBit(WGPUTextureSampleType sample_type);

/// Why a format cannot be used on a device; empty when it can.
struct UnsupportedReason {
    struct RequiresFeature {
        WGPUFeatureName feature;
    };
    struct CompatibilityMode {};

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(reason); }

    std::variant<std::monostate, RequiresFeature, CompatibilityMode> reason;
};

/// "requires feature FeatureName::..." or "not supported in compatibility mode".
absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const UnsupportedReason& value,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink);

/// The data of one aspect of a format.
struct AspectInfo {
    struct {
        uint32_t byteSize = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    } block;
    TextureComponentType baseType = TextureComponentType::Float;
    SampleTypeBit supportedSampleTypes = SampleTypeBit::None;
    /// The format of views of this aspect alone.
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
};

/// The position of a format in the table: its value minus 1.
using FormatIndex = uint32_t;
/// The value minus 1, unchecked: Undefined gives the largest index.
constexpr FormatIndex ComputeFormatIndex(WGPUTextureFormat format) {
    return static_cast<FormatIndex>(static_cast<uint32_t>(format) - 1);
}

/// One bit per format of the table.
class FormatSet {
  public:
    bool Has(WGPUTextureFormat format) const {
        FormatIndex index = ComputeFormatIndex(format);
        return index < kKnownFormatCount && bits_[index];
    }
    /// Formats outside the table are ignored.
    void Add(WGPUTextureFormat format) {
        FormatIndex index = ComputeFormatIndex(format);
        if (index < kKnownFormatCount) {
            bits_[index] = true;
        }
    }
    bool Any() const { return bits_.any(); }

  private:
    std::bitset<kKnownFormatCount> bits_;
};

/// One entry of the table.
class Format {
  public:
    bool IsColor() const { return aspects == Aspect::Color; }
    bool HasDepth() const { return HasAny(aspects, Aspect::Depth); }
    bool HasStencil() const { return HasAny(aspects, Aspect::Stencil); }
    bool HasDepthOrStencil() const { return HasAny(aspects, Aspect::Depth | Aspect::Stencil); }
    bool IsMultiPlanar() const { return HasAny(aspects, Aspect::Plane0 | Aspect::Plane1); }
    bool IsSupported() const { return unsupportedReason.IsEmpty(); }
    /// A colour format of four components.
    bool HasAlphaChannel() const { return IsColor() && componentCount == 4; }
    /// R8Snorm, RG8Snorm and RGBA8Snorm.
    bool IsSnorm() const;
    bool CopyCompatibleWith(const Format& other) const { return baseFormat == other.baseFormat; }
    bool ViewCompatibleWith(const Format& other) const { return baseFormat == other.baseFormat; }

    /// The record of the aspect that the API aspect selects.
    const AspectInfo& GetAspectInfo(WGPUTextureAspect aspect) const;
    /// The record of one aspect of the format.
    const AspectInfo& GetAspectInfo(Aspect aspect) const;
    FormatIndex GetIndex() const { return ComputeFormatIndex(format); }
    /// The size of one aspect of a level: the chroma plane of a 4:2:0 format has half the width
    /// and height (when they are at least 2).
    WGPUExtent3D GetAspectSize(Aspect aspect, const WGPUExtent3D& size) const;

    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    bool isRenderable = false;
    bool isCompressed = false;
    UnsupportedReason unsupportedReason;
    bool supportsStorageUsage = false;
    bool supportsReadWriteStorageUsage = false;
    bool supportsMultisample = false;
    bool supportsResolveTarget = false;
    bool supportsStorageAttachment = false;
    Aspect aspects = Aspect::None;
    uint8_t componentCount = 0;
    /// Bytes one sample adds to the colour attachment budget, and their alignment; 0 for formats
    /// that are not colour renderable.
    uint8_t renderTargetPixelByteCost = 0;
    uint8_t renderTargetComponentAlignment = 0;
    /// The format without its sRGB encoding; formats with equal base formats are compatible.
    WGPUTextureFormat baseFormat = WGPUTextureFormat_Undefined;
    std::array<AspectInfo, 3> aspectInfo = {};
};

using FormatTable = std::array<Format, kKnownFormatCount>;

/// The entries of the device's formats, decided by its features and compatibility mode.
FormatTable BuildFormatTable(const DeviceBase* device);

/// The all-zero entry that error textures and error views point to.
const Format& GetPlaceholderFormat();

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_FORMAT_H_
