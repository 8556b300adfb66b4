// How the Direct3D 12 pipeline-state descriptions are written into cache keys.

#include "vorn/native/d3d12/cache_key_d3d12.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorn::native::stream {
namespace {

// Integers, enumerations and BOOLs: 4 bytes, whatever type the headers give them.
template <typename... Ts>
void Write32(Sink* sink, Ts... values) {
    (StreamIn(sink, static_cast<uint32_t>(values)), ...);
}

// UINT8 fields go through here and not through Write32, which would widen them to four bytes. A
// blend target thus ends in a single mask byte after its nine 4-byte fields: 9 * 4 + 1 = 37 bytes.
void WriteByte(Sink* sink, uint8_t value) {
    StreamIn(sink, value);
}

// Counts are 64-bit whatever the width of the source field. Written ahead of the items, a count
// keeps neighbouring variable-length fields apart: without it, "AB" followed by "C" would give the
// same bytes as "A" followed by "BC".
void WriteCount(Sink* sink, uint64_t count) {
    StreamIn(sink, count);
}

// A missing text writes as an empty one.
void WriteString(Sink* sink, const char* text) {
    // The terminating zero is neither counted nor written: "POS" gives the length 3 and three
    // bytes, 11 bytes in total.
    uint64_t length = text != nullptr ? std::strlen(text) : 0;
    WriteCount(sink, length);
    detail::WriteBytes(sink, text, static_cast<size_t>(length));
}

// The length-prefixed counterpart of detail::WriteBytes, which it calls for the raw bytes. The
// size is written even when the pointer is null and the bytes are left out, so an empty shader
// comes to eight zero bytes.
void WriteBytes(Sink* sink, const void* bytes, uint64_t size) {
    WriteCount(sink, size);
    if (bytes != nullptr) {
        detail::WriteBytes(sink, bytes, static_cast<size_t>(size));
    }
}

}  // namespace

void Stream<D3D12_SHADER_BYTECODE>::Write(Sink* sink, const D3D12_SHADER_BYTECODE& t) {
    WriteBytes(sink, t.pShaderBytecode, t.BytecodeLength);
}

void Stream<ID3D10Blob>::Write(Sink* sink, const ID3D10Blob& t) {
    // Reading a blob's size and bytes changes nothing, though the interface's methods are not
    // marked const.
    auto& blob = const_cast<ID3D10Blob&>(t);
    WriteBytes(sink, blob.GetBufferPointer(), blob.GetBufferSize());
}

void Stream<D3D12_SO_DECLARATION_ENTRY>::Write(Sink* sink, const D3D12_SO_DECLARATION_ENTRY& t) {
    Write32(sink, t.Stream);
    WriteString(sink, t.SemanticName);
    Write32(sink, t.SemanticIndex);
    WriteByte(sink, t.StartComponent);
    WriteByte(sink, t.ComponentCount);
    WriteByte(sink, t.OutputSlot);
}

void Stream<D3D12_STREAM_OUTPUT_DESC>::Write(Sink* sink, const D3D12_STREAM_OUTPUT_DESC& t) {
    // A null declaration counts as an empty list whatever NumEntries says, so the loop does not
    // read through the pointer. The count written is this adjusted one, and so matches the number
    // of entries that follow.
    uint32_t entries = t.pSODeclaration != nullptr ? t.NumEntries : 0;
    WriteCount(sink, entries);
    for (uint32_t index = 0; index < entries; ++index) {
        StreamIn(sink, t.pSODeclaration[index]);
    }
    uint32_t strides = t.pBufferStrides != nullptr ? t.NumStrides : 0;
    WriteCount(sink, strides);
    for (uint32_t index = 0; index < strides; ++index) {
        Write32(sink, t.pBufferStrides[index]);
    }
    Write32(sink, t.RasterizedStream);
}

void Stream<D3D12_RENDER_TARGET_BLEND_DESC>::Write(Sink* sink,
                                                   const D3D12_RENDER_TARGET_BLEND_DESC& t) {
    Write32(sink, t.BlendEnable, t.LogicOpEnable, t.SrcBlend, t.DestBlend, t.BlendOp,
            t.SrcBlendAlpha, t.DestBlendAlpha, t.BlendOpAlpha, t.LogicOp);
    WriteByte(sink, t.RenderTargetWriteMask);
}

