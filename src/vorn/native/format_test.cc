// Tests of the texture format table and of texture aspects and subresource ranges.

#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/format.h"
#include "vorn/native/formatters.h"
#include "vorn/native/subresource.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Checks the texture format table, the set of formats and the aspect and range helpers against
// literal expected values. The tests that need format entries create a NullDevice, and Device()
// reinterprets its API handle as the internal DeviceBase. From there GetInternalFormat reports
// unknown or unsupported formats as errors, while GetValidInternalFormat hands back the entry
// itself. The entries are bound by reference and read while their NullDevice is still in scope.
// The tests of sample type bits, the format set, aspect indices and range constructors need no
// device.
const DeviceBase* Device(const NullDevice& null) {
    return reinterpret_cast<const DeviceBase*>(null.device);
}

// An empty string stands for success, so one EXPECT_EQ can check either outcome. The error is
// taken out of the result only after IsError() has confirmed that there is one.
std::string LookupError(const DeviceBase* device, WGPUTextureFormat format) {
    ResultOrError<const Format*> result = device->GetInternalFormat(format);
    return result.IsError() ? result.TakeError()->GetMessage() : "";
}

TEST(FormatTable, EveryEntryDescribesItsOwnFormat) {
    NullDevice null;
    // Starts at 1 because 0 is Undefined, and includes the upper bound because values run from 1
    // to 103 while indices run from 0 to 102.
    for (uint32_t value = 1; value <= kKnownFormatCount; ++value) {
        const Format& format =
            Device(null)->GetValidInternalFormat(static_cast<WGPUTextureFormat>(value));
        // Fails when an entry sits in the wrong slot of the table, since lookup goes by position
        // and not by a search for the value.
        EXPECT_EQ(format.format, static_cast<WGPUTextureFormat>(value));
        EXPECT_EQ(format.GetIndex(), value - 1);
        // None and Undefined are the member defaults of Format, so these two checks catch an entry
        // that was never filled in. The streamed value tells which format failed, as the loop
        // itself leaves no trace.
        EXPECT_NE(format.aspects, Aspect::None) << value;
        EXPECT_NE(format.baseFormat, WGPUTextureFormat_Undefined) << value;
        // A colour-renderable format costs bytes; every other costs nothing.
        bool colour_target = format.IsColor() && format.isRenderable;
        // Comparing two booleans checks both directions: a renderable colour format must have a
        // cost, and a depth format or a colour format that is not renderable must have none.
        EXPECT_EQ(format.renderTargetPixelByteCost != 0, colour_target) << value;
        // Aspect indices are 0 or 1, so the third record keeps its default size of 0.
        EXPECT_EQ(format.aspectInfo[2].block.byteSize, 0u) << value;
    }
}

TEST(FormatTable, LookupsOfUnknownAndUnsupportedFormats) {
    NullDevice null;
    const DeviceBase* device = Device(null);
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_Undefined),
              "Unknown texture format TextureFormat::Undefined.");
    // 104 is the first value past the table. It has no enumerator name, so the message shows the
    // type prefix with nothing behind it.
    EXPECT_EQ(LookupError(device, static_cast<WGPUTextureFormat>(104)),
              "Unknown texture format TextureFormat::.");
    // The text after "reason:" is the formatted UnsupportedReason, here its RequiresFeature
    // alternative. A device without extra features must still name the feature that would enable
    // the format.
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_BC1RGBAUnorm),
              "Unsupported texture format TextureFormat::BC1RGBAUnorm, reason: requires feature "
              "FeatureName::TextureCompressionBC.");
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_ETC2RGB8Unorm),
              "Unsupported texture format TextureFormat::ETC2RGB8Unorm, reason: requires feature "
              "FeatureName::TextureCompressionETC2.");
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_ASTC12x12UnormSrgb),
              "Unsupported texture format TextureFormat::ASTC12x12UnormSrgb, reason: requires "
              "feature FeatureName::TextureCompressionASTC.");
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_Depth32FloatStencil8),
              "Unsupported texture format TextureFormat::Depth32FloatStencil8, reason: requires "
              "feature FeatureName::Depth32FloatStencil8.");
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm),
              "Unsupported texture format TextureFormat::R10X6BG10X6Biplanar420Unorm, reason: "
              "requires feature FeatureName::MultiPlanarFormatP010.");
    // R16Unorm can be looked up without any feature; Norm16TextureFormats changes what the format
    // can do, as FeaturesChangeCapabilities checks.
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_R16Unorm), "");
    // Supported on a core device, which makes the refusal in the compatibility mode test below
    // depend on the mode alone.
    EXPECT_EQ(LookupError(device, WGPUTextureFormat_BGRA8UnormSrgb), "");
    // The placeholder stands in for a value outside the table.
    EXPECT_EQ(device->GetValidInternalFormat(WGPUTextureFormat_Undefined).format,
              WGPUTextureFormat_Undefined);
}

