// The stand-in's root signatures, pipeline states, query heaps and command signatures.

#include <cstring>
#include <string>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/blob.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/hlsl_check.h"

namespace vorn::platform::d3d_standin {
namespace {

// A serialised root signature: a tag, the version and the parameter and sampler counts.
constexpr char kRootSignatureTag[4] = {'V', 'R', 'S', 'G'};
// A pipeline's cached blob: a tag and the stand-in's driver version.
constexpr char kPipelineTag[4] = {'V', 'P', 'S', 'O'};
constexpr uint32_t kDriverVersion = 1;

struct SerializedRootSignature {
    char tag[4];
    uint32_t version;
    uint32_t parameter_count;
    uint32_t static_sampler_count;
};

HRESULT Serialize(uint32_t version,
                  uint32_t parameter_count,
                  bool has_parameters,
                  uint32_t sampler_count,
                  bool has_samplers,
                  ID3DBlob** blob,
                  ID3DBlob** error_blob) {
    if (error_blob != nullptr) {
        *error_blob = nullptr;
    }
    if (blob == nullptr) {
        return E_INVALIDARG;
    }
    *blob = nullptr;
    if ((parameter_count != 0 && !has_parameters) || (sampler_count != 0 && !has_samplers)) {
        if (error_blob != nullptr) {
            *error_blob = Blob::FromText("Root signature: a count is given without its array.");
        }
        return E_INVALIDARG;
    }
    SerializedRootSignature serialized = {};
    std::memcpy(serialized.tag, kRootSignatureTag, sizeof(kRootSignatureTag));
    serialized.version = version;
    serialized.parameter_count = parameter_count;
    serialized.static_sampler_count = sampler_count;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&serialized);
    *blob = new Blob(std::vector<uint8_t>(bytes, bytes + sizeof(serialized)));
    return S_OK;
}

bool IsShader(const D3D12_SHADER_BYTECODE& shader) {
    std::string text;
    return DisassembleBytecode(shader.pShaderBytecode, shader.BytecodeLength, BytecodeKind::Dxbc,
                               &text) ||
           DisassembleBytecode(shader.pShaderBytecode, shader.BytecodeLength, BytecodeKind::Dxil,
                               &text);
}

std::vector<uint8_t> CachedBlobOf(const char* kind) {
    std::vector<uint8_t> blob(kPipelineTag, kPipelineTag + sizeof(kPipelineTag));
    for (int shift = 0; shift < 32; shift += 8) {
        blob.push_back(static_cast<uint8_t>(kDriverVersion >> shift));
    }
    blob.insert(blob.end(), kind, kind + std::strlen(kind));
    return blob;
}

// A cached blob of another driver, or of another kind of pipeline, is refused as the
// platform's drivers refuse them.
HRESULT CheckCachedBlob(const D3D12_CACHED_PIPELINE_STATE& cached, const char* kind) {
    if (cached.pCachedBlob == nullptr || cached.CachedBlobSizeInBytes == 0) {
        return S_OK;
    }
    std::vector<uint8_t> expected = CachedBlobOf(kind);
    if (cached.CachedBlobSizeInBytes != expected.size() ||
        std::memcmp(cached.pCachedBlob, expected.data(), expected.size()) != 0) {
        return static_cast<HRESULT>(0x887E0002);  // D3D12_ERROR_DRIVER_VERSION_MISMATCH
    }
    return S_OK;
}

}  // namespace

HRESULT PipelineState::GetCachedBlob(ID3DBlob** blob) {
    if (blob == nullptr) {
        return E_INVALIDARG;
    }
    *blob = new Blob(cached_blob_);
    return S_OK;
}

HRESULT Device::CreateRootSignature(UINT,
                                    const void* serialized,
                                    SIZE_T size,
                                    REFIID riid,
                                    void** out) {
    if (HRESULT injected = Runtime::Get().GetSettings().create_root_signature_result;
        injected != 0) {
        return injected;
    }
    if (serialized == nullptr || size != sizeof(SerializedRootSignature) || out == nullptr ||
        std::memcmp(serialized, kRootSignatureTag, sizeof(kRootSignatureTag)) != 0) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12RootSignature*>(new RootSignature(this)), riid, out);
}

