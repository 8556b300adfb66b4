// The entry points that read a client texture's or query set's creation values.
#include "vorn/wire/client/texture.h"

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"

namespace vorn::wire::client {

// Each entry point converts the API handle to the client's own object with FromAPI and returns a
// field stored there, so no command is sent and no reply is awaited. The handle must name a live
// object, since the field is read straight through the pointer.
uint32_t ClientTextureGetWidth(WGPUTexture texture) {
    return FromAPI(texture)->width;
}

uint32_t ClientTextureGetHeight(WGPUTexture texture) {
    return FromAPI(texture)->height;
}

// One field serves two meanings: the depth of a 3D texture, or the number of array layers of a 2D
// one.
uint32_t ClientTextureGetDepthOrArrayLayers(WGPUTexture texture) {
    return FromAPI(texture)->depthOrArrayLayers;
}

uint32_t ClientTextureGetMipLevelCount(WGPUTexture texture) {
    return FromAPI(texture)->mipLevelCount;
}

uint32_t ClientTextureGetSampleCount(WGPUTexture texture) {
    return FromAPI(texture)->sampleCount;
}

WGPUTextureDimension ClientTextureGetDimension(WGPUTexture texture) {
    return FromAPI(texture)->dimension;
}

WGPUTextureFormat ClientTextureGetFormat(WGPUTexture texture) {
    return FromAPI(texture)->format;
}

WGPUTextureUsageFlags ClientTextureGetUsage(WGPUTexture texture) {
    return FromAPI(texture)->usage;
}

uint32_t ClientQuerySetGetCount(WGPUQuerySet querySet) {
    return FromAPI(querySet)->count;
}

WGPUQueryType ClientQuerySetGetType(WGPUQuerySet querySet) {
    return FromAPI(querySet)->type;
}

}  // namespace vorn::wire::client
