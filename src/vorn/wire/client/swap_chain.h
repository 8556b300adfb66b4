// The client's swap chain: the description of the textures it hands out.
#ifndef SRC_VORN_WIRE_CLIENT_SWAP_CHAIN_H_
#define SRC_VORN_WIRE_CLIENT_SWAP_CHAIN_H_

#include "vorn/wire/client/object_base.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class SwapChain final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::SwapChain;

    // The surface is not kept; a reservation has none.
    SwapChain(const ObjectBaseParams& params,
              WGPUSurface surface,
              const WGPUSwapChainDescriptor* descriptor);

    // A new texture on every call, owned by the caller.
    WGPUTexture GetCurrentTexture();

  private:
    WGPUTextureDescriptor textureDescriptor_ = {};
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_SWAP_CHAIN_H_
