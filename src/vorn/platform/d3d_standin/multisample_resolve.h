// Multisample resolves: what both APIs' ResolveSubresource check, and the average they write.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_MULTISAMPLE_RESOLVE_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_MULTISAMPLE_RESOLVE_H_

#include <cstdint>
#include <string>

#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/d3d_standin/texel_box.h"

namespace vorn::platform::d3d_standin {

/// One side of a resolve: its resource's format and sample count, and its subresource's extent.
struct ResolveSide {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t sample_count = 1;
    uint32_t width = 0;
    uint32_t height = 0;
};

/// What the platform finds wrong with a resolve of `source` into `destination` as `format`, or
/// nothing.
struct ResolveFault {
    enum Kind { kNone, kSampleCount, kSize, kFormat };
    Kind kind = kNone;
    std::string text;
};

/// A multisampled source, a single-sampled destination of the same extent, and a typed format
/// that resolves and is of both resources' family.
ResolveFault CheckResolve(const ResolveSide& destination,
                          const ResolveSide& source,
                          DXGI_FORMAT format);

/// Writes into each texel of the destination subresource the average of the samples of the
/// source's texel at the same place, read and written as `format`. Sample s of the source lies
/// `sample_stride` bytes after sample 0. The caller checks the resolve and that both
/// subresources lie in their bytes.
void ResolveSamples(uint8_t* destination_bytes,
                    const SubresourceLayout& destination,
                    const uint8_t* source_bytes,
                    const SubresourceLayout& source,
                    uint64_t sample_stride,
                    uint32_t sample_count,
                    DXGI_FORMAT format);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_MULTISAMPLE_RESOLVE_H_
