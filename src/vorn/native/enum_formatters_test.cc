// Tests of the generated enumeration and flag formatters under string and integer conversions.

#include "vorn/native/enum_formatters_autogen.h"

#include <cstdint>
#include <string>

#include "absl/strings/str_format.h"
#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Pins the exact text that the generated formatters give to enumerations and flag sets under
// Abseil's format functions. The tables build values from raw numbers through S, whose cast also
// lets in numbers that no enumerator has, so both the number and the spelling of a name are fixed
// here. Enumerations print one name after their type, flag sets print a list of bits, and integer
// conversions print a decimal number for both. The tests share no state and can run in any order.
template <typename T>
std::string S(uint32_t value) {
    return absl::StrFormat("%s", static_cast<T>(value));
}

struct Case {
    // Owns its text, because S returns a temporary. It also makes EXPECT_EQ compare characters,
    // where two const char* members would be compared as addresses.
    std::string printed;
    const char* expected;
};

// Several rows sit beside jumps in the numbering: FeatureName has 12 and then 1002, SType has 9,
// 11, 1000 and 1003. Renumbering or renaming a listed enumerator means changing its row too. The
// C++ spelling is what prints, hence e2D with its leading letter.
TEST(EnumFormatters, EnumerationsPrintTypeAndValueName) {
    const Case cases[] = {
        {S<wgpu::AdapterType>(0), "AdapterType::DiscreteGPU"},
        {S<wgpu::AdapterType>(3), "AdapterType::Unknown"},
        {S<wgpu::AddressMode>(2), "AddressMode::ClampToEdge"},
        {S<wgpu::AlphaMode>(1), "AlphaMode::Unpremultiplied"},
        {S<wgpu::BackendType>(0), "BackendType::Undefined"},
        {S<wgpu::BackendType>(8), "BackendType::OpenGLES"},
        {S<wgpu::BlendFactor>(16), "BlendFactor::OneMinusSrc1Alpha"},
        {S<wgpu::BlendOperation>(4), "BlendOperation::Max"},
        {S<wgpu::BufferBindingType>(3), "BufferBindingType::ReadOnlyStorage"},
        {S<wgpu::BufferMapAsyncStatus>(8), "BufferMapAsyncStatus::SizeOutOfRange"},
        {S<wgpu::BufferMapState>(2), "BufferMapState::Mapped"},
        {S<wgpu::CallbackMode>(2), "CallbackMode::AllowSpontaneous"},
        {S<wgpu::CompareFunction>(8), "CompareFunction::Always"},
        {S<wgpu::CompilationInfoRequestStatus>(3), "CompilationInfoRequestStatus::Unknown"},
        {S<wgpu::CompilationMessageType>(2), "CompilationMessageType::Info"},
        {S<wgpu::CreatePipelineAsyncStatus>(4), "CreatePipelineAsyncStatus::DeviceDestroyed"},
        {S<wgpu::CullMode>(0), "CullMode::None"},
        {S<wgpu::DeviceLostReason>(1), "DeviceLostReason::Destroyed"},
        {S<wgpu::ErrorFilter>(2), "ErrorFilter::Internal"},
        {S<wgpu::ErrorType>(5), "ErrorType::DeviceLost"},
        {S<wgpu::ExternalTextureRotation>(3), "ExternalTextureRotation::Rotate270Degrees"},
        {S<wgpu::FeatureName>(12), "FeatureName::Float32Filterable"},
        {S<wgpu::FeatureName>(1002), "FeatureName::VornInternalUsages"},
        {S<wgpu::FeatureName>(1005), "FeatureName::BrisalinExperimentalDp4a"},
        {S<wgpu::FeatureName>(1023), "FeatureName::MultiPlanarRenderTargets"},
        {S<wgpu::FeatureName>(1100), "FeatureName::SharedTextureMemoryVkDedicatedAllocation"},
        {S<wgpu::FeatureName>(1108), "FeatureName::SharedTextureMemoryEGLImage"},
        {S<wgpu::FeatureName>(1200), "FeatureName::SharedFenceVkSemaphoreOpaqueFD"},
        {S<wgpu::FeatureName>(1204), "FeatureName::SharedFenceMTLSharedEvent"},
        {S<wgpu::FilterMode>(1), "FilterMode::Linear"},
        {S<wgpu::FrontFace>(1), "FrontFace::CW"},
        {S<wgpu::IndexFormat>(2), "IndexFormat::Uint32"},
        {S<wgpu::LoadOp>(2), "LoadOp::Load"},
        {S<wgpu::LoggingType>(3), "LoggingType::Error"},
        {S<wgpu::MipmapFilterMode>(0), "MipmapFilterMode::Nearest"},
        {S<wgpu::PipelineStatisticName>(4), "PipelineStatisticName::ComputeShaderInvocations"},
        {S<wgpu::PowerPreference>(2), "PowerPreference::HighPerformance"},
        {S<wgpu::PresentMode>(0), "PresentMode::Fifo"},
        {S<wgpu::PresentMode>(2), "PresentMode::Immediate"},
        {S<wgpu::PresentMode>(3), "PresentMode::Mailbox"},
        {S<wgpu::PrimitiveTopology>(4), "PrimitiveTopology::TriangleStrip"},
        {S<wgpu::QueryType>(2), "QueryType::Timestamp"},
        {S<wgpu::QueueWorkDoneStatus>(3), "QueueWorkDoneStatus::DeviceLost"},
        {S<wgpu::RequestAdapterStatus>(1), "RequestAdapterStatus::Unavailable"},
        {S<wgpu::RequestDeviceStatus>(2), "RequestDeviceStatus::Unknown"},
        {S<wgpu::SType>(0), "SType::Invalid"},
        {S<wgpu::SType>(9), "SType::SurfaceDescriptorFromAndroidNativeWindow"},
        {S<wgpu::SType>(11), "SType::SurfaceDescriptorFromWindowsCoreWindow"},
        {S<wgpu::SType>(15), "SType::RenderPassDescriptorMaxDrawCount"},
        {S<wgpu::SType>(1000), "SType::VornTextureInternalUsageDescriptor"},
        {S<wgpu::SType>(1003), "SType::VornEncoderInternalUsageDescriptor"},
        {S<wgpu::SType>(1017), "SType::VornExperimentalSubgroupLimits"},
        {S<wgpu::SType>(1107), "SType::SharedTextureMemoryD3D11Texture2DDescriptor"},
        {S<wgpu::SType>(1109), "SType::SharedTextureMemoryEGLImageDescriptor"},
        {S<wgpu::SType>(1200), "SType::SharedTextureMemoryInitializedBeginState"},
        {S<wgpu::SType>(1213), "SType::SharedFenceMTLSharedEventExportInfo"},
        {S<wgpu::SamplerBindingType>(3), "SamplerBindingType::Comparison"},
        {S<wgpu::SharedFenceType>(5), "SharedFenceType::MTLSharedEvent"},
        {S<wgpu::StencilOperation>(7), "StencilOperation::DecrementWrap"},
        {S<wgpu::StorageTextureAccess>(3), "StorageTextureAccess::ReadWrite"},
        {S<wgpu::StoreOp>(2), "StoreOp::Discard"},
        {S<wgpu::TextureAspect>(4), "TextureAspect::Plane1Only"},
        {S<wgpu::TextureDimension>(0), "TextureDimension::e1D"},
        {S<wgpu::TextureDimension>(1), "TextureDimension::e2D"},
        {S<wgpu::TextureDimension>(2), "TextureDimension::e3D"},
        {S<wgpu::TextureFormat>(18), "TextureFormat::RGBA8Unorm"},
        {S<wgpu::TextureFormat>(95), "TextureFormat::ASTC12x12UnormSrgb"},
        {S<wgpu::TextureFormat>(96), "TextureFormat::R16Unorm"},
        {S<wgpu::TextureFormat>(103), "TextureFormat::R10X6BG10X6Biplanar420Unorm"},
        {S<wgpu::TextureSampleType>(5), "TextureSampleType::Uint"},
        {S<wgpu::TextureViewDimension>(3), "TextureViewDimension::e2DArray"},
        {S<wgpu::TextureViewDimension>(6), "TextureViewDimension::e3D"},
        {S<wgpu::VertexFormat>(31), "VertexFormat::Unorm10_10_10_2"},
        {S<wgpu::VertexStepMode>(2), "VertexStepMode::VertexBufferNotUsed"},
        {S<wgpu::WaitStatus>(5), "WaitStatus::Unknown"},
    };
    // EXPECT_EQ does not end the test, so one run reports all the rows that differ, each with both
    // texts.
    for (const Case& c : cases) {
        EXPECT_EQ(c.printed, c.expected);
    }
}

