// Tests of the one-call helpers: what reaches the C functions, and the conversion parameters.
#include "vorn/utils/webgpu_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vorn/native/test_utils.h"

namespace vorn::utils {
namespace {

using native::testing_utils::NullDevice;

// Checks the helpers from both sides: what they pass to the C procedures and what the resulting
// objects report. The fixture installs a procedure table whose three replaced entries copy their
// arguments into the shared sReceived and then forward to the native procedure, so real objects
// still come back. Each fixture test calls a helper, reads sReceived, then flushes the null device
// and expects no uncaptured error. The copy location and colour tests only look at returned values
// and use no fixture.
struct Received {
    std::string wgsl;
    WGPUSType moduleChainType = WGPUSType_Invalid;
    const void* moduleChainNext = nullptr;
    WGPUBufferDescriptor buffer = {};
    std::vector<unsigned char> written;
    uint64_t writtenOffset = ~0ull;
};
// Global because the recording lambdas become plain C function pointers and so cannot capture the
// fixture.
Received sReceived;

class WebGPUHelpersTest : public testing::Test {
  protected:
    // The members are built before this body runs, so making the device goes unrecorded.
    WebGPUHelpersTest() {
        CProcedureTable recording = native::GetNativeProcTable();
        recording.deviceCreateShaderModule = [](WGPUDevice device,
                                                const WGPUShaderModuleDescriptor* d) {
            sReceived.moduleChainType = d->nextInChain->sType;
            sReceived.moduleChainNext = d->nextInChain->next;
            // The text is copied into a string because the descriptor belongs to the caller and
            // may be gone once the call returns. The cast relies on the chain being the first
            // member of the WGSL descriptor.
            sReceived.wgsl =
                reinterpret_cast<const WGPUShaderModuleWGSLDescriptor*>(d->nextInChain)->code;
            return native::GetNativeProcTable().deviceCreateShaderModule(device, d);
        };
        recording.deviceCreateBuffer = [](WGPUDevice device, const WGPUBufferDescriptor* d) {
            // A shallow copy: pointers in it, such as the label, are only good for as long as the
            // caller's data lives.
            sReceived.buffer = *d;
            return native::GetNativeProcTable().deviceCreateBuffer(device, d);
        };
        recording.queueWriteBuffer = [](WGPUQueue queue, WGPUBuffer buffer, uint64_t offset,
                                        const void* data, size_t size) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            sReceived.written.assign(bytes, bytes + size);
            sReceived.writtenOffset = offset;
            native::GetNativeProcTable().queueWriteBuffer(queue, buffer, offset, data, size);
        };
        SetCProcedureTable(&recording);
        // Clears what an earlier test recorded. The offset goes back to its all-ones default, so
        // an offset of 0 later proves that a write arrived.
        sReceived = {};
    }
    // Runs before the members are destroyed, so the device is released through the native table.
    ~WebGPUHelpersTest() override { SetCProcedureTable(&native::GetNativeProcTable()); }

