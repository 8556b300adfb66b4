// The texture format table: what each format of the API is and can do on one device.

#include "vorn/native/format.h"

#include "vorn/native/device.h"
#include "vorn/native/features.h"
#include "vorn/native/formatters.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

using F = WGPUTextureFormat;

// A format that can be filtered can also be bound where no filtering is asked for, so both bits
// are set together.
constexpr SampleTypeBit kFilterable = SampleTypeBit::Float | SampleTypeBit::UnfilterableFloat;

// Fills the table one family of formats at a time.
class TableBuilder {
  public:
    // Keeps only the pointer: the table belongs to the caller and must outlive the builder.
    explicit TableBuilder(FormatTable* table) : table_(table) {}

    // These flags are separate scoped enums rather than plain bools, so a row in the long table
    // below that swaps two columns does not compile.
    enum class Renderable : bool { No = false, Yes = true };
    enum class Multisample : bool { No = false, Yes = true };
    enum class Resolve : bool { No = false, Yes = true };
    enum class Storage : bool { No = false, Yes = true };

    // An uncompressed colour format with one 1x1 block in slot 0.
    void Color(F format,
               Renderable renderable,
               Multisample multisample,
               Resolve resolve,
               Storage storage,
               uint8_t components,
               uint8_t pixel_cost,
               uint8_t alignment,
               uint32_t block_bytes,
               TextureComponentType type,
               SampleTypeBit sample_types,
               F base_format = WGPUTextureFormat_Undefined) {
        // Begin wipes the entry, so a format's row has to run before any later adjustment made
        // through At.
        Format& entry = Begin(format, base_format);
        entry.isRenderable = renderable == Renderable::Yes;
        entry.supportsMultisample = multisample == Multisample::Yes;
        entry.supportsResolveTarget = resolve == Resolve::Yes;
        entry.supportsStorageUsage = storage == Storage::Yes;
        entry.aspects = Aspect::Color;
        entry.componentCount = components;
        // This cost is separate from the block size: RGBA8Unorm has blocks of 4 bytes but a cost
        // of 8. Rows that are not renderable pass 0 for both cost and alignment.
        entry.renderTargetPixelByteCost = pixel_cost;
        entry.renderTargetComponentAlignment = alignment;
        entry.aspectInfo[0] = MakeAspect(block_bytes, 1, 1, type, sample_types, format);
    }

    // Depth and stencil formats: renderable and multisample-capable, nothing else.
    void DepthStencil(F format,
                      Aspect aspects,
                      uint8_t components,
                      const AspectInfo& slot0,
                      const AspectInfo& slot1 = {}) {
        // An undefined base makes the format its own base, as no depth or stencil format has an
        // sRGB twin.
        Format& entry = Begin(format, WGPUTextureFormat_Undefined);
        entry.isRenderable = true;
        entry.supportsMultisample = true;
        entry.aspects = aspects;
        entry.componentCount = components;
        entry.aspectInfo[0] = slot0;
        // Formats with a single aspect may omit slot 1, which then holds a default AspectInfo. For
        // the combined formats slot 0 is depth and slot 1 is stencil.
        entry.aspectInfo[1] = slot1;
    }

    // Fills in a block-compressed format. The render, multisample, resolve and storage flags are
    // not touched, so they keep the defaults of Format.
    void Compressed(F format,
                    uint32_t block_width,
                    uint32_t block_height,
                    uint32_t block_bytes,
                    uint8_t components,
                    WGPUFeatureName feature,
                    bool feature_enabled,
                    F base_format = WGPUTextureFormat_Undefined) {
        Format& entry = Begin(format, base_format);
        entry.isCompressed = true;
        entry.aspects = Aspect::Color;
        entry.componentCount = components;
        entry.aspectInfo[0] = MakeAspect(block_bytes, block_width, block_height,
                                         TextureComponentType::Float, kFilterable, format);
        // The entry is complete even when the feature is off. Only the reason marks it as
        // unsupported, and it also carries the feature that an error message can name.
        if (!feature_enabled) {
            entry.unsupportedReason.reason = UnsupportedReason::RequiresFeature{feature};
        }
    }