HRESULT Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc,
                                           REFIID riid,
                                           void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateComputePipelineState");
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (desc == nullptr || out == nullptr || desc->pRootSignature == nullptr ||
        !IsShader(desc->CS)) {
        return E_INVALIDARG;
    }
    HRESULT cached = CheckCachedBlob(desc->CachedPSO, "compute");
    if (FAILED(cached)) {
        return cached;
    }
    return HandOut(
        static_cast<ID3D12PipelineState*>(new PipelineState(this, CachedBlobOf("compute"))), riid,
        out);
}

HRESULT Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc,
                                            REFIID riid,
                                            void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateGraphicsPipelineState");
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (desc == nullptr || out == nullptr || desc->pRootSignature == nullptr ||
        !IsShader(desc->VS) || (desc->PS.pShaderBytecode != nullptr && !IsShader(desc->PS))) {
        return E_INVALIDARG;
    }
    HRESULT cached = CheckCachedBlob(desc->CachedPSO, "graphics");
    if (FAILED(cached)) {
        return cached;
    }
    return HandOut(
        static_cast<ID3D12PipelineState*>(new PipelineState(this, CachedBlobOf("graphics"))), riid,
        out);
}

HRESULT Device::CreateQueryHeap(const D3D12_QUERY_HEAP_DESC* desc, REFIID riid, void** out) {
    if (desc == nullptr || desc->Count == 0) {
        return E_INVALIDARG;
    }
    if (out == nullptr) {
        return S_FALSE;
    }
    return HandOut(static_cast<ID3D12QueryHeap*>(new QueryHeap(this)), riid, out);
}

HRESULT Device::CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                       ID3D12RootSignature*,
                                       REFIID riid,
                                       void** out) {
    if (desc == nullptr || desc->NumArgumentDescs == 0 || desc->pArgumentDescs == nullptr) {
        return E_INVALIDARG;
    }
    if (HRESULT injected = Runtime::Get().GetSettings().create_command_signature_result;
        injected != 0) {
        return injected;
    }
    if (out == nullptr) {
        return S_FALSE;
    }
    return HandOut(
        static_cast<ID3D12CommandSignature*>(new CommandSignature(this, desc->ByteStride)), riid,
        out);
}

HRESULT WINAPI D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                           D3D_ROOT_SIGNATURE_VERSION version,
                                           ID3DBlob** blob,
                                           ID3DBlob** error_blob) {
    if (desc == nullptr || version != D3D_ROOT_SIGNATURE_VERSION_1_0) {
        return E_INVALIDARG;
    }
    return Serialize(0x1, desc->NumParameters, desc->pParameters != nullptr,
                     desc->NumStaticSamplers, desc->pStaticSamplers != nullptr, blob, error_blob);
}

HRESULT WINAPI D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc,
                                                    ID3DBlob** blob,
                                                    ID3DBlob** error_blob) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    switch (desc->Version) {
        case D3D_ROOT_SIGNATURE_VERSION_1_0:
            return Serialize(0x1, desc->Desc_1_0.NumParameters,
                             desc->Desc_1_0.pParameters != nullptr,
                             desc->Desc_1_0.NumStaticSamplers,
                             desc->Desc_1_0.pStaticSamplers != nullptr, blob, error_blob);
        case D3D_ROOT_SIGNATURE_VERSION_1_1:
            return Serialize(0x2, desc->Desc_1_1.NumParameters,
                             desc->Desc_1_1.pParameters != nullptr,
                             desc->Desc_1_1.NumStaticSamplers,
                             desc->Desc_1_1.pStaticSamplers != nullptr, blob, error_blob);
        default:
            return E_INVALIDARG;
    }
}

// Nothing reads serialized root signatures back yet: the deserializers are exported, as the
// platform's library has them, and answer that they have no such object.
HRESULT WINAPI D3D12CreateRootSignatureDeserializer(LPCVOID, SIZE_T, REFIID, void** deserializer) {
    if (deserializer != nullptr) {
        *deserializer = nullptr;
    }
    return E_NOINTERFACE;
}

HRESULT WINAPI D3D12CreateVersionedRootSignatureDeserializer(LPCVOID,
                                                             SIZE_T,
                                                             REFIID,
                                                             void** deserializer) {
    if (deserializer != nullptr) {
        *deserializer = nullptr;
    }
    return E_NOINTERFACE;
}

}  // namespace vorn::platform::d3d_standin
