// Debug: the stand-in's Direct3D 12 debug interface, which turns the process's debug layer on.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_DEBUG_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_DEBUG_H_

#include <atomic>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// One object for ID3D12Debug to ID3D12Debug3. ID3D12Debug1 and ID3D12Debug2 are not in the
/// chain of ID3D12Debug3, so each has its own base; the methods that ID3D12Debug1 and
/// ID3D12Debug3 share have one implementation and leave the same line in the call log. What they
/// set is the runtime's debug layer state, which devices created afterwards see.
class Debug final : public ID3D12Debug3, public ID3D12Debug1, public ID3D12Debug2 {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++reference_count_; }
    ULONG STDMETHODCALLTYPE Release() override;

    void STDMETHODCALLTYPE EnableDebugLayer(void) override;
    void STDMETHODCALLTYPE SetEnableGPUBasedValidation(BOOL enable) override;
    void STDMETHODCALLTYPE SetEnableSynchronizedCommandQueueValidation(BOOL enable) override;
    void STDMETHODCALLTYPE
    SetGPUBasedValidationFlags(D3D12_GPU_BASED_VALIDATION_FLAGS flags) override;

  private:
    ~Debug() = default;

    std::atomic<ULONG> reference_count_{1};
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_D3D12_DEBUG_H_