    // Fills in a format with two planes, each described in its own slot by the single-plane format
    // that a view of that plane has. Multisample, resolve and storage flags keep their defaults.
    void MultiPlanar(F format,
                     uint32_t plane0_bytes,
                     F plane0_format,
                     uint32_t plane1_bytes,
                     F plane1_format,
                     WGPUFeatureName feature,
                     bool feature_enabled,
                     bool renderable) {
        Format& entry = Begin(format, WGPUTextureFormat_Undefined);
        entry.isRenderable = renderable;
        entry.aspects = Aspect::Plane0 | Aspect::Plane1;
        // One component comes from plane 0 and two from plane 1, which holds for both formats
        // added below.
        entry.componentCount = 3;
        entry.aspectInfo[0] =
            MakeAspect(plane0_bytes, 1, 1, TextureComponentType::Float, kFilterable, plane0_format);
        entry.aspectInfo[1] =
            MakeAspect(plane1_bytes, 1, 1, TextureComponentType::Float, kFilterable, plane1_format);
        if (!feature_enabled) {
            entry.unsupportedReason.reason = UnsupportedReason::RequiresFeature{feature};
        }
    }

    // Returns the live entry in the table, so writes through the reference take effect directly.
    // Begin uses it to start an entry, and BuildFormatTable to adjust a finished one.
    Format& At(F format) { return (*table_)[ComputeFormatIndex(format)]; }

    // Static, because BuildFormatTable also calls it directly to prepare depth and stencil slots.
    // The byte count is for a whole block, not a texel: an ASTC 12x12 block has 16 bytes for 144
    // texels.
    static AspectInfo MakeAspect(uint32_t bytes,
                                 uint32_t width,
                                 uint32_t height,
                                 TextureComponentType type,
                                 SampleTypeBit sample_types,
                                 F format) {
        AspectInfo info;
        info.block.byteSize = bytes;
        info.block.width = width;
        info.block.height = height;
        info.baseType = type;
        info.supportedSampleTypes = sample_types;
        info.format = format;
        return info;
    }

  private:
    // Starts an entry from a default Format, so nothing from an earlier call for the same format
    // survives, including an unsupported reason. The base falls back to the format itself, so
    // baseFormat is never undefined for a format that has a row.
    Format& Begin(F format, F base_format) {
        Format& entry = At(format);
        entry = Format();
        entry.format = format;
        entry.baseFormat = base_format != WGPUTextureFormat_Undefined ? base_format : format;
        return entry;
    }

    FormatTable* table_;
};

}  // namespace

// Maps the API's consecutive sample type values to single bits, value n to bit n - 1: 1 gives 1u
// << 0 and 2 gives 1u << 1. The enumerators of SampleTypeBit therefore have to stay in the order
// of the API's.
SampleTypeBit SampleTypeToSampleTypeBit(WGPUTextureSampleType sample_type) {
    uint32_t value = static_cast<uint32_t>(sample_type);
    // Zero needs its own case, because value - 1 would wrap around to a shift far beyond 31, which
    // is undefined.
    if (value == 0) {
        return SampleTypeBit::None;
    }
    // The internal sample type, and any value the enumeration does not have, is unfilterable.
    if (value > static_cast<uint32_t>(WGPUTextureSampleType_Uint)) {
        return SampleTypeBit::UnfilterableFloat;
    }
    return static_cast<SampleTypeBit>(1u << (value - 1));
}

// Abseil finds this function by argument-dependent lookup, which lets messages print a reason with
// %s.
absl::FormatConvertResult<absl::FormatConversionCharSet::kString> AbslFormatConvert(
    const UnsupportedReason& value,
    const absl::FormatConversionSpec& spec,
    absl::FormatSink* sink) {
    if (const auto* feature = std::get_if<UnsupportedReason::RequiresFeature>(&value.reason)) {
        sink->Append(absl::StrFormat("requires feature %s",
                                     static_cast<wgpu::FeatureName>(feature->feature)));
    } else if (std::holds_alternative<UnsupportedReason::CompatibilityMode>(value.reason)) {
        sink->Append("not supported in compatibility mode");
    }
    // A reason holding neither alternative appends nothing and still reports success, since
    // returning false would make the whole formatting call fail.
    return {true};
}