    // Declared before device_, which is initialised from it and is destroyed first.
    NullDevice null_;
    wgpu::Device device_{null_.device};
};

TEST_F(WebGPUHelpersTest, AShaderModuleFromWGSLText) {
    const char* wgsl = "@compute @workgroup_size(1) fn main() {}";
    wgpu::ShaderModule module = CreateShaderModule(device_, wgsl);
    EXPECT_EQ(sReceived.moduleChainType, WGPUSType_ShaderModuleWGSLDescriptor);
    EXPECT_EQ(sReceived.moduleChainNext, nullptr);
    // Compares the text, not the pointers, as one side is a std::string.
    EXPECT_EQ(sReceived.wgsl, wgsl);
    null_.Flush();
    EXPECT_TRUE(module);
    // The streamed message is evaluated only when the check fails, so element 0 is never read from
    // an empty list.
    EXPECT_TRUE(null_.recorder.uncaptured.empty()) << null_.recorder.uncaptured[0].message;
}

TEST_F(WebGPUHelpersTest, ABufferFromDataCanBeWrittenAndIsWrittenThroughTheQueue) {
    const uint32_t data[5] = {1, 2, 3, 4, 0xDEADBEEF};
    wgpu::Buffer buffer =
        CreateBufferFromData(device_, data, sizeof(data), wgpu::BufferUsage::Vertex);
    EXPECT_EQ(sReceived.buffer.usage, WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
    EXPECT_EQ(sReceived.buffer.size, sizeof(data));
    EXPECT_FALSE(sReceived.buffer.mappedAtCreation);
    EXPECT_EQ(sReceived.buffer.label, nullptr);
    EXPECT_EQ(sReceived.writtenOffset, 0u);
    // An ASSERT, so that the memcmp below cannot read past a shorter recording.
    ASSERT_EQ(sReceived.written.size(), sizeof(data));
    EXPECT_EQ(std::memcmp(sReceived.written.data(), data, sizeof(data)), 0);
    // The checks above look at the descriptor; these ask the created buffer itself.
    EXPECT_EQ(buffer.GetUsage(), wgpu::BufferUsage::Vertex | wgpu::BufferUsage::CopyDst);
    EXPECT_EQ(buffer.GetSize(), sizeof(data));
    null_.Flush();
    EXPECT_TRUE(null_.recorder.uncaptured.empty()) << null_.recorder.uncaptured[0].message;
}

TEST(WebGPUHelpersCopyTest, CopyLocationsHoldWhatTheyAreGiven) {
    wgpu::TextureDataLayout layout = MakeTextureDataLayout(16, 256, 4);
    EXPECT_EQ(layout.nextInChain, nullptr);
    EXPECT_EQ(layout.offset, 16u);
    EXPECT_EQ(layout.bytesPerRow, 256u);
    EXPECT_EQ(layout.rowsPerImage, 4u);

    // An empty handle is enough, since the helper only stores it.
    wgpu::ImageCopyBuffer buffer = MakeImageCopyBuffer(wgpu::Buffer(), 8, 512, 2);
    EXPECT_EQ(buffer.nextInChain, nullptr);
    EXPECT_EQ(buffer.layout.offset, 8u);
    EXPECT_EQ(buffer.layout.bytesPerRow, 512u);
    EXPECT_EQ(buffer.layout.rowsPerImage, 2u);

    // The numbers all differ, so two swapped fields would make the test fail.
    wgpu::ImageCopyTexture texture =
        MakeImageCopyTexture(wgpu::Texture(), 3, {1, 2, 5}, wgpu::TextureAspect::StencilOnly);
    EXPECT_EQ(texture.nextInChain, nullptr);
    EXPECT_EQ(texture.mipLevel, 3u);
    EXPECT_EQ(texture.origin.x, 1u);
    EXPECT_EQ(texture.origin.y, 2u);
    EXPECT_EQ(texture.origin.z, 5u);
    EXPECT_EQ(texture.aspect, wgpu::TextureAspect::StencilOnly);
}

// The BT.709 matrix converts limited-range YUV: black (16, 128, 128) and white (235, 128, 128)
// of 8-bit video become 0 and 1, and the transfer functions are inverse curves around the sRGB
// encoding.
TEST(WebGPUHelpersColorTest, Bt709LimitedRangeBlackAndWhite) {
    ColorSpaceConversionInfo info = GetBt709ToSrgbConversion();
    // Multiplies by the 3x4 matrix, stored row by row: row 1 starts at index 4 and its offset is
    // at index 7.
    auto toRgb = [&](float y, float u, float v) {
        std::array<float, 3> rgb;
        for (int row = 0; row < 3; ++row) {
            const float* m = &info.yuvToRgbConversionMatrix[row * 4];
            rgb[row] = m[0] * y + m[1] * u + m[2] * v + m[3];
        }
        return rgb;
    };
    for (float channel : toRgb(16.0f / 255, 128.0f / 255, 128.0f / 255)) {
        EXPECT_NEAR(channel, 0.0f, 2e-4f);
    }
    // White in the first row: 1.073059 from Y plus 0.899886 from V minus 0.972945 gives 1. The
    // tolerance covers constants rounded to six decimals.
    for (float channel : toRgb(235.0f / 255, 128.0f / 255, 128.0f / 255)) {
        EXPECT_NEAR(channel, 1.0f, 2e-4f);
    }
    EXPECT_EQ(info.gamutConversionMatrix, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The destination is the sRGB encoding: exponent 1/2.4, linear slope 12.92 below 0.0031308.
    EXPECT_FLOAT_EQ(info.dstTransferFunctionParameters[0], 1.0f / 2.4f);
    EXPECT_FLOAT_EQ(info.dstTransferFunctionParameters[3], 12.92f);
    EXPECT_FLOAT_EQ(info.dstTransferFunctionParameters[4], 0.0031308f);
    EXPECT_FLOAT_EQ(info.dstTransferFunctionParameters[5], -0.055f);
    // The source curve's linear part: slope 1/4.5 below 0.081.
    EXPECT_FLOAT_EQ(info.srcTransferFunctionParameters[3], 1.0f / 4.5f);
    EXPECT_FLOAT_EQ(info.srcTransferFunctionParameters[4], 0.081f);
    // BT.709 encodes its upper part as 1.099 * L^0.45 - 0.099. Solving for L gives (V + 0.099) /
    // 1.099 before the exponent, hence this scale and the offset below.
    EXPECT_FLOAT_EQ(info.srcTransferFunctionParameters[1], 1.0f / 1.099f);
    EXPECT_FLOAT_EQ(info.srcTransferFunctionParameters[2], 0.099f / 1.099f);
}

}  // namespace
}  // namespace vorn::utils
