// Tests of the bytes that the Direct3D 12 pipeline-state descriptions add to cache keys.

#include "vorn/native/d3d12/cache_key_d3d12.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/stream/byte_vector_sink.h"

namespace vorn::native::stream {
namespace {

template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
    ByteVectorSink sink;
    StreamIn(&sink, value);
    return std::vector<uint8_t>(sink.begin(), sink.end());
}

TEST(D3D12CacheKey, ShaderBytecodeIsItsLengthAndBytes) {
    EXPECT_EQ(BytesOf(D3D12_SHADER_BYTECODE{nullptr, 0}), std::vector<uint8_t>(8, 0));
    const uint8_t code[] = {0xAA, 0xBB, 0xCC};
    D3D12_COMPUTE_PIPELINE_STATE_DESC compute = {};
    compute.CS = {code, sizeof(code)};
    compute.NodeMask = 1;
    compute.Flags = D3D12_PIPELINE_STATE_FLAG_NONE;
    EXPECT_EQ(BytesOf(compute), (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 1,
                                                      0, 0, 0, 0, 0, 0, 0}));
}

TEST(D3D12CacheKey, InputElementsWriteTheirNameWithItsLength) {
    D3D12_INPUT_ELEMENT_DESC element = {
        "POS", 2, DXGI_FORMAT_R32G32_FLOAT, 1, 8, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA, 3};
    EXPECT_EQ(BytesOf(element),
              (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 'P', 'O', 'S', 2, 0, 0, 0, 16, 0, 0,
                                    0, 1, 0, 0, 0, 8, 0, 0, 0,   1,   0,   0, 0, 3, 0, 0,  0}));
    D3D12_INPUT_ELEMENT_DESC longer = element;
    longer.SemanticName = "POSITION";
    EXPECT_NE(BytesOf(longer), BytesOf(element));
}

TEST(D3D12CacheKey, TheSizesOfTheFixedFunctionState) {
    D3D12_BLEND_DESC blend = {};
    // Two BOOLs, then eight targets of nine 4-byte fields and a 1-byte write mask.
    EXPECT_EQ(BytesOf(blend).size(), 2u * 4 + 8 * 37);
    D3D12_RENDER_TARGET_BLEND_DESC target = {};
    target.RenderTargetWriteMask = 0x0F;
    std::vector<uint8_t> target_bytes = BytesOf(target);
    ASSERT_EQ(target_bytes.size(), 37u);
    EXPECT_EQ(target_bytes.back(), 0x0F);
    EXPECT_EQ(BytesOf(D3D12_RASTERIZER_DESC{}).size(), 44u);
    EXPECT_EQ(BytesOf(D3D12_DEPTH_STENCIL_DESC{}).size(), 50u);
}

TEST(D3D12CacheKey, OnlyTheUsedRenderTargetFormatsAreWritten) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC first = {};
    first.NumRenderTargets = 2;
    first.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    first.RTVFormats[1] = DXGI_FORMAT_B8G8R8A8_UNORM;
    first.SampleDesc = {1, 0};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC second = first;
    second.RTVFormats[5] = DXGI_FORMAT_R16_FLOAT;
    // Neither pointer is written.
    second.pRootSignature = reinterpret_cast<ID3D12RootSignature*>(uintptr_t{0x1000});
    second.CachedPSO = {&second, 4};
    std::vector<uint8_t> bytes = BytesOf(first);
    EXPECT_EQ(bytes, BytesOf(second));
    // Five empty shaders (40), no stream output (20), blend (304), sample mask (4), rasterizer
    // (44), depth-stencil (50), no input layout (8), strip cut and topology (8), two formats with
    // their count (16), the depth format (4), the sample description (8), node mask and flags
    // (8).
    EXPECT_EQ(bytes.size(), 514u);
    second.RTVFormats[1] = DXGI_FORMAT_R16_FLOAT;
    EXPECT_NE(bytes, BytesOf(second));
}

}  // namespace
}  // namespace vorn::native::stream