// The core NullDevice serves only as the source of an instance. A second adapter is requested from
// it with compatibilityMode set, and the device under test is created from that adapter.
TEST(FormatTable, CompatibilityModeRefusesBGRA8UnormSrgb) {
    NullDevice core;
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_Null;
    options.compatibilityMode = true;
    WGPUAdapter adapter = testing_utils::RequestAdapter(core.instance, &options);
    // ASSERT instead of EXPECT, because the next call would use the null handle.
    ASSERT_NE(adapter, nullptr);
    WGPUDevice device = wgpuAdapterCreateDevice(adapter, nullptr);
    ASSERT_NE(device, nullptr);
    const auto* base = reinterpret_cast<const DeviceBase*>(device);
    // Confirms that the adapter option reached the device; otherwise the lookups below would say
    // nothing about compatibility mode.
    ASSERT_TRUE(base->IsCompatibilityMode());
    EXPECT_EQ(LookupError(base, WGPUTextureFormat_BGRA8UnormSrgb),
              "Unsupported texture format TextureFormat::BGRA8UnormSrgb, reason: not supported in "
              "compatibility mode.");
    // Only the sRGB variant is refused; its base format stays usable in the same mode.
    EXPECT_EQ(LookupError(base, WGPUTextureFormat_BGRA8Unorm), "");
    // These two handles come from raw API calls and not from the NullDevice, so the test releases
    // them itself, while the instance of core is still alive.
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
}

// Compares a device without extra features with one that has all the listed features at once. Each
// capability is therefore checked as absent or reduced on the first and present on the second.
TEST(FormatTable, FeaturesChangeCapabilities) {
    NullDevice plain;
    const std::vector<WGPUFeatureName> features = {
        WGPUFeatureName_Norm16TextureFormats,
        WGPUFeatureName_Float32Filterable,
        WGPUFeatureName_RG11B10UfloatRenderable,
        WGPUFeatureName_BGRA8UnormStorage,
        WGPUFeatureName_TextureCompressionBC,
        WGPUFeatureName_PixelLocalStorageCoherent,
        WGPUFeatureName_BrisalinExperimentalReadWriteStorageTexture};
    // The descriptor is a C struct that refers to its feature list by pointer, so keep the vector
    // alive until the device has been created.
    WGPUDeviceDescriptor descriptor = DeviceWithFeatures(features);
    NullDevice featured(&descriptor, testing_utils::UnsafeInstanceDescriptor());
    ASSERT_NE(featured.device, nullptr);
    // The explicit return type matters: without it the lambda would return a copy of the Format
    // instead of a reference to the table entry.
    auto entry = [](const NullDevice& null, WGPUTextureFormat format) -> const Format& {
        return Device(null)->GetValidInternalFormat(format);
    };

    const Format& r16 = entry(plain, WGPUTextureFormat_R16Unorm);
    EXPECT_TRUE(r16.IsSupported());
    EXPECT_FALSE(r16.isRenderable);
    const Format& r16_featured = entry(featured, WGPUTextureFormat_R16Unorm);
    EXPECT_TRUE(r16_featured.isRenderable);
    EXPECT_TRUE(r16_featured.supportsMultisample);
    // One 16-bit component gives 2 bytes with an alignment of 2. The four components of
    // RGBA16Snorm below give 4 * 2 = 8 bytes.
    EXPECT_EQ(r16_featured.renderTargetPixelByteCost, 2);
    EXPECT_EQ(r16_featured.renderTargetComponentAlignment, 2);
    EXPECT_EQ(entry(featured, WGPUTextureFormat_RGBA16Snorm).renderTargetPixelByteCost, 8);

    EXPECT_EQ(entry(plain, WGPUTextureFormat_R32Float).aspectInfo[0].supportedSampleTypes,
              SampleTypeBit::UnfilterableFloat);
    // The feature adds the Float bit (0x1) and keeps UnfilterableFloat (0x2), so the set becomes
    // 0x3 and bindings declared unfilterable remain valid.
    EXPECT_EQ(entry(featured, WGPUTextureFormat_R32Float).aspectInfo[0].supportedSampleTypes,
              SampleTypeBit::Float | SampleTypeBit::UnfilterableFloat);

    EXPECT_FALSE(entry(plain, WGPUTextureFormat_RG11B10Ufloat).isRenderable);
    const Format& rg11 = entry(featured, WGPUTextureFormat_RG11B10Ufloat);
    EXPECT_TRUE(rg11.isRenderable && rg11.supportsMultisample && rg11.supportsResolveTarget);
    // The budget cost is not the texel size: 11 + 11 + 10 bits pack into 4 bytes, yet the format
    // counts as 8. Do not derive this column from the block size.
    EXPECT_EQ(rg11.renderTargetPixelByteCost, 8);
    EXPECT_EQ(rg11.renderTargetComponentAlignment, 4);

    EXPECT_FALSE(entry(plain, WGPUTextureFormat_BGRA8Unorm).supportsStorageUsage);
    EXPECT_TRUE(entry(featured, WGPUTextureFormat_BGRA8Unorm).supportsStorageUsage);
    // The lookup test above shows that a BC format is refused on a device without the feature.
    EXPECT_TRUE(entry(featured, WGPUTextureFormat_BC7RGBAUnormSrgb).IsSupported());
    for (WGPUTextureFormat format :
         {WGPUTextureFormat_R32Float, WGPUTextureFormat_R32Uint, WGPUTextureFormat_R32Sint}) {
        EXPECT_FALSE(entry(plain, format).supportsStorageAttachment);
        EXPECT_FALSE(entry(plain, format).supportsReadWriteStorageUsage);
        EXPECT_TRUE(entry(featured, format).supportsStorageAttachment);
        EXPECT_TRUE(entry(featured, format).supportsReadWriteStorageUsage);
    }
}

