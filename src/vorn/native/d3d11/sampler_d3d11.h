// Sampler: a WebGPU sampler as one Direct3D 11 sampler state.

#ifndef SRC_VORN_NATIVE_D3D11_SAMPLER_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_SAMPLER_D3D11_H_

#include "vorn/native/sampler.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class Device;

/// The description of a sampler state for a WebGPU sampler.
D3D11_SAMPLER_DESC MakeSamplerDesc(const WGPUSamplerDescriptor& descriptor);

class Sampler final : public SamplerBase {
  public:
    static ResultOrError<Ref<SamplerBase>> Create(Device* device,
                                                  const WGPUSamplerDescriptor* descriptor);

    ID3D11SamplerState* GetD3D11SamplerState() const { return sampler_state_.Get(); }

  protected:
    ~Sampler() override;

  private:
    Sampler(Device* device, const WGPUSamplerDescriptor* descriptor);
    MaybeError Initialize(const WGPUSamplerDescriptor* descriptor);
    void SetLabelImpl() override;

    ComPtr<ID3D11SamplerState> sampler_state_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_SAMPLER_D3D11_H_
