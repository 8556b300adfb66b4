// Sampler: a WebGPU sampler as the Direct3D 12 sampler description its descriptors are made from.

#ifndef SRC_VORN_NATIVE_D3D12_SAMPLER_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_SAMPLER_D3D12_H_

#include "vorn/native/sampler.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Device;

/// The description of a validated descriptor: filters (anisotropic from 2 on, at most 16),
/// address modes, the LOD clamps and the comparison.
D3D12_SAMPLER_DESC MakeSamplerDesc(const WGPUSamplerDescriptor& descriptor);

/// Made once per distinct descriptor; the sampler heap cache writes descriptors from it.
class Sampler final : public SamplerBase {
  public:
    static Ref<Sampler> Create(Device* device, const WGPUSamplerDescriptor* descriptor);

    const D3D12_SAMPLER_DESC& GetSamplerDescriptor() const { return sampler_desc_; }

  protected:
    ~Sampler() override;

  private:
    Sampler(Device* device, const WGPUSamplerDescriptor* descriptor);

    D3D12_SAMPLER_DESC sampler_desc_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_SAMPLER_D3D12_H_
