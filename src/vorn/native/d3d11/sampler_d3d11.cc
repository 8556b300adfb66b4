// Sampler: a WebGPU sampler as one Direct3D 11 sampler state.

#include "vorn/native/d3d11/sampler_d3d11.h"

#include <algorithm>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/utils_d3d11.h"

namespace vorn::native::d3d11 {

// Turns a WebGPU sampler descriptor into a Direct3D 11 description and creates the state object
// from it. Create constructs the sampler and initialises it at once, so a caller receives either a
// usable sampler or an error. The description is built by a free function that needs no device.
D3D11_SAMPLER_DESC MakeSamplerDesc(const WGPUSamplerDescriptor& descriptor) {
    const bool has_compare = descriptor.compare != WGPUCompareFunction_Undefined;
    D3D11_SAMPLER_DESC desc = {};
    // Direct3D 11 allows at most 16, so a request for 32 is lowered to 16 while 4 stays 4.
    desc.MaxAnisotropy = std::min<uint16_t>(descriptor.maxAnisotropy, 16);
    desc.Filter = ToD3D11Filter(descriptor.minFilter, descriptor.magFilter, descriptor.mipmapFilter,
                                descriptor.maxAnisotropy, has_compare);
    desc.AddressU = ToD3D11AddressMode(descriptor.addressModeU);
    desc.AddressV = ToD3D11AddressMode(descriptor.addressModeV);
    desc.AddressW = ToD3D11AddressMode(descriptor.addressModeW);
    desc.MipLODBias = 0.0f;
    // Zero is no legal comparison function, so a sampler without compare gets NEVER; its
    // non-comparison filter ignores the value.
    desc.ComparisonFunc =
        has_compare ? ToD3D11ComparisonFunc(descriptor.compare) : D3D11_COMPARISON_NEVER;
    desc.MinLOD = descriptor.lodMinClamp;
    desc.MaxLOD = descriptor.lodMaxClamp;
    return desc;
}

ResultOrError<Ref<SamplerBase>> Sampler::Create(Device* device,
                                                const WGPUSamplerDescriptor* descriptor) {
    Ref<Sampler> sampler = AcquireRef(new Sampler(device, descriptor));
    // On failure the local reference is the last one and releases the half-built sampler.
    VORN_TRY(sampler->Initialize(descriptor));
    return Ref<SamplerBase>(std::move(sampler));
}

Sampler::Sampler(Device* device, const WGPUSamplerDescriptor* descriptor)
    : SamplerBase(device, descriptor, Tracking::Tracked) {}

Sampler::~Sampler() = default;

MaybeError Sampler::Initialize(const WGPUSamplerDescriptor* descriptor) {
    D3D11_SAMPLER_DESC desc = MakeSamplerDesc(*descriptor);
    sampler_state_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(static_cast<Device*>(GetDevice())
                                       ->GetD3D11Device()
                                       ->CreateSamplerState(&desc, &sampler_state_),
                                   "ID3D11Device::CreateSamplerState"));
    // Follows creation because the name is attached to the state object.
    SetLabelImpl();
    return {};
}

void Sampler::SetLabelImpl() {
    SetDebugName(GetDevice(), sampler_state_.Get(), "Vorn_Sampler", GetLabel());
}

}  // namespace vorn::native::d3d11
