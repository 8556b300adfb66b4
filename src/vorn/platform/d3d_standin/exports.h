// The functions that the stand-in's libraries export, under the platform's names.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_EXPORTS_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_EXPORTS_H_

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

// dxgi.dll
HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID riid, void** factory);
// The definition ignores the flags and the interface id and answers E_NOINTERFACE.
HRESULT WINAPI DXGIGetDebugInterface1(UINT flags, REFIID riid, void** debug);

// d3d12.dll
HRESULT WINAPI D3D12CreateDevice(IUnknown* adapter,
                                 D3D_FEATURE_LEVEL minimum_feature_level,
                                 REFIID riid,
                                 void** device);
// The interface id decides what type the result pointer has, so the caller must pass an id that
// matches its pointer.
HRESULT WINAPI D3D12GetDebugInterface(REFIID riid, void** debug);
// Takes the version as a separate argument because this description structure has no field for it.
HRESULT WINAPI D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                           D3D_ROOT_SIGNATURE_VERSION version,
                                           ID3DBlob** blob,
                                           ID3DBlob** error_blob);
// Needs no version argument: the description carries its own Version field, which says which
// member of its union is in use.
HRESULT WINAPI D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc,
                                                    ID3DBlob** blob,
                                                    ID3DBlob** error_blob);
// Goes the other way from serializing: it takes the bytes of a serialized root signature and their
// size. The id asked for is normally that of ID3D12RootSignatureDeserializer.
HRESULT WINAPI D3D12CreateRootSignatureDeserializer(LPCVOID data,
                                                    SIZE_T size,
                                                    REFIID riid,
                                                    void** deserializer);
// Has the same parameters as the function above but belongs with
// ID3D12VersionedRootSignatureDeserializer, which can give the description in a requested version.
HRESULT WINAPI D3D12CreateVersionedRootSignatureDeserializer(LPCVOID data,
                                                             SIZE_T size,
                                                             REFIID riid,
                                                             void** deserializer);

// d3d11.dll
HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* adapter,
                                 D3D_DRIVER_TYPE driver_type,
                                 HMODULE software,
                                 UINT flags,
                                 const D3D_FEATURE_LEVEL* feature_levels,
                                 UINT feature_level_count,
                                 UINT sdk_version,
                                 ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* feature_level,
                                 ID3D11DeviceContext** immediate_context);

// d3dcompiler_47.dll
HRESULT WINAPI D3DCompile(LPCVOID source,
                          SIZE_T source_size,
                          LPCSTR source_name,
                          const D3D_SHADER_MACRO* defines,
                          ID3DInclude* include,
                          LPCSTR entry_point,
                          LPCSTR target,
                          UINT flags1,
                          UINT flags2,
                          ID3DBlob** code,
                          ID3DBlob** error_messages);
// Takes compiled bytecode, such as the code blob from D3DCompile, and not shader source.
HRESULT WINAPI
D3DDisassemble(LPCVOID data, SIZE_T data_size, UINT flags, LPCSTR comments, ID3DBlob** disassembly);

// dxcompiler.dll: the library and compiler objects; dxil.dll: the validator.
HRESULT STDAPICALLTYPE DxcCompilerCreateInstance(REFCLSID clsid, REFIID riid, LPVOID* object);
// On the platform dxcompiler.dll and dxil.dll both export the name DxcCreateInstance. Here both
// functions share one namespace with the same parameters, so each needs a name of its own.
HRESULT STDAPICALLTYPE DxilCreateInstance(REFCLSID clsid, REFIID riid, LPVOID* object);

// WinPixEventRuntime.dll: markers and event regions on command lists, in ANSI text.
HRESULT WINAPI PIXBeginEventOnCommandList(ID3D12GraphicsCommandList* list,
                                          UINT64 color,
                                          const char* text);
// Takes no text or colour because it closes the event begun last on the same list; begins and ends
// must therefore pair up on each list.
HRESULT WINAPI PIXEndEventOnCommandList(ID3D12GraphicsCommandList* list);
// Marks a single point in the list, so unlike an event it has no matching end call.
HRESULT WINAPI PIXSetMarkerOnCommandList(ID3D12GraphicsCommandList* list,
                                         UINT64 color,
                                         const char* text);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_EXPORTS_H_
