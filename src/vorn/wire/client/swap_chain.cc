// The client's swap chain, and the entry point that reaches it.
#include "vorn/wire/client/swap_chain.h"

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

SwapChain::SwapChain(const ObjectBaseParams& params,
                     WGPUSurface surface,
                     const WGPUSwapChainDescriptor* descriptor)
    : ObjectBase(params) {
    // The needed values are copied out, so the caller's descriptor only has to live as long as
    // this constructor runs.
    textureDescriptor_.usage = descriptor->usage;
    textureDescriptor_.dimension = WGPUTextureDimension_2D;
    // A swap chain of 800 by 600 gives textures of {800, 600, 1}: a single layer, with one mip
    // level and one sample set below.
    textureDescriptor_.size = {descriptor->width, descriptor->height, 1};
    textureDescriptor_.format = descriptor->format;
    textureDescriptor_.mipLevelCount = 1;
    textureDescriptor_.sampleCount = 1;
}

WGPUTexture SwapChain::GetCurrentTexture() {
    // Each call makes a new texture object, described by the values fixed at construction. Its
    // handle must exist before the command is filled in, because the command names it as the
    // result; the texture is then returned without waiting for an answer.
    Texture* texture = GetClient()->Make<Texture>(&textureDescriptor_);
    SwapChainGetCurrentTextureCmd cmd;
    cmd.self = ToAPI(this);
    cmd.result = texture->GetWireHandle();
    GetClient()->SerializeCommand(cmd);
    return ToAPI(texture);
}

WGPUTexture ClientSwapChainGetCurrentTexture(WGPUSwapChain swapChain) {
    return FromAPI(swapChain)->GetCurrentTexture();
}

}  // namespace vorn::wire::client
