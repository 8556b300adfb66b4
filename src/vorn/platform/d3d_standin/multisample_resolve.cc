// Multisample resolves: what both APIs' ResolveSubresource check, and the average they write.

#include "vorn/platform/d3d_standin/multisample_resolve.h"

#include <cstring>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/texel_format.h"

namespace vorn::platform::d3d_standin {

// Judges whether a multisample resolve is allowed and, as a separate step, carries it out on raw
// bytes. The check looks at descriptions alone and returns the first fault in a fixed order:
// sample counts, then size, then format. The averaging reports no errors and relies on that check
// having passed, above all for a sample count that is not zero. It unpacks each sample to four
// floats, averages them and packs the result once.
ResolveFault CheckResolve(const ResolveSide& destination,
                          const ResolveSide& source,
                          DXGI_FORMAT format) {
    if (source.sample_count <= 1) {
        return {ResolveFault::kSampleCount, "the source is not multisampled"};
    }
    if (destination.sample_count != 1) {
        return {ResolveFault::kSampleCount,
                absl::StrFormat("the destination has %u samples", destination.sample_count)};
    }
    if (destination.width != source.width || destination.height != source.height) {
        return {ResolveFault::kSize, "subresources of different sizes"};
    }
    if (!IsResolvable(format)) {
        return {ResolveFault::kFormat,
                absl::StrFormat("format %d does not resolve", static_cast<int>(format))};
    }
    // Comparing families instead of formats lets the resources differ from `format` and from each
    // other, as long as TypelessFamily gives the same value for all three.
    const DXGI_FORMAT family = TypelessFamily(format);
    if (TypelessFamily(destination.format) != family || TypelessFamily(source.format) != family) {
        return {ResolveFault::kFormat,
                absl::StrFormat("format %d is not of the family of both resources' formats, %d "
                                "and %d",
                                static_cast<int>(format), static_cast<int>(destination.format),
                                static_cast<int>(source.format))};
    }
    return {};
}

void ResolveSamples(uint8_t* destination_bytes,
                    const SubresourceLayout& destination,
                    const uint8_t* source_bytes,
                    const SubresourceLayout& source,
                    uint64_t sample_stride,
                    uint32_t sample_count,
                    DXGI_FORMAT format) {
    const uint32_t texel_bytes = SizeOfTexel(format).bytes;
    for (uint32_t z = 0; z < source.depth; ++z) {
        for (uint32_t y = 0; y < source.height; ++y) {
            for (uint32_t x = 0; x < source.width; ++x) {
                // Relative to the start of one sample's data. With a row pitch of 256 and 4-byte
                // texels, x = 3, y = 2, z = 0 gives 2 * 256 + 3 * 4 = 524; the indices are widened
                // first so that the products are 64-bit.
                const uint64_t offset = uint64_t{z} * source.depth_pitch +
                                        uint64_t{y} * source.row_pitch + uint64_t{x} * texel_bytes;
                float sum[4] = {};
                for (uint32_t sample = 0; sample < sample_count; ++sample) {
                    float color[4];
                    UnpackFloatTexel(format,
                                     source_bytes + source.offset + sample * sample_stride + offset,
                                     color);
                    for (int i = 0; i < 4; ++i) {
                        sum[i] += color[i];
                    }
                }
                // Dividing while still in float means rounding to the format happens once, in the
                // packing: samples of 1, 1, 0 and 0 give 0.5.
                for (float& channel : sum) {
                    channel /= static_cast<float>(sample_count);
                }
                uint8_t texel[kMaxTexelBytes];
                PackFloatTexel(format, sum, texel);
                // The destination has its own pitches, so the source offset cannot be reused.
                // Copying only texel_bytes leaves any padding between rows untouched.
                std::memcpy(destination_bytes + destination.offset +
                                uint64_t{z} * destination.depth_pitch +
                                uint64_t{y} * destination.row_pitch + uint64_t{x} * texel_bytes,
                            texel, texel_bytes);
            }
        }
    }
}

}  // namespace vorn::platform::d3d_standin
