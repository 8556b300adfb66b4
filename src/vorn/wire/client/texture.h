// The client's texture: the values it was created with, which its getters answer.
#ifndef SRC_VORN_WIRE_CLIENT_TEXTURE_H_
#define SRC_VORN_WIRE_CLIENT_TEXTURE_H_

#include <cstdint>

#include "vorn/wire/client/object_base.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

// Copies the creation values out of the descriptor once and keeps them as constants, so that
// getters can answer from client memory for as long as the object lives.
class Texture final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::Texture;

    // The descriptor must not be null and is needed only during this call: plain values are copied
    // and no pointer into it is kept. Values are stored as given, so a mipLevelCount of 0 stays 0.
    Texture(const ObjectBaseParams& params, const WGPUTextureDescriptor* descriptor)
        : ObjectBase(params),
          width(descriptor->size.width),
          height(descriptor->size.height),
          depthOrArrayLayers(descriptor->size.depthOrArrayLayers),
          mipLevelCount(descriptor->mipLevelCount),
          sampleCount(descriptor->sampleCount),
          dimension(descriptor->dimension),
          format(descriptor->format),
          usage(descriptor->usage) {}

    const uint32_t width;
    const uint32_t height;
    const uint32_t depthOrArrayLayers;
    const uint32_t mipLevelCount;
    const uint32_t sampleCount;
    const WGPUTextureDimension dimension;
    const WGPUTextureFormat format;
    const WGPUTextureUsageFlags usage;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_TEXTURE_H_
