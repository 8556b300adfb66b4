// Table tests of the splitting of buffer-texture copies at the 512-byte placement alignment.

#include "vorn/native/d3d12/texture_copy_splitter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::native::d3d12 {
namespace {

// Checks how a buffer-texture copy is cut into regions whose footprints start on a 512-byte
// boundary of the buffer. One test runs a table of copies through either the single-image or the
// volume splitter, and another looks at layered copies, which come back as two region lists.
// Results are turned into strings of a fixed shape and compared with literal text, so a wrong
// field shows up as a readable difference. No device is needed, as the tests work on numbers
// alone.
constexpr TexelBlock kRGBA8 = {4, 1, 1};

// The byte offset of the footprint comes first, and the five groups after it count texels. The
// expected strings repeat this layout character for character, so a change here must be made in
// them too.
std::string Describe(const CopyRegion& region) {
    auto three = [](uint32_t a, uint32_t b, uint32_t c) {
        return "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
    };
    return std::to_string(region.alignedOffset) + " texture" +
           three(region.textureOffset.x, region.textureOffset.y, region.textureOffset.z) +
           " buffer" + three(region.bufferOffset.x, region.bufferOffset.y, region.bufferOffset.z) +
           " footprint" +
           three(region.bufferSize.width, region.bufferSize.height,
                 region.bufferSize.depthOrArrayLayers) +
           " copy" +
           three(region.copySize.width, region.copySize.height, region.copySize.depthOrArrayLayers);
}

std::vector<std::string> Describe(const CopyRegionList& list) {
    std::vector<std::string> regions;
    for (uint32_t index = 0; index < list.count; ++index) {
        regions.push_back(Describe(list.regions[index]));
    }
    return regions;
}

enum class Split { AtAlignment, Volume };

struct Case {
    const char* name;
    Split split;
    WGPUExtent3D copy_size;
    uint64_t offset;
    uint32_t bytes_per_row;
    // Only the volume splitter receives this; for the AtAlignment rows the value is not passed on.
    uint32_t rows_per_image;
    std::vector<std::string> expected;
};

TEST(TextureCopySplitter, SplitsAtThePlacementAlignment) {
    // In the straddling case, 1000 rounds down to 512 and leaves 488 bytes: one 256-byte row and
    // 58 texels. A row holds 64 texels, so 6 fit and the other 58 start at 1000 + 24 = 1024. In
    // the even-height volume, row 3 of each image falls outside the 4-row footprint and is copied
    // apart. Its last image is a region of its own, because a depth-3 footprint from 512 would
    // have its last row at byte 3328, past the end of the copy at 3136.
    const Case kCases[] = {
        {"an aligned offset",
         Split::AtAlignment,
         {16, 4, 1},
         1024,
         256,
         4,
         {"1024 texture(0,0,0) buffer(0,0,0) footprint(16,4,1) copy(16,4,1)"}},
        {"rows that fit their footprint rows",
         Split::AtAlignment,
         {16, 4, 1},
         260,
         256,
         4,
         {"0 texture(0,0,0) buffer(1,1,0) footprint(17,5,1) copy(16,4,1)"}},
        {"rows that straddle the end of a footprint row",
         Split::AtAlignment,
         {64, 2, 1},
         1000,
         256,
         2,
         {"512 texture(0,0,0) buffer(58,1,0) footprint(64,3,1) copy(6,2,1)",
          "1024 texture(6,0,0) buffer(0,0,0) footprint(58,2,1) copy(58,2,1)"}},
        {"a volume of depth 1",
         Split::Volume,
         {16, 4, 1},
         260,
         256,
         4,
         {"0 texture(0,0,0) buffer(1,1,0) footprint(17,5,1) copy(16,4,1)"}},
        {"a volume whose footprint steps over whole images",
         Split::Volume,
         {16, 4, 2},
         0,
         256,
         8,
         {"0 texture(0,0,0) buffer(0,0,0) footprint(16,8,2) copy(16,4,2)"}},
        {"a volume with an empty first row and an even height",
         Split::Volume,
         {16, 4, 3},
         256,
         256,
         4,
         {"0 texture(0,0,0) buffer(0,1,0) footprint(16,4,3) copy(16,3,3)",
          "512 texture(0,3,0) buffer(0,2,0) footprint(16,4,2) copy(16,1,2)",
          "3072 texture(0,3,2) buffer(0,0,0) footprint(16,1,1) copy(16,1,1)"}},
        {"a volume with an empty first row and an odd height",
         Split::Volume,
         {16, 3, 3},
         256,
         256,
         3,
         {"0 texture(0,0,0) buffer(0,1,0) footprint(16,4,1) copy(16,3,1)",
          "1024 texture(0,0,1) buffer(0,0,0) footprint(16,3,2) copy(16,3,2)"}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUOrigin3D origin = {0, 0, 0};
        CopyRegionList list = test.split == Split::AtAlignment
                                  ? SplitCopyAtPlacementAlignment(origin, test.copy_size, kRGBA8,
                                                                  test.offset, test.bytes_per_row)
                                  : SplitVolumeCopy(origin, test.copy_size, kRGBA8, test.offset,
                                                    test.bytes_per_row, test.rows_per_image);
        // Comparing whole vectors pins the number of regions and their order as well as their
        // fields.
        EXPECT_EQ(Describe(list), test.expected);
    }
}

TEST(TextureCopySplitter, LayersAlternateBetweenTwoLists) {
    // The starting layer 5 shows up in none of the expected strings, since texture offsets are
    // relative to the copy's origin.
    WGPUOrigin3D origin = {0, 0, 5};
    // 768 bytes a layer: the odd layers start 256 bytes into a 512-byte block.
    LayerCopyRegionLists separate = SplitLayeredCopy(origin, {16, 3, 3}, kRGBA8, 0, 256, 3);
    EXPECT_EQ(Describe(separate.lists[0]),
              (std::vector<std::string>{
                  "0 texture(0,0,0) buffer(0,0,0) footprint(16,3,1) copy(16,3,1)"}));
    // Layer 1 starts at byte 768, which is 512 plus one 256-byte row, so the copy begins in row 1
    // and the footprint grows to 4 rows.
    EXPECT_EQ(Describe(separate.lists[1]),
              (std::vector<std::string>{
                  "512 texture(0,0,0) buffer(0,1,0) footprint(16,4,1) copy(16,3,1)"}));
    // 1024 bytes a layer: the odd layers are the even ones moved by a layer.
    LayerCopyRegionLists moved = SplitLayeredCopy(origin, {16, 3, 3}, kRGBA8, 0, 256, 4);
    EXPECT_EQ(Describe(moved.lists[1]),
              (std::vector<std::string>{
                  "1024 texture(0,0,0) buffer(0,0,0) footprint(16,3,1) copy(16,3,1)"}));
    LayerCopyRegionLists single = SplitLayeredCopy(origin, {16, 3, 1}, kRGBA8, 0, 256, 4);
    // With a single layer there is no odd layer, and the second list has to stay empty.
    EXPECT_EQ(single.lists[1].count, 0u);
}

}  // namespace
}  // namespace vorn::native::d3d12
