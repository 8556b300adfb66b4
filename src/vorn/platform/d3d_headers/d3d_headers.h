// The Direct3D 11 and 12, DXGI and HLSL compiler declarations, from the platform or our own.

#ifndef SRC_VORN_PLATFORM_D3D_HEADERS_D3D_HEADERS_H_
#define SRC_VORN_PLATFORM_D3D_HEADERS_D3D_HEADERS_H_

// Windows has every header. Elsewhere the Direct3D 12 headers for Linux provide d3d12.h,
// d3dcommon.h and the DXGI format records, and the rest is declared beside this file with the
// platform's names, ids and method order. Only files of the Direct3D layer and its stand-in
// include this: the platform headers define macros (interface, TRUE, FALSE) that other code
// should not see.

#if defined(_WIN32)
#include <d3d11_4.h>
#include <d3d11sdklayers.h>
#include <d3d12.h>
#include <d3dcompiler.h>
#include <dxcapi.h>
#include <dxgi1_4.h>
#include <wrl/client.h>
#else
#include <type_traits>

#include <wsl/winadapter.h>
#include <wsl/wrladapter.h>

#include <directx/d3d12.h>
#include <dxguids/dxguids.h>

// The Linux headers name the interface id of a Direct3D 12 interface through `uuidof<T>()`,
// while IID_PPV_ARGS and ComPtr ask `__uuidof`, which resolves to `__wsl_stub_uuidof<T>()`.
// The interfaces declared here specialise the latter; every other interface falls back to the
// former.
template <typename T>
inline constexpr GUID vorn_d3d_interface_id = uuidof<std::remove_pointer_t<T> >();
template <typename T>
constexpr const GUID& __wsl_stub_uuidof() {
    return vorn_d3d_interface_id<T>;
}

#include "vorn/platform/d3d_headers/d3d11_4.h"
#include "vorn/platform/d3d_headers/d3dcompiler.h"
#include "vorn/platform/d3d_headers/dxcapi.h"
#include "vorn/platform/d3d_headers/dxgi1_4.h"
#endif

using Microsoft::WRL::ComPtr;

#endif  // SRC_VORN_PLATFORM_D3D_HEADERS_D3D_HEADERS_H_
