// How the Direct3D 12 pipeline-state descriptions are written into cache keys.

#ifndef SRC_VORN_NATIVE_D3D12_CACHE_KEY_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_CACHE_KEY_D3D12_H_

#include "vorn/native/stream/stream.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

// Every integer, enumeration and BOOL field is written as 4 bytes, a FLOAT as its 4 bytes, a
// UINT8 as 1 byte, a list's count as 8 bytes and a text as its length in 8 bytes and its bytes.
// Pointers are never written: the root signature enters a pipeline's key as its serialised blob,
// and the cached pipeline blob is what the key finds.

namespace vorn::native::stream {

#define VORN_D3D12_STREAM(TYPE)                       \
    template <>                                       \
    class Stream<TYPE> {                              \
      public:                                         \
        static void Write(Sink* sink, const TYPE& t); \
    };
VORN_D3D12_STREAM(D3D12_SHADER_BYTECODE)
VORN_D3D12_STREAM(ID3D10Blob)
VORN_D3D12_STREAM(D3D12_SO_DECLARATION_ENTRY)
VORN_D3D12_STREAM(D3D12_STREAM_OUTPUT_DESC)
VORN_D3D12_STREAM(D3D12_RENDER_TARGET_BLEND_DESC)
VORN_D3D12_STREAM(D3D12_BLEND_DESC)
VORN_D3D12_STREAM(D3D12_RASTERIZER_DESC)
VORN_D3D12_STREAM(D3D12_DEPTH_STENCILOP_DESC)
VORN_D3D12_STREAM(D3D12_DEPTH_STENCIL_DESC)
VORN_D3D12_STREAM(D3D12_INPUT_ELEMENT_DESC)
VORN_D3D12_STREAM(D3D12_INPUT_LAYOUT_DESC)
VORN_D3D12_STREAM(DXGI_SAMPLE_DESC)
VORN_D3D12_STREAM(D3D12_COMPUTE_PIPELINE_STATE_DESC)
VORN_D3D12_STREAM(D3D12_GRAPHICS_PIPELINE_STATE_DESC)
#undef VORN_D3D12_STREAM

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_D3D12_CACHE_KEY_D3D12_H_