// A number that matches no enumerator still prints its type and the two colons, but the number
// itself is lost. A message that needs it has to use an integer conversion.
TEST(EnumFormatters, NumbersWithoutANamePrintTheBarePrefix) {
    EXPECT_EQ(S<wgpu::TextureFormat>(200), "TextureFormat::");
    EXPECT_EQ(S<wgpu::TextureFormat>(104), "TextureFormat::");
    // Number 1 lies between Fifo (0) and Immediate (2), so a gap inside the range is treated like
    // a number beyond its end.
    EXPECT_EQ(S<wgpu::PresentMode>(1), "PresentMode::");
    EXPECT_EQ(S<wgpu::SType>(10), "SType::");
    EXPECT_EQ(S<wgpu::SType>(1001), "SType::");
    EXPECT_EQ(S<wgpu::FeatureName>(13), "FeatureName::");
    EXPECT_EQ(S<wgpu::AdapterType>(0xFFFFFFFF), "AdapterType::");
}

// The conversion letter chooses only between name and number: x, X and o give decimal digits too,
// and the width in %5u adds no spaces. RGBA8Unorm is 18, which would read 12 in hexadecimal and 22
// in octal.
TEST(EnumFormatters, IntegerConversionsPrintThePlainUnsignedNumber) {
    auto format = wgpu::TextureFormat::RGBA8Unorm;
    EXPECT_EQ(absl::StrFormat("%d", format), "18");
    EXPECT_EQ(absl::StrFormat("%i", format), "18");
    EXPECT_EQ(absl::StrFormat("%x", format), "18");
    EXPECT_EQ(absl::StrFormat("%X", format), "18");
    EXPECT_EQ(absl::StrFormat("%o", format), "18");
    EXPECT_EQ(absl::StrFormat("%5u", format), "18");
    // With all 32 bits set the result must not come out as -1, although %d is a signed conversion
    // for plain integers.
    EXPECT_EQ(absl::StrFormat("%d", static_cast<wgpu::SType>(0xFFFFFFFF)), "4294967295");
    EXPECT_EQ(absl::StrFormat("%d", static_cast<wgpu::MapMode>(0xFFFFFFFF)), "4294967295");
    // QueryResolve is bit 0x200, so hexadecimal output would be 200; the flag formatter gives the
    // decimal 512 instead.
    EXPECT_EQ(absl::StrFormat("%x", wgpu::BufferUsage::QueryResolve), "512");
}