TEST(FormatTable, ColumnsOfTheStandard) {
    NullDevice null;
    auto entry = [&](WGPUTextureFormat format) -> const Format& {
        return Device(null)->GetValidInternalFormat(format);
    };
    // Multisampling of 32-bit formats.
    EXPECT_TRUE(entry(WGPUTextureFormat_R32Float).supportsMultisample);
    // Among the 32-bit formats checked here only R32Float can be multisampled; the integer formats
    // and those with more components cannot.
    EXPECT_FALSE(entry(WGPUTextureFormat_R32Uint).supportsMultisample);
    EXPECT_FALSE(entry(WGPUTextureFormat_R32Sint).supportsMultisample);
    EXPECT_FALSE(entry(WGPUTextureFormat_RG32Float).supportsMultisample);
    EXPECT_FALSE(entry(WGPUTextureFormat_RGBA32Uint).supportsMultisample);
    // View and copy compatibility through the base format.
    EXPECT_TRUE(entry(WGPUTextureFormat_RGBA8UnormSrgb)
                    .ViewCompatibleWith(entry(WGPUTextureFormat_RGBA8Unorm)));
    EXPECT_TRUE(entry(WGPUTextureFormat_RGBA8UnormSrgb)
                    .CopyCompatibleWith(entry(WGPUTextureFormat_RGBA8Unorm)));
    // Both formats have four 8-bit components, but their component order differs and each has its
    // own base format, so they are not compatible.
    EXPECT_FALSE(entry(WGPUTextureFormat_RGBA8Unorm)
                     .ViewCompatibleWith(entry(WGPUTextureFormat_BGRA8Unorm)));
    EXPECT_EQ(entry(WGPUTextureFormat_ASTC10x5UnormSrgb).baseFormat,
              WGPUTextureFormat_ASTC10x5Unorm);
    // Stencil data: 1 byte, uint, viewed as Stencil8, found through slot 0 and index 1 alike.
    for (WGPUTextureFormat format :
         {WGPUTextureFormat_Stencil8, WGPUTextureFormat_Depth24PlusStencil8}) {
        // Stencil has aspect index 1 even in Stencil8, where it is the only aspect. The lookup
        // must give the same stencil data for both formats.
        const AspectInfo& stencil = entry(format).GetAspectInfo(Aspect::Stencil);
        EXPECT_EQ(stencil.block.byteSize, 1u);
        EXPECT_EQ(stencil.baseType, TextureComponentType::Uint);
        EXPECT_EQ(stencil.format, WGPUTextureFormat_Stencil8);
    }
    // Code that reads slot 0 directly must find the stencil data too when the format has no depth
    // aspect.
    EXPECT_EQ(entry(WGPUTextureFormat_Stencil8).aspectInfo[0].format, WGPUTextureFormat_Stencil8);
    EXPECT_EQ(entry(WGPUTextureFormat_Depth24PlusStencil8).GetAspectInfo(Aspect::Depth).format,
              WGPUTextureFormat_Depth24Plus);
    // Depth and stencil count as one component each. This is why HasAlphaChannel tests IsColor()
    // before it looks at the component count.
    EXPECT_EQ(entry(WGPUTextureFormat_Depth24PlusStencil8).componentCount, 2);
    // The alpha channel and the snorm test.
    EXPECT_FALSE(entry(WGPUTextureFormat_RGB9E5Ufloat).HasAlphaChannel());
    EXPECT_FALSE(entry(WGPUTextureFormat_RG11B10Ufloat).HasAlphaChannel());
    EXPECT_FALSE(entry(WGPUTextureFormat_Depth32Float).HasAlphaChannel());
    EXPECT_TRUE(entry(WGPUTextureFormat_BGRA8Unorm).HasAlphaChannel());
    EXPECT_TRUE(entry(WGPUTextureFormat_RGB10A2Unorm).HasAlphaChannel());
    EXPECT_TRUE(entry(WGPUTextureFormat_RG8Snorm).IsSnorm());
    // IsSnorm covers just the three 8-bit snorm formats, so a 16-bit one must answer false despite
    // its name.
    EXPECT_FALSE(entry(WGPUTextureFormat_R16Snorm).IsSnorm());
    // Blocks of compressed formats.
    const AspectInfo& astc = entry(WGPUTextureFormat_ASTC10x8Unorm).aspectInfo[0];
    EXPECT_EQ(astc.block.width, 10u);
    EXPECT_EQ(astc.block.height, 8u);
    // An ASTC block takes 16 bytes whatever its footprint; here they cover 10 * 8 = 80 texels.
    EXPECT_EQ(astc.block.byteSize, 16u);
    EXPECT_EQ(entry(WGPUTextureFormat_BC4RSnorm).componentCount, 1);
    EXPECT_TRUE(entry(WGPUTextureFormat_BC4RSnorm).isCompressed);
    // The planes of a 4:2:0 format.
    const Format& planar = entry(WGPUTextureFormat_R8BG8Biplanar420Unorm);
    EXPECT_TRUE(planar.IsMultiPlanar());
    EXPECT_EQ(planar.GetAspectInfo(Aspect::Plane1).format, WGPUTextureFormat_RG8Unorm);
    // Halving rounds down: 5 / 2 = 2 and 3 / 2 = 1.
    WGPUExtent3D chroma = planar.GetAspectSize(Aspect::Plane1, {5, 3, 1});
    EXPECT_EQ(chroma.width, 2u);
    EXPECT_EQ(chroma.height, 1u);
    // A size of 1 is kept, since halving it would give an empty plane.
    WGPUExtent3D tiny = planar.GetAspectSize(Aspect::Plane1, {1, 1, 1});
    EXPECT_EQ(tiny.width, 1u);
    EXPECT_EQ(tiny.height, 1u);
    EXPECT_EQ(planar.GetAspectSize(Aspect::Plane0, {5, 3, 1}).width, 5u);
}