void Stream<D3D12_BLEND_DESC>::Write(Sink* sink, const D3D12_BLEND_DESC& t) {
    Write32(sink, t.AlphaToCoverageEnable, t.IndependentBlendEnable);
    // The eight targets are written even when IndependentBlendEnable is false, so descriptions
    // that differ just in a later target get different keys.
    for (const D3D12_RENDER_TARGET_BLEND_DESC& target : t.RenderTarget) {
        StreamIn(sink, target);
    }
}

void Stream<D3D12_RASTERIZER_DESC>::Write(Sink* sink, const D3D12_RASTERIZER_DESC& t) {
    Write32(sink, t.FillMode, t.CullMode, t.FrontCounterClockwise, t.DepthBias);
    // The two FLOATs must stay out of Write32: its cast to uint32_t would drop the fraction, and
    // 0.25 and 0.75 would both be written as 0.
    StreamIn(sink, static_cast<float>(t.DepthBiasClamp),
             static_cast<float>(t.SlopeScaledDepthBias));
    Write32(sink, t.DepthClipEnable, t.MultisampleEnable, t.AntialiasedLineEnable,
            t.ForcedSampleCount, t.ConservativeRaster);
}

void Stream<D3D12_DEPTH_STENCILOP_DESC>::Write(Sink* sink, const D3D12_DEPTH_STENCILOP_DESC& t) {
    Write32(sink, t.StencilFailOp, t.StencilDepthFailOp, t.StencilPassOp, t.StencilFunc);
}

void Stream<D3D12_DEPTH_STENCIL_DESC>::Write(Sink* sink, const D3D12_DEPTH_STENCIL_DESC& t) {
    Write32(sink, t.DepthEnable, t.DepthWriteMask, t.DepthFunc, t.StencilEnable);
    WriteByte(sink, t.StencilReadMask);
    WriteByte(sink, t.StencilWriteMask);
    StreamIn(sink, t.FrontFace, t.BackFace);
}

void Stream<D3D12_INPUT_ELEMENT_DESC>::Write(Sink* sink, const D3D12_INPUT_ELEMENT_DESC& t) {
    WriteString(sink, t.SemanticName);
    Write32(sink, t.SemanticIndex, t.Format, t.InputSlot, t.AlignedByteOffset, t.InputSlotClass,
            t.InstanceDataStepRate);
}

void Stream<D3D12_INPUT_LAYOUT_DESC>::Write(Sink* sink, const D3D12_INPUT_LAYOUT_DESC& t) {
    uint32_t elements = t.pInputElementDescs != nullptr ? t.NumElements : 0;
    WriteCount(sink, elements);
    for (uint32_t index = 0; index < elements; ++index) {
        StreamIn(sink, t.pInputElementDescs[index]);
    }
}

void Stream<DXGI_SAMPLE_DESC>::Write(Sink* sink, const DXGI_SAMPLE_DESC& t) {
    Write32(sink, t.Count, t.Quality);
}

void Stream<D3D12_COMPUTE_PIPELINE_STATE_DESC>::Write(Sink* sink,
                                                      const D3D12_COMPUTE_PIPELINE_STATE_DESC& t) {
    StreamIn(sink, t.CS);
    Write32(sink, t.NodeMask, t.Flags);
}

void Stream<D3D12_GRAPHICS_PIPELINE_STATE_DESC>::Write(
    Sink* sink,
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& t) {
    // The stages are written in fixed places and an absent one still adds its zero length, so the
    // same bytecode used as VS or as PS gives different keys. Changing the order of these fields
    // changes the key of an unchanged description.
    StreamIn(sink, t.VS, t.PS, t.DS, t.HS, t.GS, t.StreamOutput, t.BlendState);
    Write32(sink, t.SampleMask);
    StreamIn(sink, t.RasterizerState, t.DepthStencilState, t.InputLayout);
    Write32(sink, t.IBStripCutValue, t.PrimitiveTopologyType);
    // A count past the eight formats the description holds is written as eight.
    uint32_t targets = std::min<uint32_t>(t.NumRenderTargets, 8);
    WriteCount(sink, targets);
    // Formats past the count stay out of the key, so leftovers in unused slots do not matter: with
    // two targets, a value in RTVFormats[5] has no effect.
    for (uint32_t index = 0; index < targets; ++index) {
        Write32(sink, t.RTVFormats[index]);
    }
    Write32(sink, t.DSVFormat);
    StreamIn(sink, t.SampleDesc);
    Write32(sink, t.NodeMask, t.Flags);
}

}  // namespace vorn::native::stream
