// The device's store of the internal pipelines it makes on first use and keeps.

#include "vorn/native/internal_pipeline_store.h"

#include <functional>

#include "vorn/native/compute_pipeline.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {
namespace {

size_t Mix(size_t seed, uint64_t value) {
    return seed ^
           (std::hash<uint64_t>{}(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace

size_t MultisampleLoadPipelineKey::Hash::operator()(const MultisampleLoadPipelineKey& key) const {
    size_t hash = Mix(0, key.colorFormat);
    hash = Mix(hash, key.depthStencilFormat);
    return Mix(hash, key.sampleCount);
}

size_t BigIntegerClearPipelineKey::Hash::operator()(const BigIntegerClearPipelineKey& key) const {
    size_t hash = Mix(0, key.attachmentCount);
    for (WGPUTextureFormat format : key.attachmentFormats) {
        hash = Mix(hash, format);
    }
    hash = Mix(hash, key.clearByDrawMask);
    return Mix(hash, key.depthStencilFormat);
}

size_t TextureToBufferPipelineKey::Hash::operator()(const TextureToBufferPipelineKey& key) const {
    return Mix(Mix(0, key.format), key.viewDimension);
}

InternalPipelineStore::InternalPipelineStore(DeviceBase* device)
    : scratchStorage(device, WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage),
      scratchIndirectStorage(
          device,
          WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage | WGPUBufferUsage_Indirect) {}

InternalPipelineStore::~InternalPipelineStore() = default;

}  // namespace vorn::native
