// SwapChain: the stand-in's IDXGISwapChain3 over back buffers in host memory.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_SWAP_CHAIN_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_SWAP_CHAIN_H_

#include <vector>

#include "vorn/platform/d3d_standin/dxgi_object.h"

namespace vorn::platform::d3d_standin {

/// Accepts any window of the platform (a Win32 window handle, or on this platform an X11 window
/// id) and presents nothing: its back buffers are textures of the Direct3D 12 queue's device or
/// of the Direct3D 11 device, which a test can read. Only queues of the stand-in's Direct3D 12
/// devices and the stand-in's Direct3D 11 devices make one.
HRESULT CreateSwapChain(IUnknown* queue_or_device,
                        uint64_t window,
                        const DXGI_SWAP_CHAIN_DESC1* desc,
                        IDXGISwapChain1** swap_chain);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_SWAP_CHAIN_H_
