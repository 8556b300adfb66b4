// Sampler: a WebGPU sampler as the Direct3D 12 sampler description its descriptors are made from.

#include "vorn/native/d3d12/sampler_d3d12.h"

#include <algorithm>

#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"

namespace vorn::native::d3d12 {
namespace {

// The address modes are in the same order in both APIs, Direct3D's counting from 1.
D3D12_TEXTURE_ADDRESS_MODE AddressMode(WGPUAddressMode mode) {
    // Depends on the numeric values of both enums: a WebGPU value of 0 becomes 1,
    // D3D12_TEXTURE_ADDRESS_MODE_WRAP.
    return static_cast<D3D12_TEXTURE_ADDRESS_MODE>(static_cast<uint32_t>(mode) + 1);
}

}  // namespace

D3D12_SAMPLER_DESC MakeSamplerDesc(const WGPUSamplerDescriptor& descriptor) {
    // BorderColor is not assigned below, so this zeroing is what gives it a defined value.
    D3D12_SAMPLER_DESC desc = {};
    bool comparison = descriptor.compare != WGPUCompareFunction_Undefined;
    // 16 is the most Direct3D 12 accepts, so a request for 64 is cut to 16; 0 and 1 both take the
    // plain filter branch.
    desc.MaxAnisotropy = std::min<uint32_t>(descriptor.maxAnisotropy, 16);
    if (desc.MaxAnisotropy <= 1) {
        // D3D12_FILTER is a bit field with separate bits for minification, magnification, mip and
        // comparison. All three linear give 0x10 | 0x4 | 0x1 = 0x15,
        // D3D12_FILTER_MIN_MAG_MIP_LINEAR; a comparison sampler adds 0x80 and gets 0x95.
        uint32_t filter = 0;
        if (descriptor.minFilter == WGPUFilterMode_Linear) {
            filter |= 0x10;
        }
        if (descriptor.magFilter == WGPUFilterMode_Linear) {
            filter |= 0x4;
        }
        if (descriptor.mipmapFilter == WGPUMipmapFilterMode_Linear) {
            filter |= 0x1;
        }
        if (comparison) {
            filter |= 0x80;
        }
        desc.Filter = static_cast<D3D12_FILTER>(filter);
    } else {
        // The anisotropic values replace the three separate filters, which WebGPU requires to be
        // linear when maxAnisotropy is above 1.
        desc.Filter = comparison ? D3D12_FILTER_COMPARISON_ANISOTROPIC : D3D12_FILTER_ANISOTROPIC;
    }
    desc.AddressU = AddressMode(descriptor.addressModeU);
    desc.AddressV = AddressMode(descriptor.addressModeV);
    desc.AddressW = AddressMode(descriptor.addressModeW);
    desc.MipLODBias = 0.0f;
    // NEVER is only a filler here: Direct3D 12 reads this field for comparison filters alone.
    desc.ComparisonFunc =
        comparison ? CompareFunctionToD3D12(descriptor.compare) : D3D12_COMPARISON_FUNC_NEVER;
    desc.MinLOD = descriptor.lodMinClamp;
    desc.MaxLOD = descriptor.lodMaxClamp;
    return desc;
}

Ref<Sampler> Sampler::Create(Device* device, const WGPUSamplerDescriptor* descriptor) {
    return AcquireRef(new Sampler(device, descriptor));
}

Sampler::Sampler(Device* device, const WGPUSamplerDescriptor* descriptor)
    : SamplerBase(device, descriptor, Tracking::Tracked),
      sampler_desc_(MakeSamplerDesc(*descriptor)) {}

Sampler::~Sampler() = default;

}  // namespace vorn::native::d3d12
