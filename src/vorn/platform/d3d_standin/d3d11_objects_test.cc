// Tests of the stand-in's Direct3D 11 device and immediate context: library, copies, maps,
// clears, predication, queries, fences, the info queue and the call log.

#include "vorn/platform/d3d_standin/d3d11_objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::platform::d3d_standin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets its own runtime, library handle, debug device and immediate context from SetUp.
// Helpers that return a resource check with EXPECT, because a gtest ASSERT can only be used in a
// function returning void. Those helpers report a refused description and still return whatever
// the create call left in the pointer.
class D3D11StandInTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps gtest from running the test body, so tests may use device_ and
    // context_ without checking them.
    void SetUp() override {
        ASSERT_TRUE(d3d11_.Open(kD3D11LibraryName));
        create_device_ =
            reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(d3d11_.GetProc("D3D11CreateDevice"));
        ASSERT_NE(create_device_, nullptr);
        MakeDevice(D3D11_CREATE_DEVICE_DEBUG, &device_, &context_);
    }

    // Hands its results back through pointers because ASSERT needs a void function. A failed
    // ASSERT leaves only this helper, not the test that called it. SetUp passes the debug flag,
    // and tests that need a second or a plain device pass 0.
    void MakeDevice(UINT flags,
                    ComPtr<ID3D11Device>* device,
                    ComPtr<ID3D11DeviceContext>* context) {
        // Order matters: the first level the adapter has is the one chosen, so 11_1 comes before
        // 11_0. The count passed below must stay equal to the length of this array.
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        ASSERT_EQ(create_device_(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, 2,
                                 D3D11_SDK_VERSION, device->GetAddressOf(), nullptr,
                                 context->GetAddressOf()),
                  S_OK);
    }

    // Draws need a vertex shader; one without inputs needs no input layout.
    void BindVertexShader() {
        // Creation is expected to accept these four bytes as they are, so tests that only need a
        // bound shader carry no compiled one.
        const BYTE bytecode[4] = {1, 2, 3, 4};
        ASSERT_EQ(device_->CreateVertexShader(bytecode, sizeof(bytecode), nullptr, &vertex_shader_),
                  S_OK);
        context_->VSSetShader(vertex_shader_.Get(), nullptr, 0);
    }

    // No initial data is passed. The tests count on a new resource reading as zeros, which is how
    // they tell bytes a copy or clear left alone from bytes it wrote.
    ComPtr<ID3D11Buffer> Buffer(UINT size, D3D11_USAGE usage, UINT bind, UINT cpu, UINT misc = 0) {
        D3D11_BUFFER_DESC desc = {size, usage, bind, cpu, misc, 0};
        ComPtr<ID3D11Buffer> buffer;
        EXPECT_EQ(device_->CreateBuffer(&desc, nullptr, &buffer), S_OK);
        return buffer;
    }

    // Makes one mip level and one sample, so the subresource index of a plain colour texture
    // equals its layer. Tests that need mips, multisampling or sharing flags fill in their own
    // description instead. Staging textures must pass 0 for bind.
    ComPtr<ID3D11Texture2D> Texture2D(UINT width,
                                      UINT height,
                                      UINT layers,
                                      DXGI_FORMAT format,
                                      D3D11_USAGE usage,
                                      UINT bind,
                                      UINT cpu) {
        D3D11_TEXTURE2D_DESC desc = {width, height, 1, layers, format, {1, 0}, usage, bind, cpu, 0};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    // A volume with one mip level is a single subresource however deep it is; its slices are
    // reached by the z of a box or by DepthPitch, not by a subresource index.
    ComPtr<ID3D11Texture3D> Texture3D(UINT width,
                                      UINT height,
                                      UINT depth,
                                      DXGI_FORMAT format,
                                      D3D11_USAGE usage,
                                      UINT cpu) {
        D3D11_TEXTURE3D_DESC desc = {width, height, depth, 1, format, usage, 0, cpu, 0};
        ComPtr<ID3D11Texture3D> texture;
        EXPECT_EQ(device_->CreateTexture3D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    // The bytes of a mapped subresource, row by row without the padding.
    std::vector<uint8_t> Read(ID3D11Resource* resource,
                              UINT subresource,
                              UINT row_bytes,
                              UINT rows,
                              UINT slices,
                              ID3D11DeviceContext* context = nullptr) {
        // A default argument cannot name a member, so null means the fixture's own context. A
        // resource of another device has to be read with that device's context, as the shared
        // texture test does.
        if (context == nullptr) {
            context = context_.Get();
        }
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // The resource must have been made with CPU read access and must not be mapped already, or
        // this map is refused.
        EXPECT_EQ(context->Map(resource, subresource, D3D11_MAP_READ, 0, &mapped), S_OK);
        std::vector<uint8_t> bytes;
        // Pitches are usually wider than the data. In a 4x4x3 RGBA8 volume a row holds 16 bytes
        // but RowPitch is 256 and DepthPitch 1024, so row 1 of slice 2 starts at 2 * 1024 + 256 =
        // 2304 and only 16 bytes are taken from there. For block-compressed formats, rows means
        // rows of blocks.
        for (UINT slice = 0; slice < slices; ++slice) {
            for (UINT row = 0; row < rows; ++row) {
                const auto* start = static_cast<const uint8_t*>(mapped.pData) +
                                    slice * mapped.DepthPitch + row * mapped.RowPitch;
                bytes.insert(bytes.end(), start, start + row_bytes);
            }
        }
        // A subresource can be mapped only once at a time, so without this a second Read of the
        // same staging resource would fail.
        context->Unmap(resource, subresource);
        return bytes;
    }

    // Declared first so that it is built before the library is opened and destroyed last: members
    // go in reverse order, so the COM pointers are released first, then the library, then the
    // runtime.
    CheckedRuntime runtime_;
    DynamicLib d3d11_;
    // Points into the library held by d3d11_, so it can be called only while that stays open.
    PFN_D3D11_CREATE_DEVICE create_device_ = nullptr;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    // Stays empty until BindVertexShader runs. The call log test relies on that to provoke a draw
    // with no vertex shader.
    ComPtr<ID3D11VertexShader> vertex_shader_;
};

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on. As 7 is odd, 256 bytes pass before the
// pattern repeats, so data shifted by a few bytes, a row or a layer compares unequal. The first
// zero comes at index 73 (73 * 7 + 1 = 512), so shorter patterns also differ from untouched memory
// everywhere.
std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// Uses no fixture, because SetUp would fail as soon as the library or its entry point is absent.
TEST(D3D11StandInLibraryTest, AbsentLibraryOrEntryPointIsNotFound) {
    struct Case {
        bool library_absent;
        bool entry_point_absent;
    };
    // The first case has both present and proves that the switches, not the setup, cause the
    // failures in the other two.
    for (const Case& test : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // A new runtime for each case keeps one case's absences out of the next. Both switches are
        // set before the library is opened, so the open and the lookup see them.
        CheckedRuntime runtime;
        runtime->SetLibraryAbsent(kD3D11LibraryName, test.library_absent);
        runtime->SetEntryPointAbsent(kD3D11LibraryName, "D3D11CreateDevice",
                                     test.entry_point_absent);
        DynamicLib library;
        std::string error;
        bool opened = library.Open(kD3D11LibraryName, &error);
        EXPECT_EQ(opened, !test.library_absent);
        // A lookup means something only on an open library, so the case with the library absent
        // ends at the failed open.
        if (opened) {
            EXPECT_EQ(library.GetProc("D3D11CreateDevice") == nullptr, test.entry_point_absent);
        }
    }
}

// The requested list is walked in order, and the adapter's own level acts only as a ceiling: an
// adapter at 12_0 asked for 11_1 and 11_0 gives 11_1, not 12_0. An adapter at 10_1 has neither, so
// creation fails.
TEST_F(D3D11StandInTest, DevicesGetTheFirstFeatureLevelTheAdapterHas) {
    struct Case {
        int32_t adapter_level;
        std::vector<D3D_FEATURE_LEVEL> requested;
        HRESULT result;
        // In the refused case this is the value that the loop's own variable starts with, so the
        // test also shows that a failed creation reports no usable level.
        D3D_FEATURE_LEVEL chosen;
    };
    const Case cases[] = {
        {D3D_FEATURE_LEVEL_12_0,
         {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0},
         S_OK,
         D3D_FEATURE_LEVEL_11_1},
        {D3D_FEATURE_LEVEL_11_0,
         {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0},
         S_OK,
         D3D_FEATURE_LEVEL_11_0},
        {D3D_FEATURE_LEVEL_10_1,
         {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0},
         E_INVALIDARG,
         D3D_FEATURE_LEVEL_1_0_CORE},
    };
    for (const Case& test : cases) {
        // The device is created below with a null adapter, which stands for the default one, so it
        // is the first adapter's level that has to change.
        runtime_->UpdateSettings(
            [&](Settings* settings) { settings->adapters[0].feature_level = test.adapter_level; });
        ComPtr<ID3D11Device> device;
        D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_1_0_CORE;
        // The last argument is null because a caller may decline the immediate context. The device
        // pointer stays null on failure, hence the check before its level is compared.
        EXPECT_EQ(create_device_(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0,
                                 test.requested.data(), static_cast<UINT>(test.requested.size()),
                                 D3D11_SDK_VERSION, &device, &chosen, nullptr),
                  test.result);
        EXPECT_EQ(chosen, test.chosen);
        if (device != nullptr) {
            EXPECT_EQ(device->GetFeatureLevel(), test.chosen);
        }
    }
    // Without the debug flag there is no info queue.
    runtime_->UpdateSettings([](Settings* settings) { *settings = Settings{}; });
    ComPtr<ID3D11Device> plain;
    ComPtr<ID3D11DeviceContext> context;
    // Works only because the settings were reset just above. With the last case's adapter level of
    // 10_1 still in force, both levels that MakeDevice asks for would be refused.
    MakeDevice(0, &plain, &context);
    ComPtr<ID3D11InfoQueue> queue;
    EXPECT_EQ(plain.As(&queue), E_NOINTERFACE);
}

// Texture rows are padded to a multiple of 256 bytes, while a buffer answers its exact size for
// both pitches. Each case maps for reading, tries a second map, unmaps, and then tries a map for
// writing.
TEST_F(D3D11StandInTest, MapsAnswerTheSubresourcesPitches) {
    struct Case {
        const char* name;
        D3D11_RESOURCE_DIMENSION dimension;
        DXGI_FORMAT format;
        UINT width;
        UINT height;
        UINT depth;
        // Bytes of one row rounded up to 256: 5 RGBA8 texels are 20 bytes and give 256, while 65
        // are 260 and give 512. In BC1, 8 texels are two blocks of 8 bytes, so 16 bytes give 256.
        UINT row_pitch;
        // Row pitch times the number of rows in one slice. BC1 counts rows of blocks, so a height
        // of 8 gives 2 * 256 = 512. The volume of depth 3 still answers 2 * 512 = 1024, since its
        // depth does not enter into it.
        UINT depth_pitch;
    };
    const Case cases[] = {
        {"buffer", D3D11_RESOURCE_DIMENSION_BUFFER, DXGI_FORMAT_UNKNOWN, 100, 1, 1, 100, 100},
        {"rgba8 5x3", D3D11_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 5, 3, 1, 256,
         768},
        {"rgba8 64x2", D3D11_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, 65, 2, 1,
         512, 1024},
        {"bc1 8x8 in two rows of blocks", D3D11_RESOURCE_DIMENSION_TEXTURE2D, DXGI_FORMAT_BC1_UNORM,
         8, 8, 1, 256, 512},
        {"rgba32f 3d", D3D11_RESOURCE_DIMENSION_TEXTURE3D, DXGI_FORMAT_R32G32B32A32_FLOAT, 20, 2, 3,
         512, 1024},
    };
    for (const Case& test : cases) {
        ComPtr<ID3D11Resource> resource;
        if (test.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
            resource = Buffer(test.width, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        } else if (test.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D) {
            resource = Texture2D(test.width, test.height, 1, test.format, D3D11_USAGE_STAGING, 0,
                                 D3D11_CPU_ACCESS_READ);
        } else {
            resource = Texture3D(test.width, test.height, test.depth, test.format,
                                 D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
        }
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        ASSERT_EQ(context_->Map(resource.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK) << test.name;
        EXPECT_EQ(mapped.RowPitch, test.row_pitch) << test.name;
        EXPECT_EQ(mapped.DepthPitch, test.depth_pitch) << test.name;
        // A subresource maps once at a time, and only for the access it was made for.
        EXPECT_EQ(context_->Map(resource.Get(), 0, D3D11_MAP_READ, 0, &mapped),
                  DXGI_ERROR_INVALID_CALL)
            << test.name;
        // The unmap has to come before the write attempt. Otherwise the refusal could be due to
        // the map still open, which gives DXGI_ERROR_INVALID_CALL, and not to the missing write
        // access, which gives E_INVALIDARG.
        context_->Unmap(resource.Get(), 0);
        EXPECT_EQ(context_->Map(resource.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG)
            << test.name;
    }
    // A default-usage buffer made without CPU access cannot be mapped at all, not even for
    // reading.
    ComPtr<ID3D11Buffer> gpu_only = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    EXPECT_EQ(context_->Map(gpu_only.Get(), 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
}

// Source texels come from Counting and destinations start as zeros, so each check covers both what
// a copy must write and what it must leave alone. Staging textures are used as destinations so
// that they can be mapped directly.
TEST_F(D3D11StandInTest, CopiesMoveTheBytesOfTheirBoxes) {
    runtime_->GetCallLog().SetEnabled(true);
    // A 4x4 RGBA8 source with two layers, filled from counting bytes.
    ComPtr<ID3D11Texture2D> layers = Texture2D(4, 4, 2, DXGI_FORMAT_R8G8B8A8_UNORM,
                                               D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
    // Two layers of 4 * 4 texels at 4 bytes each make 128 bytes. Rows are 16 bytes and layers 64,
    // with no padding on the CPU side.
    std::vector<uint8_t> texels = Counting(4 * 4 * 4 * 2);
    for (UINT layer = 0; layer < 2; ++layer) {
        context_->UpdateSubresource(layers.Get(), layer, nullptr, texels.data() + layer * 64, 16,
                                    64);
    }
    // Looks up a source texel in the tight layout. For layer 1, x 2, y 1 the offset is 64 + 16 + 8
    // = 88.
    auto texel = [&](UINT layer, UINT x, UINT y) {
        const uint8_t* start = texels.data() + layer * 64 + y * 16 + x * 4;
        return std::vector<uint8_t>(start, start + 4);
    };

    struct Case {
        const char* name;
        bool to_3d;
        // Zero in each case, also for the volume: a 3D texture's slice is chosen by z, whereas a
        // layer of the 2D source is chosen by its subresource index.
        UINT destination_subresource;
        UINT x, y, z;
        UINT source_layer;
        // Members run left, top, front, right, bottom, back, and the last three are exclusive: {1,
        // 1, 0, 3, 3, 1} covers texels 1 and 2 in both directions.
        D3D11_BOX box;
    };
    const Case cases[] = {
        {"2D region to 2D", false, 0, 1, 2, 0, 1, {0, 0, 0, 2, 2, 1}},
        {"2D layer to a 3D slice", true, 0, 0, 0, 2, 1, {1, 1, 0, 3, 3, 1}},
        {"2D layer 0 to 3D slice 0 corner", true, 0, 2, 2, 0, 0, {2, 2, 0, 4, 4, 1}},
    };
    for (const Case& test : cases) {
        ComPtr<ID3D11Resource> destination;
        if (test.to_3d) {
            destination = Texture3D(4, 4, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING,
                                    D3D11_CPU_ACCESS_READ);
        } else {
            destination = Texture2D(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0,
                                    D3D11_CPU_ACCESS_READ);
        }
        // The destination is given as a corner only; the box sets the size of the region. In the
        // first case a 2x2 box lands at (1, 2) and so fills x 1 to 2 and y 2 to 3.
        context_->CopySubresourceRegion(destination.Get(), test.destination_subresource, test.x,
                                        test.y, test.z, layers.Get(), test.source_layer, &test.box);
        UINT slices = test.to_3d ? 3 : 1;
        std::vector<uint8_t> read = Read(destination.Get(), 0, 16, 4, slices);
        for (UINT z = 0; z < slices; ++z) {
            for (UINT y = 0; y < 4; ++y) {
                for (UINT x = 0; x < 4; ++x) {
                    // Tells whether this destination texel lies in the copied region. In the first
                    // case (2, 3) does, and it maps back to source texel (0 + 2 - 1, 0 + 3 - 2) =
                    // (1, 1) of layer 1.
                    bool inside = z == test.z && x >= test.x &&
                                  x < test.x + test.box.right - test.box.left && y >= test.y &&
                                  y < test.y + test.box.bottom - test.box.top;
                    std::vector<uint8_t> expected =
                        inside ? texel(test.source_layer, test.box.left + x - test.x,
                                       test.box.top + y - test.y)
                               : std::vector<uint8_t>(4, 0);
                    // Read has already dropped the padding, so slices follow each other after 4
                    // rows of 16 bytes, whatever the pitches of the map were.
                    const uint8_t* got = read.data() + (z * 4 + y) * 16 + x * 4;
                    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), expected)
                        << test.name << " at " << x << "," << y << "," << z;
                }
            }
        }
    }

    // A 3D slice copies back into a 2D texture.
    ComPtr<ID3D11Texture3D> volume =
        Texture3D(4, 4, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, 0);
    std::vector<uint8_t> volume_bytes = Counting(4 * 4 * 4 * 2);
    // One call fills both slices, because the volume is one subresource. The depth pitch of 64
    // tells where the second slice begins in the source bytes.
    context_->UpdateSubresource(volume.Get(), 0, nullptr, volume_bytes.data(), 16, 64);
    ComPtr<ID3D11Texture2D> flat = Texture2D(4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                             D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    // Front 1 and back 2 pick the second slice alone, which is bytes 64 to 127 of the data. The
    // destination z stays 0, as a 2D texture has just one slice.
    D3D11_BOX second_slice = {0, 0, 1, 4, 4, 2};
    context_->CopySubresourceRegion(flat.Get(), 0, 0, 0, 0, volume.Get(), 0, &second_slice);
    EXPECT_EQ(Read(flat.Get(), 0, 16, 4, 1),
              std::vector<uint8_t>(volume_bytes.begin() + 64, volume_bytes.end()));

    // Buffers copy bytes, and whole resources copy every subresource.
    ComPtr<ID3D11Buffer> source = Buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0);
    std::vector<uint8_t> data = Counting(64);
    context_->UpdateSubresource(source.Get(), 0, nullptr, data.data(), 0, 0);
    ComPtr<ID3D11Buffer> staging = Buffer(64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    // For a buffer, left and right count bytes and the other extents must span exactly one. Bytes
    // 8 to 23 go to offset 40, so 40 to 55 change and the rest stays zero.
    D3D11_BOX bytes = {8, 0, 0, 24, 1, 1};
    context_->CopySubresourceRegion(staging.Get(), 0, 40, 0, 0, source.Get(), 0, &bytes);
    std::vector<uint8_t> expected(64, 0);
    std::copy(data.begin() + 8, data.begin() + 24, expected.begin() + 40);
    EXPECT_EQ(Read(staging.Get(), 0, 64, 1, 1), expected);
    // Both buffers are 64 bytes; a whole-resource copy needs matching sizes. It also overwrites
    // what the region copy left behind, so the comparison covers the full buffer.
    context_->CopyResource(staging.Get(), source.Get());
    EXPECT_EQ(Read(staging.Get(), 0, 64, 1, 1), data);

    // A box out of bounds copies nothing and says so.
    runtime_->GetCallLog().Clear();
    // The box is as wide as the source and fits there, but placed at x 2 it would reach column 6
    // of a destination 4 wide. It is the destination that is overrun.
    D3D11_BOX too_far = {0, 0, 0, 4, 4, 1};
    context_->CopySubresourceRegion(flat.Get(), 0, 2, 0, 0, layers.Get(), 0, &too_far);
    // The message is expected both in the call log, which was cleared just before, and as the only
    // finding of the test. None of the valid copies above may therefore have raised one.
    EXPECT_THAT(runtime_->GetCallLog().Take(), Contains("invalid copy: out of bounds"));
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{"invalid copy: out of bounds"});
}

// Between a block-compressed format and an uncompressed one of a block's bytes, each texel is
// one block, byte for byte, in both directions.
TEST_F(D3D11StandInTest, CompressedBlocksAndTexelsOfTheirBytesCopyOneForOne) {
    // Texels of 8 bytes, 5 × 3 of them, counting bytes.
    ComPtr<ID3D11Texture2D> texels = Texture2D(5, 3, 1, DXGI_FORMAT_R16G16B16A16_UINT,
                                               D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
    const std::vector<uint8_t> counting = Counting(5 * 3 * 8);
    context_->UpdateSubresource(texels.Get(), 0, nullptr, counting.data(), 5 * 8, 0);
    // Returns count texels starting at (x, y) in the tight 5-wide layout. The run must stay within
    // its row, since the bytes after column 4 belong to the next one.
    auto texel_row = [&](UINT x, UINT y, UINT count) {
        const uint8_t* start = counting.data() + (y * 5 + x) * 8;
        return std::vector<uint8_t>(start, start + count * 8);
    };
    // BC1 of 20 × 12 with a mip of 10 × 6: 5 × 3 and 3 × 2 blocks.
    D3D11_TEXTURE2D_DESC desc = {20,
                                 12,
                                 2,
                                 1,
                                 DXGI_FORMAT_BC1_UNORM,
                                 {1, 0},
                                 D3D11_USAGE_STAGING,
                                 0,
                                 D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE,
                                 0};
    ComPtr<ID3D11Texture2D> blocks;
    // The description is filled in by hand since the helper makes a single mip level. The texture
    // is a staging one, so its mips can be copied to and then read without a further copy.
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, &blocks), S_OK);

    // All texels into the blocks of mip 0, and texels (1, 1) to (3, 2) into those of mip 1.
    D3D11_BOX all = {0, 0, 0, 5, 3, 1};
    // The box is in the source's units, here texels. Its 5 x 3 texels of 8 bytes fill the 5 x 3
    // blocks of mip 0 exactly.
    context_->CopySubresourceRegion(blocks.Get(), 0, 0, 0, 0, texels.Get(), 0, &all);
    // Rows are rows of blocks: 12 texels of height are 3 rows, each 5 * 8 = 40 bytes, so the
    // result must equal the source data unchanged.
    EXPECT_EQ(Read(blocks.Get(), 0, 5 * 8, 3, 1), counting);
    // Right 4 and bottom 3 are exclusive, which leaves 3 x 2 texels. Mip 1 is 10 x 6 texels,
    // rounded up to 3 x 2 blocks, so the partly used blocks at its edges are filled too.
    D3D11_BOX corner = {1, 1, 0, 4, 3, 1};
    context_->CopySubresourceRegion(blocks.Get(), 1, 0, 0, 0, texels.Get(), 0, &corner);
    std::vector<uint8_t> expected = texel_row(1, 1, 3);
    std::vector<uint8_t> second_row = texel_row(1, 2, 3);
    expected.insert(expected.end(), second_row.begin(), second_row.end());
    EXPECT_EQ(Read(blocks.Get(), 1, 3 * 8, 2, 1), expected);

    // And back: blocks (1, 0) to (2, 1) of mip 0, at texels 8 to 12 and 0 to 8, to texel (2, 1).
    ComPtr<ID3D11Texture2D> back = Texture2D(5, 3, 1, DXGI_FORMAT_R16G16B16A16_UINT,
                                             D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    // With a compressed source the box counts its texels and has to lie on block borders. Left 4
    // to right 12 are blocks 1 and 2, and top 0 to bottom 8 are block rows 0 and 1. The
    // destination corner (2, 1) counts uncompressed texels.
    D3D11_BOX two_by_two = {4, 0, 0, 12, 8, 1};
    context_->CopySubresourceRegion(back.Get(), 0, 2, 1, 0, blocks.Get(), 0, &two_by_two);
    std::vector<uint8_t> read = Read(back.Get(), 0, 5 * 8, 3, 1);
    std::vector<uint8_t> placed(5 * 3 * 8, 0);
    for (UINT row = 0; row < 2; ++row) {
        std::vector<uint8_t> source_row = texel_row(1, row, 2);
        // The first row lands at (1 * 5 + 2) * 8 = 56 and the second at (2 * 5 + 2) * 8 = 96. All
        // other bytes must stay zero.
        std::copy(source_row.begin(), source_row.end(), placed.begin() + ((1 + row) * 5 + 2) * 8);
    }
    EXPECT_EQ(read, placed);
}

// Clears a view, copies the target to a staging resource of the same shape and compares raw bytes.
// It goes through colour formats, multisampling, depth with stencil, and a raw buffer view.
TEST_F(D3D11StandInTest, ClearsWriteTheFormatsBytes) {
    struct Case {
        const char* name;
        DXGI_FORMAT format;
        float color[4];
        // The bytes of one cleared texel in memory order, little-endian. For UNORM, 0.5 * 255 =
        // 127.5 rounds to 128. The sRGB case encodes colour, so 0.5 gives 188, but leaves alpha
        // linear at 128. For SINT, 40000 is clamped to 32767, which is ff 7f. In rgb10a2, red
        // fills the low 10 bits and alpha the top 2.
        std::vector<uint8_t> texel;
    };
    const Case cases[] = {
        {"rgba8 unorm", DXGI_FORMAT_R8G8B8A8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, {255, 128, 0, 64}},
        {"bgra8 unorm", DXGI_FORMAT_B8G8R8A8_UNORM, {1.0f, 0.5f, 0.0f, 1.0f}, {0, 128, 255, 255}},
        {"rgba8 srgb",
         DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
         {0.5f, 0.0f, 1.0f, 0.5f},
         {188, 0, 255, 128}},
        {"r16 float", DXGI_FORMAT_R16_FLOAT, {-2.0f, 0, 0, 0}, {0x00, 0xc0}},
        {"rg16 sint", DXGI_FORMAT_R16G16_SINT, {-3.0f, 40000.0f, 0, 0}, {0xfd, 0xff, 0xff, 0x7f}},
        {"r32 uint", DXGI_FORMAT_R32_UINT, {7.0f, 0, 0, 0}, {7, 0, 0, 0}},
        {"rgb10a2", DXGI_FORMAT_R10G10B10A2_UNORM, {1.0f, 0.0f, 0.0f, 1.0f}, {0xff, 0x03, 0, 0xc0}},
    };
    for (const Case& test : cases) {
        ComPtr<ID3D11Texture2D> target =
            Texture2D(3, 2, 2, test.format, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
        // The view covers the second layer only.
        D3D11_RENDER_TARGET_VIEW_DESC desc = {};
        desc.Format = test.format;
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        // Mip 0, first layer 1, one layer. Layer 0 stays outside the view and must still read as
        // zeros afterwards.
        desc.Texture2DArray = {0, 1, 1};
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(device_->CreateRenderTargetView(target.Get(), &desc, &view), S_OK);
        context_->ClearRenderTargetView(view.Get(), test.color);
        // CopyResource needs the same size, layers and format on both sides, so the staging
        // texture has both layers although only one was cleared.
        ComPtr<ID3D11Texture2D> staging =
            Texture2D(3, 2, 2, test.format, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        context_->CopyResource(staging.Get(), target.Get());
        auto size = static_cast<UINT>(test.texel.size());
        std::vector<uint8_t> expected;
        // One layer holds 3 * 2 = 6 texels, each with the same bytes.
        for (int i = 0; i < 6; ++i) {
            expected.insert(expected.end(), test.texel.begin(), test.texel.end());
        }
        EXPECT_EQ(Read(staging.Get(), 1, size * 3, 2, 1), expected) << test.name;
        EXPECT_EQ(Read(staging.Get(), 0, size * 3, 2, 1), std::vector<uint8_t>(size * 6, 0))
            << test.name;
    }

    // Every sample of a multisampled target clears, so the average the resolve writes is the
    // clear colour.
    D3D11_TEXTURE2D_DESC multisampled_desc = {2,
                                              2,
                                              1,
                                              1,
                                              DXGI_FORMAT_R8G8B8A8_UNORM,
                                              {4, 0},
                                              D3D11_USAGE_DEFAULT,
                                              D3D11_BIND_RENDER_TARGET,
                                              0,
                                              0};
    ComPtr<ID3D11Texture2D> multisampled;
    ASSERT_EQ(device_->CreateTexture2D(&multisampled_desc, nullptr, &multisampled), S_OK);
    ComPtr<ID3D11RenderTargetView> multisampled_view;
    // A null description gives a view of the whole resource in its own format, multisampling
    // included.
    ASSERT_EQ(device_->CreateRenderTargetView(multisampled.Get(), nullptr, &multisampled_view),
              S_OK);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    context_->ClearRenderTargetView(multisampled_view.Get(), green);
    ComPtr<ID3D11Texture2D> resolved = Texture2D(2, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                                 D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    // A multisampled texture cannot be mapped, so its content is checked through a resolve. Had
    // just one of the four samples been cleared, green would average to about 64 and not 255.
    context_->ResolveSubresource(resolved.Get(), 0, multisampled.Get(), 0,
                                 DXGI_FORMAT_R8G8B8A8_UNORM);
    std::vector<uint8_t> greens;
    for (int i = 0; i < 4; ++i) {
        greens.insert(greens.end(), {0, 255, 0, 255});
    }
    EXPECT_EQ(Read(resolved.Get(), 0, 8, 2, 1), greens);

    // A depth clear keeps the stencil bits, and a stencil clear the depth bits.
    ComPtr<ID3D11Texture2D> depth = Texture2D(2, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT,
                                              D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0);
    ComPtr<ID3D11DepthStencilView> depth_view;
    ASSERT_EQ(device_->CreateDepthStencilView(depth.Get(), nullptr, &depth_view), S_OK);
    // Only the part named by the flag may be written, so the depth of 0.0 passed here and the
    // stencil of 0 passed in the next call must have no effect.
    context_->ClearDepthStencilView(depth_view.Get(), D3D11_CLEAR_STENCIL, 0.0f, 0x5a);
    context_->ClearDepthStencilView(depth_view.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    ComPtr<ID3D11Texture2D> depth_staging = Texture2D(
        2, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    context_->CopyResource(depth_staging.Get(), depth.Get());
    // Each texel is 32 bits with depth in the low 24 and stencil in the top byte. Depth 1.0 gives
    // ff ff ff, and the fourth byte must still be 5a; it would be 0 if the depth clear had written
    // the stencil.
    EXPECT_EQ(Read(depth_staging.Get(), 0, 8, 1, 1),
              (std::vector<uint8_t>{0xff, 0xff, 0xff, 0x5a, 0xff, 0xff, 0xff, 0x5a}));

    // A raw buffer view clears 32 bits at a time over its elements.
    ComPtr<ID3D11Buffer> storage = Buffer(32, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
                                          D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
    D3D11_UNORDERED_ACCESS_VIEW_DESC uav_desc = {};
    uav_desc.Format = DXGI_FORMAT_R32_TYPELESS;
    uav_desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    // Elements of a raw view are 4 bytes each, so first element 2 and a count of 4 cover bytes 8
    // to 23 of the 32.
    uav_desc.Buffer = {2, 4, D3D11_BUFFER_UAV_FLAG_RAW};
    ComPtr<ID3D11UnorderedAccessView> uav;
    ASSERT_EQ(device_->CreateUnorderedAccessView(storage.Get(), &uav_desc, &uav), S_OK);
    // The view has one component, so only the first value may reach memory. The nines would show
    // up in the comparison if the others were used.
    const UINT values[4] = {0x11223344, 9, 9, 9};
    context_->ClearUnorderedAccessViewUint(uav.Get(), values);
    ComPtr<ID3D11Buffer> readback = Buffer(32, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    context_->CopyResource(readback.Get(), storage.Get());
    std::vector<uint8_t> expected(32, 0);
    // Elements 2 to 5 hold the value; the two before them and the two after must still be zero.
    for (int i = 2; i < 6; ++i) {
        std::memcpy(expected.data() + i * 4, &values[0], 4);
    }
    EXPECT_EQ(Read(readback.Get(), 0, 32, 1, 1), expected);
}

// Work is suppressed when the predicate's result equals the value given to SetPredication. With no
// samples the result is FALSE, so value FALSE suppresses and value TRUE lets the work run. The
// four cases cover both results with both values.
TEST_F(D3D11StandInTest, PredicationSuppressesPredicatedWork) {
    runtime_->GetCallLog().SetEnabled(true);
    struct Case {
        uint64_t samples_per_draw;
        BOOL predicate_value;
        bool suppressed;
    };
    const Case cases[] = {
        {0, FALSE, true},
        {1, FALSE, false},
        {0, TRUE, false},
        {1, TRUE, true},
    };
    // A failed ASSERT inside the helper would end only the helper. This wrapper ends the test as
    // well, before any draw runs without a shader.
    ASSERT_NO_FATAL_FAILURE(BindVertexShader());
    for (const Case& test : cases) {
        runtime_->UpdateSettings(
            [&](Settings* settings) { settings->samples_per_draw = test.samples_per_draw; });
        D3D11_QUERY_DESC desc = {D3D11_QUERY_OCCLUSION_PREDICATE, 0};
        ComPtr<ID3D11Predicate> predicate;
        ASSERT_EQ(device_->CreatePredicate(&desc, &predicate), S_OK);
        // The draw between Begin and End decides the predicate: it passes if the draw yields any
        // samples, and samples_per_draw was set for this case just above.
        context_->Begin(predicate.Get());
        context_->Draw(3, 0);
        context_->End(predicate.Get());
        BOOL passed = FALSE;
        // No polling is needed: the result is expected as soon as End has been called.
        ASSERT_EQ(context_->GetData(predicate.Get(), &passed, sizeof(passed), 0), S_OK);
        EXPECT_EQ(passed, test.samples_per_draw != 0 ? TRUE : FALSE);

        ComPtr<ID3D11Buffer> source = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0);
        // None of these 16 bytes is zero, so a copy that ran cannot be mistaken for one that was
        // suppressed.
        std::vector<uint8_t> data = Counting(16);
        context_->UpdateSubresource(source.Get(), 0, nullptr, data.data(), 0, 0);
        ComPtr<ID3D11Buffer> staging = Buffer(16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        ComPtr<ID3D11Texture2D> target = Texture2D(
            1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(device_->CreateRenderTargetView(target.Get(), nullptr, &view), S_OK);

        // Drops the lines of the setup, so that the count below sees just the calls made under
        // predication.
        runtime_->GetCallLog().Clear();
        context_->SetPredication(predicate.Get(), test.predicate_value);
        context_->CopyResource(staging.Get(), source.Get());
        const float white[4] = {1, 1, 1, 1};
        context_->ClearRenderTargetView(view.Get(), white);
        context_->Draw(3, 0);
        // Must come before the target is copied to readback: with the predicate still set, that
        // copy would be suppressed too and the check would say nothing about the clear.
        context_->SetPredication(nullptr, FALSE);
        std::vector<std::string> log = runtime_->GetCallLog().Take();
        int suppressed = 0;
        for (const std::string& line : log) {
            suppressed += line.find("suppressed by predication") != std::string::npos;
        }
        // Three calls are predicated: the copy, the clear and the draw. Each must leave its own
        // line in the log when it is suppressed.
        EXPECT_EQ(suppressed, test.suppressed ? 3 : 0);
        EXPECT_EQ(Read(staging.Get(), 0, 16, 1, 1),
                  test.suppressed ? std::vector<uint8_t>(16, 0) : data);
        ComPtr<ID3D11Texture2D> readback = Texture2D(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
                                                     D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        context_->CopyResource(readback.Get(), target.Get());
        // White is 255 in all four bytes. A suppressed clear leaves the zeros the target was
        // created with.
        EXPECT_EQ(Read(readback.Get(), 0, 4, 1, 1),
                  std::vector<uint8_t>(4, test.suppressed ? 0 : 255));
    }
}

// Timestamp queries take only an End, while the occlusion query counts between Begin and End. Both
// timestamps are ended outside the occlusion query, around all of the draws.
TEST_F(D3D11StandInTest, QueriesCountSamplesAndTime) {
    D3D11_QUERY_DESC occlusion_desc = {D3D11_QUERY_OCCLUSION, 0};
    D3D11_QUERY_DESC timestamp_desc = {D3D11_QUERY_TIMESTAMP, 0};
    ComPtr<ID3D11Query> occlusion;
    ComPtr<ID3D11Query> before;
    ComPtr<ID3D11Query> after;
    ASSERT_EQ(device_->CreateQuery(&occlusion_desc, &occlusion), S_OK);
    ASSERT_EQ(device_->CreateQuery(&timestamp_desc, &before), S_OK);
    ASSERT_EQ(device_->CreateQuery(&timestamp_desc, &after), S_OK);
    runtime_->UpdateSettings([](Settings* settings) { settings->samples_per_draw = 5; });
    ASSERT_NO_FATAL_FAILURE(BindVertexShader());
    context_->End(before.Get());
    context_->Begin(occlusion.Get());
    UINT64 samples = 0;
    // Before End there is no result yet, and S_FALSE reports that. S_FALSE is a success code, so
    // callers must compare with S_OK and not use SUCCEEDED.
    EXPECT_EQ(context_->GetData(occlusion.Get(), &samples, sizeof(samples), 0), S_FALSE);
    context_->Draw(3, 0);
    context_->DrawInstanced(3, 2, 0, 0);
    context_->End(occlusion.Get());
    context_->End(after.Get());
    ASSERT_EQ(context_->GetData(occlusion.Get(), &samples, sizeof(samples), 0), S_OK);
    // Two draw calls at 5 samples each. The two instances of the second call do not multiply its
    // share, or the sum would be 15.
    EXPECT_EQ(samples, 10u);
    UINT64 start = 0;
    UINT64 end = 0;
    ASSERT_EQ(context_->GetData(before.Get(), &start, sizeof(start), 0), S_OK);
    ASSERT_EQ(context_->GetData(after.Get(), &end, sizeof(end), 0), S_OK);
    // Strictly greater, so two timestamps with work between them must never be equal.
    EXPECT_GT(end, start);
    // A timestamp is 8 bytes, and a destination of 4 is refused rather than filled in part.
    EXPECT_EQ(context_->GetData(after.Get(), &end, 4, 0), E_INVALIDARG);
}

// Reports whether the event has been signalled and resets it. An event handle here is an eventfd
// descriptor plus one, so that descriptor 0 does not become a null handle.
bool TakeEvent(HANDLE event) {
    int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(event) - 1);
    pollfd ready = {descriptor, POLLIN, 0};
    // The timeout of 0 makes this a check that returns at once. Neither an unsignalled event,
    // which gives 0, nor an error, which gives -1, reaches the read, which would block on an empty
    // eventfd.
    if (poll(&ready, 1, 0) != 1) {
        return false;
    }
    uint64_t count = 0;
    // An eventfd is read as exactly 8 bytes, and the read sets its counter back to zero. A second
    // call therefore returns false until the event is signalled again.
    return read(descriptor, &count, sizeof(count)) == sizeof(count);
}

TEST_F(D3D11StandInTest, FencesFollowTheirTimelineAndShareIt) {
    ComPtr<ID3D11Device5> device5;
    ComPtr<ID3D11DeviceContext4> context4;
    ASSERT_EQ(device_.As(&device5), S_OK);
    ASSERT_EQ(context_.As(&context4), S_OK);
    ComPtr<ID3D11Fence> fence;
    // The timeline starts at 0. The shared flag is what allows CreateSharedHandle to be called on
    // this fence below.
    ASSERT_EQ(device5->CreateFence(0, D3D11_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence)), S_OK);
    int descriptor = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    auto event = reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);

    ASSERT_EQ(context4->Signal(fence.Get(), 1), S_OK);
    EXPECT_EQ(fence->GetCompletedValue(), 1u);
    // Up to here a signal completes at once. From now on signals are accepted but stay pending,
    // which lets the test look at the state between a signal and its completion.
    runtime_->UpdateSettings([](Settings* settings) { settings->hold_back_fences = true; });
    ASSERT_EQ(context4->Signal(fence.Get(), 2), S_OK);
    EXPECT_EQ(fence->GetCompletedValue(), 1u);
    // Value 2 is already signalled but not completed, so the event must wait for the completion
    // and not for the signal.
    ASSERT_EQ(fence->SetEventOnCompletion(2, event), S_OK);
    EXPECT_FALSE(TakeEvent(event));

    // Another device opens the fence through its handle, or a duplicate of it, and sees the
    // same timeline.
    HANDLE shared = nullptr;
    ASSERT_EQ(fence->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &shared), S_OK);
    // A duplicate has another descriptor number for the same open file, so opening by it succeeds
    // only if the fence is found through what the descriptor refers to and not through the number.
    int duplicate = dup(static_cast<int>(reinterpret_cast<intptr_t>(shared) - 1));
    ASSERT_GE(duplicate, 0);
    ComPtr<ID3D11Device> other;
    ComPtr<ID3D11DeviceContext> other_context;
    MakeDevice(0, &other, &other_context);
    ComPtr<ID3D11Device5> other5;
    ASSERT_EQ(other.As(&other5), S_OK);
    ComPtr<ID3D11Fence> opened;
    ASSERT_EQ(other5->OpenSharedFence(reinterpret_cast<HANDLE>(intptr_t{duplicate} + 1),
                                      IID_PPV_ARGS(&opened)),
              S_OK);
    EXPECT_EQ(opened->GetCompletedValue(), 1u);

    // Releasing the fences completes value 2 without a new signal. The fence opened on the other
    // device must show it, and the event registered through the first one must fire.
    runtime_->UpdateSettings([](Settings* settings) { settings->hold_back_fences = false; });
    EXPECT_EQ(opened->GetCompletedValue(), 2u);
    EXPECT_TRUE(TakeEvent(event));
    // An eventfd is a valid descriptor but no fence, so it has to be refused by its kind.
    EXPECT_EQ(other5->OpenSharedFence(event, IID_PPV_ARGS(&opened)), E_INVALIDARG);

    EXPECT_EQ(device_->GetDeviceRemovedReason(), S_OK);
    runtime_->UpdateSettings([](Settings* settings) { settings->device_removed = true; });
    // A removed device reports the highest 64-bit value as completed, which ends any wait for a
    // lower value. Code that waits on a fence has to tell this from real progress.
    EXPECT_EQ(fence->GetCompletedValue(), ~uint64_t{0});
    EXPECT_EQ(device_->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(context4->Signal(fence.Get(), 3), DXGI_ERROR_DEVICE_REMOVED);
    // The test owns three descriptors: the duplicate, the one behind the shared handle, and the
    // eventfd. Handles are turned back into descriptors by subtracting one.
    close(duplicate);
    close(static_cast<int>(reinterpret_cast<intptr_t>(shared) - 1));
    close(descriptor);
}

// One device clears a shared texture and a second one opens it by handle and reads the same bytes.
// The two views of it then pass the keyed mutex back and forth.
TEST_F(D3D11StandInTest, SharedTexturesShareTheirBytesAndKeyedMutex) {
    D3D11_TEXTURE2D_DESC desc = {
        2,
        1,
        1,
        1,
        DXGI_FORMAT_R8G8B8A8_UNORM,
        {1, 0},
        D3D11_USAGE_DEFAULT,
        D3D11_BIND_RENDER_TARGET,
        0,
        D3D11_RESOURCE_MISC_SHARED_NTHANDLE | D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX};
    ComPtr<ID3D11Texture2D> texture;
    // The sharing flags need a description of its own, as the Texture2D helper passes no misc
    // flags.
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ComPtr<ID3D11RenderTargetView> view;
    ASSERT_EQ(device_->CreateRenderTargetView(texture.Get(), nullptr, &view), S_OK);
    const float color[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    context_->ClearRenderTargetView(view.Get(), color);
    ComPtr<IDXGIResource1> resource;
    ASSERT_EQ(texture.As(&resource), S_OK);
    HANDLE handle = nullptr;
    ASSERT_EQ(resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ, nullptr, &handle),
              S_OK);

    ComPtr<ID3D11Device> other;
    ComPtr<ID3D11DeviceContext> other_context;
    MakeDevice(0, &other, &other_context);
    ComPtr<ID3D11Device1> other1;
    ASSERT_EQ(other.As(&other1), S_OK);
    ComPtr<ID3D11Texture2D> opened;
    ASSERT_EQ(other1->OpenSharedResource1(handle, IID_PPV_ARGS(&opened)), S_OK);
    D3D11_TEXTURE2D_DESC staging_desc = {2,
                                         1,
                                         1,
                                         1,
                                         DXGI_FORMAT_R8G8B8A8_UNORM,
                                         {1, 0},
                                         D3D11_USAGE_STAGING,
                                         0,
                                         D3D11_CPU_ACCESS_READ,
                                         0};
    ComPtr<ID3D11Texture2D> staging;
    // The staging texture belongs to the second device, since a copy cannot mix resources of
    // different devices.
    ASSERT_EQ(other->CreateTexture2D(&staging_desc, nullptr, &staging), S_OK);
    other_context->CopyResource(staging.Get(), opened.Get());
    EXPECT_EQ(Read(staging.Get(), 0, 8, 1, 1, other_context.Get()),
              (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));

    // One device holds the mutex at a time, and hands it on with a key.
    ComPtr<IDXGIKeyedMutex> mine;
    ComPtr<IDXGIKeyedMutex> theirs;
    ASSERT_EQ(texture.As(&mine), S_OK);
    ASSERT_EQ(opened.As(&theirs), S_OK);
    // Not negative, so SUCCEEDED would take it for success although the mutex was not acquired.
    // The same holds for kAbandoned below; both have to be compared by value.
    const HRESULT kTimedOut = 0x00000102;
    // A new mutex is free under key 0. The timeout of 0 in all these calls means that a mutex that
    // cannot be had is reported at once and not waited for.
    EXPECT_EQ(theirs->AcquireSync(0, 0), S_OK);
    EXPECT_EQ(mine->AcquireSync(0, 0), kTimedOut);
    EXPECT_EQ(theirs->ReleaseSync(1), S_OK);
    // The mutex is free now, but it was released with key 1, so asking for key 0 still times out.
    // Only the matching key in the next call gets it.
    EXPECT_EQ(mine->AcquireSync(0, 0), kTimedOut);
    EXPECT_EQ(mine->AcquireSync(1, 0), S_OK);
    // Just the holder may release. This failed call must not change the key either, as the
    // holder's own release with 2 follows.
    EXPECT_EQ(theirs->ReleaseSync(2), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(mine->ReleaseSync(2), S_OK);
    // An answer set for the test takes nothing: the mutex is still free afterwards.
    const HRESULT kAbandoned = 0x00000080;
    runtime_->UpdateSettings(
        [&](Settings* settings) { settings->acquire_sync_result = kAbandoned; });
    // While a result is set, it is returned without touching the mutex, even though key 2 would
    // have matched.
    EXPECT_EQ(theirs->AcquireSync(2, 0), kAbandoned);
    runtime_->UpdateSettings([](Settings* settings) { settings->acquire_sync_result = 0; });
    // Shows that the call above acquired nothing. The next acquire by the other side with key 2
    // shows that the key was not changed.
    EXPECT_EQ(theirs->ReleaseSync(3), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(mine->AcquireSync(2, 0), S_OK);
    EXPECT_EQ(mine->ReleaseSync(2), S_OK);

    // Textures made without the flags offer neither.
    ComPtr<ID3D11Texture2D> plain =
        Texture2D(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, 0, 0);
    ComPtr<IDXGIResource1> none;
    ComPtr<IDXGIKeyedMutex> no_mutex;
    EXPECT_EQ(plain.As(&none), E_NOINTERFACE);
    EXPECT_EQ(plain.As(&no_mutex), E_NOINTERFACE);
    EXPECT_EQ(other1->OpenSharedResource1(nullptr, IID_PPV_ARGS(&opened)), E_INVALIDARG);
    close(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1));
}

// A video-format texture has a luma and a half-size chroma subresource, each written, copied
// and mapped in its plane's format; a view names its plane by its format.
TEST_F(D3D11StandInTest, VideoFormatsHaveALumaAndAHalfSizeChromaPlane) {
    runtime_->GetCallLog().SetEnabled(true);
    struct Case {
        DXGI_FORMAT format;
        DXGI_FORMAT luma;
        DXGI_FORMAT chroma;
        // Bytes of one chroma texel, which holds two components: 2 of one byte for NV12, 2 of two
        // bytes for P010.
        UINT chroma_bytes;
    };
    const Case cases[] = {
        {DXGI_FORMAT_NV12, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, 2},
        {DXGI_FORMAT_P010, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.format);
        ComPtr<ID3D11Texture2D> video =
            Texture2D(8, 4, 1, test.format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0);
        ASSERT_NE(video, nullptr);
        // The chroma plane is subresource 1: 4 × 2 texels.
        std::vector<uint8_t> chroma = Counting(4 * 2 * test.chroma_bytes);
        // Half of 8 x 4 in both directions gives rows of 4 chroma texels, so the row pitch is 8
        // bytes for NV12 and 16 for P010.
        context_->UpdateSubresource(video.Get(), 1, nullptr, chroma.data(), 4 * test.chroma_bytes,
                                    0);
        ComPtr<ID3D11Texture2D> staging =
            Texture2D(4, 2, 1, test.chroma, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        runtime_->GetCallLog().Clear();
        // A null box copies the whole subresource. The staging texture has the plane's format and
        // the plane's size, not those of the video texture.
        context_->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, video.Get(), 1, nullptr);
        EXPECT_THAT(runtime_->GetCallLog().Take(), Not(Contains(HasSubstr("invalid"))));
        EXPECT_EQ(Read(staging.Get(), 0, 4 * test.chroma_bytes, 2, 1), chroma);
        // There is no third plane.
        runtime_->GetCallLog().Clear();
        // With one mip and one layer, the two planes are subresources 0 and 1, and 2 is past the
        // end.
        context_->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, video.Get(), 2, nullptr);
        EXPECT_THAT(runtime_->GetCallLog().Take(), Contains(HasSubstr("invalid copy")));
        // Taking the findings also empties the list, so the view checks below can compare theirs
        // exactly.
        EXPECT_EQ(
            runtime_.TakeFindings(),
            std::vector<std::string>{"invalid copy: resources or subresources that do not match"});

        struct ViewCase {
            DXGI_FORMAT format;
            HRESULT result;
        };
        // Either plane's format is accepted and picks that plane. A format that is neither must be
        // refused with a finding, although it is a valid format on its own.
        for (const ViewCase& view : {ViewCase{test.luma, S_OK}, ViewCase{test.chroma, S_OK},
                                     ViewCase{DXGI_FORMAT_R8G8B8A8_UNORM, E_INVALIDARG}}) {
            SCOPED_TRACE(view.format);
            D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
            desc.Format = view.format;
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray.MipLevels = 1;
            desc.Texture2DArray.ArraySize = 1;
            ComPtr<ID3D11ShaderResourceView> srv;
            EXPECT_EQ(device_->CreateShaderResourceView(video.Get(), &desc, &srv), view.result);
            if (view.result != S_OK) {
                EXPECT_EQ(runtime_.TakeFindings(),
                          std::vector<std::string>{"invalid view: "
                                                   "ID3D11Device::CreateShaderResourceView: not "
                                                   "one plane of a video format"});
            }
        }

        // Only even extents hold a chroma plane.
        D3D11_TEXTURE2D_DESC odd = {
            7, 4, 1, 1, test.format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ComPtr<ID3D11Texture2D> refused;
        // A width of 7 cannot be halved to whole chroma texels.
        EXPECT_EQ(device_->CreateTexture2D(&odd, nullptr, &refused), E_INVALIDARG);
    }
}

// The deny list drops a message if either its severity or its ID is listed. Of the three messages
// added, the first matches by severity alone, the second by ID alone, and the third by neither.
TEST_F(D3D11StandInTest, InfoQueueKeepsWhatItsFiltersLetThrough) {
    ComPtr<ID3D11InfoQueue> queue;
    // The queue exists because SetUp creates the device with the debug flag.
    ASSERT_EQ(device_.As(&queue), S_OK);
    D3D11_MESSAGE_SEVERITY denied_severities[] = {D3D11_MESSAGE_SEVERITY_INFO,
                                                  D3D11_MESSAGE_SEVERITY_MESSAGE};
    D3D11_MESSAGE_ID denied_ids[] = {D3D11_MESSAGE_ID_SETPRIVATEDATA_CHANGINGPARAMS};
    D3D11_INFO_QUEUE_FILTER filter = {};
    filter.DenyList.NumSeverities = 2;
    filter.DenyList.pSeverityList = denied_severities;
    filter.DenyList.NumIDs = 1;
    filter.DenyList.pIDList = denied_ids;
    ASSERT_EQ(queue->PushStorageFilter(&filter), S_OK);
    queue->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_INFO,
                      D3D11_MESSAGE_ID_UNKNOWN, "dropped: info");
    queue->AddMessage(D3D11_MESSAGE_CATEGORY_STATE_SETTING, D3D11_MESSAGE_SEVERITY_WARNING,
                      D3D11_MESSAGE_ID_SETPRIVATEDATA_CHANGINGPARAMS, "dropped: id");
    queue->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                      D3D11_MESSAGE_ID_DEVICE_DRAW_RENDERTARGETVIEW_NOT_SET, "kept");
    // Fatal, because index 0 is read next and needs a stored message.
    ASSERT_EQ(queue->GetNumStoredMessagesAllowedByRetrievalFilter(), 1u);
    SIZE_T length = 0;
    // The first call, with no buffer, only answers how many bytes the message needs, text
    // included. The second call fills a buffer of that size.
    ASSERT_EQ(queue->GetMessage(0, nullptr, &length), S_OK);
    std::vector<uint8_t> storage(length);
    // The message lives in storage and is valid only as long as that vector is neither resized nor
    // destroyed.
    auto* message = reinterpret_cast<D3D11_MESSAGE*>(storage.data());
    ASSERT_EQ(queue->GetMessage(0, message, &length), S_OK);
    EXPECT_STREQ(message->pDescription, "kept");
    EXPECT_EQ(message->ID, D3D11_MESSAGE_ID_DEVICE_DRAW_RENDERTARGETVIEW_NOT_SET);
    queue->ClearStoredMessages();
    EXPECT_EQ(queue->GetNumStoredMessagesAllowedByRetrievalFilter(), 0u);
}

TEST_F(D3D11StandInTest, SwapChainsOfADeviceOnAnAdapterHaveItsTextures) {
    DynamicLib dxgi;
    ASSERT_TRUE(dxgi.Open(kDxgiLibraryName));
    auto create_factory = reinterpret_cast<HRESULT(WINAPI*)(UINT, REFIID, void**)>(
        dxgi.GetProc("CreateDXGIFactory2"));
    ComPtr<IDXGIFactory4> factory;
    ASSERT_EQ(create_factory(0, IID_PPV_ARGS(&factory)), S_OK);
    ComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    ComPtr<ID3D11Device> device;
    // An adapter goes with the unknown driver type only.
    EXPECT_EQ(create_device_(adapter.Get(), D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                             D3D11_SDK_VERSION, &device, nullptr, nullptr),
              E_INVALIDARG);
    ASSERT_EQ(create_device_(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1,
                             D3D11_SDK_VERSION, &device, nullptr, nullptr),
              S_OK);

    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = 4;
    desc.Height = 2;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    // Flip-model swap chains need a sample count of 1 and at least two buffers, so neither this
    // nor BufferCount can be changed freely.
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    ComPtr<IDXGISwapChain1> swap_chain;
    // The window handle is merely non-null and belongs to no window; creation is expected to
    // succeed with it. The device passed is the one made on the adapter above, not the fixture's.
    ASSERT_EQ(factory->CreateSwapChainForHwnd(device.Get(), reinterpret_cast<HWND>(1), &desc,
                                              nullptr, nullptr, &swap_chain),
              S_OK);
    ComPtr<ID3D11Texture2D> back_buffer;
    ASSERT_EQ(swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer)), S_OK);
    D3D11_TEXTURE2D_DESC texture = {};
    back_buffer->GetDesc(&texture);
    EXPECT_EQ(texture.Width, 4u);
    EXPECT_EQ(texture.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID3D11RenderTargetView> view;
    // Succeeds only if the back buffer can be bound as a render target, which is what the usage in
    // the description asked for.
    EXPECT_EQ(device->CreateRenderTargetView(back_buffer.Get(), nullptr, &view), S_OK);
}

TEST_F(D3D11StandInTest, ContextPartsShareItsIdentityAndEveryCallIsLogged) {
    runtime_->GetCallLog().SetEnabled(true);
    ComPtr<ID3D11Multithread> multithread;
    ComPtr<ID3DUserDefinedAnnotation> annotation;
    ASSERT_EQ(context_.As(&multithread), S_OK);
    ASSERT_EQ(context_.As(&annotation), S_OK);
    ComPtr<ID3D11DeviceContext> back;
    ASSERT_EQ(annotation.As(&back), S_OK);
    // Going from the context to one of its other interfaces and back must give the very same
    // pointer, which is what makes them parts of one object.
    EXPECT_EQ(back.Get(), context_.Get());
    // The call returns the previous state, not the new one, so the first use gives FALSE and the
    // getter then gives TRUE.
    EXPECT_EQ(multithread->SetMultithreadProtected(TRUE), FALSE);
    EXPECT_EQ(multithread->GetMultithreadProtected(), TRUE);

    // Created before the shader on purpose of the expected strings: the log numbers objects in
    // order of creation, so this buffer is #1 and the shader #2. Its 16 bytes hold the four UINT
    // arguments of one indirect instanced draw.
    ComPtr<ID3D11Buffer> arguments = Buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0);
    const BYTE bytecode[4] = {1, 2, 3, 4};
    ComPtr<ID3D11ComputeShader> shader;
    ASSERT_EQ(device_->CreateComputeShader(bytecode, sizeof(bytecode), nullptr, &shader), S_OK);
    const GUID debug_name = {
        0x429b8c22, 0x9188, 0x4b0c, {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};
    runtime_->GetCallLog().Clear();
    // The 11 is the length of the name without its terminating zero. The log shows the name as
    // text next to the object's number.
    ASSERT_EQ(shader->SetPrivateData(debug_name, 11, "Vorn_Shader"), S_OK);
    EXPECT_THAT(runtime_->GetCallLog().Take(),
                ElementsAre("ID3D11DeviceChild::SetPrivateData(#2, name Vorn_Shader)"));
    multithread->Enter();
    // Answers the nesting level of the event, counted from 0. The matching EndEvent answers 0 as
    // well.
    EXPECT_EQ(annotation->BeginEvent(L"pass"), 0);
    context_->CSSetShader(shader.Get(), nullptr, 0);
    context_->Dispatch(2, 3, 4);
    // No test code has bound a vertex shader here, so this call raises the finding checked below.
    context_->DrawInstancedIndirect(arguments.Get(), 0);
    EXPECT_EQ(annotation->EndEvent(), 0);
    multithread->Leave();
    std::vector<std::string> log = runtime_->GetCallLog().Take();
    // The draw without a vertex shader is still logged, after the finding.
    constexpr char kFinding[] =
        "invalid draw: ID3D11DeviceContext::DrawInstancedIndirect: no vertex shader is bound";
    // Seven calls and one finding. The earlier Take emptied the log, so SetPrivateData is not
    // counted, and the fatal check keeps the indexing below in bounds.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "ID3D11Multithread::Enter");
    EXPECT_EQ(log[1], "ID3DUserDefinedAnnotation::BeginEvent(pass)");
    EXPECT_EQ(log[2], "ID3D11DeviceContext::CSSetShader(#2)");
    // Work calls also log the state they run with: here the compute shader just set, and an empty
    // list of unordered access views.
    EXPECT_EQ(log[3], "ID3D11DeviceContext::Dispatch(2, 3, 4) [cs #2, uavs ]");
    EXPECT_EQ(log[4], kFinding);
    EXPECT_THAT(log[5], HasSubstr("ID3D11DeviceContext::DrawInstancedIndirect(#1, 0) [vs -"));
    EXPECT_EQ(log[6], "ID3DUserDefinedAnnotation::EndEvent");
    EXPECT_EQ(log[7], "ID3D11Multithread::Leave");
    // The same text has to appear in the log and as the one finding, so neither the dispatch nor
    // the annotations may have raised another.
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{kFinding});
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