bool Format::IsSnorm() const {
    return format == WGPUTextureFormat_R8Snorm || format == WGPUTextureFormat_RG8Snorm ||
           format == WGPUTextureFormat_RGBA8Snorm;
}

// Turns the API's aspect into the internal one with this format at hand, then leaves the choice of
// slot to the overload below. Asking Depth24PlusStencil8 for its stencil ends at slot 1.
const AspectInfo& Format::GetAspectInfo(WGPUTextureAspect aspect) const {
    return GetAspectInfo(SelectFormatAspects(*this, aspect));
}

const AspectInfo& Format::GetAspectInfo(Aspect aspect) const {
    // An aspect the format lacks reads as the format's first slot; callers select an aspect the
    // format has.
    return aspectInfo[aspect == Aspect::None ? 0 : GetAspectIndex(aspect)];
}

// Gives the size of one aspect of a texture whose full size is passed in. Only Plane1 differs,
// being subsampled by two in both directions: 1920x1080 becomes 960x540. The depth or layer count
// is passed through unchanged.
WGPUExtent3D Format::GetAspectSize(Aspect aspect, const WGPUExtent3D& size) const {
    if (aspect != Aspect::Plane1) {
        return size;
    }
    WGPUExtent3D plane = size;
    // The test keeps a width of 1 at 1 instead of halving it to 0. Odd sizes round down, so 5
    // becomes 2.
    if (plane.width >= 2) {
        plane.width /= 2;
    }
    if (plane.height >= 2) {
        plane.height /= 2;
    }
    return plane;
}

// Returns the same default-constructed Format on every call. It is a function-local static, so its
// first construction is thread-safe and the reference stays valid while the program runs.
const Format& GetPlaceholderFormat() {
    static const Format kPlaceholder;
    return kPlaceholder;
}

