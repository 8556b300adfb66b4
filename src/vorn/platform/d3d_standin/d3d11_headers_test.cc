// Tests of the Direct3D 11 declarations: interface ids and record layouts as on the platform.

#include <cstddef>
#include <cstring>

#include "gtest/gtest.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {
namespace {

// The records that cross the interface keep the platform's sizes and field offsets (x86-64).
static_assert(sizeof(D3D11_BUFFER_DESC) == 24);
// Eleven 4-byte fields, counting the two of the sample description: 11 × 4 = 44.
static_assert(sizeof(D3D11_TEXTURE2D_DESC) == 44);
static_assert(sizeof(D3D11_TEXTURE3D_DESC) == 36);
static_assert(sizeof(D3D11_MAPPED_SUBRESOURCE) == 16);
// The 8-byte data pointer comes first and RowPitch sits at 8, so DepthPitch lands at 12; the size
// alone would not catch the two pitches being swapped.
static_assert(offsetof(D3D11_MAPPED_SUBRESOURCE, DepthPitch) == 12);
static_assert(sizeof(D3D11_BOX) == 24);
static_assert(sizeof(D3D11_SHADER_RESOURCE_VIEW_DESC) == 24);
// Format and dimension take 8 bytes and the largest union member 16, because the array form of
// this version adds a plane slice.
static_assert(sizeof(D3D11_UNORDERED_ACCESS_VIEW_DESC1) == 24);
// Two BOOLs, then eight render target entries of 29 bytes padded to 32: 8 + 8 × 32 = 264.
static_assert(sizeof(D3D11_BLEND_DESC) == 264);
static_assert(sizeof(D3D11_INPUT_ELEMENT_DESC) == 32);
// Three 4-byte enums end at 12, so 4 bytes of padding align the description pointer at 16; its
// length follows at 24.
static_assert(sizeof(D3D11_MESSAGE) == 32);
static_assert(D3D11_SDK_VERSION == 7);

struct InterfaceIdCase {
    const char* name;
    GUID id;
    // Spelled out as a literal, so that a wrong id in the headers cannot also change the value it
    // is compared with.
    GUID expected;
};

TEST(D3D11HeadersTest, InterfaceIdsAreThePlatforms) {
    const InterfaceIdCase cases[] = {
        {"ID3D11Device",
         __uuidof(ID3D11Device),
         {0xdb6f6ddb, 0xac77, 0x4e88, {0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40}}},
        {"ID3D11Device5",
         __uuidof(ID3D11Device5),
         {0x8ffde202, 0xa0e7, 0x45df, {0x9e, 0x01, 0xe8, 0x37, 0x80, 0x1b, 0x5e, 0xa0}}},
        {"ID3D11DeviceContext4",
         __uuidof(ID3D11DeviceContext4),
         {0x917600da, 0xf58c, 0x4c33, {0x98, 0xd8, 0x3e, 0x15, 0xb3, 0x90, 0xfa, 0x24}}},
        {"ID3D11Fence",
         __uuidof(ID3D11Fence),
         {0xaffde9d1, 0x1df7, 0x4bb7, {0x8a, 0x34, 0x0f, 0x46, 0x25, 0x1d, 0xab, 0x80}}},
        {"ID3D11Multithread",
         __uuidof(ID3D11Multithread),
         {0x9b7e4e00, 0x342c, 0x4106, {0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0}}},
        {"ID3DUserDefinedAnnotation",
         __uuidof(ID3DUserDefinedAnnotation),
         {0xb2daad8b, 0x03d4, 0x4dbf, {0x95, 0xeb, 0x32, 0xab, 0x4b, 0x63, 0xd0, 0xab}}},
        {"ID3D11InfoQueue",
         __uuidof(ID3D11InfoQueue),
         {0x6543dbb6, 0x1b48, 0x42f5, {0xab, 0x82, 0xe9, 0x7e, 0xc7, 0x43, 0x26, 0xf6}}},
        {"ID3D11Texture2D",
         __uuidof(ID3D11Texture2D),
         {0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}}},
    };
    for (const InterfaceIdCase& test : cases) {
        // A GUID has no padding (4 + 2 + 2 + 8 = 16 bytes), so equal bytes mean equal ids. EXPECT
        // lets the loop go on after a mismatch, and the name tells which interface failed.
        EXPECT_EQ(std::memcmp(&test.id, &test.expected, sizeof(GUID)), 0) << test.name;
    }
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