TEST(FormatTable, SampleTypeBits) {
    EXPECT_EQ(SampleTypeToSampleTypeBit(WGPUTextureSampleType_Undefined), SampleTypeBit::None);
    EXPECT_EQ(SampleTypeToSampleTypeBit(WGPUTextureSampleType_Float), SampleTypeBit::Float);
    EXPECT_EQ(SampleTypeToSampleTypeBit(WGPUTextureSampleType_UnfilterableFloat),
              SampleTypeBit::UnfilterableFloat);
    EXPECT_EQ(SampleTypeToSampleTypeBit(WGPUTextureSampleType_Depth), SampleTypeBit::Depth);
    EXPECT_EQ(SampleTypeToSampleTypeBit(WGPUTextureSampleType_Sint), SampleTypeBit::Sint);
    EXPECT_EQ(SampleTypeToSampleTypeBit(WGPUTextureSampleType_Uint), SampleTypeBit::Uint);
    // This value cannot go through the shift, as type - 1 would be a shift count far beyond the
    // width of the integer. It needs its own case in the conversion.
    EXPECT_EQ(SampleTypeToSampleTypeBit(static_cast<WGPUTextureSampleType>(0xFFFFFFFF)),
              SampleTypeBit::UnfilterableFloat);
}

TEST(FormatSet, HoldsFormatsOfTheTableOnly) {
    FormatSet set;
    EXPECT_FALSE(set.Any());
    set.Add(WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm);
    // Undefined becomes index 4294967295 and 500 becomes index 499. Both fail the single
    // comparison with 103, so Add ignores them instead of writing outside the bitset.
    set.Add(WGPUTextureFormat_Undefined);
    set.Add(static_cast<WGPUTextureFormat>(500));
    EXPECT_TRUE(set.Has(WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm));
    // R8Unorm owns bit 0, so this would also notice an ignored value that ended up at the start of
    // the set.
    EXPECT_FALSE(set.Has(WGPUTextureFormat_R8Unorm));
    EXPECT_FALSE(set.Has(WGPUTextureFormat_Undefined));
    EXPECT_FALSE(set.Has(static_cast<WGPUTextureFormat>(500)));
}