// Builds the whole table in two passes: first a row for each format, then changes for the optional
// features and compatibility mode. The order matters, because a row resets its entry and would
// undo a change made earlier. The device must not be null and is asked only about its features and
// mode. The table is returned by value, so it is a snapshot: a feature enabled on the device later
// does not alter it.
FormatTable BuildFormatTable(const DeviceBase* device) {
    using R = TableBuilder::Renderable;
    using M = TableBuilder::Multisample;
    using V = TableBuilder::Resolve;
    using S = TableBuilder::Storage;
    using T = TextureComponentType;
    constexpr SampleTypeBit kU = SampleTypeBit::Uint;
    constexpr SampleTypeBit kS = SampleTypeBit::Sint;
    constexpr SampleTypeBit kUF = SampleTypeBit::UnfilterableFloat;
    constexpr SampleTypeBit kFF = kFilterable;

    // Value-initialised, so an index that no row below fills still holds a default entry rather
    // than indeterminate data.
    FormatTable table = {};
    // The builder writes straight into the local table, so there is no final step to copy its
    // results out.
    TableBuilder b(&table);
    auto has = [device](Feature feature) { return device->HasFeature(feature); };
    // Affects just R32Float, RG32Float and RGBA32Float. Without the feature they can still be
    // sampled, but only as unfilterable float.
    const SampleTypeBit float32 = has(Feature::Float32Filterable) ? kFF : kUF;

    // clang-format off
    //       format                              rend.  msaa  resolve storage comps cost align bytes type   samples
    b.Color(WGPUTextureFormat_R8Unorm,           R::Yes, M::Yes, V::Yes, S::No,  1, 1, 1, 1,  T::Float, kFF);
    b.Color(WGPUTextureFormat_R8Snorm,           R::No,  M::No,  V::No,  S::No,  1, 0, 0, 1,  T::Float, kFF);
    b.Color(WGPUTextureFormat_R8Uint,            R::Yes, M::Yes, V::No,  S::No,  1, 1, 1, 1,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_R8Sint,            R::Yes, M::Yes, V::No,  S::No,  1, 1, 1, 1,  T::Sint,  kS);
    b.Color(WGPUTextureFormat_R16Uint,           R::Yes, M::Yes, V::No,  S::No,  1, 2, 2, 2,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_R16Sint,           R::Yes, M::Yes, V::No,  S::No,  1, 2, 2, 2,  T::Sint,  kS);
    b.Color(WGPUTextureFormat_R16Float,          R::Yes, M::Yes, V::Yes, S::No,  1, 2, 2, 2,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RG8Unorm,          R::Yes, M::Yes, V::Yes, S::No,  2, 2, 1, 2,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RG8Snorm,          R::No,  M::No,  V::No,  S::No,  2, 0, 0, 2,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RG8Uint,           R::Yes, M::Yes, V::No,  S::No,  2, 2, 1, 2,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_RG8Sint,           R::Yes, M::Yes, V::No,  S::No,  2, 2, 1, 2,  T::Sint,  kS);
    // The one format with 32-bit components that supports multisampling here. It still cannot be a
    // resolve target.
    b.Color(WGPUTextureFormat_R32Float,          R::Yes, M::Yes, V::No,  S::Yes, 1, 4, 4, 4,  T::Float, float32);
    b.Color(WGPUTextureFormat_R32Uint,           R::Yes, M::No,  V::No,  S::Yes, 1, 4, 4, 4,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_R32Sint,           R::Yes, M::No,  V::No,  S::Yes, 1, 4, 4, 4,  T::Sint,  kS);
    b.Color(WGPUTextureFormat_RG16Uint,          R::Yes, M::Yes, V::No,  S::No,  2, 4, 2, 4,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_RG16Sint,          R::Yes, M::Yes, V::No,  S::No,  2, 4, 2, 4,  T::Sint,  kS);
    b.Color(WGPUTextureFormat_RG16Float,         R::Yes, M::Yes, V::Yes, S::No,  2, 4, 2, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RGBA8Unorm,        R::Yes, M::Yes, V::Yes, S::Yes, 4, 8, 1, 4,  T::Float, kFF);
    // The base format ties an sRGB format to its linear twin; rows without this argument are their
    // own base.
    b.Color(WGPUTextureFormat_RGBA8UnormSrgb,    R::Yes, M::Yes, V::Yes, S::No,  4, 8, 1, 4,  T::Float, kFF, WGPUTextureFormat_RGBA8Unorm);
    b.Color(WGPUTextureFormat_RGBA8Snorm,        R::No,  M::No,  V::No,  S::Yes, 4, 0, 0, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RGBA8Uint,         R::Yes, M::Yes, V::No,  S::Yes, 4, 4, 1, 4,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_RGBA8Sint,         R::Yes, M::Yes, V::No,  S::Yes, 4, 4, 1, 4,  T::Sint,  kS);
    // Storage is off in this row and switched on further down when BGRA8UnormStorage is enabled.
    b.Color(WGPUTextureFormat_BGRA8Unorm,        R::Yes, M::Yes, V::Yes, S::No,  4, 8, 1, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_BGRA8UnormSrgb,    R::Yes, M::Yes, V::Yes, S::No,  4, 8, 1, 4,  T::Float, kFF, WGPUTextureFormat_BGRA8Unorm);
    b.Color(WGPUTextureFormat_RGB10A2Uint,       R::Yes, M::Yes, V::No,  S::No,  4, 8, 4, 4,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_RGB10A2Unorm,      R::Yes, M::Yes, V::Yes, S::No,  4, 8, 4, 4,  T::Float, kFF);
    // Not renderable at first, hence the zero cost and alignment; RG11B10UfloatRenderable replaces
    // all of these values at the end.
    b.Color(WGPUTextureFormat_RG11B10Ufloat,     R::No,  M::No,  V::No,  S::No,  3, 0, 0, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RGB9E5Ufloat,      R::No,  M::No,  V::No,  S::No,  3, 0, 0, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RG32Float,         R::Yes, M::No,  V::No,  S::Yes, 2, 8, 4, 8,  T::Float, float32);
    b.Color(WGPUTextureFormat_RG32Uint,          R::Yes, M::No,  V::No,  S::Yes, 2, 8, 4, 8,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_RG32Sint,          R::Yes, M::No,  V::No,  S::Yes, 2, 8, 4, 8,  T::Sint,  kS);
    b.Color(WGPUTextureFormat_RGBA16Uint,        R::Yes, M::Yes, V::No,  S::Yes, 4, 8, 2, 8,  T::Uint,  kU);
    b.Color(WGPUTextureFormat_RGBA16Sint,        R::Yes, M::Yes, V::No,  S::Yes, 4, 8, 2, 8,  T::Sint,  kS);
    b.Color(WGPUTextureFormat_RGBA16Float,       R::Yes, M::Yes, V::Yes, S::Yes, 4, 8, 2, 8,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RGBA32Float,       R::Yes, M::No,  V::No,  S::Yes, 4, 16, 4, 16, T::Float, float32);
    b.Color(WGPUTextureFormat_RGBA32Uint,        R::Yes, M::No,  V::No,  S::Yes, 4, 16, 4, 16, T::Uint, kU);
    b.Color(WGPUTextureFormat_RGBA32Sint,        R::Yes, M::No,  V::No,  S::Yes, 4, 16, 4, 16, T::Sint, kS);
    // This row and the five after it describe sampling only. Norm16TextureFormats later adds
    // rendering, multisampling, resolving and the cost figures.
    b.Color(WGPUTextureFormat_R16Unorm,          R::No,  M::No,  V::No,  S::No,  1, 0, 0, 2,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RG16Unorm,         R::No,  M::No,  V::No,  S::No,  2, 0, 0, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RGBA16Unorm,       R::No,  M::No,  V::No,  S::No,  4, 0, 0, 8,  T::Float, kFF);
    b.Color(WGPUTextureFormat_R16Snorm,          R::No,  M::No,  V::No,  S::No,  1, 0, 0, 2,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RG16Snorm,         R::No,  M::No,  V::No,  S::No,  2, 0, 0, 4,  T::Float, kFF);
    b.Color(WGPUTextureFormat_RGBA16Snorm,       R::No,  M::No,  V::No,  S::No,  4, 0, 0, 8,  T::Float, kFF);
    // clang-format on

    const SampleTypeBit kDepth = kUF | SampleTypeBit::Depth;
    // Shared by Stencil8 and both combined formats. Its format is Stencil8 in each case, so the
    // stencil aspect of a combined format is described as a format of its own.
    const AspectInfo stencil =
        TableBuilder::MakeAspect(1, 1, 1, T::Uint, kU, WGPUTextureFormat_Stencil8);
    // A depth aspect can be sampled as depth or as unfilterable float, but never as filterable
    // float.
    auto depth = [&](uint32_t bytes, F format) {
        return TableBuilder::MakeAspect(bytes, 1, 1, T::Float, kDepth, format);
    };
    // Stencil8 keeps its stencil data in both slots, so that slot 0 and index 1 both find it.
    b.DepthStencil(WGPUTextureFormat_Stencil8, Aspect::Stencil, 1, stencil, stencil);
    b.DepthStencil(WGPUTextureFormat_Depth16Unorm, Aspect::Depth, 1,
                   depth(2, WGPUTextureFormat_Depth16Unorm));
    b.DepthStencil(WGPUTextureFormat_Depth24Plus, Aspect::Depth, 1,
                   depth(4, WGPUTextureFormat_Depth24Plus));
    // The depth slot names Depth24Plus, not the combined format, just as the stencil slot names
    // Stencil8. The two components are depth and stencil.
    b.DepthStencil(WGPUTextureFormat_Depth24PlusStencil8, Aspect::Depth | Aspect::Stencil, 2,
                   depth(4, WGPUTextureFormat_Depth24Plus), stencil);
    b.DepthStencil(WGPUTextureFormat_Depth32Float, Aspect::Depth, 1,
                   depth(4, WGPUTextureFormat_Depth32Float));
    b.DepthStencil(WGPUTextureFormat_Depth32FloatStencil8, Aspect::Depth | Aspect::Stencil, 2,
                   depth(4, WGPUTextureFormat_Depth32Float), stencil);
    // Must come after the DepthStencil call for this format, since Begin clears the reason.
    if (!has(Feature::Depth32FloatStencil8)) {
        b.At(WGPUTextureFormat_Depth32FloatStencil8).unsupportedReason.reason =
            UnsupportedReason::RequiresFeature{WGPUFeatureName_Depth32FloatStencil8};
    }

    // Block-compressed formats: value, block width and height, bytes, components. Each sRGB
    // format directly follows its linear twin.
    struct CompressedRow {
        F format;
        uint32_t width;
        uint32_t height;
        uint32_t bytes;
        uint8_t components;
        // When set, the loop below takes the format value just before this one as the base, so the
        // flag may only be set where the API numbers the linear twin directly before the sRGB
        // format.
        bool srgb;
    };
    static constexpr CompressedRow kCompressed[] = {
        {WGPUTextureFormat_BC1RGBAUnorm, 4, 4, 8, 4, false},
        {WGPUTextureFormat_BC1RGBAUnormSrgb, 4, 4, 8, 4, true},
        {WGPUTextureFormat_BC2RGBAUnorm, 4, 4, 16, 4, false},
        {WGPUTextureFormat_BC2RGBAUnormSrgb, 4, 4, 16, 4, true},
        {WGPUTextureFormat_BC3RGBAUnorm, 4, 4, 16, 4, false},
        {WGPUTextureFormat_BC3RGBAUnormSrgb, 4, 4, 16, 4, true},
        {WGPUTextureFormat_BC4RUnorm, 4, 4, 8, 1, false},
        {WGPUTextureFormat_BC4RSnorm, 4, 4, 8, 1, false},
        {WGPUTextureFormat_BC5RGUnorm, 4, 4, 16, 2, false},
        {WGPUTextureFormat_BC5RGSnorm, 4, 4, 16, 2, false},
        {WGPUTextureFormat_BC6HRGBUfloat, 4, 4, 16, 3, false},
        {WGPUTextureFormat_BC6HRGBFloat, 4, 4, 16, 3, false},
        {WGPUTextureFormat_BC7RGBAUnorm, 4, 4, 16, 4, false},
        {WGPUTextureFormat_BC7RGBAUnormSrgb, 4, 4, 16, 4, true},
        {WGPUTextureFormat_ETC2RGB8Unorm, 4, 4, 8, 3, false},
        {WGPUTextureFormat_ETC2RGB8UnormSrgb, 4, 4, 8, 3, true},
        {WGPUTextureFormat_ETC2RGB8A1Unorm, 4, 4, 8, 4, false},
        {WGPUTextureFormat_ETC2RGB8A1UnormSrgb, 4, 4, 8, 4, true},
        {WGPUTextureFormat_ETC2RGBA8Unorm, 4, 4, 16, 4, false},
        {WGPUTextureFormat_ETC2RGBA8UnormSrgb, 4, 4, 16, 4, true},
        {WGPUTextureFormat_EACR11Unorm, 4, 4, 8, 1, false},
        {WGPUTextureFormat_EACR11Snorm, 4, 4, 8, 1, false},
        {WGPUTextureFormat_EACRG11Unorm, 4, 4, 16, 2, false},
        {WGPUTextureFormat_EACRG11Snorm, 4, 4, 16, 2, false},
        {WGPUTextureFormat_ASTC4x4Unorm, 4, 4, 16, 4, false},
        {WGPUTextureFormat_ASTC4x4UnormSrgb, 4, 4, 16, 4, true},
        {WGPUTextureFormat_ASTC5x4Unorm, 5, 4, 16, 4, false},
        {WGPUTextureFormat_ASTC5x4UnormSrgb, 5, 4, 16, 4, true},
        {WGPUTextureFormat_ASTC5x5Unorm, 5, 5, 16, 4, false},
        {WGPUTextureFormat_ASTC5x5UnormSrgb, 5, 5, 16, 4, true},
        {WGPUTextureFormat_ASTC6x5Unorm, 6, 5, 16, 4, false},
        {WGPUTextureFormat_ASTC6x5UnormSrgb, 6, 5, 16, 4, true},
        {WGPUTextureFormat_ASTC6x6Unorm, 6, 6, 16, 4, false},
        {WGPUTextureFormat_ASTC6x6UnormSrgb, 6, 6, 16, 4, true},
        {WGPUTextureFormat_ASTC8x5Unorm, 8, 5, 16, 4, false},
        {WGPUTextureFormat_ASTC8x5UnormSrgb, 8, 5, 16, 4, true},
        {WGPUTextureFormat_ASTC8x6Unorm, 8, 6, 16, 4, false},
        {WGPUTextureFormat_ASTC8x6UnormSrgb, 8, 6, 16, 4, true},
        {WGPUTextureFormat_ASTC8x8Unorm, 8, 8, 16, 4, false},
        {WGPUTextureFormat_ASTC8x8UnormSrgb, 8, 8, 16, 4, true},
        {WGPUTextureFormat_ASTC10x5Unorm, 10, 5, 16, 4, false},
        {WGPUTextureFormat_ASTC10x5UnormSrgb, 10, 5, 16, 4, true},
        {WGPUTextureFormat_ASTC10x6Unorm, 10, 6, 16, 4, false},
        {WGPUTextureFormat_ASTC10x6UnormSrgb, 10, 6, 16, 4, true},
        {WGPUTextureFormat_ASTC10x8Unorm, 10, 8, 16, 4, false},
        {WGPUTextureFormat_ASTC10x8UnormSrgb, 10, 8, 16, 4, true},
        {WGPUTextureFormat_ASTC10x10Unorm, 10, 10, 16, 4, false},
        {WGPUTextureFormat_ASTC10x10UnormSrgb, 10, 10, 16, 4, true},
        {WGPUTextureFormat_ASTC12x10Unorm, 12, 10, 16, 4, false},
        {WGPUTextureFormat_ASTC12x10UnormSrgb, 12, 10, 16, 4, true},
        {WGPUTextureFormat_ASTC12x12Unorm, 12, 12, 16, 4, false},
        {WGPUTextureFormat_ASTC12x12UnormSrgb, 12, 12, 16, 4, true},
    };
    for (const CompressedRow& row : kCompressed) {
        WGPUFeatureName feature = WGPUFeatureName_TextureCompressionASTC;
        // The feature follows from the numeric value of the format, not from the position of its
        // row. The tests must stay in this order: a BC value would also pass the ETC2 test, so it
        // has to be caught first. ETC2RGB8Unorm fails the first test and passes the second, and
        // whatever is higher than both limits stays ASTC.
        if (row.format <= WGPUTextureFormat_BC7RGBAUnormSrgb) {
            feature = WGPUFeatureName_TextureCompressionBC;
        } else if (row.format <= WGPUTextureFormat_EACRG11Snorm) {
            feature = WGPUFeatureName_TextureCompressionETC2;
        }
        // HasFeature takes the internal index, while the entry stores the API value, so the
        // feature is converted here for the query only.
        bool enabled = device->HasFeature(FromAPI(feature));
        // BC1RGBAUnormSrgb minus one is BC1RGBAUnorm. The cast is needed because arithmetic on a C
        // enumeration yields an integer in C++.
        F base = row.srgb ? static_cast<F>(row.format - 1) : row.format;
        b.Compressed(row.format, row.width, row.height, row.bytes, row.components, feature, enabled,
                     base);
    }

    // Decides only whether the planar formats can be rendered to. Whether they are supported at
    // all depends on a separate feature for each format.
    bool planar_targets = has(Feature::MultiPlanarRenderTargets);
    // Plane 0 has 1 byte per texel and the half-size plane 1 has 2. A 4x4 image thus takes 16 + 8
    // = 24 bytes, or 12 bits per texel.
    b.MultiPlanar(WGPUTextureFormat_R8BG8Biplanar420Unorm, 1, WGPUTextureFormat_R8Unorm, 2,
                  WGPUTextureFormat_RG8Unorm, WGPUFeatureName_VornMultiPlanarFormats,
                  has(Feature::VornMultiPlanarFormats), planar_targets);
    // The same layout with 16-bit components: a 4x4 image takes 32 bytes in plane 0 and 16 in
    // plane 1. The planes use the 16-bit normalised formats, whose rows are filled in above.
    b.MultiPlanar(WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm, 2, WGPUTextureFormat_R16Unorm, 4,
                  WGPUTextureFormat_RG16Unorm, WGPUFeatureName_MultiPlanarFormatP010,
                  has(Feature::MultiPlanarFormatP010), planar_targets);

    // What the optional features add.
    if (has(Feature::BrisalinExperimentalReadWriteStorageTexture)) {
        for (F format :
             {WGPUTextureFormat_R32Float, WGPUTextureFormat_R32Uint, WGPUTextureFormat_R32Sint}) {
            // Adds to the plain storage usage that these three formats already have from their
            // rows.
            b.At(format).supportsReadWriteStorageUsage = true;
        }
    }
    // Either variant of pixel local storage is enough, as the entry does not record which one the
    // device has.
    if (has(Feature::PixelLocalStorageCoherent) || has(Feature::PixelLocalStorageNonCoherent)) {
        for (F format :
             {WGPUTextureFormat_R32Float, WGPUTextureFormat_R32Uint, WGPUTextureFormat_R32Sint}) {
            b.At(format).supportsStorageAttachment = true;
        }
    }
    // Only the linear format gains storage usage; BGRA8UnormSrgb stays without it.
    if (has(Feature::BGRA8UnormStorage)) {
        b.At(WGPUTextureFormat_BGRA8Unorm).supportsStorageUsage = true;
    }
    // The rest of the entry stays as its row filled it; only the reason changes.
    if (device->IsCompatibilityMode()) {
        b.At(WGPUTextureFormat_BGRA8UnormSrgb).unsupportedReason.reason =
            UnsupportedReason::CompatibilityMode{};
    }
    // Upgrades an entry that its row left as sample-only. Block size, sample types and storage
    // usage are kept, so the row must already have run. Cost and alignment are set together with
    // the flags, because the row left them at 0.
    auto make_renderable = [&](F format, uint8_t cost, uint8_t alignment) {
        Format& entry = b.At(format);
        entry.isRenderable = true;
        entry.supportsMultisample = true;
        entry.supportsResolveTarget = true;
        entry.renderTargetPixelByteCost = cost;
        entry.renderTargetComponentAlignment = alignment;
    };
    if (has(Feature::RG11B10UfloatRenderable)) {
        // As with RGBA8Unorm, the cost of 8 is twice the block size of 4 bytes.
        make_renderable(WGPUTextureFormat_RG11B10Ufloat, 8, 4);
    }
    if (has(Feature::Norm16TextureFormats)) {
        // For these six formats the cost equals the block size, 2 bytes per component: 2, 4 and 8
        // for one, two and four components. The alignment is that of a single component, hence 2
        // throughout.
        make_renderable(WGPUTextureFormat_R16Unorm, 2, 2);
        make_renderable(WGPUTextureFormat_RG16Unorm, 4, 2);
        make_renderable(WGPUTextureFormat_RGBA16Unorm, 8, 2);
        make_renderable(WGPUTextureFormat_R16Snorm, 2, 2);
        make_renderable(WGPUTextureFormat_RG16Snorm, 4, 2);
        make_renderable(WGPUTextureFormat_RGBA16Snorm, 8, 2);
    }
    return table;
}

}  // namespace vorn::native