// Checked at run time, through the untyped entry, since a typed format refuses to compile.
bool Accepts(const char* format, wgpu::TextureFormat value) {
    // FormatUntyped needs a target for its text, but only its return value matters here: false
    // when the value's formatter does not take the conversion.
    std::string out;
    return absl::FormatUntyped(&out, absl::UntypedFormatSpec(format), {absl::FormatArg(value)});
}

TEST(EnumFormatters, OnlyTheStringAndIntegerConversionsAreAccepted) {
    for (const char* format : {"%s", "%d", "%i", "%o", "%u", "%x", "%X"}) {
        EXPECT_TRUE(Accepts(format, wgpu::TextureFormat::R8Unorm)) << format;
    }
    for (const char* format : {"%c", "%f", "%e", "%g", "%a", "%p"}) {
        EXPECT_FALSE(Accepts(format, wgpu::TextureFormat::R8Unorm)) << format;
    }
}

// Code that aligns columns has to pad the text itself. CullMode::None has 14 characters, so a
// width of 20 would add 6 spaces if it were honoured.
TEST(EnumFormatters, WidthAndFlagsAreIgnored) {
    EXPECT_EQ(absl::StrFormat("%20s", wgpu::CullMode::None), "CullMode::None");
    EXPECT_EQ(absl::StrFormat("%-20s|", wgpu::MapMode::Read), "MapMode::Read|");
    // A precision of 3, if honoured, would cut the text to Fro.
    EXPECT_EQ(absl::StrFormat("%.3s", wgpu::FrontFace::CCW), "FrontFace::CCW");
}