// --- Aspects and ranges --------------------------------------------------------------------------

TEST(Subresources, SelectionOfAspects) {
    NullDevice null;
    auto entry = [&](WGPUTextureFormat format) -> const Format& {
        return Device(null)->GetValidInternalFormat(format);
    };
    const Format& depth_stencil = entry(WGPUTextureFormat_Depth24PlusStencil8);
    EXPECT_EQ(SelectFormatAspects(depth_stencil, WGPUTextureAspect_StencilOnly), Aspect::Stencil);
    EXPECT_EQ(SelectFormatAspects(depth_stencil, WGPUTextureAspect_All),
              Aspect::Depth | Aspect::Stencil);
    // None is the answer when the format lacks the requested aspect; callers can test for it to
    // detect a mismatch.
    EXPECT_EQ(SelectFormatAspects(entry(WGPUTextureFormat_RGBA8Unorm), WGPUTextureAspect_DepthOnly),
              Aspect::None);
    const Format& r8 = entry(WGPUTextureFormat_R8Unorm);
    // For views the plane selectors are honoured even though R8Unorm has no planes of its own,
    // because a single plane is viewed through an ordinary colour format. SelectFormatAspects on
    // the same format gives None below.
    EXPECT_EQ(SelectViewAspects(r8, WGPUTextureAspect_Plane1Only), Aspect::Plane1);
    EXPECT_EQ(SelectViewAspects(r8, WGPUTextureAspect_Plane0Only), Aspect::Plane0);
    EXPECT_EQ(SelectViewAspects(r8, WGPUTextureAspect_All), Aspect::Color);
    EXPECT_EQ(SelectViewAspects(r8, WGPUTextureAspect_StencilOnly), Aspect::None);
    EXPECT_EQ(SelectFormatAspects(r8, WGPUTextureAspect_Plane1Only), Aspect::None);
    EXPECT_EQ(SelectViewAspects(depth_stencil, WGPUTextureAspect_DepthOnly), Aspect::Depth);
}

TEST(Subresources, AspectIndicesAndCounts) {
    EXPECT_EQ(GetAspectIndex(Aspect::Color), 0);
    EXPECT_EQ(GetAspectIndex(Aspect::Depth), 0);
    EXPECT_EQ(GetAspectIndex(Aspect::Plane0), 0);
    EXPECT_EQ(GetAspectIndex(Aspect::Stencil), 1);
    EXPECT_EQ(GetAspectIndex(Aspect::Plane1), 1);
    // A count is the highest aspect index plus one, not the number of bits. Stencil alone has
    // index 1, so an array indexed by aspect needs two slots.
    EXPECT_EQ(GetAspectCount(Aspect::Stencil), 2);
    EXPECT_EQ(GetAspectCount(Aspect::Depth | Aspect::Stencil), 2);
    EXPECT_EQ(GetAspectCount(Aspect::Depth), 1);
    EXPECT_EQ(GetAspectCount(Aspect::Color), 1);
    EXPECT_EQ(GetAspectCount(Aspect::Plane0 | Aspect::Plane1), 2);
}

TEST(Subresources, RangeConstructors) {
    SubresourceRange full = SubresourceRange::MakeFull(Aspect::Color, 6, 3);
    // The constructor takes layers before levels: base layer, layer count, base level, level
    // count. The 6 is therefore the layer count and the 3 the level count.
    EXPECT_EQ(full, SubresourceRange(Aspect::Color, 0, 6, 0, 3));
    // SingleMipAndLayer takes the level first, while MakeSingle below takes the layer first. The
    // distinct values 2 and 5 make a swapped argument visible.
    EXPECT_EQ(SubresourceRange::SingleMipAndLayer(2, 5, Aspect::Depth),
              SubresourceRange(Aspect::Depth, 5, 1, 2, 1));
    EXPECT_EQ(SubresourceRange::MakeSingle(Aspect::Depth, 5, 2),
              SubresourceRange(Aspect::Depth, 5, 1, 2, 1));
    EXPECT_EQ(SubresourceRange(), SubresourceRange(Aspect::None, 0, 0, 0, 0));
    EXPECT_EQ(absl::StrFormat("%s", Aspect::Depth | Aspect::Stencil), "Depth|Stencil");
}

}  // namespace
}  // namespace vorn::native