// Zero prints None, and named bits are listed from the lowest up, joined by a bar. Bits without a
// name are gathered into one last item, the type prefix with their hexadecimal value, so MapMode 5
// splits into Read (1) and MapMode::4.
TEST(EnumFormatters, FlagSetsPrintTheirFlagsInBitOrder) {
    // The number of set bits decides on the parentheses, not the number of items: 12 is two
    // unnamed bits, so its single item c stands in parentheses, while 4 is one bit and goes
    // without. In 0xFFFFFFFF, taking out Read (1) and Write (2) leaves fffffffc.
    const Case cases[] = {
        {S<wgpu::MapMode>(0), "MapMode::None"},
        {S<wgpu::MapMode>(1), "MapMode::Read"},
        {S<wgpu::MapMode>(3), "MapMode::(Read|Write)"},
        {S<wgpu::MapMode>(4), "MapMode::MapMode::4"},
        {S<wgpu::MapMode>(5), "MapMode::(Read|MapMode::4)"},
        {S<wgpu::MapMode>(12), "MapMode::(MapMode::c)"},
        {S<wgpu::MapMode>(0xFFFFFFFF), "MapMode::(Read|Write|MapMode::fffffffc)"},
        {S<wgpu::ColorWriteMask>(15), "ColorWriteMask::(Red|Green|Blue|Alpha)"},
        {S<wgpu::ColorWriteMask>(4), "ColorWriteMask::Blue"},
        {S<wgpu::BufferUsage>(0x208), "BufferUsage::(CopyDst|QueryResolve)"},
        {S<wgpu::BufferUsage>(0x3FF),
         "BufferUsage::(MapRead|MapWrite|CopySrc|CopyDst|Index|Vertex|Uniform|Storage|Indirect|"
         "QueryResolve)"},
        {S<wgpu::ShaderStage>(0), "ShaderStage::None"},
        {S<wgpu::ShaderStage>(6), "ShaderStage::(Fragment|Compute)"},
        {S<wgpu::TextureUsage>(0x90), "TextureUsage::(RenderAttachment|TextureUsage::80)"},
        {S<wgpu::TextureUsage>(0x40), "TextureUsage::StorageAttachment"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.printed, c.expected);
    }
}

TEST(EnumFormatters, CombinedFlagsPrintByBitsNotByTheOrderOfCombining) {
    // RenderAttachment is the left operand, yet CopySrc prints first because its bit is the lower
    // one.
    wgpu::TextureUsage usage = wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc;
    // The outer parentheses come from the format, the inner ones from the formatter, because two
    // bits are set.
    EXPECT_EQ(absl::StrFormat("(%s)", usage), "(TextureUsage::(CopySrc|RenderAttachment))");
    // A usage with bits masked out prints through the same conversion.
    EXPECT_EQ(absl::StrFormat("%s", usage & ~wgpu::TextureUsage::CopySrc),
              "TextureUsage::RenderAttachment");
}

TEST(EnumFormatters, MessagesMixNamesAndNumbers) {
    // The type prefix is part of what %s prints, so the sentence has to read well with it. The
    // usage is a single bit, which leaves only the format's own parentheses.
    EXPECT_EQ(absl::StrFormat("The texture usage (%s) includes %s, which requires the %s feature "
                              "to be set",
                              wgpu::TextureUsage::TransientAttachment,
                              wgpu::TextureUsage::TransientAttachment,
                              wgpu::FeatureName::TransientAttachments),
              "The texture usage (TextureUsage::TransientAttachment) includes "
              "TextureUsage::TransientAttachment, which requires the "
              "FeatureName::TransientAttachments feature to be set");
    EXPECT_EQ(absl::StrFormat("%s is %u", wgpu::IndexFormat::Uint16, wgpu::IndexFormat::Uint16),
              "IndexFormat::Uint16 is 1");
}

}  // namespace
}  // namespace vorn::native
